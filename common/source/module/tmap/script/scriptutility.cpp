// Waiting, the event skip, the script's saved values and a few facts of
// the program.

#include <lua.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/scriptfamilies.h"
#include "common/source/system/language/language.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/system/random/sharedrandom.h"
#include "native/log.h"

namespace TMap::Script {
namespace {

// Wait (seconds): the handle of a wait task, the null handle during a
// skip or without a map.
int StartWaitTask(lua_State* L) {
  Context* context = GetContext(L);
  const float seconds = ReadFloat(L, 1);
  const void* handle =
      context != nullptr && !context->IsEventSkipping() ? context->StartWait(seconds) : nullptr;
  PushHandle(L, handle);
  return 1;
}

// FindProcedure (handle) and IsExistSSA (handle): the task is alive.
int FindProcedure(lua_State* L) {
  Context* context = GetContext(L);
  const void* handle = ReadHandle(L, 1);
  lua_pushboolean(L, context != nullptr && handle != nullptr && context->IsTaskAlive(handle));
  return 1;
}

int WaitAllAsyncProcedures(lua_State* L) {
  Context* context = GetContext(L);
  lua_pushboolean(L, context != nullptr && context->IsTaskTypeLive(kAsyncProcedureType));
  return 1;
}

int IsEventSkip(lua_State* L) {
  Context* context = GetContext(L);
  lua_pushboolean(L, IsSkipping(context));
  return 1;
}

int EndEventSkip(lua_State* L) {
  if (Context* context = GetContext(L)) context->EndEventSkip();
  return 0;
}

int EnableEventSkip(lua_State* L) {
  if (Context* context = GetContext(L)) context->EnableEventSkip(ReadBool(L, 1));
  return 0;
}

int IsShowTutorial(lua_State* L) {
  Context* context = GetContext(L);
  lua_pushboolean(L, context != nullptr && context->IsTaskTypeLive(kScriptTutorialType));
  return 1;
}

// ShowTutorial (number): tutorial 600000 + number, unless it was seen.
// Returns nothing: the script waits with IsShowTutorial.
int ShowTutorial(lua_State* L) {
  Context* context = GetContext(L);
  const int64_t id = int64_t{kScriptTutorialBase} + ReadInt32(L, 1);
  if (context == nullptr || id > INT32_MAX || id < INT32_MIN) return 0;
  if (!IsTutorialShown(static_cast<int32_t>(id))) {
    context->StartScriptTutorial(static_cast<int32_t>(id));
  }
  return 0;
}

int GetLanguageType(lua_State* L) {
  lua_pushinteger(L, Language::GetLanguage());
  return 1;
}

int GetScreenSize(lua_State* L) {
  PushXY(L, Platform::GetScreenWidth(), Platform::GetScreenHeight());
  return 1;
}

// 0..2147483647 from the generator the battles share.
int GetRandomValue(lua_State* L) {
  lua_pushinteger(L, MersenneTwister::NextInt(GetSharedRandom(), 0, INT32_MAX));
  return 1;
}

// DebugPrint (text): the text and a line feed.
int DebugPrint(lua_State* L) {
  native::Log("%s\n", ReadString(L, 1));
  return 0;
}

int GetElapsedTime(lua_State* L) {
  Context* context = GetContext(L);
  lua_pushnumber(L, context != nullptr ? context->GetElapsedTime() : 0.0f);
  return 1;
}

// SaveScriptTable (table): appends every entry as (key as text, value as
// an integer) to the runner's saved values, in the order of their keys.
// (The table's own order follows the interpreter's string hashing, which
// is seeded anew in every run: one game saved twice would give two saves.)
int SaveScriptTable(lua_State* L) {
  Context* context = GetContext(L);
  SavedValues* values = context != nullptr ? context->GetSavedValues() : nullptr;
  if (values == nullptr || lua_type(L, 1) != LUA_TTABLE) return 0;
  const size_t first = values->size();
  lua_settop(L, 1);
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    // Value at -1, key at -2; both are read from copies, so the walk's key
    // stays as it is.
    const int32_t value = ReadInt32(L, -1);
    const bool number = lua_type(L, -1) == LUA_TNUMBER;
    lua_pushvalue(L, -2);
    size_t length = 0;
    const char* key = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER
                          ? lua_tolstring(L, -1, &length)
                          : nullptr;
    // Keys of other kinds (tables, booleans) have no text: the entry is
    // left out. A value that is no number is kept as 0; both are said, so
    // a saved game never loses a value unnoticed.
    if (key == nullptr) {
      native::Log(
          "[ScriptInterface] SaveScriptTable: a %s key cannot be saved; its entry is left out\n",
          luaL_typename(L, -1));
    } else {
      if (!number) {
        native::Log("[ScriptInterface] SaveScriptTable: \"%s\" holds a %s, saved as 0\n", key,
                    luaL_typename(L, -2));
      }
      values->emplace_back(std::string(key, length), value);
    }
    lua_pop(L, 2);
  }
  std::stable_sort(values->begin() + static_cast<std::ptrdiff_t>(first), values->end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return 0;
}

// LoadScriptTable (table): table[key] = value for every saved pair, in
// list order; returns the table.
int LoadScriptTable(lua_State* L) {
  Context* context = GetContext(L);
  SavedValues* values = context != nullptr ? context->GetSavedValues() : nullptr;
  lua_settop(L, 1);
  if (values == nullptr || lua_type(L, 1) != LUA_TTABLE) return 1;
  for (const auto& [key, value] : *values) {
    lua_pushlstring(L, key.data(), key.size());
    lua_pushinteger(L, value);
    // Raw: a saved value never runs the script's metamethods.
    lua_rawset(L, 1);
  }
  return 1;
}

constexpr luaL_Reg kUtility[] = {
    {"Wait", StartWaitTask},
    {"FindProcedure", FindProcedure},
    {"WaitAllAsyncProcedures", WaitAllAsyncProcedures},
    {"IsEventSkip", IsEventSkip},
    {"EndEventSkip", EndEventSkip},
    {"EnableEventSkip", EnableEventSkip},
    {"IsShowTutorial", IsShowTutorial},
    {"ShowTutorial", ShowTutorial},
    {"GetLanguageType", GetLanguageType},
    {"GetScreenSize", GetScreenSize},
    {"GetRandomValue", GetRandomValue},
    {"DebugPrint", DebugPrint},
    {"GetElapsedTime", GetElapsedTime},
    {"IsExistSSA", FindProcedure},
    {"SaveScriptTable", SaveScriptTable},
    {"LoadScriptTable", LoadScriptTable},
};

}  // namespace

Family UtilityFunctions() { return kUtility; }

}  // namespace TMap::Script
