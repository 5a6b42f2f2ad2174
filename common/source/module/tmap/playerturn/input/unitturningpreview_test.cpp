// The command-range preview of the turning state: a crewed large warship
// W (two cells wide facing up or down, two high facing left or right) at
// (2, 2) with an enemy at (2, 3), so it cannot face right. Each turn
// builds the preview of the new facing; a facing that does not fit shows
// none.

#include <gtest/gtest.h>

#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/playerturn/input/unitturninground.h"
#include "common/source/module/tmap/playerturn/testsupport/turningstage.h"

namespace TMap {
namespace {

using Op = MapControllerOperation;
using Turning = UnitTurningRound;

// A captain whose command gives the warship's group a command range.
constexpr const char* kCaptain = "G0880N09100";

class UnitTurningPreviewTest : public MoveTest::TurningStageTest {
 protected:
  void SetUp() override {
    TurningStageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(
        ShowTurningStage({{0, true, false, "G1300W00300", 2, 2, "W", kCaptain},
                          {3, true, false, MoveTest::kEnemyUnit, 2, 3, "Block"}}));
  }
  // The preview's cells once its search is complete; empty without one.
  std::vector<CellPos> Preview(const Turning& turning) {
    for (int i = 0; i < 60 && turning.GetArea() != nullptr && !turning.GetArea()->IsComplete(); ++i)
      Frame(0);
    return turning.GetArea() != nullptr ? turning.GetArea()->GetResults() : std::vector<CellPos>();
  }
};

TEST_F(UnitTurningPreviewTest, EachTurnRebuildsThePreviewOfTheNewFacing) {
  const Military::Group* group = ship_->GetGroupRecord();
  ASSERT_NE(group, nullptr);
  ASSERT_GT(group->getCaptainCommandValue(), 0);
  map_->SetCursorCell(ship_->cell);
  auto* turning = new Turning(ship_);
  turning->SetStage(world_->GetStage());
  registry_.AddTask(turning, Task::kPriorityLast);
  Frame(0);
  Frame(0);
  const std::vector<CellPos> up = Preview(*turning);
  ASSERT_FALSE(up.empty());
  EXPECT_NE(turning->GetRangeRenderer(), nullptr);
  // Four quarter turns clockwise: right does not fit (no preview), down
  // covers the same two cells as up, left stands on another pair.
  struct Case {
    uint8_t direction;
    bool preview;
    bool sameAsUp;
  } cases[] = {{1, false, false}, {2, true, true}, {3, true, false}, {0, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.direction));
    Press(Op::kPadNextA);
    ASSERT_EQ(turning->GetDirection(), c.direction);
    const std::vector<CellPos> shown = Preview(*turning);
    EXPECT_EQ(!shown.empty(), c.preview);
    if (c.preview) {
      EXPECT_EQ(shown == up, c.sameAsUp);
    }
    EXPECT_EQ(ship_->direction, 0) << "the unit keeps its facing while choosing";
  }
}

}  // namespace
}  // namespace TMap
