#include "common/source/module/tmap/core/task/layouttask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/tmap/core/resource/layoutpackagesource.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr const char* kLayoutTaskPackage = "backlog";

// The map's resource manager as the layout tasks see it: one real layout
// package image, counted each time it is asked for.
class LayoutSourceTask : public Task, public LayoutPackageSource {
 public:
  LayoutSourceTask()
      : Task(TaskType::kResourceManager, false), zip_(LayoutSample::BuildBacklogPackage()) {}
  void Update(const TaskParam&) override {}
  const uint8_t* LoadLayoutPackage(const char* name, size_t* size) override {
    asked.push_back(name);
    *size = zip_.size();
    return reinterpret_cast<const uint8_t*>(zip_.data());
  }
  std::vector<std::string> asked;

 private:
  std::string zip_;
};

class HookedLayoutTask : public LayoutTask {
 public:
  // The hooks go to a journal that outlives the task.
  HookedLayoutTask(bool resident, std::vector<std::string>* hooks,
                   const char* name = kLayoutTaskPackage)
      : LayoutTask(800, false, resident), hooks_(hooks), name_(name) {}
  const char* GetLayoutName() const override { return name_; }

 protected:
  void OnInitialize(const TaskParam&) override { hooks_->push_back("initialize"); }
  void OnLayoutReady(const TaskParam&) override { hooks_->push_back("ready"); }
  void OnDrawLayout(const TaskParam&) override { hooks_->push_back("drawLayout"); }
  void OnDraw(const TaskParam&) override { hooks_->push_back("draw"); }
  void OnTerminate(const TaskParam&) override { hooks_->push_back("terminate"); }
  void OnLayoutFailed(const TaskParam&) override { hooks_->push_back("failed"); }

 private:
  std::vector<std::string>* hooks_;
  const char* name_;
};

class LayoutTaskTest : public TMapTest::TaskRegistryFixture {
 protected:
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }
  void Frame() { LayoutFrame(); }
  bool FramesUntilBound(const LayoutTask* task) {
    return LayoutFramesUntil([task] { return task->GetPackage() != nullptr; });
  }
  static int CountHooks(const std::vector<std::string>& hooks, const char* hook) {
    return static_cast<int>(std::count(hooks.begin(), hooks.end(), hook));
  }

  ScriptTest::DataFolder folder_;
};

TEST_F(LayoutTaskTest, ATaskLoadsItsPackageOnceBindsWhenReadyAndReleasesItUnlessResident) {
  auto* source = new LayoutSourceTask;
  registry_.AddTask(source, 100);
  std::vector<std::string> hooks;
  auto* resident = new HookedLayoutTask(true, &hooks);
  registry_.AddTask(resident, 10);
  Frame();
  EXPECT_EQ(source->asked, (std::vector<std::string>{kLayoutTaskPackage}));
  ASSERT_TRUE(FramesUntilBound(resident));
  EXPECT_EQ(CountHooks(hooks, "initialize"), 1);
  Frame();
  Frame();
  EXPECT_EQ(CountHooks(hooks, "ready"), 1) << "once, on the first ready update";
  ASSERT_NE(resident->GetLayout(), nullptr);
  resident->SetVisible(false);
  EXPECT_FALSE(resident->GetLayout()->IsVisible());

  hooks.clear();
  registry_.DrawTasks(0);
  EXPECT_EQ(hooks, (std::vector<std::string>{"drawLayout", "draw"}));

  // Kept resident: the package stays after the task has gone.
  resident->End();
  Frame();
  EXPECT_EQ(hooks.back(), "terminate");
  EXPECT_NE(LayoutAnime::GetGlobalManager().FindPackage(kLayoutTaskPackage), nullptr);

  // A task whose package is already held does not load it again; it binds
  // on its first update and, not resident, removes it when it ends.
  hooks.clear();
  auto* user = new HookedLayoutTask(false, &hooks);
  registry_.AddTask(user, 10);
  Frame();
  EXPECT_EQ(source->asked.size(), 1u);
  EXPECT_NE(user->GetPackage(), nullptr);
  EXPECT_EQ(hooks, (std::vector<std::string>{"initialize", "ready"}));
  user->End();
  Frame();
  EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage(kLayoutTaskPackage), nullptr);
}

