// The stage script's weapon and game-over questions about a battle: asked
// from the real "BeforeBattle" and "AfterBattle" hooks of a battle on the
// running sample map, and the raid groups' last units on the rules data.

#include "common/source/module/tmap/core/root/scriptbattlequeries.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/stage/stagefile.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/testsupport/rulesbattle.h"
#include "common/source/module/tmap/testsupport/scriptedmap.h"
#include "common/source/system/script/luastate.h"

namespace TMap {
namespace {

// Each hook writes its answers, in call order, into a text.
constexpr const char* kHooks =
    "local function ask(list)\n"
    "  local out = {}\n"
    "  for i, f in ipairs(list) do out[i] = tostring(f()) end\n"
    "  return table.concat(out, ';')\n"
    "end\n"
    "function BeforeBattle()\n"
    "  local a, t = System.MainAttacker(), System.MainTarget()\n"
    "  before = ask({\n"
    "    function() return System.MainAttackerWeapon(a) end,\n"
    "    function() return System.MainAttackerWeapon(t) end,\n"
    "    function() return System.MainAttackerWeapon(outsider) end,\n"
    "    function() return System.MainAttackerWeapon(-1) end,\n"
    "    function() return System.MainAttackerWeapon(1e9) end,\n"
    "    function() return System.MainAttackerWeapon('x') end,\n"
    "    function() return System.MainAttackerWeapon({}) end,\n"
    "    function() return System.MainAttackerWeapon() end,\n"
    "    function() return System.GetDamage(t) end,\n"
    "    function() return System.VSDestroy(System.GetUnitName(t)) end,\n"
    "    function() return System.VSDouble(System.GetUnitName(t), System.GetUnitName(a)) end })\n"
    "end\n"
    "function AfterBattle()\n"
    "  after = ask({ System.IsDestroyGameOverUnit,\n"
    "    System.IsDestroyGameOverUnitWithoutBattleControl })\n"
    "end\n";

class BattleQueryScriptTest : public TMapTest::ScriptedMapTest {
 protected:
  void SetUp() override {
    TMapTest::ScriptedMapTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(LoadScript(kHooks, "battle hooks"));
  }
  Stage* GetStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  // The unit of the label on the first map, and its unit id.
  std::pair<Unit*, int32_t> Labelled(const std::string& label) const {
    const auto& units = GetStage()->GetUnits();
    for (size_t i = 0; i < units.size(); ++i) {
      if (units[i]->settings.label == label && units[i]->map == GetStage()->GetMap(0))
        return {units[i].get(), static_cast<int32_t>(i)};
    }
    return {nullptr, -1};
  }
  std::string Run(const char* code) {
    const TMapTest::ChunkResult result = RunChunk(code);
    return result.ok ? result.top.value_or("") : "";
  }
};

TEST_F(BattleQueryScriptTest, HooksOfARealBattleReadItsWeaponsAndItsLostGameOverUnits) {
  const auto [enemy, enemyId] = Labelled("EnemyMS");
  const auto [outsider, outsiderId] = Labelled("GuestWS");
  ASSERT_NE(enemy, nullptr);
  ASSERT_NE(outsider, nullptr);
  // A wrong type reads as unit 0, which stays out of these battles.
  ASSERT_NE(enemyId, 0);
  Run(("outsider = " + std::to_string(outsiderId)).c_str());
  const Military::MachineWeapon attackWeapon = enemy->GetUsableWeapon(1);
  ASSERT_TRUE(static_cast<bool>(attackWeapon));
  const std::string attackNumber = std::to_string(attackWeapon.getWeaponNumber());
  struct Case {
    const char* name;
    const char* target;
    bool counters;   // the target fires back
    bool marked;     // the target carries the game-over mark
    bool destroyed;  // the battle destroys the target
    const char* after;
  } cases[] = {
      {"a marked target that survives", "FriendMS", true, true, false, "false;false"},
      {"an unmarked target destroyed", "FriendWS", false, false, true, "false;false"},
      {"a marked target destroyed", "FriendMS", true, true, true, "true;false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [target, targetId] = Labelled(c.target);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(targetId, 0);
    const Military::MachineWeapon counterWeapon = target->GetUsableWeapon(1);
    ASSERT_TRUE(!c.counters || static_cast<bool>(counterWeapon));
    target->SetHp(target->GetMaxHp());
    if (c.marked) {
      target->settings.flags |= Setting1::kFlagGameOverMark;
    } else {
      target->settings.flags &= ~Setting1::kFlagGameOverMark;
    }
    enemy->state &= ~(Unit::kStateFinished | UnitSetFinishedAction::kStateActed);
    Combat::BattleUnitStack stack;
    Combat::BattleStackEntry attack;
    attack.unit = enemy;
    attack.weapon = attackWeapon;
    Combat::BattleStackEntry defend;
    defend.unit = target;
    if (c.counters) defend.weapon = counterWeapon;
    stack.attackers.push_back(attack);
    stack.targets.push_back(defend);
    auto resolver = std::make_unique<Combat::CombatResolver>(stack);
    resolver->GetParticipantAt(0)->damageTaken = 0;
    Combat::BattleParticipant* defender = resolver->GetDefender(0);
    ASSERT_NE(defender, nullptr);
    defender->damageTaken = c.destroyed ? defender->hp : 0;
    // Weapons: the attacker's, the target's counter (0: none), then every
    // id outside the battle; the damage the target takes and whether the
    // named units meet and the target's name is destroyed.
    const std::string expected =
        attackNumber + ";" +
        (c.counters ? std::to_string(counterWeapon.getWeaponNumber()) : std::string("0")) +
        ";-1;-1;-1;-1;-1;-1;" + std::to_string(defender->damageTaken) + ";" +
        (c.destroyed ? "true" : "false") + ";true";
    Map()->AddTask(new BattleControlTask(std::move(resolver), true), Task::kPriorityLast);
    ASSERT_TRUE(RunUntil([&] {
      return Map()->FindTask(TaskType::kBattleControl) == nullptr && !runner_->IsRunningHook();
    }));
    EXPECT_EQ(Run("return before"), expected);
    EXPECT_EQ(Run("return after"), c.after);
    EXPECT_EQ(target->GetHp() <= 0, c.destroyed);
  }
  // Outside a battle there is nothing to ask about.
  EXPECT_EQ(Run(("return System.MainAttackerWeapon(" + std::to_string(enemyId) + ")").c_str()),
            "-1");
  EXPECT_EQ(Run("return tostring(System.IsDestroyGameOverUnit())"), "false");
}

// The game-over marks on raid groups of the player, asked through the
// script runner on a bare registry.
class RaidMarkScriptTest : public TMapTest::BattleControlFixture {
 protected:
  // A member of the player's raid group in its team slot, with a unit.
  Unit* Join(Military::Group* group, int slot) {
    Military::Member* member = Pool(0)->allocMember();
    member->setMachine(NewMachine(RulesTest::kUnit, 0), false, nullptr, false);
    member->setCharacter(NewCharacter(RulesTest::kCrew, 0), 0, false);
    group->teams[0].setMember(slot, member);
    units_.push_back(std::make_unique<Unit>());
    Unit* unit = units_.back().get();
    member->setUnit(unit);
    unit->hp = unit->GetMaxHp();
    return unit;
  }
  std::string Ask(const char* call) {
    const std::string script = std::string("answer = tostring(") + call + ")\n";
    auto* runner = new StageScriptRunner(reinterpret_cast<const uint8_t*>(script.data()),
                                         script.size(), "test");
    registry_.AddTask(runner, Task::kPriorityLast);
    registry_.MergeNewTasks();
    lua_State* L = runner->GetExecuter().GetState();
    PushGlobalRaw(L, "answer");
    const char* text = lua_tostring(L, -1);
    std::string answer = text != nullptr ? text : "(none)";
    lua_pop(L, 1);
    runner->End();
    registry_.MergeNewTasks();
    Input::ButtonState buttons{};
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    registry_.RunPass(TaskParam{&buttons, &mouse, 0.016f, 0});
    return answer;
  }
};

// The map weapon a script fires, as the game-over question sees it.
class FiredMapWeapon final : public Task, public ScriptMapWeaponUnits {
 public:
  explicit FiredMapWeapon(std::vector<Unit*> units)
      : Task(kScriptMapWeaponType, false), units_(std::move(units)) {}
  const std::vector<Unit*>& GetScriptMapWeaponUnits() const override { return units_; }
  void Update(const TaskParam& param) override { (void)param; }

 private:
  std::vector<Unit*> units_;
};

// Another procedure of the map weapon's type (the weapon-range display).
class ShownRange final : public Task {
 public:
  ShownRange() : Task(kScriptMapWeaponType, false) {}
  void Update(const TaskParam& param) override { (void)param; }
};

TEST_F(RaidMarkScriptTest, TheLastRaidUnitOnTheMapIsMarkedAfterEitherQuestion) {
  Military::Group* raid = Pool(0)->allocGroup();
  ASSERT_NE(raid, nullptr);
  ASSERT_LT(Pool(0)->indexOfGroup(raid), 4);
  raid->setArmy(Army::get(0));
  raid->raid = 1;
  Unit* first = Join(raid, 0);
  Unit* second = Join(raid, 1);
  const auto marked = [](const Unit* unit) {
    return (unit->settings.flags & Setting1::kFlagGameOverMark) != 0;
  };
  first->placement = Unit::kPlaced;
  second->placement = Unit::kPlaced;
  EXPECT_EQ(Ask("System.IsDestroyGameOverUnit()"), "false");
  EXPECT_FALSE(marked(first) || marked(second)) << "two stand";
  // The second leaves the map: the first is the last one standing.
  second->placement = Unit::kNotPlaced;
  EXPECT_EQ(Ask("System.IsDestroyGameOverUnitWithoutBattleControl()"), "false");
  EXPECT_TRUE(marked(first));
  EXPECT_FALSE(marked(second));
  // A group that is no raid group marks nobody.
  first->settings.flags = 0;
  raid->raid = 0;
  EXPECT_EQ(Ask("System.IsDestroyGameOverUnit()"), "false");
  EXPECT_FALSE(marked(first));

  // A script's map weapon: a marked unit of its reach that it destroyed
  // (off the map, no HP left) answers true; one still standing does not.
  first->settings.flags = Setting1::kFlagGameOverMark;
  second->settings.flags = Setting1::kFlagGameOverMark;
  // A range shown ahead of the weapon does not hide it.
  registry_.AddTask(new ShownRange, Task::kPriorityLast);
  registry_.AddTask(new FiredMapWeapon({first, second}), Task::kPriorityLast);
  registry_.MergeNewTasks();
  EXPECT_EQ(Ask("System.IsDestroyGameOverUnitWithoutBattleControl()"), "false");
  second->hp = 0;
  EXPECT_EQ(Ask("System.IsDestroyGameOverUnitWithoutBattleControl()"), "true");
  EXPECT_EQ(Ask("System.IsDestroyGameOverUnit()"), "false") << "no battle ran";
}

}  // namespace
}  // namespace TMap
