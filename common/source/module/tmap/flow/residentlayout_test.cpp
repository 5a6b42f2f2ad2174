#include "common/source/module/tmap/flow/residentlayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/tmap/core/resource/layoutpackagesource.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr const char* kMissing = "unitTable";

// The map's resource manager as the layouts see it: a small real package
// under every name but one, each request recorded.
class LayoutSourceTask : public Task, public LayoutPackageSource {
 public:
  LayoutSourceTask() : Task(TaskType::kResourceManager, false) {
    for (const char* name : ResidentLayout::kLayoutNames) {
      if (std::string(name) != kMissing) zips_[name] = LayoutSample::BuildPlainPackage(name);
    }
  }
  void Update(const TaskParam&) override {}
  const uint8_t* LoadLayoutPackage(const char* name, size_t* size) override {
    asked.push_back(name);
    auto it = zips_.find(name);
    if (it == zips_.end()) return nullptr;
    *size = it->second.size();
    return reinterpret_cast<const uint8_t*>(it->second.data());
  }
  std::vector<std::string> asked;

 private:
  std::map<std::string, std::string> zips_;
};

// A window on one of the packages, as the map's windows are.
class Window final : public LayoutTask {
 public:
  explicit Window(const char* name) : LayoutTask(800, false, false), name_(name) {}
  const char* GetLayoutName() const override { return name_; }

 private:
  const char* name_;
};

class ResidentLayoutTest : public TMapTest::TaskRegistryFixture {
 protected:
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }
  void Frame() { LayoutFrame(); }
  bool FramesUntil(const std::function<bool()>& done) { return LayoutFramesUntil(done); }
  static bool Registered(const char* name) {
    return LayoutAnime::GetGlobalManager().FindPackage(name) != nullptr;
  }

  ScriptTest::DataFolder folder_;
};

// The packages load once for the stage (one the map cannot give is
// reported and not waited for; one a window registered first is not asked
// for again), outlive the windows that use them, and go and come back
// around a battle scene's hand-over.
TEST_F(ResidentLayoutTest, KeepsItsPackagesForTheStageAndReloadsThemAroundABattle) {
  auto* source = new LayoutSourceTask;
  registry_.AddTask(source, 100);
  auto* window = new Window("battleConfirmation");
  registry_.AddTask(window, 50);
  Frame();
  ASSERT_EQ(source->asked, std::vector<std::string>{"battleConfirmation"});
  native::testing::LogCapture log;
  auto* resident = new ResidentLayout;
  registry_.AddTask(resident, 10);
  ASSERT_TRUE(FramesUntil([&] { return resident->IsReady(); }));
  EXPECT_EQ(std::count(source->asked.begin(), source->asked.end(), "battleConfirmation"), 1);
  for (const char* name : ResidentLayout::kLayoutNames) {
    EXPECT_EQ(std::count(source->asked.begin(), source->asked.end(), name), 1) << name;
    EXPECT_EQ(LayoutAnime::GetGlobalManager().IsPackageReady(name), std::string(name) != kMissing)
        << name;
  }
  const auto lines = log.Messages();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("[TMapResidentLayout] unitTable") == 0;
                          }),
            1);

  // The window closes: its package stays loaded for the next one.
  window->End();
  Frame();
  Frame();
  EXPECT_TRUE(Registered("battleConfirmation"));

  // The hand-over: released, then asked for again and ready once loaded.
  resident->ReleaseResources();
  for (const char* name : ResidentLayout::kLayoutNames) EXPECT_FALSE(Registered(name)) << name;
  EXPECT_FALSE(resident->IsReady());
  source->asked.clear();
  resident->ReloadResources();
  EXPECT_EQ(source->asked.size(), ResidentLayout::kLayoutNames.size());
  ASSERT_TRUE(FramesUntil([&] { return resident->IsReloaded(); }));
  EXPECT_TRUE(Registered("groupAttack"));

  // The stage ends: the packages go with it.
  resident->End();
  Frame();
  Frame();
  for (const char* name : ResidentLayout::kLayoutNames) EXPECT_FALSE(Registered(name)) << name;
}

}  // namespace
}  // namespace TMap
