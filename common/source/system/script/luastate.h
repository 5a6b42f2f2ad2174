#pragma once
// The Lua 5.2 host every script user shares.
//
// LuaState wraps one lua_State: open (bare, or with the script libraries
// and every preloaded chunk), load and run chunks, and report script errors
// as "## lua_error %d: %s\n" (Lua status, message) before swallowing them.
//
// Scripts are data, and data may be damaged or hostile, so a script can
// neither crash nor hang the program:
// - Chunks are loaded as source text only. The virtual machine does not
//   verify bytecode, so a precompiled chunk (first byte 0x1B) is refused
//   by every load (LoadBuffer, LoadFile, dofile, loadfile, load,
//   libc.include) with the message "<name>: precompiled chunk refused;
//   scripts are read as source text only" and status LUA_ERRSYNTAX.
// - A run (an outermost PCall or DoBuffer, with everything it calls,
//   coroutines included) may execute at most kInstructionBudget virtual
//   machine instructions. Past that the run fails with
//   "<where> script stopped: it ran past its budget of %d instructions";
//   from then on every instruction of that run fails, so no pcall inside
//   the script can hold on to it.
// - While a run lasts, the state may hold at most kMemoryLimit bytes; an
//   allocation past it fails the run with Lua's memory error.
// - Finalizers are refused: setmetatable raises an error for a metatable
//   with a "__gc" field, because Lua runs finalizers with debug hooks off,
//   where the budget could not stop them. For the same reason the message
//   handler of an xpcall is not called for the budget's stop.
// - Hosts read what a script left with PushGlobalRaw and PushFieldRaw,
//   which never run a metamethod, so reading results runs no script code
//   outside a budgeted run.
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
#include <cstdint>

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

  // Loads a source-text chunk from memory (a precompiled one is refused,
  // see above); the chunk or the error message is left on the stack. A
  // null name means "noname".
  int LoadBuffer(const void* bytes, size_t size, const char* name);
  // Loads a whole data-folder file with its path as the chunk name. A path
  // outside the data folder or a missing file gives LUA_ERRFILE with a
  // message on the stack.
  int LoadFile(const char* path);
  // lua_pcallk under the instruction budget (a new run when no other run
  // of the state is in progress, else part of that run); on error prints
  // "## lua_error %d: %s\n" and pops the message. A call inside a run
  // that the budget stopped is not printed: the run's outermost call
  // prints it once.
  int PCall(int argumentCount, int resultCount, int messageHandler);
  // LoadBuffer, then a protected call with no arguments and all results;
  // a load or run error is printed and popped.
  int DoBuffer(const void* bytes, size_t size, const char* name);
  // lua_resume of this wrapper's thread under the instruction budget: a
  // new run with a fresh budget, or, with `continueRun`, the rest of the
  // budget the last run of the state left (a caller that resumes a thread
  // again and again within one frame gives all the resumes one budget).
  // Inside a run already in progress it is part of that run. Returns the
  // status of lua_resume; on an error the message stays on top of the
  // thread's stack and nothing is printed (the caller decides).
  int Resume(int argumentCount, bool continueRun = false);

  lua_State* Get() const { return state_; }
  bool Owns() const { return owns_; }

  // Most virtual machine instructions of one run.
  static constexpr int32_t kInstructionBudget = 10000000;
  // Most bytes a state opened here may hold while a run lasts.
  static constexpr size_t kMemoryLimit = 64u * 1024u * 1024u;

 private:
  lua_State* state_ = nullptr;
  bool owns_ = false;
};

// Prints "## lua_error %d: %s\n" with the status and the message on top of
// the stack, and pops the message.
void ReportLuaError(lua_State* state, int status);

// Pushes the global `name` as the globals table holds it, without running
// a metamethod (nil when absent).
void PushGlobalRaw(lua_State* state, const char* name);
// Pushes field `name` of the table at `index` without running a
// metamethod; nil when the value there is not a table.
void PushFieldRaw(lua_State* state, int index, const char* name);
// Calls the global function `name` without arguments under the state's
// budget and leaves its first result, a table, on the stack; false, with
// the stack as it was, when it is no function, fails or answers no table.
bool CallGlobalForTable(LuaState& lua, const char* name);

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
