#pragma once
// How the "System" functions read their arguments and push their results.
// No function checks an argument's type or raises a Lua error: a missing
// or wrong argument reads as its empty value (0, false, "", the null
// handle). Main thread only.

#include <cstdint>

struct lua_State;

namespace TMap {
class Unit;
}  // namespace TMap

namespace TMap::Script {

// The number at `index` as a 32-bit integer: rounded half to even (1.6
// gives 2, 2.5 gives 2), clamped to the 32-bit range; not a number (or a
// NaN) gives 0. Lua's own conversion truncates and holds 64 bits.
int32_t ReadInt32(lua_State* L, int index);
// The number at `index` as a float; 0 when it is none.
float ReadFloat(lua_State* L, int index);
// Lua's truth: only nil, false and a missing argument are false.
bool ReadBool(lua_State* L, int index);
// The string at `index` ("" for anything that is neither a string nor a
// number). Never converts the value in place.
const char* ReadString(lua_State* L, int index);
// A task handle (a light userdata; any other value is the null handle).
const void* ReadHandle(lua_State* L, int index);

// A cell coordinate: the integer clamped to the cell's 16 bits (a value
// past them stays off the map instead of wrapping onto it).
int16_t ClampCell(int32_t value);
int16_t ReadCell(lua_State* L, int index);

// The unit of the unit id at `index` (its position in the map's unit
// list): null without a context, for a negative id, an empty entry and an
// id past the list's end.
Unit* ReadUnit(lua_State* L, int index);
// The unit id at `index` when it lies inside the unit list (its entry
// may be empty); -1 for any other id and without a context.
int32_t ReadListedId(lua_State* L, int index);
// Whether the id at `index` lies inside the unit list; `*unit` is then its
// entry's unit, null for an empty entry (for tasks that still run their
// time without a unit). `*unit` is left as it is otherwise.
bool ReadListedUnit(lua_State* L, int index, Unit** unit);

// A cell or a size: a table with the integer fields "X" and "Y".
void PushXY(lua_State* L, int32_t x, int32_t y);
// A task handle: a light userdata of the task, null for none.
void PushHandle(lua_State* L, const void* task);

}  // namespace TMap::Script
