// Turning a unit in place with the mouse: the clicks are window events of
// a real window, read through the game's input. A click decides the chosen
// facing a few frames later, unless one of the cursor's turning buttons
// (which the same click may have pressed) asks for a turn in between; the
// secondary button backs out. The large warship W stands at (2, 2) with an
// enemy at (2, 3), so it cannot face right.

#include <gtest/gtest.h>

#include <memory>

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/input/unitturninground.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/playerturn/testsupport/turningstage.h"
#include "common/source/system/input/input.h"
#include "engine/platform/window.h"
#include "native/testsupport/inputevents.h"
#include "native/window.h"

namespace TMap {
namespace {

using Turning = UnitTurningRound;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 360;

class UnitTurningPointerTest : public MoveTest::TurningStageTest {
 protected:
  void SetUp() override {
    TurningStageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(ShowBlockedWarshipStage());
    // The input is the window's from here, not the pad the stage set up.
    Input::SetDeviceSource(nullptr);
    window_ = std::make_unique<dav::Window>(kScreenWidth, kScreenHeight, "turning clicks");
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    Input::Initialize(window_.get(), {1920.0f, 1080.0f});
    input_ = true;
    // Hidden, the window keeps out of the focus changes of other programs
    // on the shared display; each event brings the focus with it.
    native::testsupport::HideWindow(Sdl());
    MapControllerOperation::SetPointerDragState(0);
  }
  void TearDown() override {
    registry_.DestroyTasks();
    MapControllerOperation::SetPointerDragState(0);
    if (input_) Input::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
    TurningStageTest::TearDown();
  }
  SDL_Window* Sdl() const { return window_->GetHandle()->GetSdlWindow(); }

  // One frame of the events pushed so far.
  void EventFrame() {
    native::PumpEvents();
    RunInputFrame(kPadFrameSeconds);
  }
  // The pointer brought to a point of the window and button `button`
  // pressed and released there, each in a frame of its own.
  void Click(uint8_t button) {
    constexpr int kX = 500;
    constexpr int kY = 300;
    native::testsupport::PushFocus(Sdl(), true);
    native::testsupport::PushMouseMove(Sdl(), kX, kY, 0, 0);
    EventFrame();
    for (const bool down : {true, false}) {
      native::testsupport::PushFocus(Sdl(), true);
      native::testsupport::PushMouseButton(Sdl(), button, down, kX, kY);
      EventFrame();
    }
  }
  // The cursor's turning button, as its layout reports a press.
  void TurnButton(bool clockwise) {
    Cursor::OnTurnButton(clockwise ? 1 : 0, 0x1);
    EventFrame();
  }
  Turning* Open() {
    map_->SetCursorCell(ship_->cell);
    auto* turning = new Turning(ship_);
    turning->SetStage(world_->GetStage());
    registry_.AddTask(turning, Task::kPriorityLast);
    EventFrame();
    EventFrame();
    return turning;
  }
  // Frames until the task has ended, and one more in which the root reaps
  // (terminates) it.
  bool RunUntilEnded(const Task* task) {
    for (int i = 0; i < 300 && registry_.IsTaskAlive(task); ++i) EventFrame();
    EventFrame();
    return !registry_.IsTaskAlive(task);
  }

  std::unique_ptr<dav::Window> window_;
  bool input_ = false;
};

TEST_F(UnitTurningPointerTest, AClickDecidesTheChosenFacingTwoFramesLater) {
  Turning* turning = Open();
  EXPECT_TRUE(SelectUnitDestination::IsFloatLandLayoutInUse());
  // Facing right does not fit: the click's decide is refused and the
  // choice stays open.
  TurnButton(true);
  ASSERT_EQ(turning->GetDirection(), 1);
  Click(SDL_BUTTON_LEFT);
  EXPECT_EQ(turning->GetStateValue(), Turning::kClicked);
  EventFrame();
  EventFrame();
  EXPECT_EQ(turning->GetStateValue(), Turning::kChoosing);
  EXPECT_EQ(ship_->direction, 0);

  TurnButton(true);
  ASSERT_EQ(turning->GetDirection(), 2);
  Click(SDL_BUTTON_LEFT);
  EXPECT_EQ(turning->GetStateValue(), Turning::kClicked);
  EventFrame();
  EXPECT_EQ(turning->GetStateValue(), Turning::kClicked) << "still waiting for a button";
  EventFrame();
  EXPECT_EQ(turning->GetStateValue(), Turning::kFadingOut);
  // The cursor stays locked on the unit whatever cell was clicked.
  EXPECT_EQ(map_->GetCursorCell(), ship_->cell);
  ASSERT_TRUE(RunUntilEnded(turning));
  EXPECT_EQ(ship_->direction, 2);
  EXPECT_FALSE(SelectUnitDestination::IsFloatLandLayoutInUse());
}

TEST_F(UnitTurningPointerTest, ATurningButtonPressedByTheClickTurnsInsteadOfDeciding) {
  Turning* turning = Open();
  Click(SDL_BUTTON_LEFT);
  ASSERT_EQ(turning->GetStateValue(), Turning::kClicked);
  TurnButton(false);
  EXPECT_EQ(turning->GetStateValue(), Turning::kChoosing);
  EventFrame();
  EXPECT_EQ(turning->GetDirection(), 3);
  for (int i = 0; i < 5; ++i) EventFrame();
  EXPECT_EQ(turning->GetStateValue(), Turning::kChoosing) << "no decide followed";
  EXPECT_TRUE(registry_.IsTaskAlive(turning));
  EXPECT_EQ(ship_->direction, 0);
}

TEST_F(UnitTurningPointerTest, TheSecondaryButtonBacksOutKeepingTheFacing) {
  Turning* turning = Open();
  TurnButton(false);
  ASSERT_EQ(turning->GetDirection(), 3);
  Click(SDL_BUTTON_RIGHT);
  EXPECT_TRUE(turning->IsCancelled());
  ASSERT_TRUE(RunUntilEnded(turning));
  EXPECT_EQ(ship_->direction, 0);
  EXPECT_FALSE(SelectUnitDestination::IsFloatLandLayoutInUse());
}

}  // namespace
}  // namespace TMap
