#include "common/source/module/briefing/briefingtask/briefingtaskmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "native/testsupport/logcapture.h"

namespace BriefingTask {
namespace {

// What the screens did, in order: "<id> <what>".
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

class Screen : public BriefingTaskHandler {
 public:
  explicit Screen(int tag) : tag_(tag) {}
  ~Screen() override { Log("deleted"); }
  void Start() override {
    Log("Start");
    if (onStart) onStart(this);
  }
  void Update(BriefingTaskParam* param) override {
    Log("Update " + std::to_string(param->buttons.triggered) + " " +
        std::to_string(param->mouse.triggered));
  }
  void Draw() override { Log("Draw"); }
  void End() override { Log("End"); }
  void OnActivate() override {
    Log("OnActivate");
    if (onActivate) onActivate(this);
  }
  void OnDeactivate() override { Log("OnDeactivate"); }
  void OnSuspend() override { Log("OnSuspend"); }
  void OnResume() override { Log("OnResume"); }

  std::function<void(Screen*)> onStart, onActivate;

 private:
  void Log(const std::string& what) { Events().push_back(std::to_string(tag_) + " " + what); }
  int tag_;
};

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Events().clear();
    buttons_.triggered = Input::kConfirm;
    mouse_.triggered = 1;
  }
  // One frame with Confirm and the first pointer button newly pressed.
  std::vector<std::string> Frame() {
    Events().clear();
    manager_.Update(TaskUpdateParam{&buttons_, &mouse_, 0.016f});
    return Events();
  }
  Screen* Add(int id, bool activate, int returnId = -1) {
    auto* screen = new Screen(id);
    manager_.AddTask(screen, static_cast<int16_t>(id), activate, static_cast<int16_t>(returnId));
    return screen;
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (const BriefingTaskHandler* s : manager_.GetTasks()) ids.push_back(s->GetId());
    return ids;
  }
  int Active() const {
    int active = -1;
    for (const BriefingTaskHandler* s : manager_.GetTasks())
      if (s->IsActive()) active = s->GetId();
    return active;
  }

  BriefingTaskManager manager_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
};

using Log = std::vector<std::string>;

TEST_F(MenuTest, ScreensStartInTheFrameTheyAreAddedAndFirstSeeBlankInput) {
  Add(1, false);
  Add(2, true);
  EXPECT_TRUE(Ids().empty()) << "commands wait for the next update";
  EXPECT_EQ(Frame(), (Log{"2 OnActivate", "1 Start", "1 Update 0 0", "2 Start", "2 Update 0 0"}));
  EXPECT_EQ(Active(), 2);
  // From the second frame the active screen sees the input, the other
  // one blank input.
  EXPECT_EQ(Frame(), (Log{"1 Update 0 0", "2 Update 128 1"}));
  // A screen taking input sees it while inactive.
  TaskCommand take;
  take.kind = TaskCommand::kTakeInput;
  take.flag = 1;
  take.targetId = 1;
  manager_.QueueCommand(take);
  EXPECT_EQ(Frame(), (Log{"1 Update 128 1", "2 Update 128 1"}));
  Events().clear();
  manager_.Draw();
  EXPECT_EQ(Events(), (Log{"1 Draw", "2 Draw"}));
}

TEST_F(MenuTest, EndingAScreenActivatesTheTopThenItsReturnScreen) {
  Add(3, false);
  Add(4, false);
  Screen* five = Add(5, true, 3);
  Frame();
  five->EndTask(BriefingTaskHandler::kSelf, -1);
  EXPECT_EQ(Frame(), (Log{"5 End", "5 deleted", "4 OnActivate", "4 OnDeactivate", "3 OnActivate",
                          "3 Update 128 1", "4 Update 0 0"}));
  EXPECT_EQ(Ids(), (std::vector<int>{3, 4}));
  EXPECT_EQ(Active(), 3);
  // An explicit next screen instead of the top.
  manager_.EndTask(3, 4);
  Frame();
  EXPECT_EQ(Ids(), (std::vector<int>{4}));
  EXPECT_EQ(Active(), 4);
}

