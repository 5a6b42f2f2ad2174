#include "common/source/module/tmap/core/task/layouttask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/tmap/core/resource/layoutpackagesource.h"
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
  HookedLayoutTask(bool resident, std::vector<std::string>* hooks)
      : LayoutTask(800, false, resident), hooks_(hooks) {}
  const char* GetLayoutName() const override { return kLayoutTaskPackage; }

 protected:
  void OnInitialize(const TaskParam&) override { hooks_->push_back("initialize"); }
  void OnLayoutReady(const TaskParam&) override { hooks_->push_back("ready"); }
  void OnDrawLayout(const TaskParam&) override { hooks_->push_back("drawLayout"); }
  void OnDraw(const TaskParam&) override { hooks_->push_back("draw"); }
  void OnTerminate(const TaskParam&) override { hooks_->push_back("terminate"); }

 private:
  std::vector<std::string>* hooks_;
};

class LayoutTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRoot(&registry_);
    Input::ClearButtonState(buttons_);
    Input::ClearMouseState(mouse_);
  }
  void TearDown() override {
    registry_.DestroyTasks();
    SetRoot(nullptr);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }
  void Frame() {
    LayoutAnime::GetGlobalManager().UpdateNoInput(1.0f / 60.0f);
    registry_.MergeNewTasks();
    registry_.RunPass(TaskParam{&buttons_, &mouse_, 1.0f / 60.0f, 0});
  }
  // Frames until the task is bound, a minute at most.
  bool FramesUntilBound(const LayoutTask* task) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (task->GetPackage() == nullptr && std::chrono::steady_clock::now() < until) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return task->GetPackage() != nullptr;
  }
  static int CountHooks(const std::vector<std::string>& hooks, const char* hook) {
    return static_cast<int>(std::count(hooks.begin(), hooks.end(), hook));
  }

  ScriptTest::DataFolder folder_;
  TaskRegistry registry_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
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
  registry_.DrawTasks(0);
  EXPECT_EQ(hooks, (std::vector<std::string>{"initialize", "draw"}));
  task->End();
  Frame();
  EXPECT_EQ(hooks.back(), "terminate");
}

}  // namespace
}  // namespace TMap
