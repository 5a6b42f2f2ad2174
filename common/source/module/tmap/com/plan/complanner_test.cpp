#include "common/source/module/tmap/com/plan/complanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/battle/play/battlepresentation.h"
#include "common/source/module/tmap/com/action/comactions.h"
#include "common/source/module/tmap/com/action/complanning.h"
#include "common/source/module/tmap/com/action/comwarpmove.h"
#include "common/source/module/tmap/com/comconstants.h"
#include "common/source/module/tmap/com/comestimate.h"
#include "common/source/module/tmap/com/plan/comtargets.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/unit/unitvalues.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/playerturn/command/mapweaponbattle.h"
#include "common/source/module/tmap/playerturn/motion/maptimewait.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/select/mapweapontargetarea.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/playerturn/testsupport/mapweaponpatch.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {
namespace {

using Kind = ComPlanStep::Kind;
using MoveTest::kEnemyShip;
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
// A sample machine that holds ability 420 (never targeted) at 100 %.
constexpr const char* kUntargetableUnit = "G1300U00300";
constexpr const char* kNotTargetPatch =
    "src['machine_abilities'].append({'id': 420, 'name': 'Phantom', 'always': True,\n"
    "    'description': {'text': 'Never targeted.', 'value': 100}})\n"
    "unit(src, 'G1300U00300')['abilities'] = [420]\n";
// The move-again extra ability, given for the move alone (its group 2).
constexpr const char* kMoveAgainPatch =
    "src['skills'].append({'code': 480, 'use_kind': 1, 'text_kind': 0, 'group': 2,\n"
    "    'kind': 7, 'rank': 1, 'description': {'text': 'Moves once more.'}})\n";

std::vector<std::vector<uint16_t>> OpenGround(int width, int height) {
  return std::vector<std::vector<uint16_t>>(
      static_cast<size_t>(height), std::vector<uint16_t>(static_cast<size_t>(width), kPlainCell));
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
// "E" against player units, the AI constants set by each case. The sample
// unit G1300U00100 carries the test map weapons.
class ComPlannerTest : public MoveTest::MoveStageTest {
 protected:
  static void SetUpTestSuite() {
    PrepareWorld(std::string(kNotTargetPatch) + kMoveAgainPatch + MoveTest::MapWeapons::kPatch);
  }
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    savedConstants_ = GetComConstants();
    savedRandom_ = GetSharedRandom();
    savedSquares_ = GetOccupiedSquareSwitches();
    SetComStageLevel(0);
  }
  void TearDown() override {
    GetComConstants() = savedConstants_;
    GetSharedRandom() = savedRandom_;
    GetOccupiedSquareSwitches() = savedSquares_;
    SetComStageLevel(0);
    MoveStageTest::TearDown();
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

  // A stage of open ground with the enemy "E" at (2, 5), too far from the
  // player's unit at (18, 5) to attack it this turn, shown, the AI
  // constants at their defaults; returns the enemy (null when the stage
  // was refused).
  Unit* BuildFarApart() {
    if (world_->Build(kGroundMap, OpenGround(20, 11),
                      {{0, true, false, kPlayerUnit, 18, 5, "P", kPlayerPilot},
                       {kEnemyArmy, true, false, kEnemyUnit, 2, 5, "E", kEnemyPilot}}) == nullptr) {
      return nullptr;
    }
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    GetComConstants() = ComConstantValues{};
    return world_->Labelled("E");
  }

  ComConstantValues savedConstants_;
  MersenneTwister savedRandom_;
  OccupiedSquareSwitches savedSquares_;
};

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
    // The enemy belongs to a group whose warship "W" stands at (4, 7).
    bool withWarship = false;
  };
  const std::vector<Kind> kAttackHere = {Kind::kMoveCursor, Kind::kCheckAttackTarget,
                                         Kind::kAttack};
  const std::vector<Kind> kMoveAndAttack = {Kind::kMoveCursor, Kind::kCheckAttackTarget,
                                            Kind::kMove, Kind::kAttack};
  const std::vector<Kind> kApproach = {Kind::kMoveCursor, Kind::kMove, Kind::kFinish};
  // Already as near as it gets: no move.
  const std::vector<Kind> kStay = {Kind::kMoveCursor, Kind::kFinish};
  auto none = [](Unit*) {};
  const std::vector<Case> cases = {
      {"target next to it: attacks from where it stands",
       {{0, true, false, kPlayerUnit, 3, 5, "P", kPlayerPilot}},
       none,
       kAttackHere,
       "P",
       CellPos::None()},
      {"target in reach: moves into range and attacks",
       {{0, true, false, kPlayerUnit, 7, 5, "P", kPlayerPilot}},
       none,
       kMoveAndAttack,
       "P",
       CellPos::None()},
      {"target out of reach: approaches along the shortest path",
       {{0, true, false, kPlayerUnit, 18, 5, "P", kPlayerPilot}},
       none,
       kApproach,
       "",
       CellPos{7, 5}},
      {"HP at the retreat threshold: no attack, only a move",
       {{0, true, false, kPlayerUnit, 7, 5, "P", kPlayerPilot}},
       [](Unit* e) {
         e->com.retreatHpPercent = 50;
         e->SetHp(e->GetMaxHp() / 2);
       },
       kApproach,
       "",
       CellPos::None()},
      {"no usable weapon: approaches up to the target",
       {{0, true, false, kPlayerUnit, 7, 5, "P", kPlayerPilot}},
       [](Unit* e) { e->sealedWeapons = 0xFFFFFFFFu; },
       kApproach,
       "",
       CellPos{6, 5}},
      {"scripted target kind matching nobody: no attack though next to it, and it stays",
       {{0, true, false, kPlayerUnit, 3, 5, "P", kPlayerPilot}},
       [](Unit* e) { e->com.attackKinds[0] = ComSettings::kTargetGuest; },
       kStay,
       "",
       CellPos::None()},
      {"a spared army is never attacked",
       {{0, true, false, kPlayerUnit, 3, 5, "P", kPlayerPilot}},
       [](Unit* e) { e->com.avoidKinds[1] = ComSettings::kTargetPlayer; },
       kStay,
       "",
       CellPos::None()},
      {"attack kind 8: the first option, the target with the lowest HP",
       {{0, true, false, kPlayerUnit, 3, 5, "Weak", kPlayerPilot},
        {0, true, false, kPlayerUnit, 2, 4, "Strong", kPlayerPilot}},
       [](Unit* e) { e->com.attackKinds[0] = ComSettings::kTargetFirstOption; },
       kAttackHere,
       "Weak",
       CellPos::None()},
      {"attack kind 7: the last option, the target with the highest HP",
       {{0, true, false, kPlayerUnit, 3, 5, "Weak", kPlayerPilot},
        {0, true, false, kPlayerUnit, 2, 4, "Strong", kPlayerPilot}},
       [](Unit* e) { e->com.attackKinds[0] = ComSettings::kTargetLastOption; },
       kAttackHere,
       "Strong",
       CellPos::None()},
      {"below 30 % HP with its warship on the map: goes back aboard instead of attacking",
       {{0, true, false, kPlayerUnit, 3, 5, "P", kPlayerPilot}},
       [](Unit* e) { e->SetHp(e->GetMaxHp() / 4); },
       kApproach,
       "",
       CellPos{4, 7},
       true},
      {"going back aboard while its warship is on a move: planned again",
       {{0, true, false, kPlayerUnit, 3, 5, "P", kPlayerPilot}},
       [](Unit* e) {
         e->SetHp(e->GetMaxHp() / 4);
         e->GetGroupWarship()->drawFlags |= Unit::kDrawMoving;
       },
       {Kind::kReschedule},
       "",
       CellPos::None(),
       true},
      {"a target whose ability turns attacks away: the animation plays, no attack",
       {{0, true, false, kUntargetableUnit, 3, 5, "S", kPlayerPilot}},
       none,
       {Kind::kMoveCursor, Kind::kCheckAttackTarget, Kind::kNotTargetEffect, Kind::kFinish},
       "",
       CellPos::None()},
      {"the same after a move into range",
       {{0, true, false, kUntargetableUnit, 6, 5, "S", kPlayerPilot}},
       none,
       {Kind::kMoveCursor, Kind::kCheckAttackTarget, Kind::kMove, Kind::kNotTargetEffect,
        Kind::kFinish},
       "",
       CellPos::None()},
      {"never the previous target: the other one",
       {{0, true, false, kPlayerUnit, 3, 5, "Weak", kPlayerPilot},
        {0, true, false, kPlayerUnit, 2, 4, "Strong", kPlayerPilot}},
       nullptr,
       kAttackHere,
       "Strong",
       CellPos::None()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MoveUnitRecord> records = c.players;
    if (c.withWarship) records.push_back({kEnemyArmy, true, false, kEnemyShip, 4, 7, "W"});
    records.push_back(
        {kEnemyArmy, !c.withWarship, c.withWarship, kEnemyUnit, 2, 5, "E", kEnemyPilot});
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
    if (const ComPlanStep* effect = FindStep(plan, Kind::kNotTargetEffect)) {
      ASSERT_NE(FindStep(plan, Kind::kCheckAttackTarget), nullptr);
      EXPECT_EQ(effect->units,
                std::vector<Unit*>{FindStep(plan, Kind::kCheckAttackTarget)->target});
    }
    if (const ComPlanStep* move = FindStep(plan, Kind::kMove); move != nullptr) {
      ASSERT_NE(move->moveCalc, nullptr) << "the move keeps its calculation";
      const UnitMoveCalculation::Cell* cell = move->moveCalc->GetCell(move->cell);
      ASSERT_NE(cell, nullptr);
      EXPECT_TRUE(cell->IsStop()) << "the unit can stop there";
      if (c.destination != CellPos::None()) {
        EXPECT_EQ(move->cell, c.destination);
      }
      EXPECT_EQ(move->toWarship, c.withWarship);
      EXPECT_EQ(move->warship, c.withWarship ? world_->Labelled("W") : nullptr);
    }
  }
}

// A warship that wins its group attack roll leads its group when three of
// its members can join it against a target in its captain's reach; with
// fewer, too little EN or the script's ban it fights on its own.
TEST_F(ComPlannerTest, AWarshipLeadsAGroupAttackOnlyWithThreeMembersAndItsEn) {
  constexpr const char* kCaptain = "G1400C00200";
  constexpr uint32_t kNoComMapWeapon = 1u << 5;
  constexpr uint32_t kNoGroupAttack = 1u << 14;
  struct Case {
    const char* name;
    int members;
    int32_t en;  // -1: full
    uint32_t restrictions;
    bool leads;
  } const cases[] = {
      {"three members: a group attack", 3, -1, 0, true},
      {"two members: on its own", 2, -1, 0, false},
      {"EN 29: on its own", 3, 29, 0, false},
      {"EN 30: a group attack", 3, 30, 0, true},
      {"the script forbids it", 3, -1, kNoGroupAttack, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MoveUnitRecord> records = {
        {0, true, false, kPlayerUnit, 8, 5, "P", kPlayerPilot},
        {kEnemyArmy, true, false, kEnemyShip, 5, 5, "W", kCaptain}};
    // One team of the warship's group.
    const CellPos memberCells[] = {{4, 3}, {6, 3}, {4, 7}};
    for (int i = 0; i < c.members; ++i) {
      records.push_back(
          {kEnemyArmy, false, i == 0, kEnemyUnit, static_cast<uint8_t>(memberCells[i].x),
           static_cast<uint8_t>(memberCells[i].y), "M" + std::to_string(i), kEnemyPilot});
    }
    ASSERT_NE(world_->Build(kGroundMap, OpenGround(14, 11), records), nullptr);
    Unit* warship = world_->Labelled("W");
    ASSERT_NE(warship, nullptr);
    ASSERT_GT(warship->GetCaptainCommandRange(), 2) << "its captain reaches its members";
    warship->restrictions |= kNoComMapWeapon | c.restrictions;
    if (c.en >= 0) warship->SetEn(c.en);
    GetComConstants() = ComConstantValues{};
    for (int level = 0; level < 4; ++level) {
      GetComConstants().values[ComConstantValues::kGroupAttackPercent + level] = 101;
    }
    GetOccupiedSquareSwitches().planningDone = false;
    const std::vector<ComPlanStep> plan = Plan(warship);
    EXPECT_TRUE(GetOccupiedSquareSwitches().planningDone) << "the squares learn the plan is done";
    const ComPlanStep* group = FindStep(plan, Kind::kGroupAttack);
    ASSERT_EQ(group != nullptr, c.leads) << "plan of " << plan.size() << " steps";
    if (group == nullptr) continue;
    EXPECT_EQ(group->unit, warship);
    EXPECT_EQ(group->units.size(), static_cast<size_t>(c.members));
    EXPECT_EQ(group->groupTargets, std::vector<Unit*>{world_->Labelled("P")});
    EXPECT_EQ(plan.back().kind, Kind::kGroupAttack);
  }
}

// A unit of irregular footprint facing away from its goal turns toward it
// before it moves: its reach is measured for the new facing and its move
// turns it first; a script that keeps its facing moves it as it faces.
TEST_F(ComPlannerTest, AnIrregularUnitTurnsTowardItsGoalBeforeItMoves) {
  constexpr uint32_t kKeepsDirection = 1u << 3;
  constexpr uint8_t kNorth = 0;
  constexpr uint8_t kEast = 1;
  struct Case {
    const char* name;
    uint32_t restrictions;
    uint8_t turn;  // the move's facing, 4 none
    uint8_t measured;
  } const cases[] = {
      {"facing away: turns east first", 0, kEast, kEast},
      {"its facing kept by the script", kKeepsDirection, 4, kNorth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(world_->Build(kGroundMap, OpenGround(24, 11),
                            {{0, true, false, kPlayerUnit, 22, 5, "P", kPlayerPilot},
                             {kEnemyArmy, true, false, "G1300W00300", 4, 5, "Big", kEnemyPilot}}),
              nullptr);
    Unit* big = world_->Labelled("Big");
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(big->GetSizeClass(), 6);
    big->SetDirection(kNorth, true);
    ASSERT_EQ(big->direction, kNorth);
    big->restrictions |= c.restrictions;
    GetComConstants() = ComConstantValues{};
    const std::vector<ComPlanStep> plan = Plan(big);
    const ComPlanStep* move = FindStep(plan, Kind::kMove);
    ASSERT_NE(move, nullptr) << "it approaches";
    EXPECT_EQ(move->direction, c.turn);
    ASSERT_NE(move->moveCalc, nullptr);
    EXPECT_EQ(move->moveCalc->GetDirection(), c.measured);
    EXPECT_GT(move->cell.x, big->cell.x) << "toward the target";
  }
}

// A computer move keeps its destination from every other move from when it
// is planned until it sets out; a plan dropped before it runs frees it.
TEST_F(ComPlannerTest, AComputerMoveReservesItsDestinationUntilItSetsOut) {
  for (const bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "the plan dropped" : "the plan run");
    Unit* enemy = BuildFarApart();
    ASSERT_NE(enemy, nullptr);
    const std::vector<ComPlanStep> plan = Plan(enemy);
    const ComPlanStep* move = FindStep(plan, Kind::kMove);
    ASSERT_NE(move, nullptr) << "it approaches";
    const CellPos destination = move->cell;
    const auto reserved = [&] { return (map_->GetCell(destination)->reserved & 1u) != 0; };
    EXPECT_FALSE(reserved()) << "planning alone reserves nothing";
    auto queue = std::make_unique<ComActionQueue>();
    queue->Replace(MakeComActions(plan));
    EXPECT_TRUE(reserved());
    if (dropped) {
      queue.reset();
      EXPECT_FALSE(reserved());
      continue;
    }
    bool setOut = false;
    bool heldUntilThen = true;
    for (int frame = 0; frame < 3000 && !queue->IsEmpty(); ++frame) {
      if (registry_.FindTask(NormalMoveUnit::kTypeId) != nullptr && !setOut) {
        setOut = true;
        EXPECT_FALSE(reserved()) << "released once the unit sets out";
        EXPECT_NE(enemy->cell, destination);
      }
      if (!setOut) heldUntilThen = heldUntilThen && reserved();
      queue->Step();
      RunStageFrame(TaskParam{nullptr, nullptr, 1.0f / 30.0f, 0});
    }
    EXPECT_TRUE(setOut);
    EXPECT_TRUE(heldUntilThen) << "reserved while the cursor comes to the unit";
    EXPECT_EQ(enemy->cell, destination);
    EXPECT_FALSE(reserved());
    queue.reset();
    registry_.DestroyTasks();
  }
}

// A computer unit's move-again ability given for the move is used up when
// the move ends on the map; given otherwise (another group) it stays.
TEST_F(ComPlannerTest, AComputerMoveUsesUpTheMoveAgainAbilityGivenForIt) {
  const Database::SkillSpec record = Database::FindSkill(kMoveAgainAbility);
  ASSERT_TRUE(record) << "the patched data holds the ability";
  // The record's group byte, set per case and put back after the test.
  auto* group = const_cast<uint8_t*>(record.Data()) + 7;
  ASSERT_EQ(ExtraAbility::GetGroup(record), kMoveAgainGroup);
  struct GroupBack {
    uint8_t* at;
    uint8_t value;
    ~GroupBack() { *at = value; }
  } back{group, *group};
  for (const uint8_t given : {kMoveAgainGroup, uint8_t{5}}) {
    SCOPED_TRACE(testing::Message() << "group " << int{given});
    *group = given;
    Unit* enemy = BuildFarApart();
    ASSERT_NE(enemy, nullptr);
    ASSERT_GE(enemy->AddExtraAbility(kMoveAgainAbility), 0);
    const std::vector<ComPlanStep> plan = Plan(enemy);
    const ComPlanStep* move = FindStep(plan, Kind::kMove);
    ASSERT_NE(move, nullptr) << "it approaches";
    auto queue = std::make_unique<ComActionQueue>();
    queue->Replace(MakeComActions(plan));
    bool heldWhileMoving = false;
    for (int frame = 0; frame < 3000 && !queue->IsEmpty(); ++frame) {
      if (registry_.FindTask(NormalMoveUnit::kTypeId) != nullptr) {
        heldWhileMoving = heldWhileMoving || enemy->HasExtraAbility(kMoveAgainAbility);
      }
      queue->Step();
      RunStageFrame(TaskParam{nullptr, nullptr, 1.0f / 30.0f, 0});
    }
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(enemy->cell, move->cell);
    EXPECT_TRUE(heldWhileMoving) << "held until the move ends";
    EXPECT_EQ(enemy->HasExtraAbility(kMoveAgainAbility), given != kMoveAgainGroup);
    queue.reset();
    registry_.DestroyTasks();
  }
}

// A warp onto the unit's own cell ends in its first frame without a flash
// or a cursor move; one elsewhere hides the unit while the cursor goes
// there and puts it there shown (the bare stage plays no flashes: the warp
// does not wait for them).
TEST_F(ComPlannerTest, AWarpOntoItsOwnCellEndsAtOnceAndOneElsewherePlacesTheUnit) {
  for (const bool elsewhere : {false, true}) {
    SCOPED_TRACE(elsewhere ? "to another cell" : "onto its own cell");
    ASSERT_NE(world_->Build(kGroundMap, OpenGround(12, 8),
                            {{kEnemyArmy, true, false, kEnemyUnit, 2, 5, "E", kEnemyPilot}}),
              nullptr);
    Unit* unit = world_->Labelled("E");
    ASSERT_NE(unit, nullptr);
    map_ = world_->GetMap();
    const CellPos target = elsewhere ? CellPos{8, 2} : unit->cell;
    auto* warp = new ComWarpMove(unit, target);
    registry_.AddTask(warp, Task::kPriorityLast);
    bool hidden = false;
    bool cursor = false;
    int frames = 0;
    for (; frames < 600 && registry_.HoldsTask(warp); ++frames) {
      RunStageFrame(TaskParam{nullptr, nullptr, 1.0f / 30.0f, 0});
      if (!registry_.HoldsTask(warp)) break;
      hidden = hidden || (unit->drawFlags & Unit::kDrawVisible) == 0;
      cursor = cursor || registry_.FindTask(MoveCursor::kTypeId) != nullptr;
    }
    EXPECT_FALSE(registry_.HoldsTask(warp));
    EXPECT_EQ(unit->cell, target);
    EXPECT_NE(unit->drawFlags & Unit::kDrawVisible, 0);
    EXPECT_EQ(hidden, elsewhere);
    EXPECT_EQ(cursor, elsewhere);
    if (!elsewhere) {
      EXPECT_LE(frames, 1) << "gone in its first frame";
    }
    registry_.DestroyTasks();
  }
}

// A unit aboard its warship sorties when a foe comes within the warship's
// guard range: the move brings it out on the warship's cell where its route
// starts, facing the warship's way and shown, and it moves on from there to
// where the plan sent it.
TEST_F(ComPlannerTest, ASortieComesOutOnTheWarshipsLaunchCellAndMovesOn) {
  ASSERT_NE(world_->Build(kGroundMap, OpenGround(20, 11),
                          {{kEnemyArmy, true, false, kEnemyShip, 4, 5, "W", kEnemyPilot},
                           {kEnemyArmy, false, true, kEnemyUnit, 4, 7, "M", kEnemyPilot},
                           {0, true, false, kPlayerUnit, 12, 5, "P", kPlayerPilot}}),
            nullptr);
  Unit* warship = world_->Labelled("W");
  Unit* member = world_->Labelled("M");
  ASSERT_NE(warship, nullptr);
  ASSERT_NE(member, nullptr);
  map_ = world_->GetMap();
  world_->GetStage()->SwitchMap(0);
  warship->SetDirection(1, true);
  warship->com.guardRange = 12;
  ASSERT_TRUE(member->CanGoAboard());
  member->GoAboard();
  ASSERT_TRUE(member->IsAboard());
  GetComConstants() = ComConstantValues{};
  const std::vector<ComPlanStep> plan = Plan(member);
  const ComPlanStep* move = FindStep(plan, Kind::kMove);
  ASSERT_NE(move, nullptr) << "it sorties";
  ASSERT_TRUE(move->sortie);
  const CellPos launch = move->sortieCell;
  std::vector<Cell*> shipCells;
  warship->CollectOccupiedCells(&shipCells);
  EXPECT_TRUE(std::any_of(shipCells.begin(), shipCells.end(), [&](const Cell* c) {
    return c != nullptr && c->GetPos() == launch;
  })) << "the launch cell is one of the warship's";
  const CellPos destination = move->cell;
  auto queue = std::make_unique<ComActionQueue>();
  queue->Replace(MakeComActions(plan));
  bool setOut = false;
  for (int frame = 0; frame < 3000 && !queue->IsEmpty(); ++frame) {
    if (!setOut && registry_.FindTask(NormalMoveUnit::kTypeId) != nullptr) {
      setOut = true;
      EXPECT_FALSE(member->IsAboard());
      EXPECT_EQ(member->map, map_);
      EXPECT_EQ(member->cell, launch) << "it sets out from the launch cell";
      EXPECT_EQ(member->direction, warship->direction);
      EXPECT_NE(member->drawFlags & Unit::kDrawVisible, 0);
    }
    queue->Step();
    RunStageFrame(TaskParam{nullptr, nullptr, 1.0f / 30.0f, 0});
  }
  EXPECT_TRUE(queue->IsEmpty());
  ASSERT_TRUE(setOut) << "it moved";
  EXPECT_FALSE(member->IsAboard());
  EXPECT_EQ(member->cell, destination);
  EXPECT_EQ(member->drawFlags & Unit::kDrawMoving, 0) << "no more marked moving";
  queue.reset();
  registry_.DestroyTasks();
}

// The sample constants load. With the damage preference sure to win, the
// unit takes its most damaging weapon by the trial resolution; the trial
// leaves the random sequence and the units as they were. The same seed
// plans the same turn.
TEST_F(ComPlannerTest, ThePreferenceTakesTheGreatestTrialDamageAndTurnsReplay) {
  ASSERT_NE(world_->Build(kGroundMap, OpenGround(12, 9),
                          {{0, true, false, kPlayerUnit, 3, 5, "P", kPlayerPilot},
                           {kEnemyArmy, true, false, kEnemyUnit, 2, 5, "E", kEnemyPilot}}),
            nullptr);
  Unit* enemy = world_->Labelled("E");
  Unit* player = world_->Labelled("P");
  ASSERT_NE(enemy, nullptr);
  // The sample data's file holds the tables (one world serves both checks).
  GetComConstants() = ComConstantValues{};
  ASSERT_TRUE(ComConstants());
  const auto& v = GetComConstants().values;
  EXPECT_GT(v[ComConstantValues::kGroupAttackPercent + 3], 0);
  EXPECT_GT(v[ComConstantValues::kMsSupportPercent], 0);
  EXPECT_GE(v[ComConstantValues::kMsAddWeaponTrend + 2],
            v[ComConstantValues::kMsAddWeaponTrend + 1])
      << "the weapon-trend thresholds are running sums";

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

// An enemy "E" of the machine with the test map weapons at (5, 5) facing
// up on a 12 x 11 plain, every map weapon but `keep` sealed, and the player
// units of `players`.
Unit* BuildMapWeaponStage(MoveTest::MoveWorld* world, uint8_t keep,
                          const std::vector<MoveUnitRecord>& players) {
  std::vector<MoveUnitRecord> records = players;
  records.push_back({kEnemyArmy, true, false, kPlayerUnit, 5, 5, "E", kEnemyPilot});
  if (world->Build(kGroundMap, OpenGround(12, 11), records) == nullptr) return nullptr;
  Unit* enemy = world->Labelled("E");
  enemy->SetDirection(0, true);
  const Military::Machine* machine = enemy->GetUnitRecord();
  for (int slot = 0; slot < machine->getWeaponCount(); ++slot) {
    const Military::MachineWeapon weapon = machine->getWeapon(slot);
    if (weapon.isMapWeapon() && weapon.getWeaponNumber() != keep)
      enemy->sealedWeapons |= 1u << slot;
  }
  return enemy;
}

// Which map weapon an enemy fires, where to and along which route, and when
// it keeps to its ordinary attacks.
TEST_F(ComPlannerTest, FiresItsMapWeaponInTheFirstDirectionWorthIt) {
  using namespace MoveTest::MapWeapons;
  struct Case {
    const char* name;
    uint8_t weapon;
    std::vector<MoveUnitRecord> players;
    void (*prepare)(Unit* enemy, MoveTest::MoveWorld* world);
    bool fires;
    uint8_t direction;
    std::vector<const char*> targets;
    std::vector<CellPos> route;
  };
  auto none = [](Unit*, MoveTest::MoveWorld*) {};
  const std::vector<Case> cases = {
      {"a directional weapon turns until its area holds an opponent",
       kHook,
       {{0, true, false, kPlayerUnit, 7, 5, "P", kPlayerPilot}},
       none,
       true,
       1,
       {"P"},
       {}},
      {"a direction whose area holds a spared unit is passed over",
       kHook,
       {{0, true, false, kPlayerUnit, 5, 3, "Spared", kPlayerPilot},
        {0, true, false, kPlayerUnit, 5, 2, "Up", kPlayerPilot},
        {0, true, false, kPlayerUnit, 7, 5, "Right", kPlayerPilot}},
       [](Unit* e, MoveTest::MoveWorld* w) {
         w->Labelled("Spared")->settings.tag = 77;
         e->com.avoidKinds[0] = ComSettings::kTargetUnitNumber;
         e->com.avoidNumbers[0] = 77;
       },
       true,
       1,
       {"Right"},
       {}},
      {"the script's restriction keeps it to its ordinary weapons",
       kHook,
       {{0, true, false, kPlayerUnit, 7, 5, "P", kPlayerPilot}},
       [](Unit* e, MoveTest::MoveWorld*) { e->restrictions |= 1u << 5; },
       false,
       0,
       {},
       {}},
      {"no opponent in any direction",
       kHook,
       {{0, true, false, kPlayerUnit, 10, 9, "P", kPlayerPilot}},
       none,
       false,
       0,
       {},
       {}},
      {"a charge runs along the target's row to the cell beyond it",
       kCharge,
       {{0, true, false, kPlayerUnit, 8, 5, "P", kPlayerPilot}},
       none,
       true,
       0,
       {"P"},
       {{5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}}},
      {"a charge goes up the unit's column, then along the target's row",
       kCharge,
       {{0, true, false, kPlayerUnit, 8, 3, "P", kPlayerPilot}},
       none,
       true,
       0,
       {"P"},
       {{5, 5}, {5, 4}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}}},
      {"a charge with no free cell beyond its target does not fire",
       kCharge,
       {{0, true, false, kPlayerUnit, 5, 0, "P", kPlayerPilot}},
       none,
       false,
       0,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* enemy = BuildMapWeaponStage(world_, c.weapon, c.players);
    ASSERT_NE(enemy, nullptr);
    c.prepare(enemy, world_);
    GetComConstants() = ComConstantValues{};
    const std::vector<ComPlanStep> plan = Plan(enemy);
    const ComPlanStep* fire = FindStep(plan, Kind::kMapWeapon);
    ASSERT_EQ(fire != nullptr, c.fires);
    if (!c.fires) continue;
    EXPECT_EQ(KindsOf(plan), (std::vector<Kind>{Kind::kMoveCursor, Kind::kMapWeapon}));
    EXPECT_EQ(fire->weapon.getWeaponNumber(), c.weapon);
    EXPECT_EQ(enemy->GetUsableWeapon(fire->weaponNumber).getWeaponNumber(), c.weapon);
    EXPECT_EQ(fire->direction, c.direction);
    ASSERT_NE(fire->mapWeaponArea, nullptr);
    std::vector<Unit*> targets;
    for (const char* label : c.targets) targets.push_back(world_->Labelled(label));
    EXPECT_EQ(fire->mapWeaponArea->targets, targets);
    EXPECT_EQ(fire->route, c.route);
  }
}

// The computer's map weapon on the running map, from its plan to the
// battle control: the aim shown, picked targets marked, the resolved
// attack's defenders and cells, and the unit's action ended by the battle.
TEST_F(ComPlannerTest, AMapWeaponActionAimsThenHandsItsAttackToTheBattle) {
  using namespace MoveTest::MapWeapons;
  struct Case {
    const char* name;
    uint8_t weapon;
    std::vector<MoveUnitRecord> players;
    std::vector<const char*> defenders;  // in any order
    std::vector<CellPos> cells;          // empty: the area's own
    bool marked;                         // lock-on markers during the pause
    uint8_t facing;
  };
  const std::vector<Case> cases = {
      {"every target of the turned area",
       kHook,
       {{0, true, false, kPlayerUnit, 7, 5, "P", kPlayerPilot}},
       {"P"},
       {},
       false,
       1},
      {"targets picked one by one, up to the weapon's count",
       kPick,
       {{0, true, false, kPlayerUnit, 7, 5, "P1", kPlayerPilot},
        {0, true, false, kPlayerUnit, 5, 2, "P2", kPlayerPilot}},
       {"P1", "P2"},
       {},
       true,
       0},
      {"an aim point puts the impact area on the first target",
       kBarrage,
       {{0, true, false, kPlayerUnit, 5, 2, "P1", kPlayerPilot},
        {0, true, false, kPlayerUnit, 6, 2, "P2", kPlayerPilot},
        {0, true, false, kPlayerUnit, 9, 9, "Far", kPlayerPilot}},
       {"P1", "P2"},
       {},
       false,
       0},
      {"a charge fires along its route",
       kCharge,
       {{0, true, false, kPlayerUnit, 8, 5, "P", kPlayerPilot}},
       {"P"},
       {{5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}},
       false,
       0},
  };
  // The game's presentation of the battle: the map-weapon battle on the map
  // and the end of the attacker's action.
  const BattlePresentation savedPresentation = GetBattlePresentation();
  InstallBattlePresentation();
  auto sorted = [](std::vector<Unit*> units) {
    std::sort(units.begin(), units.end());
    return units;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* enemy = BuildMapWeaponStage(world_, c.weapon, c.players);
    ASSERT_NE(enemy, nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    GetComConstants() = ComConstantValues{};
    ComActionQueue queue;
    queue.Replace(MakeComActions(Plan(enemy)));
    ASSERT_EQ(queue.Size(), 2u);
    BattleControlTask* control = nullptr;
    bool marked = false;
    bool paused = false;
    bool presented = false;
    for (int frame = 0; frame < 3000 && !queue.IsEmpty(); ++frame) {
      if (auto* fire = dynamic_cast<ComMapWeapon*>(queue.Front());
          fire != nullptr && registry_.FindTask(Wait::kTypeId) != nullptr) {
        paused = true;
        marked = marked || fire->HasLockon();
      }
      presented = presented || registry_.FindTask(MapWeaponBattle::kTypeId) != nullptr;
      if (control == nullptr) {
        control = dynamic_cast<BattleControlTask*>(registry_.FindTask(TaskType::kBattleControl));
        if (control != nullptr) {
          EXPECT_TRUE(control->IsMapWeapon());
          std::vector<Unit*> defenders;
          for (const Combat::BattleParticipant& p : control->GetResolver().GetSideB())
            defenders.push_back(dynamic_cast<Unit*>(p.GetUnit()));
          std::vector<Unit*> expected;
          for (const char* label : c.defenders) expected.push_back(world_->Labelled(label));
          EXPECT_EQ(sorted(defenders), sorted(expected));
          auto* fire = dynamic_cast<ComMapWeapon*>(queue.Front());
          ASSERT_NE(fire, nullptr);
          EXPECT_EQ(sorted(fire->GetFiredTargets()), sorted(expected));
          if (!c.cells.empty()) {
            EXPECT_EQ(fire->GetFiredCells(), c.cells);
          }
          EXPECT_EQ(enemy->direction, c.facing);
        }
      }
      ASSERT_FALSE(queue.Step()) << "a map weapon never asks for a new plan";
      RunStageFrame(TaskParam{nullptr, nullptr, 1.0f / 30.0f, 0});
    }
    EXPECT_TRUE(queue.IsEmpty()) << "the action ends with the battle";
    ASSERT_NE(control, nullptr) << "the attack reached the battle control";
    EXPECT_TRUE(paused);
    EXPECT_TRUE(presented) << "the battle played on the map";
    EXPECT_EQ(marked, c.marked);
    EXPECT_NE(enemy->state & Unit::kStateFinished, 0u) << "the battle ended the unit's action";
    registry_.DestroyTasks();
  }
  SetBattlePresentation(savedPresentation);

  // A unit destroyed before its action runs fires nothing: the turn drops it.
  Unit* enemy =
      BuildMapWeaponStage(world_, kHook, {{0, true, false, kPlayerUnit, 7, 5, "P", kPlayerPilot}});
  ASSERT_NE(enemy, nullptr);
  const std::vector<ComPlanStep> plan = Plan(enemy);
  const ComPlanStep* step = FindStep(plan, Kind::kMapWeapon);
  ASSERT_NE(step, nullptr);
  ComMapWeapon gone(enemy, *step->mapWeaponArea, step->route, step->weaponNumber);
  enemy->SetHp(0);
  gone.Update();
  EXPECT_TRUE(gone.WantsNewPlan());
  EXPECT_TRUE(gone.GetFiredTargets().empty());
}

TEST(ComTargetsTest, HpPercentOfAUnitWithoutMaximumIsZero) {
  Unit bare;
  EXPECT_EQ(bare.GetMaxHp(), 0);
  EXPECT_EQ(ComHpPercent(bare), 0);
}

// The computer's attack takes supporters from the attacker's command area
// in candidate order: those that win their support roll and reach the
// target with a weapon (the sample group has no warship: a raid group,
// whose member may take up to five).
TEST_F(ComPlannerTest, AComputerAttackTakesTheSupportersThatWinTheirRollAndReachTheTarget) {
  struct Case {
    const char* name;
    int32_t supportPercent;
    // How many of the three members stand far from the target.
    int far;
    size_t supporters;
  } const cases[] = {
      {"every roll won: all three", 101, 0, 3},
      {"every roll lost", 0, 0, 0},
      {"the near ones only", 101, 1, 2},
  };
  // Around the player's unit at (3, 4), within the vulcan's reach.
  const CellPos nearCells[] = {{4, 4}, {3, 5}, {3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int level = 0; level < 4; ++level) {
      GetComConstants().values[ComConstantValues::kMsSupportPercent + level] = c.supportPercent;
    }
    std::vector<MoveUnitRecord> records = {
        {0, true, true, MoveTest::kPlayerUnit, 3, 4, "P", kPlayerPilot},
        {kEnemyArmy, true, true, kEnemyUnit, 2, 4, "E", kEnemyPilot}};
    std::vector<std::string> farLabels;
    for (int i = 0; i < 3; ++i) {
      const bool far = i >= 3 - c.far;
      const std::string label = "S" + std::to_string(i + 1);
      // Four cells from the target: beyond the vulcan's reach.
      const auto x = static_cast<uint8_t>(far ? 7 : nearCells[i].x);
      const auto y = static_cast<uint8_t>(nearCells[i].y);
      records.push_back({kEnemyArmy, false, false, kEnemyUnit, x, y, label, kEnemyPilot});
      if (far) farLabels.push_back(label);
    }
    ASSERT_NE(world_->Build(kGroundMap, OpenGround(20, 11), records), nullptr);
    Unit* attacker = world_->Labelled("E");
    Unit* target = world_->Labelled("P");
    ASSERT_NE(attacker, nullptr);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(attacker->IsRaidGroupMember());
    std::vector<Unit*> candidates;
    attacker->CollectCommandAreaUnits(&candidates, target, false, false);
    if (c.far == 0) {
      ASSERT_EQ(candidates.size(), 3u) << "the whole group may support a raid member";
    }
    const std::vector<AttackSupporter> chosen = ComAttackUnit::ChooseSupporters(attacker, target);
    ASSERT_EQ(chosen.size(), c.supporters);
    auto next = candidates.begin();
    for (const AttackSupporter& supporter : chosen) {
      next = std::find(next, candidates.end(), supporter.unit);
      EXPECT_NE(next, candidates.end()) << "a candidate, in candidate order";
      ASSERT_TRUE(supporter.weapon);
      EXPECT_FALSE(supporter.weapon.isMapWeapon());
      for (const std::string& label : farLabels) {
        EXPECT_NE(supporter.unit, world_->Labelled(label)) << "out of its reach";
      }
    }
  }
}

}  // namespace
}  // namespace TMap
