#include "common/source/module/tmap/com/plan/complanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/tmap/com/comconstants.h"
#include "common/source/module/tmap/com/comestimate.h"
#include "common/source/module/tmap/com/plan/comtargets.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {
namespace {

using Kind = ComPlanStep::Kind;
using MoveTest::kEnemyUnit;
using MoveTest::kPlainCell;
using MoveTest::kPlayerUnit;
using MoveTest::MoveUnitRecord;

constexpr const char* kEnemyPilot = "G1400C00100";
constexpr const char* kPlayerPilot = "G1300C00100";
constexpr uint8_t kGroundMap = 2;
constexpr uint8_t kEnemyArmy = 3;
// The enemy's sample weapons: vulcan (range 1..2) and lance (1).
constexpr int32_t kEnemyLongestRange = 2;
constexpr int kFrameLimit = 1000;

std::vector<std::vector<uint16_t>> OpenGround(int width, int height) {
  return std::vector<std::vector<uint16_t>>(static_cast<size_t>(height),
                                            std::vector<uint16_t>(static_cast<size_t>(width), kPlainCell));
}

std::vector<Kind> KindsOf(const std::vector<ComPlanStep>& plan) {
  std::vector<Kind> kinds;
  for (const ComPlanStep& step : plan) kinds.push_back(step.kind);
  return kinds;
}

const ComPlanStep* FindStep(const std::vector<ComPlanStep>& plan, Kind kind) {
  for (const ComPlanStep& step : plan) {
    if (step.kind == kind) return &step;
  }
  return nullptr;
}

// The planner's tests run on real stages of the sample data: one enemy unit
// "E" against player units, the AI constants set by each case.
class ComPlannerTest : public MoveTest::MoveWorldTest {
 protected:
  void SetUp() override {
    MoveWorldTest::SetUp();
    savedConstants_ = GetComConstants();
    savedRandom_ = GetSharedRandom();
    SetComStageLevel(0);
  }
  void TearDown() override {
    GetComConstants() = savedConstants_;
    GetSharedRandom() = savedRandom_;
    SetComStageLevel(0);
  }

  // Runs the planner on `unit` to the end; the unit stands on its own cell
  // after every frame.
  std::vector<ComPlanStep> Plan(Unit* unit) {
    ComPlanner planner;
    planner.Start(unit);
    const CellPos home = unit->cell;
    int frames = 0;
    while (!planner.Update()) {
      EXPECT_EQ(unit->cell, home) << "a probed unit is back on its cell within the frame";
      if (++frames >= kFrameLimit) {
        ADD_FAILURE() << "the planner never finished";
        break;
      }
    }
    EXPECT_EQ(unit->cell, home);
    return planner.TakePlan();
  }

