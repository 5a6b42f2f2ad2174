// The conditions judged on the running sample stage. The goal area: the
// stage script enables and withdraws it, the facts the map gives the stage
// conditions mark the units that stand in the first enabled goal area a
// slot names, and the area conditions decide on them. The battle: the
// check after a battle reads the weapon and the tension of its main unit.
#include "common/source/module/tmap/core/root/conditionfacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <lua.hpp>
#include "common/source/module/database/army.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "native/testsupport/logcapture.h"

#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/view/range/goalarearenderer.h"
#include "common/source/module/tmap/window/menu/turnlimit.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TMap {
namespace {

void PutText(std::vector<uint8_t>* out, const std::string& text) {
  out->push_back(static_cast<uint8_t>(text.size()));
  out->insert(out->end(), text.begin(), text.end());
}

void PutList(std::vector<uint8_t>* out, const std::vector<std::string>& names) {
  out->push_back(static_cast<uint8_t>(names.size()));
  for (const std::string& name : names) PutText(out, name);
}

// One condition record of the file for both condition sets (the sample
// stage's number makes it an event battle; the record does not depend on
// that): header low byte `slot` (group bits included).
void PutRecord(std::vector<uint8_t>* out, uint8_t slot, uint8_t type,
               const std::vector<std::string>& a, const std::vector<std::string>& areas,
               const std::vector<std::string>& b = {}, uint8_t countTarget = 0,
               const std::string& shortText = "") {
  for (uint8_t set : {uint8_t{0x00}, uint8_t{0x80}}) {
    out->push_back(static_cast<uint8_t>(slot | set));
    out->push_back(0);
    for (int i = 0; i < StageConditionRecord::kLanguageCount; ++i) PutText(out, "");
    out->push_back(type);
    out->push_back(0);  // no turn limit
    PutList(out, a);
    PutList(out, b);
    PutList(out, {});
    PutList(out, areas);
    out->push_back(countTarget);
    for (int i = 0; i < StageConditionRecord::kLanguageCount; ++i) PutText(out, shortText);
  }
}

class ConditionFactsTest : public TMapTest::RunningMapTest {
 protected:
  Stage* TheStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  // The facts as a slot naming `areas` reads them: the units in the goal
  // area, by their index in the stage's unit list.
  std::vector<size_t> InArea(const std::vector<std::string>& areas) const {
    ConditionFacts facts;
    EXPECT_TRUE(ReadConditionFacts(areas, &facts));
    std::vector<size_t> inside;
    for (size_t i = 0; i < facts.units.size(); ++i)
      if (facts.units[i].inGoalArea) inside.push_back(i);
    return inside;
  }
  // The stage script switches an area, as a stage's event does.
  void EnableArea(const char* name, bool on) {
    auto* runner =
        dynamic_cast<StageScriptRunner*>(Map()->FindTask(TaskType::kEventScriptExecuter));
    ASSERT_NE(runner, nullptr);
    lua_State* L = runner->CreateThread();
    ASSERT_NE(L, nullptr);
    const std::string code =
        std::string("System.IsEnableArea(\"") + name + "\", " + (on ? "true" : "false") + ")";
    ASSERT_EQ(luaL_dostring(L, code.c_str()), LUA_OK) << lua_tostring(L, -1);
  }
  const GoalAreaRangeRenderer* Shown() const { return GoalAreaRangeRenderer::Find("goal"); }
  size_t IndexOf(const Unit* unit) const {
    const auto& units = TheStage()->GetUnits();
    for (size_t i = 0; i < units.size(); ++i)
      if (units[i].get() == unit) return i;
    return units.size();
  }
};

TEST_F(ConditionFactsTest, UnitsInTheFirstListedEnabledGoalAreaDecideTheAreaConditions) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  Stage* stage = TheStage();
  ASSERT_NE(stage, nullptr);
  TMap::Map* map = stage->GetCurrentMap();
  ASSERT_NE(map, nullptr);

