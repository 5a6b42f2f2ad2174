// Decided battles on the running sample map: the control calls the stage
// script's "BeforeBattle" and "AfterBattle" around the battle, applies the
// resolved damage to the units and ends the attacker's action; a battle the
// script cancels changes nothing but still ends the attacker's action.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/roottask.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/testsupport/mapscenes.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/language/language.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/client/platformclient.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

// The stage's battle hooks: each records its call; "BeforeBattle" cancels
// the battle while `cancel` is set.
constexpr const char* kBattleHooks =
    "calls = {}\n"
    "cancel = false\n"
    "function BeforeBattle()\n"
    "  calls[#calls + 1] = 'before'\n"
    "  coroutine.yield()\n"
    "  if cancel then System.CancelBattle() end\n"
    "end\n"
    "function AfterBattle()\n"
    "  calls[#calls + 1] = 'after'\n"
    "end\n"
    "function GetUniqueCharacterBgmNo()\n"
    "  calls[#calls + 1] = 'music'\n"
    "  return 10\n"
    "end\n";

class BattleControlTest : public TMapTest::RunningMapTest {
 protected:
  void SetUp() override {
    TMapTest::RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
    runner_ = dynamic_cast<StageScriptRunner*>(Map()->FindTask(TaskType::kEventScriptExecuter));
    ASSERT_NE(runner_, nullptr);
    std::string error;
    ASSERT_TRUE(runner_->GetExecuter().Load(
        kBattleHooks, std::char_traits<char>::length(kBattleHooks), "battle hooks", &error))
        << error;
  }
  Unit* Labelled(const std::string& label) const {
    auto* stage = dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage));
    for (const auto& unit : stage->GetUnits()) {
      if (unit->settings.label == label && unit->map == stage->GetMap(0)) return unit.get();
    }
    return nullptr;
  }
  std::string Global(const char* name, const char* code = nullptr) {
    lua_State* thread = runner_->GetExecuter().CreateThread();
    if (code != nullptr) luaL_dostring(thread, code);
    lua_getglobal(thread, "table");
    lua_getfield(thread, -1, "concat");
    lua_getglobal(thread, name);
    lua_pushstring(thread, ";");
    lua_call(thread, 2, 1);
    std::string text = lua_tostring(thread, -1);
    runner_->GetExecuter().ReleaseThread(thread);
    return text;
  }
  void SetCancel(bool on) {
    lua_State* thread = runner_->GetExecuter().CreateThread();
    luaL_dostring(thread, on ? "cancel = true calls = {}" : "cancel = false calls = {}");
    runner_->GetExecuter().ReleaseThread(thread);
  }
  static BattleStackEntry Armed(Unit* unit) {
    BattleStackEntry entry;
    entry.unit = unit;
    entry.weapon = unit->GetUsableWeapon(1);
    return entry;
  }

  StageScriptRunner* runner_ = nullptr;
};

TEST_F(BattleControlTest, TheHooksFrameTheResultsAndACancelledBattleOnlyEndsTheAction) {
  Unit* attacker = Labelled("EnemyMS");
  Unit* target = Labelled("FriendMS");
  ASSERT_NE(attacker, nullptr);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(static_cast<bool>(attacker->GetUsableWeapon(1)));
  // A battle not shown on the map asks the script for the enemy's music
  // first (the battle scene is not there: the map shows it all the same).
  struct Case {
    bool cancel;
    bool onMap;
    const char* calls;
  } cases[] = {
      {true, true, "before"}, {false, true, "before;after"}, {false, false, "music;before;after"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls);
    Sound::Specific::GetBgm().StopAll();
    SetCancel(c.cancel);
    attacker->state &= ~(Unit::kStateFinished | UnitSetFinishedAction::kStateActed);
    auto* stack = new BattleUnitStack(1, 1, false, false, false);
    Map()->AddTask(stack, Task::kPriorityLast);
    ASSERT_EQ(stack->PushAttacker(Armed(attacker), false), 0);
    ASSERT_EQ(stack->PushTarget(Armed(target), false), 0);
    const int32_t targetHp = target->GetHp();
    const int32_t attackerHp = attacker->GetHp();
    BattleControlTask* control = BattleControlTask::Start(*stack, c.onMap);
    ASSERT_NE(control, nullptr);
    stack->End();
    const Combat::CombatResolver& resolver = control->GetResolver();
    const int32_t damage = resolver.GetSideB()[0].damageTaken;
    const int32_t counter = resolver.GetSideA()[0].damageTaken;
    ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(TaskType::kBattleControl) == nullptr; }));
    ASSERT_TRUE(RunUntil([&] {
      return Map()->FindTask(UnitSetFinishedAction::kTypeId) == nullptr &&
             !runner_->IsRunningHook();
    }));
    EXPECT_EQ(Global("calls"), c.calls);
    EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), c.onMap ? -1 : 10);
    if (c.cancel) {
      EXPECT_EQ(target->GetHp(), targetHp);
      EXPECT_EQ(attacker->GetHp(), attackerHp);
    } else {
      EXPECT_GT(damage + counter, 0) << "the sample battle exchanges damage";
      EXPECT_EQ(target->GetHp(), std::max(0, targetHp - damage));
      EXPECT_EQ(attacker->GetHp(), std::max(0, attackerHp - counter));
    }
    EXPECT_NE(attacker->state & UnitSetFinishedAction::kStateActed, 0u)
        << "the attacker's action ends";
  }
}

}  // namespace
}  // namespace TMap
