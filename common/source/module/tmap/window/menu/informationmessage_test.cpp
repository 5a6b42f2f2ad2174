#include "common/source/module/tmap/window/menu/informationmessage.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using Line = CommonLayout::InformationMessage;

// The task with the input focus, answering the help line it is told to.
class Focus : public Task {
 public:
  Focus() : Task(800, true) {}
  void Update(const TaskParam&) override {}
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override {
    *messageId = id;
    *hideCount = hide;
  }
  int32_t id = Line::kClear;
  int32_t hide = 0;
};

class Runner : public EventScriptRunner {
 public:
  Runner() : EventScriptRunner(false) {}
  void SetSeconds(float seconds) { SetHookSeconds(seconds); }
  void StartEventSkip() override {}
  void Update(const TaskParam&) override {}
};

// The help line follows the focused task's answers frame by frame and
// stands aside for a long script event.
TEST(MapInformationMessageTest, TheLineFollowsTheFocusAndHidesForALongEvent) {
  TaskRegistry registry;
  SetRoot(&registry);
  const std::string zip = LayoutSample::BuildInformationMessagePackage();
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  layouts.AddLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), Line::kPackageName);
  Input::ButtonState buttons{};
  Input::MouseState mouse{};
  const auto frame = [&] {
    layouts.UpdateNoInput(1.0f / 60.0f);
    registry.MergeNewTasks();
    registry.RunPass(TaskParam{&buttons, &mouse, 1.0f / 60.0f, 0});
  };
  auto* message = new InformationMessage;
  registry.AddTask(message, Task::kPriorityLast);
  frame();
  EXPECT_FALSE(message->GetLine().IsVisible()) << "hidden until a task asks for it";

  auto* focus = new Focus;
  auto* runner = new Runner;
  registry.AddTask(focus, 10);
  registry.AddTask(runner, Task::kPriorityLast);
  // A task just added has not chosen its line yet.
  focus->id = 3;
  frame();
  EXPECT_FALSE(message->GetLine().IsVisible());
  for (int i = 0; i < 5 && focus->GetState() != Task::kRunning; ++i) frame();
  ASSERT_EQ(focus->GetState(), Task::kRunning);
  const struct {
    const char* name;
    int32_t id, hide;
    float hookSeconds;
    int32_t shownId;
    bool visible;
  } cases[] = {
      {"a message", 5, 0, 0.0f, 5, true},
      {"keep", Line::kKeep, 0, 0.0f, 5, true},
      {"hide", Line::kHide, 0, 0.0f, 5, false},
      {"keep while hidden", Line::kKeep, 0, 0.0f, 5, false},
      {"another message", 7, 0, 0.0f, 7, true},
      {"a hide count empties it", 9, 1, 0.0f, Line::kClear, true},
      {"a long event hides it", 9, 0, 0.6f, 9, false},
      {"a short event leaves it", 9, 0, 0.4f, 9, true},
      {"empty", Line::kClear, 0, 0.0f, Line::kClear, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    focus->id = c.id;
    focus->hide = c.hide;
    runner->SetSeconds(c.hookSeconds);
    frame();
    ASSERT_EQ(registry.GetFocusTask(), focus);
    EXPECT_EQ(message->GetLine().GetMessageId(), c.shownId);
    EXPECT_EQ(message->GetLine().IsVisible(), c.visible);
  }
  message->SetLinePriority(50000);
  EXPECT_EQ(message->GetLine().GetPriority(), 50000);
  registry.DestroyTasks();
  SetRoot(nullptr);
  layouts.ResetTextureCache();
}

}  // namespace
}  // namespace TMap
