#pragma once
// The Lua 5.2 host every script user shares.
//
// LuaState wraps one lua_State: open (bare, or with the script libraries
// and every preloaded chunk), load and run chunks, and report script errors
// as "## lua_error %d: %s\n" (Lua status, message) before swallowing them.
//
// A state opened with libraries gets the base, table, string, math, bit32
// and coroutine libraries only: scripts are data and have no business with
// the process, the file system or the host's internals, so io, os, package
// and debug are left out. File access from scripts is limited to the data
// folder (see Script::IsDataFolderPath): `dofile`, `loadfile` and
// `libc.include` read only data-folder files, and `load` (with its old name
// `loadstring`) accepts source text only, never precompiled chunks, since
// the virtual machine does not verify bytecode.
// `print` writes its line through the program's log (native::Log).
//
// LuaChunkRegistry holds chunks that every state opened with libraries runs
// first, in registration order; LoadScriptLibrary registers the script
// library "data/resident/libc.luac", which gets its C function `include` in
// the global table "libc".

#include <lua.hpp>

#include <cstddef>

class LuaState {
 public:
  LuaState() = default;
  // Wraps an existing state; closes it when destroyed only if `owns`.
  LuaState(lua_State* state, bool owns) : state_(state), owns_(owns) {}
  ~LuaState() { Close(); }
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  // Closes a state this wrapper owns, then creates a new owned state.
  // Without libraries the state is bare. With libraries it gets the script
  // libraries and then runs every preloaded chunk. Null when Lua cannot
  // allocate a state.
  lua_State* Open(bool withLibraries);
  // Closes a state this wrapper owns and takes the given one.
  void Attach(lua_State* state, bool owns);
  // Closes the state when owned; then no state, not owned.
  void Close();

  // Loads a chunk (source or precompiled) from memory; the chunk or the
  // error message is left on the stack. A null name means "noname".
  int LoadBuffer(const void* bytes, size_t size, const char* name);
  // Loads a whole data-folder file with its path as the chunk name. A path
  // outside the data folder or a missing file gives LUA_ERRFILE with a
  // message on the stack.
  int LoadFile(const char* path);
  // lua_pcallk; on error prints "## lua_error %d: %s\n" and pops the
  // message.
  int PCall(int argumentCount, int resultCount, int messageHandler);
  // LoadBuffer, then a protected call with no arguments and all results;
  // a load or run error is printed and popped.
  int DoBuffer(const void* bytes, size_t size, const char* name);

  lua_State* Get() const { return state_; }
  bool Owns() const { return owns_; }

 private:
  lua_State* state_ = nullptr;
  bool owns_ = false;
};

// Prints "## lua_error %d: %s\n" with the status and the message on top of
// the stack, and pops the message.
void ReportLuaError(lua_State* state, int status);

namespace LuaChunkRegistry {

// Runs after the chunk, with the state that ran it; may be null.
using InstallCallback = void (*)(LuaState& state);

// Copies the chunk and appends it; returns its id (a process-wide count,
// the first chunk gets 1). A null name means "noname".
int Add(const void* bytes, size_t size, const char* name, InstallCallback install);
// Frees every chunk (shutdown).
void Clear();
// Number of registered chunks.
size_t Count();

}  // namespace LuaChunkRegistry

// Path of the script library.
inline constexpr const char* kScriptLibraryPath = "data/resident/libc.luac";

// Reads the script library and registers it as chunk "libc" with the
// install callback that adds libc.include; a missing file registers an
// empty chunk. Returns the chunk id.
int LoadScriptLibrary();
