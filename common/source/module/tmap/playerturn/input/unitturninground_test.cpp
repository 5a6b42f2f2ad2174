// Turning a unit in place on a real stage of the sample data, driven by
// the pad: the large warship W (two cells wide facing up or down, two high
// facing left or right) stands at (2, 2) with an enemy at (2, 3), so it
// cannot face right; a one-cell unit P cannot turn here at all.

#include "common/source/module/tmap/playerturn/input/unitturninground.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/turningstage.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"

namespace TMap {
namespace {

using Op = MapControllerOperation;
using Turning = UnitTurningRound;

class UnitTurningRoundTest : public MoveTest::TurningStageTest {
 protected:
  void SetUp() override {
    TurningStageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(ShowBlockedWarshipStage());
    ASSERT_EQ(ship_->GetSizeClass(), Turning::kTurningSizeClass);
  }
  Turning* Open(Unit* unit, uint16_t typeId) {
    map_->SetCursorCell(unit->cell);
    auto* turning = new Turning(unit);
    turning->SetTypeId(typeId);
    turning->SetStage(world_->GetStage());
    registry_.AddTask(turning, Task::kPriorityLast);
    Frame(0);
    Frame(0);
    return turning;
  }
  bool RunUntilEnded(const Task* task) {
    for (int i = 0; i < 300 && registry_.IsTaskAlive(task); ++i) Frame(0);
    return !registry_.IsTaskAlive(task);
  }
};

TEST_F(UnitTurningRoundTest, TheWarshipTurnsRoundToFacingsThatFitAndTurnsOnDecide) {
  ASSERT_FALSE(GetOccupiedSquareSwitches().unitPlacingActive);
  Turning* turning = Open(ship_, Turning::kTypeId);
  EXPECT_TRUE(GetOccupiedSquareSwitches().unitPlacingActive) << "every unit's square shows";
  EXPECT_NE(map_->GetCursor()->flags & Cursor::kFlagTurnButtons, 0);
  EXPECT_NE(ship_->pieceFlags & Unit::kPieceHalfAlpha, 0);
  int32_t help = 0;
  int32_t hide = 0;
  turning->GetInformationMessageId(&help, &hide);
  EXPECT_EQ(help, Turning::kHelp);
  // The cursor's turning buttons ask for a turn, served by the next frame.
  Cursor::OnTurnButton(1, 0x1);
  Frame(0);
  EXPECT_EQ(turning->GetDirection(), 1);
  Cursor::OnTurnButton(0, 0x1);
  Frame(0);
  EXPECT_EQ(turning->GetDirection(), 0);
  struct Case {
    uint32_t button;
    uint8_t direction;
    bool fits;
  } cases[] = {{Op::kPadNextA, 1, false},
               {Op::kPadNextA, 2, true},
               {Op::kPadNextA, 3, true},
               {Op::kPadNextA, 0, true},
               {Op::kPadPrevA, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.direction));
    Press(c.button);
    EXPECT_EQ(turning->GetDirection(), c.direction);
    EXPECT_EQ(turning->CanTurnTo(c.direction), c.fits);
    EXPECT_EQ(ship_->direction, 0) << "only the pieces turn while choosing";
  }
  // Facing right would cover the enemy: refused, the choice stays open.
  Press(Op::kPadNextA);
  Press(Op::kPadNextA);
  ASSERT_EQ(turning->GetDirection(), 1);
  Press(Op::kPadDecide);
  EXPECT_EQ(turning->GetStateValue(), Turning::kChoosing);
  Press(Op::kPadPrevA);
  Press(Op::kPadPrevA);
  ASSERT_EQ(turning->GetDirection(), 3);
  Press(Op::kPadDecide);
  EXPECT_EQ(turning->GetStateValue(), Turning::kFadingOut);
  ASSERT_TRUE(RunUntilEnded(turning));
  Frame(0);  // the ended task is reaped
  EXPECT_FALSE(GetOccupiedSquareSwitches().unitPlacingActive);
  EXPECT_EQ(ship_->direction, 3);
  EXPECT_EQ(ship_->pieceFlags & Unit::kPieceHalfAlpha, 0);
  EXPECT_EQ(map_->GetCursor()->flags & Cursor::kFlagTurnButtons, 0);
  EXPECT_EQ(world_->Labelled("P")->pieceColor[3], 1.0f) << "the others faded back in";
  const std::vector<Cell*> expected{map_->GetCell({2, 2}), map_->GetCell({2, 1})};
  std::vector<Cell*> occupied;
  ship_->CollectOccupiedCells(&occupied);
  EXPECT_EQ(occupied, expected) << "the footprint follows the new facing";
}

TEST_F(UnitTurningRoundTest, CancelSortieAndOneCellUnitsEndWithoutTheShow) {
  struct Case {
    const char* label;
    uint16_t typeId;
    uint32_t last;  // the closing button
    uint8_t direction;
    bool cancelled;
  } cases[] = {
      {"W", Turning::kTypeId, Op::kPadCancel, 0, true},
      {"W", Turning::kSortieTypeId, Op::kPadDecide, 2, false},
      {"P", Turning::kTypeId, Op::kPadDecide, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.typeId));
    Unit* unit = world_->Labelled(c.label);
    unit->SetDirection(0, true);
    Turning* turning = Open(unit, c.typeId);
    Press(Op::kPadNextA);
    Press(Op::kPadNextA);
    Frame(c.last);
    EXPECT_EQ(turning->GetStateValue(), Turning::kFinishing);
    EXPECT_EQ(turning->IsCancelled(), c.cancelled);
    Frame(0);
    Frame(0);
    EXPECT_FALSE(registry_.IsTaskAlive(turning)) << "ended at once";
    EXPECT_EQ(unit->direction, c.direction);
  }
}

}  // namespace
}  // namespace TMap
