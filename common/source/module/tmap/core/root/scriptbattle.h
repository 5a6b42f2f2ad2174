#pragma once
// The stage script's battle functions in its "System" table:
// CancelBattle() (from "BeforeBattle": the live battle is neither shown nor
// applied, the attacker's action ends).

struct lua_State;

namespace TMap {

void RegisterBattleScriptFunctions(lua_State* L);

}  // namespace TMap