  ComConstantValues savedConstants_;
  MersenneTwister savedRandom_;
};

// The sample data's file holds the seven tables.
TEST_F(ComPlannerTest, TheSampleConstantsLoad) {
  GetComConstants() = ComConstantValues{};
  ASSERT_TRUE(ComConstants());
  const auto& v = GetComConstants().values;
  EXPECT_GT(v[ComConstantValues::kGroupAttackPercent + 3], 0);
  EXPECT_GT(v[ComConstantValues::kMsSupportPercent], 0);
  EXPECT_GE(v[ComConstantValues::kMsAddWeaponTrend + 2], v[ComConstantValues::kMsAddWeaponTrend + 1])
      << "the weapon-trend thresholds are running sums";
}

// What one enemy unit plans against the player's units in the situations
// its turn meets.
TEST_F(ComPlannerTest, ChoosesWhomToAttackWithWhatAndFromWhere) {
  struct Case {
    const char* name;
    std::vector<MoveUnitRecord> players;
    // Changes to the enemy before its plan.
    void (*prepare)(Unit* enemy);
    std::vector<Kind> kinds;
    // The attack's target label ("" none) and the approach's destination
    // ((-1, -1): not checked).
    const char* target;
    CellPos destination;
  };
  const std::vector<Kind> kAttackHere = {Kind::kMoveCursor, Kind::kCheckAttackTarget, Kind::kAttack};
  const std::vector<Kind> kMoveAndAttack = {Kind::kMoveCursor, Kind::kCheckAttackTarget, Kind::kMove,
                                            Kind::kAttack};
  const std::vector<Kind> kApproach = {Kind::kMoveCursor, Kind::kMove, Kind::kFinish};
  // Already as near as it gets: no move.
  const std::vector<Kind> kStay = {Kind::kMoveCursor, Kind::kFinish};
  auto none = [](Unit*) {};
  const std::vector<Case> cases = {
      {"target next to it: attacks from where it stands",
       {{0, true, false, kPlayerUnit, 3, 5, "P", kPlayerPilot}},
       none, kAttackHere, "P", CellPos::None()},
      {"target in reach: moves into range and attacks",
       {{0, true, false, kPlayerUnit, 7, 5, "P", kPlayerPilot}},
       none, kMoveAndAttack, "P", CellPos::None()},
      {"target out of reach: approaches along the shortest path",
       {{0, true, false, kPlayerUnit, 18, 5, "P", kPlayerPilot}},
       none, kApproach, "", CellPos{7, 5}},
      {"HP at the retreat threshold: no attack, only a move",
       {{0, true, false, kPlayerUnit, 7, 5, "P", kPlayerPilot}},
       [](Unit* e) {
         e->com.retreatHpPercent = 50;
         e->SetHp(e->GetMaxHp() / 2);
       },
       kApproach, "", CellPos::None()},
      {"no usable weapon: approaches up to the target",
       {{0, true, false, kPlayerUnit, 7, 5, "P", kPlayerPilot}},
       [](Unit* e) { e->sealedWeapons = 0xFFFFFFFFu; },
       kApproach, "", CellPos{6, 5}},
      {"scripted target kind matching nobody: no attack though next to it, and it stays",
       {{0, true, false, kPlayerUnit, 3, 5, "P", kPlayerPilot}},
       [](Unit* e) { e->com.attackKinds[0] = ComSettings::kTargetGuest; },
       kStay, "", CellPos::None()},
      {"a spared army is never attacked",
       {{0, true, false, kPlayerUnit, 3, 5, "P", kPlayerPilot}},
       [](Unit* e) { e->com.avoidKinds[1] = ComSettings::kTargetPlayer; },
       kStay, "", CellPos::None()},
      {"attack kind 8: the first option, the target with the lowest HP",
       {{0, true, false, kPlayerUnit, 3, 5, "Weak", kPlayerPilot},
        {0, true, false, kPlayerUnit, 2, 4, "Strong", kPlayerPilot}},
       [](Unit* e) { e->com.attackKinds[0] = ComSettings::kTargetFirstOption; },
       kAttackHere, "Weak", CellPos::None()},
      {"attack kind 7: the last option, the target with the highest HP",
       {{0, true, false, kPlayerUnit, 3, 5, "Weak", kPlayerPilot},
        {0, true, false, kPlayerUnit, 2, 4, "Strong", kPlayerPilot}},
       [](Unit* e) { e->com.attackKinds[0] = ComSettings::kTargetLastOption; },
       kAttackHere, "Strong", CellPos::None()},
      {"never the previous target: the other one",
       {{0, true, false, kPlayerUnit, 3, 5, "Weak", kPlayerPilot},
        {0, true, false, kPlayerUnit, 2, 4, "Strong", kPlayerPilot}},
       nullptr, kAttackHere, "Strong", CellPos::None()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MoveUnitRecord> records = c.players;
    records.push_back({kEnemyArmy, true, false, kEnemyUnit, 2, 5, "E", kEnemyPilot});
    ASSERT_NE(world_->Build(kGroundMap, OpenGround(20, 11), records), nullptr);
    Unit* enemy = world_->Labelled("E");
    ASSERT_NE(enemy, nullptr);
    ASSERT_TRUE(enemy->CanAttack(false)) << "the sample pilot can fight";
    if (Unit* weak = world_->Labelled("Weak")) weak->SetHp(weak->GetMaxHp() / 4);
    if (c.prepare != nullptr) {
      c.prepare(enemy);
    } else {
      enemy->com.targetRules = ComSettings::kRuleNotLastTarget;
      enemy->com.lastTarget = world_->Labelled("Weak");
    }
    // Every preference roll fails: the weapon comes from the unit's trend.
    GetComConstants() = ComConstantValues{};
    const std::vector<ComPlanStep> plan = Plan(enemy);
    EXPECT_EQ(KindsOf(plan), c.kinds);
    ASSERT_FALSE(plan.empty());
    EXPECT_EQ(plan.front().unit, enemy);

    const ComPlanStep* attack = FindStep(plan, Kind::kAttack);
    if (*c.target != '\0') {
      ASSERT_NE(attack, nullptr);
      EXPECT_EQ(attack->target, world_->Labelled(c.target));
      EXPECT_TRUE(attack->weapon);
      EXPECT_EQ(enemy->com.lastTarget, attack->target);
      const ComPlanStep* move = FindStep(plan, Kind::kMove);
      const CellPos from = move != nullptr ? move->cell : enemy->cell;
      const int16_t distance = CellDistance(from, attack->target->cell);
      EXPECT_GE(distance, attack->weapon.getMinRange());
      EXPECT_LE(distance, attack->weapon.getMaxRange()) << "the weapon reaches from the cell";
    }
    if (const ComPlanStep* move = FindStep(plan, Kind::kMove); move != nullptr) {
      ASSERT_NE(move->moveCalc, nullptr) << "the move keeps its calculation";
      const UnitMoveCalculation::Cell* cell = move->moveCalc->GetCell(move->cell);
      ASSERT_NE(cell, nullptr);
      EXPECT_TRUE(cell->IsStop()) << "the unit can stop there";
      if (c.destination != CellPos::None()) {
        EXPECT_EQ(move->cell, c.destination);
      }
    }
  }
}

// With the damage preference sure to win, the unit takes its most damaging
// weapon by the trial resolution; the trial leaves the random sequence and
// the units as they were. The same seed plans the same turn.
TEST_F(ComPlannerTest, ThePreferenceTakesTheGreatestTrialDamageAndTurnsReplay) {
  ASSERT_NE(world_->Build(kGroundMap, OpenGround(12, 9),
                          {{0, true, false, kPlayerUnit, 3, 5, "P", kPlayerPilot},
                           {kEnemyArmy, true, false, kEnemyUnit, 2, 5, "E", kEnemyPilot}}),
            nullptr);
  Unit* enemy = world_->Labelled("E");
  Unit* player = world_->Labelled("P");
  ASSERT_NE(enemy, nullptr);
  int bestNumber = 0;
  int32_t bestDamage = -1;
  for (int n = 1; n <= enemy->CountUsableWeapons(); ++n) {
    MersenneTwister before = GetSharedRandom();
    const int32_t hp = player->GetHp();
    const int32_t damage = EstimateComDamage(enemy, player, enemy->GetUsableWeapon(n));
    EXPECT_EQ(MersenneTwister::Next(GetSharedRandom()), MersenneTwister::Next(before))
        << "the trial leaves the shared sequence where it was";
    EXPECT_EQ(player->GetHp(), hp) << "nothing is applied";
    EXPECT_GT(damage, 0);
    if (damage > bestDamage) {
      bestDamage = damage;
      bestNumber = n;
    }
  }
  EXPECT_EQ(EstimateComDamage(nullptr, player, enemy->GetUsableWeapon(1)), 0);

  GetComConstants() = ComConstantValues{};
  for (int i = 0; i < 4; ++i) {
    GetComConstants().values[ComConstantValues::kAttackPreferDamage + i] = 101;
  }
  const std::vector<ComPlanStep> plan = Plan(enemy);
  const ComPlanStep* attack = FindStep(plan, Kind::kAttack);
  ASSERT_NE(attack, nullptr);
  EXPECT_EQ(attack->weaponNumber, bestNumber);
  EXPECT_EQ(attack->weapon.getWeaponNumber(), enemy->GetUsableWeapon(bestNumber).getWeaponNumber());

  // Reproducible: the trend draws follow the seed.
  GetComConstants() = ComConstantValues{};
  enemy->com.weaponTrend = 200;  // any other value: a uniform draw
  std::vector<int> first;
  std::vector<int> second;
  for (std::vector<int>* run : {&first, &second}) {
    MersenneTwister::Seed(GetSharedRandom(), 1234u);
    for (int i = 0; i < 8; ++i) {
      const std::vector<ComPlanStep> again = Plan(enemy);
      const ComPlanStep* step = FindStep(again, Kind::kAttack);
      ASSERT_NE(step, nullptr);
      run->push_back(step->weaponNumber);
    }
  }
  EXPECT_EQ(first, second);
}

TEST(ComTargetsTest, HpPercentOfAUnitWithoutMaximumIsZero) {
  Unit bare;
  EXPECT_EQ(bare.GetMaxHp(), 0);
  EXPECT_EQ(ComHpPercent(bare), 0);
}

}  // namespace
}  // namespace TMap
