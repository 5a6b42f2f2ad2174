// The scripted movement of a computer unit on a real sample stage: a stay
// that ends after its turns, a patrol over its points that ends after its
// rounds (and one without points), and a unit that follows another.
#include <gtest/gtest.h>

#include <vector>

#include "common/source/module/tmap/com/comconstants.h"
#include "common/source/module/tmap/com/plan/complanner.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {
namespace {

using Kind = ComPlanStep::Kind;
using MoveTest::kEnemyUnit;
using MoveTest::kPlainCell;
using MoveTest::kPlayerUnit;

constexpr const char* kEnemyPilot = "G1400C00100";
constexpr const char* kPlayerPilot = "G1300C00100";
constexpr uint8_t kGroundMap = 2;
constexpr uint8_t kEnemyArmy = 3;
constexpr int kScriptedFrameLimit = 1000;

const ComPlanStep* FindStep(const std::vector<ComPlanStep>& plan, Kind kind) {
  for (const ComPlanStep& step : plan) {
    if (step.kind == kind) return &step;
  }
  return nullptr;
}

class ComScriptedTest : public MoveTest::MoveWorldTest {
 protected:
  void SetUp() override {
    MoveWorldTest::SetUp();
    savedConstants_ = GetComConstants();
    savedRandom_ = GetSharedRandom();
    savedSquares_ = GetOccupiedSquareSwitches();
    GetComConstants() = ComConstantValues{};
  }
  void TearDown() override {
    GetComConstants() = savedConstants_;
    GetSharedRandom() = savedRandom_;
    GetOccupiedSquareSwitches() = savedSquares_;
  }
  // The player's unit at (px, 5), the enemy "E" and a second enemy "F" at
  // (2, 5) and (2, 8) on an open 20 x 11 ground.
  Unit* Build(uint8_t px) {
    std::vector<std::vector<uint16_t>> cells(11, std::vector<uint16_t>(20, kPlainCell));
    if (world_->Build(kGroundMap, cells,
                      {{0, true, false, kPlayerUnit, px, 5, "P", kPlayerPilot},
                       {kEnemyArmy, true, false, kEnemyUnit, 2, 5, "E", kEnemyPilot},
                       {kEnemyArmy, false, true, kEnemyUnit, 2, 8, "F", kEnemyPilot}}) == nullptr) {
      return nullptr;
    }
    return world_->Labelled("E");
  }
  std::vector<ComPlanStep> Plan(Unit* unit) {
    ComPlanner planner;
    planner.Start(unit);
    for (int frames = 0; !planner.Update(); ++frames) {
      if (frames >= kScriptedFrameLimit) {
        ADD_FAILURE() << "the planner never finished";
        break;
      }
    }
    return planner.TakePlan();
  }
  ComConstantValues savedConstants_;
  MersenneTwister savedRandom_;
  OccupiedSquareSwitches savedSquares_;
};

// A unit that stays until its third turn: it stays while its counter is
// 0, 1 and 2, then plans as any other (the player's unit stands next to
// it, so it attacks).
TEST_F(ComScriptedTest, AStayEndsAfterItsTurns) {
  Unit* enemy = Build(3);
  ASSERT_NE(enemy, nullptr);
  enemy->com.stay = true;
  enemy->com.stayRelease = 2;
  enemy->com.stayTurns = 3;
  for (uint16_t counter = 0; counter <= 3; ++counter) {
    SCOPED_TRACE(counter);
    enemy->com.stayCounter = counter;
    const std::vector<ComPlanStep> plan = Plan(enemy);
    const bool staying = counter < 3;
    EXPECT_EQ(enemy->com.stay, staying);
    EXPECT_EQ(FindStep(plan, Kind::kAttack) == nullptr, staying);
    EXPECT_EQ(FindStep(plan, Kind::kMove), nullptr);
    ASSERT_FALSE(plan.empty());
    EXPECT_EQ(plan.back().kind, staying ? Kind::kFinish : Kind::kAttack);
  }
}

// A patrol of two points with one round: each plan heads for the point
// due; the last point of the round ends the patrol, and the unit stays
// afterwards as its flag asks. A patrol without points is no patrol (and
// never divides by its point count).
TEST_F(ComScriptedTest, APatrolVisitsItsPointsRoundByRoundAndEnds) {
  Unit* enemy = Build(18);
  ASSERT_NE(enemy, nullptr);
  ComSettings& com = enemy->com;
  com.patrol = true;
  com.loopCount = 0;
  std::vector<ComPlanStep> plan = Plan(enemy);
  EXPECT_FALSE(com.patrol);
  EXPECT_NE(FindStep(plan, Kind::kFinish), nullptr) << "planned as any other unit";

  com.patrol = true;
  com.loopCount = 2;
  com.loopCountLimit = 1;
  com.loopMaps = {0, 0};
  com.loopX = {4, 2};
  com.loopY = {5, 3};
  com.aiFlags = ComSettings::kAiStayAfterPatrol;
  struct Case {
    CellPos point;
    uint16_t loopIndex;
    bool patrolling;
  } cases[] = {{{4, 5}, 1, true}, {{2, 3}, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loopIndex);
    plan = Plan(enemy);
    const ComPlanStep* move = FindStep(plan, Kind::kMove);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->cell, c.point);
    EXPECT_EQ(com.loopIndex, c.loopIndex);
    EXPECT_EQ(com.patrol, c.patrolling);
  }
  EXPECT_EQ(com.loopRounds, 1);
  EXPECT_TRUE(com.stay) << "stays after the last round";
  EXPECT_EQ(com.stayRelease, 0);

  // A lap count of 200 reads -56 as a signed byte: the patrol goes on.
  com.stay = false;
  com.patrol = true;
  com.loopIndex = 0;
  com.loopRounds = 0;
  com.loopCountLimit = 200;
  for (int lap = 0; lap < 4; ++lap) Plan(enemy);
  EXPECT_TRUE(com.patrol);
  EXPECT_EQ(com.loopIndex, 4);
  EXPECT_EQ(com.loopRounds, 0);
}

// Following a unit of its own army (kind 4): the move goes toward it.
TEST_F(ComScriptedTest, AFollowerMovesTowardItsTarget) {
  Unit* enemy = Build(18);
  ASSERT_NE(enemy, nullptr);
  Unit* leader = world_->Labelled("F");
  ASSERT_NE(leader, nullptr);
  enemy->com.followKind = 4;
  enemy->com.followTarget = leader;
  const std::vector<ComPlanStep> plan = Plan(enemy);
  const ComPlanStep* move = FindStep(plan, Kind::kMove);
  ASSERT_NE(move, nullptr);
  EXPECT_LT(CellDistance(move->cell, leader->cell), CellDistance(enemy->cell, leader->cell));
  EXPECT_EQ(FindStep(plan, Kind::kAttack), nullptr) << "the player's unit is out of reach";
}

}  // namespace
}  // namespace TMap