TEST_F(MenuTest, DeactivatingHandsActivityToTheFirstScreen) {
  Add(1, false);
  Add(2, true);
  Frame();
  manager_.SetTaskActive(2, false, -1);
  Frame();
  EXPECT_EQ(Active(), 1);
  manager_.SetTaskActive(1, false, -1);
  Events().clear();
  Frame();
  EXPECT_EQ(Active(), 1) << "the first screen itself is active again at once";
  manager_.SetTaskActive(1, false, 2);
  Frame();
  EXPECT_EQ(Active(), 2);
}

TEST_F(MenuTest, SuspendedScreensNeitherUpdateNorDrawUntilResumedOrActivated) {
  Add(1, false);
  Add(2, true);
  Frame();
  manager_.SuspendTask(2, 1);
  EXPECT_EQ(Frame(), (Log{"2 OnSuspend", "2 OnDeactivate", "1 OnActivate", "1 Update 128 1"}));
  Events().clear();
  manager_.Draw();
  EXPECT_EQ(Events(), (Log{"1 Draw"}));
  manager_.ResumeTask(2, false);
  EXPECT_EQ(Frame(), (Log{"2 OnResume", "1 Update 128 1", "2 Update 0 0"}));
  manager_.SuspendTask(2, -1);
  Frame();
  // Activating a suspended screen resumes it.
  manager_.SetTaskActive(2, true, -1);
  EXPECT_EQ(Frame(), (Log{"1 OnDeactivate", "2 OnActivate", "2 OnResume", "1 Update 0 0",
                          "2 Update 128 1"}));
  // Ending a suspended screen works like any other.
  manager_.SuspendTask(2, -1);
  Frame();
  manager_.EndTask(2, -1);
  Frame();
  EXPECT_EQ(Ids(), (std::vector<int>{1}));
  EXPECT_EQ(Active(), 1);
}

TEST_F(MenuTest, ScreensAddedByCallbacksRunInTheSameFrameAndAreNeverDropped) {
  // Screen 1's activation adds screen 2, whose activation adds screen 3:
  // each add is queued while another add is executing.
  Screen* one = Add(1, true);
  one->onActivate = [this](Screen*) {
    Screen* two = Add(2, true);
    two->onActivate = [this](Screen*) {
      if (manager_.GetTask(3) == nullptr) Add(3, false);
    };
  };
  const Log events = Frame();
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Active(), 2);
  EXPECT_EQ(manager_.GetQueuedCommandCount(), 0u);
  for (const char* started : {"1 Start", "2 Start", "3 Start"})
    EXPECT_NE(std::find(events.begin(), events.end(), started), events.end()) << started;
  // Inserting before a screen, or at the end when there is none.
  TaskCommand insert;
  insert.kind = TaskCommand::kInsert;
  insert.handler = new Screen(7);
  insert.handler->Attach(7, &manager_, manager_.GetUpdateInfo(), -1);
  insert.targetId = 2;
  manager_.QueueCommand(insert);
  insert.handler = new Screen(8);
  insert.handler->Attach(8, &manager_, manager_.GetUpdateInfo(), -1);
  insert.targetId = 99;
  manager_.QueueCommand(insert);
  Frame();
  EXPECT_EQ(Ids(), (std::vector<int>{1, 7, 2, 3, 8}));
}

TEST_F(MenuTest, AScreenThatCannotRunEndsItselfInItsFirstFrameOnly) {
  Add(1, true);
  Screen* broken = Add(2, false);
  broken->onStart = [](Screen* s) { s->SetTaskEmergency(BriefingTaskHandler::kSelf, -1); };
  native::testing::LogCapture log;
  const Log events = Frame();
  EXPECT_TRUE(log.Contains("※ SetTaskEmergency が呼ばれました。タスク(2)を緊急終了します。\n"));
  EXPECT_EQ(std::count(events.begin(), events.end(), "2 Update 0 0"), 0);
  EXPECT_TRUE(broken->IsEnded());
  Events().clear();
  manager_.Draw();
  EXPECT_EQ(Events(), (Log{"1 Draw"}));
  Frame();
  EXPECT_EQ(Ids(), (std::vector<int>{1}));
  // Later than the first frame it does nothing.
  log.Clear();
  static_cast<Screen*>(manager_.GetTask(1))->SetTaskEmergency(BriefingTaskHandler::kSelf, -1);
  Frame();
  EXPECT_EQ(Ids(), (std::vector<int>{1}));
  EXPECT_FALSE(log.Contains("SetTaskEmergency"));
}

