#include "common/source/module/tmap/script/scriptcontext.h"

#include <lua.hpp>

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap::Script {
namespace {

// The registry key: this variable's address.
const char kScriptContextKey = 0;

}  // namespace

const void* Context::StartProcedure(Task* procedure) {
  delete procedure;
  return nullptr;
}

void SetContext(lua_State* L, Context* context) {
  if (L == nullptr) return;
  if (context != nullptr) {
    lua_pushlightuserdata(L, context);
  } else {
    lua_pushnil(L);
  }
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kScriptContextKey);
}

Context* GetContext(lua_State* L) {
  if (L == nullptr) return nullptr;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kScriptContextKey);
  auto* context = static_cast<Context*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return context;
}

bool IsSkipping(lua_State* L) { return IsSkipping(GetContext(L)); }

}  // namespace TMap::Script
