// A warship's piece shows its moving variant only while it goes the way
// it faces: going astern (or not animated) it keeps the variant without
// parts.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/motion/moveunit.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"

namespace TMap {
namespace {

constexpr float kShipFrame = 1.0f / 60.0f;
constexpr auto kShipWaitLimit = std::chrono::seconds(60);

// The player's warship W at (4, 3) of a 10 x 8 plain.
class WarshipMoveTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    registry_.SetPhase(0);
  }
  void TearDown() override {
    SetPhaseFlowFactories({});
    MoveStageTest::TearDown();
  }
};

TEST_F(WarshipMoveTest, GoingAsternKeepsThePieceWithoutParts) {
  struct Case {
    uint8_t facing;
    CellPos destination;
    bool animate;
    bool withoutParts;
  } cases[] = {
      {0, {4, 1}, true, false},                           // up, facing up: ahead
      {0, {4, 5}, true, true},                            // down, facing up: astern
      {1, {7, 3}, true, false},                           // right, facing right
      {1, {1, 3}, true, true},                            // left, facing right
      {2, {4, 5}, true, false}, {3, {4, 1}, true, true},  // sideways counts as astern
      {0, {4, 1}, false, true},                           // not animated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.facing) << " to " << c.destination.x
                                    << "," << c.destination.y);
    registry_.DestroyTasks();
    std::vector<std::vector<uint16_t>> cells(8, std::vector<uint16_t>(10, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells, {{0, true, false, MoveTest::kPlayerShip, 4, 3, "W"}}),
              nullptr);
    map_ = world_->GetMap();
    Unit* ship = world_->Labelled("W");
    ASSERT_NE(ship, nullptr);
    ASSERT_TRUE(ship->IsWarship());
    ship->direction = c.facing;
    ship->pieceFlags = static_cast<uint8_t>(ship->pieceFlags & ~Unit::kPieceVariantWithoutParts);
    auto* move = new StraightMoveUnit(ship, c.destination, 1.0f, c.animate, false);
    registry_.AddTask(move, Task::kPriorityLast);
    bool seen = false;
    bool withoutParts = false;
    testsupport::RunFramesUntil([&] { return !registry_.HoldsTask(move); },
                                [&] {
                                  RunStageFrame(TaskParam{&buttons_, &mouse_, kShipFrame, 0});
                                  // Once the task has started.
                                  if (seen) return;
                                  seen = true;
                                  withoutParts =
                                      (ship->pieceFlags & Unit::kPieceVariantWithoutParts) != 0;
                                },
                                kShipWaitLimit);
    EXPECT_FALSE(registry_.HoldsTask(move));
    EXPECT_TRUE(seen);
    EXPECT_EQ(withoutParts, c.withoutParts);
    EXPECT_EQ(ship->cell, c.destination);
  }
}

}  // namespace
}  // namespace TMap
