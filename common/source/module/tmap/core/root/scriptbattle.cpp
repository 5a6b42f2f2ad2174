#include "common/source/module/tmap/core/root/scriptbattle.h"

#include <lua.hpp>

#include "common/source/module/tmap/battle/battlecontroltask.h"

namespace TMap {

namespace {

constexpr const char* kBattleFunctionTable = "System";

int CancelBattle(lua_State* L) {
  (void)L;
  TaskRegistry* root = GetRoot();
  auto* control = root != nullptr
                      ? dynamic_cast<BattleControlTask*>(root->FindTask(TaskType::kBattleControl))
                      : nullptr;
  if (control != nullptr) control->Cancel();
  return 0;
}

}  // namespace

void RegisterBattleScriptFunctions(lua_State* L) {
  if (L == nullptr) return;
  lua_getglobal(L, kBattleFunctionTable);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, kBattleFunctionTable);
  }
  lua_pushcfunction(L, CancelBattle);
  lua_setfield(L, -2, "CancelBattle");
  lua_pop(L, 1);
}

}  // namespace TMap