  // A unit on the player's side (the sample's player commands the guest
  // fleet) and an enemy, each taking one cell, both on the current map.
  Unit* player = nullptr;
  Unit* other = nullptr;
  for (const auto& unit : stage->GetUnits()) {
    if (unit == nullptr || unit->map != map || !unit->IsPlaced() || unit->IsAboard() ||
        unit->GetMember() == nullptr || unit->GetMember()->isWarship())
      continue;
    const int army = Army::indexOf(unit->GetForce());
    if (army <= 1 && player == nullptr) player = unit.get();
    if (army >= 3 && other == nullptr) other = unit.get();
  }
  ASSERT_NE(player, nullptr);
  ASSERT_NE(other, nullptr);
  ConditionFacts described;
  ASSERT_TRUE(ReadConditionFacts({}, &described));
  // A name of list A that matches the enemy but not the player's side's
  // unit (the sample's units may share a machine or a pilot).
  const ConditionUnit& enemy = described.units.at(IndexOf(other));
  const ConditionUnit& own = described.units.at(IndexOf(player));
  std::string otherName;
  if (enemy.admiral != 0 && enemy.admiral != own.admiral) otherName = std::to_string(enemy.admiral);
  if (!enemy.characterId.empty() && enemy.characterId != own.characterId)
    otherName = enemy.characterId;
  if (!enemy.machineId.empty() && enemy.machineId != own.machineId) otherName = enemy.machineId;
  ASSERT_FALSE(otherName.empty()) << "no name tells the two units apart";

  // Victory: a unit of the player's side reaches the area; the event: the
  // enemy reaches it. A listed name the map does not have does not hide the
  // area named after it.
  const std::vector<std::string> areas = {"nothere", "goal"};
  std::vector<uint8_t> file = {0x43, 0x53, 0x4D, 0x54, 100, 0};
  PutRecord(&file, 0x00, 8, {}, areas);
  PutRecord(&file, 0x20, 16, {otherName}, areas);
  StageConditions& conditions = Map()->GetStageConditions();
  ASSERT_TRUE(conditions.LoadFile(file.data(), file.size()));
  conditions.SetTriggeredEvent(true);
  const int32_t turn = stage->GetTurn();
  conditions.OpenCondition(StageConditions::kVictory, 0, true, turn);
  conditions.OpenCondition(StageConditions::kEvent, 0, true, turn);

  // The sample's goal area starts disabled: nobody stands in it, even a
  // unit on its cells.
  ASSERT_TRUE(map->MoveUnitTo(player, 1, 1, true, 255, false));
  EXPECT_TRUE(InArea(areas).empty());
  EXPECT_EQ(conditions.Check(StageConditions::kVictory, false, turn), StageConditions::kPending);
  EXPECT_EQ(conditions.Check(StageConditions::kEvent, false, turn), StageConditions::kPending);

  // Enabled, it shows and holds the player's side's unit on its first
  // cell.
  EXPECT_EQ(Shown(), nullptr);
  ASSERT_NO_FATAL_FAILURE(EnableArea("goal", true));
  ASSERT_NE(Shown(), nullptr);
  EXPECT_EQ(Shown()->GetMapIndex(), stage->GetCurrentMapIndex());
  EXPECT_EQ(InArea(areas), std::vector<size_t>{IndexOf(player)});
  EXPECT_EQ(InArea({"goal"}), std::vector<size_t>{IndexOf(player)});
  EXPECT_TRUE(InArea({"nothere"}).empty());
  EXPECT_EQ(conditions.Check(StageConditions::kVictory, false, turn), StageConditions::kAchieved);
  // A unit of list A outside the area leaves the event pending; on the
  // area's second cell it achieves it, and the event's status is kept.
  EXPECT_EQ(conditions.Check(StageConditions::kEvent, false, turn), StageConditions::kPending);
  ASSERT_TRUE(map->MoveUnitTo(other, 2, 1, true, 255, false));
  std::vector<size_t> both = {IndexOf(player), IndexOf(other)};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(InArea(areas), both);
  EXPECT_EQ(conditions.Check(StageConditions::kEvent, false, turn), StageConditions::kAchieved);

  // Withdrawn again, the area holds nobody and its mark fades out and
  // goes: victory is pending once more (it is judged anew at every check).
  ASSERT_NO_FATAL_FAILURE(EnableArea("goal", false));
  EXPECT_TRUE(InArea(areas).empty());
  EXPECT_TRUE(RunUntil([&] { return Shown() == nullptr; }));
  EXPECT_EQ(conditions.Check(StageConditions::kVictory, false, turn), StageConditions::kPending);
  EXPECT_EQ(conditions.GetStatus(StageConditions::kEvent, StageConditions::kCurrentSet),
            StageConditions::kAchieved);

