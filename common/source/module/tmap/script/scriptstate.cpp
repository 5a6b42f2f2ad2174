// The script state the map keeps for the script: numbered battle flags
// and which armies are enemies of which (the map's rules of who may attack
// whom read the same table). Flags outside 0..255 and armies outside 0..5
// are ignored.

#include <lua.hpp>

#include <cstdint>

#include "common/source/module/tmap/event/scriptbuffer.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/scriptfamilies.h"

namespace TMap::Script {
namespace {

// The two enemy armies (ENEMY1, ENEMY2).
constexpr int32_t kEnemy1 = 3;
constexpr int32_t kEnemy2 = 4;

ScriptBuffer* Buffer(lua_State* L) {
  Context* context = GetContext(L);
  return context != nullptr ? context->GetScriptBuffer() : nullptr;
}

int GetBattleFlag(lua_State* L) {
  const ScriptBuffer* buffer = Buffer(L);
  lua_pushboolean(L, buffer != nullptr && buffer->GetFlag(ReadInt32(L, 1)));
  return 1;
}

int SetBattleFlag(lua_State* L) {
  if (ScriptBuffer* buffer = Buffer(L)) buffer->SetFlag(ReadInt32(L, 1), ReadBool(L, 2));
  return 0;
}

// SetEnableEnemyBattle (on): whether the two enemy armies fight each other.
int SetEnableEnemyBattle(lua_State* L) {
  if (ScriptBuffer* buffer = Buffer(L)) buffer->SetHostile(kEnemy1, kEnemy2, ReadBool(L, 1));
  return 0;
}

int SetOpponentArmyFlag(lua_State* L) {
  if (ScriptBuffer* buffer = Buffer(L))
    buffer->SetHostile(ReadInt32(L, 1), ReadInt32(L, 2), ReadBool(L, 3));
  return 0;
}

constexpr luaL_Reg kStateFunctions[] = {
    {"GetBattleFlag", GetBattleFlag},
    {"SetBattleFlag", SetBattleFlag},
    {"SetEnableEnemyBattle", SetEnableEnemyBattle},
    {"SetOpponentArmyFlag", SetOpponentArmyFlag},
};

}  // namespace

Family ScriptStateFunctions() { return kStateFunctions; }

}  // namespace TMap::Script
