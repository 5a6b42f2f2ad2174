#include "common/source/module/tmap/core/root/mapdialog.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"

namespace TMap {
namespace {

// The question's count goes in for "%d" only: a message text is data, so
// any other conversion stays as written rather than reading arguments that
// were never given.
TEST(PhaseChangeWindowText, OnlyTheCountIsFilledIn) {
  const struct {
    const char* message;
    int32_t count;
    const char* text;
  } cases[] = {
      {"%d units can still act.", 3, "3 units can still act."},
      {"100%% %d", 12, "100% 12"},
      {"%s %n %x %d%d", 7, "%s %n %x 77"},
      {"ends in %", 1, "ends in %"},
      {"", 5, ""},
      {"行動可能なユニットが%d機います。", 2, "行動可能なユニットが2機います。"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PhaseChangeWindow::FormatQuestion(c.message, c.count), c.text) << c.message;
  }
  EXPECT_EQ(PhaseChangeWindow::FormatQuestion(nullptr, 1), "");
}

// Without the message's text there is nothing to ask: the window ends at
// once, unconfirmed, and opens no dialog.
TEST(PhaseChangeWindowText, WithoutTheMessageTheWindowEndsUnanswered) {
  Language::ReleaseAllTables();
  TaskRegistry registry;
  SetRoot(&registry);
  auto* window = new PhaseChangeWindow(4);
  registry.AddTask(window, Task::kPriorityLast);
  Input::ButtonState buttons{};
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  registry.MergeNewTasks();
  registry.RunPass(TaskParam{&buttons, &mouse, 1.0f / 60.0f, 0});
  EXPECT_EQ(window->GetState(), Task::kEnded);
  EXPECT_FALSE(window->IsConfirmed());
  registry.MergeNewTasks();
  EXPECT_EQ(registry.FindTask(TaskType::kCommonDialog), nullptr);
  registry.DestroyTasks();
  SetRoot(nullptr);
}

}  // namespace
}  // namespace TMap
