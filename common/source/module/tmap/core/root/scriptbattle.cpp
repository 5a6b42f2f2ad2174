#include "common/source/module/tmap/core/root/scriptbattle.h"

#include <lua.hpp>

#include <string>

#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/core/root/playbattleanimation.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"

namespace TMap {

namespace {

int CancelBattle(lua_State* L) {
  (void)L;
  if (BattleControlTask* control = BattleControlTask::Running()) control->Cancel();
  return 0;
}

// PlayBattleAnimation (preset name, HUD, simple mode, no result): the
// handle of the battle cut-scene of that preset; the null handle during a
// skip or without a map.
int PlayBattleAnimationFunction(lua_State* L) {
  const std::string name = Script::ReadString(L, 1);
  const bool hud = Script::ReadBool(L, 2);
  const bool simple = Script::ReadBool(L, 3);
  const bool noResult = Script::ReadBool(L, 4);
  Script::Context* context = Script::GetContext(L);
  const void* handle = nullptr;
  if (context != nullptr && !Script::IsSkipping(L)) {
    handle = context->StartProcedure(new PlayBattleAnimation(name, hud, simple, noResult));
  }
  Script::PushHandle(L, handle);
  return 1;
}

// True while the running battle is shown as a battle scene (neither on
// the map nor a map weapon's); false during a skip.
int IsPlayBattleAnimation(lua_State* L) {
  const BattleControlTask* control = Script::IsSkipping(L) ? nullptr : BattleControlTask::Running();
  lua_pushboolean(L, control != nullptr && !control->IsOnMap() && !control->IsMapWeapon());
  return 1;
}

constexpr luaL_Reg kBattleFunctions[] = {
    {"CancelBattle", CancelBattle},
    {"PlayBattleAnimation", PlayBattleAnimationFunction},
    {"IsPlayBattleAnimation", IsPlayBattleAnimation},
};

}  // namespace

Script::Family BattleScriptFunctions() { return kBattleFunctions; }

}  // namespace TMap
