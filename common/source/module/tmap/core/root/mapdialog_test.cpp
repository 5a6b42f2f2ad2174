#include "common/source/module/tmap/core/root/mapdialog.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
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

// The player's end of the phase on the running sample map, with units
// still able to act: the phase change asks with the map's yes/no dialog;
// cancel keeps the player's phase (the answer read only once the dialog
// is gone), decide ends it.
class PhaseEndConfirmationTest : public TMapTest::RunningMapTest {};

TEST_F(PhaseEndConfirmationTest, CancelKeepsThePhaseAndDecideEndsIt) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  ASSERT_EQ(Map()->GetPhase(), 0);
  const auto dialog = [&] {
    return dynamic_cast<const CommonDialog*>(Map()->FindTask(TaskType::kCommonDialog));
  };
  const auto window = [&] {
    return dynamic_cast<const PhaseChangeWindow*>(Map()->FindTask(TaskType::kPhaseChangeWindow));
  };
  for (const uint32_t key : {uint32_t{Input::kCancel}, uint32_t{Input::kConfirm}}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(RequestPhaseEnd());
    ASSERT_TRUE(RunUntil([&] { return dialog() != nullptr; }));
    ASSERT_NE(window(), nullptr);
    // Let the dialog open fully before it is answered.
    for (int i = 0; i < 30; ++i) Frame();
    ASSERT_NE(dialog(), nullptr) << "the question waits for its answer";
    ASSERT_TRUE(RunUntil([&] { return dialog() == nullptr; }, key));
    if (key == Input::kCancel) {
      ASSERT_TRUE(RunUntil([&] {
        return window() == nullptr && Map()->FindTask(TaskType::kPhaseChange) == nullptr;
      }));
      EXPECT_EQ(Map()->GetPhase(), 0) << "the player's phase goes on";
    } else {
      EXPECT_TRUE(RunUntil([&] { return Map()->GetPhase() != 0; })) << "the player's phase is over";
    }
  }
}

}  // namespace
}  // namespace TMap