TEST_F(LayoutTaskTest, WithoutAResourceManagerThePackageIsReportedAndNeverBinds) {
  native::testing::LogCapture log;
  std::vector<std::string> hooks;
  auto* task = new HookedLayoutTask(false, &hooks);
  registry_.AddTask(task, 10);
  for (int frame = 0; frame < 5; ++frame) Frame();
  EXPECT_TRUE(log.Contains("[TMap::LayoutTask] レイアウトパッケージを読み込めません。(backlog)\n"))
      << log.Text();
  EXPECT_EQ(task->GetPackage(), nullptr);
  EXPECT_EQ(task->GetLayout(), nullptr);
  EXPECT_TRUE(task->IsLayoutFailed());
  registry_.DrawTasks(0);
  EXPECT_EQ(hooks, (std::vector<std::string>{"initialize", "failed", "draw"}));
  task->End();
  Frame();
  EXPECT_EQ(hooks.back(), "terminate");
}

// Two tasks on one package share it: it is loaded once and stays until the
// last of them ends.
TEST_F(LayoutTaskTest, TasksOnOnePackageShareItUntilTheLastEnds) {
  auto* source = new LayoutSourceTask;
  registry_.AddTask(source, 100);
  std::vector<std::string> hooks;
  auto* first = new HookedLayoutTask(false, &hooks);
  auto* second = new HookedLayoutTask(false, &hooks);
  registry_.AddTask(first, 10);
  registry_.AddTask(second, 10);
  ASSERT_TRUE(FramesUntilBound(first));
  ASSERT_TRUE(FramesUntilBound(second));
  EXPECT_EQ(source->asked.size(), 1u);
  first->End();
  Frame();
  LayoutAnime::LayAniPackage* package =
      LayoutAnime::GetGlobalManager().FindPackage(kLayoutTaskPackage);
  ASSERT_NE(package, nullptr) << "the second task still holds it";
  EXPECT_EQ(second->GetPackage(), package);
  ASSERT_NE(second->GetLayout(), nullptr);
  registry_.DrawTasks(0);  // draws the package it holds
  second->End();
  Frame();
  EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage(kLayoutTaskPackage), nullptr);

  // A resident holder keeps the package after every holder has gone.
  auto* resident = new HookedLayoutTask(true, &hooks);
  auto* other = new HookedLayoutTask(false, &hooks);
  registry_.AddTask(resident, 10);
  registry_.AddTask(other, 10);
  ASSERT_TRUE(FramesUntilBound(other));
  resident->End();
  other->End();
  Frame();
  EXPECT_NE(LayoutAnime::GetGlobalManager().FindPackage(kLayoutTaskPackage), nullptr);
}

// Through the map's real resource manager: a package of the resident
// layout package that the layout engine cannot load ends the wait in the
// failed layout state with one diagnostic; a sound one binds.
TEST_F(LayoutTaskTest, APackageThatFailsToLoadEndsInTheFailedStateWithOneDiagnostic) {
  folder_.Write(ResourceManager::kLayoutPackagePath,
                LayoutSample::BuildPkd({{"backlog.zip", LayoutSample::BuildBacklogPackage()},
                                        {"broken.zip", "PK\x03\x04 but nothing more"}}));
  auto* manager = new ResourceManager;
  registry_.AddTask(manager, 100);
  auto resident = manager->LoadPkd(ResourceManager::kLayoutPackagePath, true);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!resident->IsReady() && std::chrono::steady_clock::now() < until) Frame();
  ASSERT_TRUE(resident->IsReady());

  native::testing::LogCapture log;
  std::vector<std::string> hooks;
  auto* broken = new HookedLayoutTask(false, &hooks, "broken");
  auto* sound = new HookedLayoutTask(false, &hooks, kLayoutTaskPackage);
  registry_.AddTask(broken, 10);
  registry_.AddTask(sound, 10);
  ASSERT_TRUE(FramesUntilBound(sound));
  const auto failUntil = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!broken->IsLayoutFailed() && std::chrono::steady_clock::now() < failUntil) Frame();
  ASSERT_TRUE(broken->IsLayoutFailed()) << log.Text();
  for (int frame = 0; frame < 5; ++frame) Frame();
  const std::string line =
      "[TMap::LayoutTask] レイアウトパッケージの読み込みに失敗しました。(broken)\n";
  const std::string text = log.Text();
  ASSERT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << "once";
  EXPECT_EQ(CountHooks(hooks, "failed"), 1);
  EXPECT_EQ(broken->GetLayout(), nullptr);
  EXPECT_EQ(sound->GetLayoutState(), LayoutTask::kLayoutReady);
  broken->End();
  sound->End();
  Frame();
}

}  // namespace
}  // namespace TMap
