#include "common/source/module/tmap/script/scriptargs.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/source/module/tmap/script/scriptcontext.h"

namespace TMap::Script {

int32_t ReadInt32(lua_State* L, int index) {
  int isNumber = 0;
  const lua_Number value = lua_tonumberx(L, index, &isNumber);
  if (isNumber == 0 || std::isnan(value)) return 0;
  // nearbyint rounds half to even in the default rounding mode.
  const double rounded = std::nearbyint(static_cast<double>(value));
  if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(rounded);
}

float ReadFloat(lua_State* L, int index) {
  int isNumber = 0;
  const lua_Number value = lua_tonumberx(L, index, &isNumber);
  return isNumber != 0 ? static_cast<float>(value) : 0.0f;
}

bool ReadBool(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

const char* ReadString(lua_State* L, int index) {
  // A number is read from a copy: converting it in place would change the
  // caller's value (and break a table walk).
  if (lua_type(L, index) == LUA_TNUMBER) {
    lua_pushvalue(L, index);
    const char* text = lua_tostring(L, -1);
    // The copy stays on the stack until the function returns.
    return text != nullptr ? text : "";
  }
  if (lua_type(L, index) != LUA_TSTRING) return "";
  const char* text = lua_tostring(L, index);
  return text != nullptr ? text : "";
}

const void* ReadHandle(lua_State* L, int index) {
  return lua_islightuserdata(L, index) ? lua_touserdata(L, index) : nullptr;
}

int16_t ClampCell(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

int16_t ReadCell(lua_State* L, int index) { return ClampCell(ReadInt32(L, index)); }

Unit* ReadUnit(lua_State* L, int index) {
  const Context* context = GetContext(L);
  const int32_t id = ReadInt32(L, index);
  return context != nullptr && id >= 0 ? context->GetUnitObject(id) : nullptr;
}

int32_t ReadListedId(lua_State* L, int index) {
  const Context* context = GetContext(L);
  const int32_t id = ReadInt32(L, index);
  return context != nullptr && id >= 0 && id < context->GetUnitCount() ? id : -1;
}

bool ReadListedUnit(lua_State* L, int index, Unit** unit) {
  const int32_t id = ReadListedId(L, index);
  if (id < 0) return false;
  *unit = GetContext(L)->GetUnitObject(id);
  return true;
}

void PushXY(lua_State* L, int32_t x, int32_t y) {
  lua_createtable(L, 0, 2);
  lua_pushinteger(L, x);
  lua_setfield(L, -2, "X");
  lua_pushinteger(L, y);
  lua_setfield(L, -2, "Y");
}

void PushHandle(lua_State* L, const void* task) {
  lua_pushlightuserdata(L, const_cast<void*>(task));
}

}  // namespace TMap::Script