TEST_F(MenuTest, CommandsOnMissingOrNegativeIdsDoNothing) {
  Add(1, true);
  Frame();
  manager_.EndTask(-1, -1);
  manager_.SuspendTask(-3, -1);
  EXPECT_EQ(manager_.GetQueuedCommandCount(), 0u);
  manager_.EndTask(42, -1);
  manager_.SetTaskActive(42, true, -1);
  manager_.ResumeTask(42, true);
  EXPECT_EQ(Frame(), (Log{"1 Update 128 1"}));
  EXPECT_EQ(manager_.GetTask(42), nullptr);
  EXPECT_EQ(manager_.GetTaskIndex(1), 0);
  Screen lone(9);
  EXPECT_EQ(lone.GetTask(1), nullptr);  // no manager
  lone.EndTask(1, -1);
}

// A screen that fades in and slides from x = -100 to 0 over 0.2 s on its
// manager's frame time, and fades out when it is deactivated.
class FadingScreen : public BriefingTaskHandler {
 public:
  void Start() override {
    ipo_.CreateGroup(0, 0.0f);
    ipo_.AddInterpolation(0, kCurveLinear, 0.0f, 0.2f, false);
    ipo_.AddInterpolation(0, kCurveQuadOut, 0.0f, 0.2f, false);
    ipo_.StartIPO(0, 0.0f, false);
  }
  void Update(BriefingTaskParam* param) override {
    ipo_.Update(param->deltaTime);
    alpha = ipo_.CalcIPO(0, 0, 0.0f, 1.0f);
    x = ipo_.CalcIPO(0, 1, -100.0f, 0.0f);
  }
  void Draw() override {}
  void OnDeactivate() override { ipo_.StartIPO(0, 0.0f, true); }
  float alpha = -1.0f, x = 1.0f;

 private:
  BriefingIPOGroupManager ipo_;
};

TEST(MenuScreenFades, AScreenFadesAndSlidesThroughItsInterpolationGroup) {
  BriefingTaskManager manager;
  auto* screen = new FadingScreen;
  manager.AddTask(screen, 1, true, -1);
  const float expectedAlpha[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
  const float expectedX[] = {-100.0f, -56.25f, -25.0f, -6.25f, 0.0f, 0.0f};
  for (size_t frame = 0; frame < std::size(expectedAlpha); ++frame) {
    manager.Update(TaskUpdateParam{nullptr, nullptr, 0.05f});
    EXPECT_FLOAT_EQ(screen->alpha, expectedAlpha[frame]) << frame;
    EXPECT_FLOAT_EQ(screen->x, expectedX[frame]) << frame;
  }
  manager.SetTaskActive(1, false, -1);  // the only screen: active again at once
  manager.Update(TaskUpdateParam{nullptr, nullptr, 0.05f});
  EXPECT_FLOAT_EQ(screen->alpha, 1.0f) << "the fade-out starts from full";
  manager.Update(TaskUpdateParam{nullptr, nullptr, 0.05f});
  EXPECT_FLOAT_EQ(screen->alpha, 0.75f);
}

TEST(MenuManagerLifetime, TheManagerFreesItsScreensQueuedScreensAndTexture) {
  Events().clear();
  {
    BriefingTaskManager manager;
    manager.SetLayoutTexture(new LayoutAnime::LayoutTexture(20.0f));
    manager.AddTask(new Screen(1), 1, true, -1);
    manager.Update(TaskUpdateParam{});
    manager.AddTask(new Screen(2), 2, true, -1);  // never executed
    manager.End();
  }
  EXPECT_EQ(Events(),
            (Log{"1 OnActivate", "1 Start", "1 Update 0 0", "1 End", "2 deleted", "1 deleted"}));
}

}  // namespace
}  // namespace BriefingTask
