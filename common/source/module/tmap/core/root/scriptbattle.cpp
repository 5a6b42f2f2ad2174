#include "common/source/module/tmap/core/root/scriptbattle.h"

#include <lua.hpp>

#include "common/source/module/tmap/battle/battlecontroltask.h"

namespace TMap {

namespace {

int CancelBattle(lua_State* L) {
  (void)L;
  TaskRegistry* root = GetRoot();
  auto* control = root != nullptr
                      ? dynamic_cast<BattleControlTask*>(root->FindTask(TaskType::kBattleControl))
                      : nullptr;
  if (control != nullptr) control->Cancel();
  return 0;
}

constexpr luaL_Reg kBattleFunctions[] = {
    {"CancelBattle", CancelBattle},
};

}  // namespace

Script::Family BattleScriptFunctions() { return kBattleFunctions; }

}  // namespace TMap
