#pragma once
// The stage script's "System" table: the names of its functions in table
// order, and its registration from the function families. Each family
// (one source file each) hands over its (name, C function) entries; the
// table takes them in the order of the name list, refuses a name that is
// not in the list (with a "[ScriptInterface]" line) and keeps the first of
// a name given twice. Main thread only.

#include <lua.hpp>

#include <cstddef>
#include <span>
#include <vector>

namespace TMap::Script {

inline constexpr const char* kTableName = "System";
inline constexpr size_t kFunctionCount = 256;

// One family's entries (without the closing null entry).
using Family = std::span<const luaL_Reg>;

// Every name of the table, in table order.
std::span<const char* const> FunctionNames();
// The position of `name` in the table, -1 when it is none of its names.
int FindFunctionIndex(const char* name);
// The families' entries in table order, without refused ones.
std::vector<luaL_Reg> CollectFunctions(std::span<const Family> families);
// Makes the table of the families' entries and sets it as global "System".
void RegisterSystemTable(lua_State* L, std::span<const Family> families);

}  // namespace TMap::Script
