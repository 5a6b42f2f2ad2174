// The unit pick with the mouse, fed through the input layer: a click moves
// the cursor, a click on the cursor's own cell decides on its unit and the
// secondary button backs out; a pick made while a battle is set up turns
// the picked unit to the attacker.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/select/selectsupportunit.h"
#include "common/source/module/tmap/playerturn/testsupport/commandinput.h"
#include "common/source/module/tmap/playerturn/testsupport/supportpick.h"
#include "common/source/system/input/input.h"

namespace TMap {
namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;

// Candidates A (2, 0) and B (7, 0) on a 10 x 8 plain of 10-unit cells, X
// (4, 0) is not one; an opponent E at (2, 5). Without a 3-D camera the
// pointer's x is the ground's x on the first row.
class SelectSupportUnitPointerTest : public MoveTest::SupportPickTest {
 protected:
  void SetUp() override {
    SupportPickTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(ShowCandidates({2, 0}, {7, 0}, {4, 0},
                                           {{3, true, false, MoveTest::kPlayerUnit, 2, 5, "E"}}));
    e_ = world_->Labelled("E");
    map_->SetCursorCell({0, 3});
    MapControllerOperation::SetPointerDragState(0);
    Input::SetDeviceSource([this](Input::ButtonState& b, Input::MouseState& m, float) {
      (void)b;
      MoveTest::FeedPointerButtons(m, pointerHeld_, previousPointer_);
      m.x = pointerX_;
      m.y = 0.0f;
    });
  }
  void TearDown() override {
    Input::SetDeviceSource(nullptr);
    MapControllerOperation::SetPointerDragState(0);
    MoveStageTest::TearDown();
  }
  SelectSupportUnit* Start() {
    SelectSupportUnit* pick = AddPick();
    Idle(2);
    return pick;
  }
  void Idle(int frames) {
    for (int i = 0; i < frames; ++i) RunInputFrame(kFrameSeconds);
  }
  // A press and release of pointer button `bit` over the column `column`,
  // then frames for the cursor to settle.
  void Click(int column, uint32_t bit = 0x1) {
    pointerX_ = static_cast<float>(column) * 10.0f + 5.0f;
    pointerHeld_ = bit;
    RunInputFrame(kFrameSeconds);
    pointerHeld_ = 0;
    RunInputFrame(kFrameSeconds);
    EXPECT_TRUE(testsupport::RunFramesUntil([this] { return map_->IsCursorIdle(true); },
                                            [this] { RunInputFrame(kFrameSeconds); },
                                            std::chrono::seconds(30)))
        << "the cursor settles";
    Idle(10);
  }

  Unit* e_ = nullptr;
  uint32_t pointerHeld_ = 0;
  uint32_t previousPointer_ = 0;
  float pointerX_ = 0.0f;
};

TEST_F(SelectSupportUnitPointerTest, ClicksMoveTheCursorThenDecideOnTheCursorsCell) {
  SelectSupportUnit* pick = Start();
  // A click elsewhere only brings the cursor; on a unit that is not a
  // candidate the second click is refused.
  Click(4);
  EXPECT_EQ(map_->GetCursorCell(), x_->cell);
  EXPECT_EQ(listener_.ends, 0);
  Click(4);
  EXPECT_EQ(listener_.ends, 0) << "not a candidate";
  EXPECT_TRUE(registry_.HoldsTask(pick));
  // On a candidate: the first click marks it, the second picks it.
  Click(7);
  EXPECT_EQ(map_->GetCursorCell(), b_->cell);
  EXPECT_EQ(pick->GetPicked(), b_) << "under the cursor";
  EXPECT_EQ(listener_.ends, 0);
  Click(7);
  EXPECT_EQ(listener_.ends, 1);
  EXPECT_EQ(listener_.picked, b_);
}

TEST_F(SelectSupportUnitPointerTest, TheSecondaryButtonBacksOut) {
  Start();
  Click(2);
  ASSERT_EQ(map_->GetCursorCell(), a_->cell);
  Click(2, 0x2);
  EXPECT_EQ(listener_.ends, 1);
  EXPECT_EQ(listener_.picked, nullptr);
}

// A counter action is picked while the battle stack holds the attack: the
// picked unit faces the attacker, unless its placement keeps its facing.
TEST_F(SelectSupportUnitPointerTest, APickDuringABattleSetUpFacesTheAttacker) {
  for (const bool keepsFacing : {false, true}) {
    SCOPED_TRACE(keepsFacing ? "keeps its facing" : "turns");
    listener_ = {};
    a_->settings.flags = keepsFacing ? 0x100u : 0u;
    a_->SetDirection(0, true);  // up, away from E below it
    auto* stack = new BattleUnitStack(1, 1, false, false, false);
    BattleStackEntry attacker;
    attacker.unit = e_;
    stack->PushAttacker(attacker, false);
    registry_.AddTask(stack, Task::kPriorityLast);
    Start();
    Click(2);
    Click(2);
    ASSERT_EQ(listener_.picked, a_);
    EXPECT_EQ(a_->direction, keepsFacing ? 0 : 2);
    stack->End();
    Idle(2);
  }
}

}  // namespace
}  // namespace TMap