  // The hidden strip along the right edge: withdrawn, its columns join the
  // playable bounds; enabled again, they leave them.
  const int16_t hiddenEdge = map->GetXMax();
  ASSERT_NO_FATAL_FAILURE(EnableArea("edge", false));
  EXPECT_GT(map->GetXMax(), hiddenEdge);
  ASSERT_NO_FATAL_FAILURE(EnableArea("edge", true));
  EXPECT_EQ(map->GetXMax(), hiddenEdge);
}

// The duel conditions with a weapon (13) and with a tension (14), in the
// event and challenge slots, decided by the check after a real battle on
// the map: the guest fleet's warship (the sample's player commands the
// guest army) destroys an enemy with its first weapon, at a tension below
// and at the level the duel asks. The conditions panel then shows what the
// battle changed: the enemies still to go of the victory that counts them,
// and the number the defeat's text asks the script for (here the battles
// its "AfterBattle" hook has counted).
TEST_F(ConditionFactsTest, TheBattlesWeaponAndTensionDecideTheDuelConditions) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  Stage* stage = TheStage();
  ASSERT_NE(stage, nullptr);
  TMap::Map* map = stage->GetCurrentMap();
  Unit* guest = nullptr;
  std::vector<Unit*> enemies;
  for (const auto& unit : stage->GetUnits()) {
    if (unit == nullptr || unit->map != map || !unit->IsPlaced() || unit->IsAboard()) continue;
    const int army = Army::indexOf(unit->GetForce());
    if (army == 1 && guest == nullptr && unit->GetUsableWeapon(1)) guest = unit.get();
    if (army >= 3) enemies.push_back(unit.get());
  }
  ASSERT_NE(guest, nullptr);
  ASSERT_GE(enemies.size(), 2u) << "two enemies to destroy";
  const uint8_t weapon = guest->GetUsableWeapon(1).getWeaponNumber();
  ASSERT_NE(weapon, 0) << "weapon 0 would match any weapon";
  ConditionFacts described;
  ASSERT_TRUE(ReadConditionFacts({}, &described));
  const std::string guestName = described.units.at(IndexOf(guest)).machineId;
  ASSERT_FALSE(guestName.empty());

  struct Case {
    int tension;
    uint8_t eventWeapon;  // type 13's weapon number, in the event slot
    uint8_t event;        // its status after the battle
    uint8_t challenge;    // type 14's (tension at least 4), in the challenge slot
  };
  const Case cases[] = {
      {3, weapon, StageConditions::kAchieved, StageConditions::kPending},
      {4, static_cast<uint8_t>(weapon + 1), StageConditions::kPending, StageConditions::kAchieved},
  };
  StageConditions& conditions = Map()->GetStageConditions();
  auto* runner = dynamic_cast<StageScriptRunner*>(Map()->FindTask(TaskType::kEventScriptExecuter));
  ASSERT_NE(runner, nullptr);
  {
    // Before the script has the variable function, a text that names a
    // variable is drawn without calling into the script (which would log
    // an error at every draw).
    std::vector<uint8_t> file = {0x43, 0x53, 0x4D, 0x54, 100, 0};
    PutRecord(&file, 0x41, 0, {}, {}, {}, 0, "Battle $i1");
    ASSERT_TRUE(conditions.LoadFile(file.data(), file.size()));
    conditions.OpenCondition(StageConditions::kDefeat, 1, true, stage->GetTurn());
    auto* shown = dynamic_cast<TurnLimit*>(Map()->FindTask(TurnLimit::kTypeId));
    ASSERT_NE(shown, nullptr);
    native::testing::LogCapture logged;
    shown->GetShownLimits(StageConditions::kDefeat);
    EXPECT_EQ(logged.Text().find("## lua_error"), std::string::npos) << logged.Text();
  }
  constexpr char kCountBattles[] =
      "battles = 0\n"
      "local afterBattle = AfterBattle\n"
      "function AfterBattle() battles = battles + 1 afterBattle() end\n"
      "function GetMessageScriptVariable(n) return battles * 10 + n end\n";
  std::string error;
  ASSERT_TRUE(
      runner->GetExecuter().Load(kCountBattles, sizeof kCountBattles - 1, "count battles", &error))
      << error;
  auto* panel = dynamic_cast<TurnLimit*>(Map()->FindTask(TurnLimit::kTypeId));
  ASSERT_NE(panel, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "tension " << c.tension);
    Unit* enemy = enemies[i];
    const std::string enemyName = described.units.at(IndexOf(enemy)).machineId;
    ASSERT_FALSE(enemyName.empty());
    // A duel involves list A and list B through the battle's one main
    // unit: both lists name the warship, B also the enemy it destroys.
    const std::vector<std::string> a = {guestName};
    const std::vector<std::string> b = {guestName, enemyName};
    std::vector<uint8_t> file = {0x43, 0x53, 0x4D, 0x54, 100, 0};
    PutRecord(&file, 0x20, 13, a, {}, b, c.eventWeapon);
    PutRecord(&file, 0x21, 14, a, {}, b);
    // Victory: three enemies destroyed; defeat (slot 1, never decided):
    // its text shows the script's number.
    PutRecord(&file, 0x00, 5, {}, {}, {}, 3, "Destroy 3");
    PutRecord(&file, 0x41, 0, {}, {}, {}, 0, "Battle $i1");
    ASSERT_TRUE(conditions.LoadFile(file.data(), file.size()));
    conditions.SetTriggeredEvent(true);
    conditions.OpenCondition(StageConditions::kEvent, 0, true, stage->GetTurn());
    conditions.OpenCondition(StageConditions::kChallenge, 0, true, stage->GetTurn());
    conditions.OpenCondition(StageConditions::kVictory, 0, true, stage->GetTurn());
    conditions.OpenCondition(StageConditions::kDefeat, 1, true, stage->GetTurn());
    EXPECT_EQ(panel->GetShownLimits(StageConditions::kVictory).count, 3);

    guest->SetTensionLevel(c.tension);
    guest->state &= ~Unit::kStateFinished;
    Combat::BattleUnitStack battle;
    Combat::BattleStackEntry attacker;
    attacker.unit = guest;
    attacker.weapon = guest->GetUsableWeapon(1);
    Combat::BattleStackEntry target;
    target.unit = enemy;
    target.weapon = enemy->GetUsableWeapon(1);
    battle.attackers.push_back(attacker);
    battle.targets.push_back(target);
    auto resolver = std::make_unique<Combat::CombatResolver>(battle);
    ASSERT_EQ(resolver->GetParticipantAt(0)->tensionLevel, c.tension);
    resolver->GetParticipantAt(0)->damageTaken = 0;
    Combat::BattleParticipant* defender = resolver->GetDefender(0);
    ASSERT_NE(defender, nullptr);
    defender->damageTaken = defender->hp;
    Map()->AddTask(new BattleControlTask(std::move(resolver), true), Task::kPriorityLast);
    // Confirm closes what the battle shows (an acquired ability's screen).
    ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(TaskType::kBattleControl) == nullptr; },
                         Input::kConfirm));
    EXPECT_EQ(conditions.GetStatus(StageConditions::kEvent, StageConditions::kCurrentSet), c.event);
    EXPECT_EQ(conditions.GetStatus(StageConditions::kChallenge, StageConditions::kCurrentSet),
              c.challenge);
    // The battle counted one enemy of three; the script's hook has counted
    // the battle once it has run.
    ASSERT_TRUE(RunUntil([&] { return !runner->IsRunningHook(); }));
    EXPECT_EQ(panel->GetShownLimits(StageConditions::kVictory).count, 2);
    EXPECT_EQ(panel->GetShownLimits(StageConditions::kDefeat).count,
              static_cast<int32_t>(i + 1) * 10 + 1);
    if (i == 0) {
      // The panel, back in view, draws the victory's row last (the
      // highest kind comes first): its machines left.
      ASSERT_TRUE(RunUntil([&] { return panel->GetPanelState() == TurnLimit::kShown; }));
      Frame();
      const std::vector<uint8_t>& listed = panel->GetListedKinds();
      EXPECT_NE(std::find(listed.begin(), listed.end(), StageConditions::kVictory), listed.end());
      LayoutAnime::LayAniPackage* package =
          LayoutAnime::GetGlobalManager().FindPackage(TurnLimit::kLayoutName);
      ASSERT_NE(package, nullptr);
      auto* left = package->GetNodeText(TurnLimit::kLayoutName, "VictoryUnit");
      EXPECT_TRUE(left->IsVisible());
      EXPECT_STREQ(left->GetText(), ToFullWidthNumber(2, 0).c_str());
    }
  }
}

}  // namespace
}  // namespace TMap
