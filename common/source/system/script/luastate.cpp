#include "common/source/system/script/luastate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/source/system/script/datafile.h"
#include "native/log.h"

namespace {

constexpr const char* kNoName = "noname";

// The budget is counted in steps of this many instructions.
constexpr int kHookStep = 1000;

// The limits of a state this host made, reached through its allocator's
// user pointer (states wrapped with Attach have none).
struct StateLimits {
  size_t used = 0;
  // Runs in progress: an outermost PCall and the calls nested in it.
  int depth = 0;
  int64_t remaining = 0;
  // The budget stopped the current run.
  bool stopped = false;
};

void* LimitedAlloc(void* user, void* block, size_t oldSize, size_t newSize) {
  auto* limits = static_cast<StateLimits*>(user);
  // Without a block, oldSize tells the kind of object, not a size.
  const size_t held = block != nullptr ? oldSize : 0;
  if (newSize == 0) {
    std::free(block);
    limits->used -= held;
    return nullptr;
  }
  if (newSize > held && limits->depth > 0 &&
      newSize - held > LuaState::kMemoryLimit - std::min(limits->used, LuaState::kMemoryLimit)) {
    return nullptr;  // Lua raises its memory error in the run
  }
  void* moved = std::realloc(block, newSize);
  if (moved != nullptr) limits->used = limits->used - held + newSize;
  return moved;
}

int Panic(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  native::Log("## lua_panic: %s\n",
              message != nullptr ? message : "(error object is not a string)");
  return 0;
}

StateLimits* LimitsOf(lua_State* L) {
  void* user = nullptr;
  return lua_getallocf(L, &user) == LimitedAlloc ? static_cast<StateLimits*>(user) : nullptr;
}

// Count hook: charges the instructions since the last call (the thread's
// hook count) to the run's budget.
void BudgetHook(lua_State* L, lua_Debug*) {
  StateLimits* limits = LimitsOf(L);
  if (limits == nullptr || limits->depth == 0) return;
  limits->remaining -= lua_gethookcount(L);
  if (limits->remaining > 0) return;
  limits->stopped = true;
  // From here every instruction of this thread fails: a pcall inside the
  // script that caught the error cannot carry on past its next instruction.
  lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
  luaL_where(L, 0);
  lua_pushfstring(L, "script stopped: it ran past its budget of %d instructions",
                  static_cast<int>(LuaState::kInstructionBudget));
  lua_concat(L, 2);
  lua_error(L);
}

// Precompiled chunks start with the escape byte of Lua's signature.
bool IsPrecompiled(const char* bytes, size_t size) {
  return size > 0 && bytes[0] == LUA_SIGNATURE[0];
}

void PushRefusal(lua_State* L, const char* name) {
  lua_pushfstring(L, "%s: precompiled chunk refused; scripts are read as source text only", name);
}

// luaL_loadbufferx for source text only; a precompiled chunk gets the
// refusal message and LUA_ERRSYNTAX.
int LoadText(lua_State* L, const char* bytes, size_t size, const char* name, const char* mode) {
  if (IsPrecompiled(bytes, size)) {
    PushRefusal(L, name);
    return LUA_ERRSYNTAX;
  }
  return luaL_loadbufferx(L, bytes, size, name, mode);
}

// Lua C functions must not leave C++ objects with destructors alive when
// they raise a Lua error (the error unwinds with longjmp), so every helper
// below finishes its C++ work before anything that can raise.

// Loads a data-folder file as a chunk; pushes the chunk or a message.
int LoadDataChunk(lua_State* L, const char* path, size_t pathLength, const char* mode) {
  if (path == nullptr || std::strlen(path) != pathLength || !Script::IsDataFolderPath(path)) {
    lua_pushfstring(L, "cannot open %s: not a path inside the data folder", path ? path : "(null)");
    return LUA_ERRFILE;
  }
  int status;
  bool precompiled = false;
  {
    Script::DataBuffer buffer;
    if (!Script::ReadDataFile(path, &buffer)) {
      status = LUA_ERRFILE;
    } else {
      const char* bytes = reinterpret_cast<const char*>(buffer.Data());
      precompiled = IsPrecompiled(bytes, buffer.Size());
      // The load is protected: it reports errors by its status.
      status = precompiled ? LUA_ERRSYNTAX : luaL_loadbufferx(L, bytes, buffer.Size(), path, mode);
    }
  }
  if (precompiled) PushRefusal(L, path);
  if (status == LUA_ERRFILE) lua_pushfstring(L, "cannot read %s", path);
  return status;
}

// dofile (path): runs a data-folder file, returning its results. Without
// a path it refuses instead of reading standard input.
int DofileContinuation(lua_State* L) { return lua_gettop(L) - 1; }

int LuaDofile(lua_State* L) {
  size_t length = 0;
  const char* path = luaL_optlstring(L, 1, nullptr, &length);
  if (path == nullptr) return luaL_error(L, "dofile needs a path inside the data folder");
  lua_settop(L, 1);
  if (LoadDataChunk(L, path, length, nullptr) != LUA_OK) return lua_error(L);
  lua_callk(L, 0, LUA_MULTRET, 0, DofileContinuation);
  return DofileContinuation(L);
}

// loadfile (path [, mode [, env]]): the chunk, or nil and a message.
int LuaLoadfile(lua_State* L) {
  size_t length = 0;
  const char* path = luaL_optlstring(L, 1, nullptr, &length);
  const char* mode = luaL_optstring(L, 2, nullptr);
  const int env = !lua_isnone(L, 3) ? 3 : 0;
  if (path == nullptr) {
    lua_pushnil(L);
    lua_pushliteral(L, "loadfile needs a path inside the data folder");
    return 2;
  }
  if (LoadDataChunk(L, path, length, mode) == LUA_OK) {
    if (env != 0) {
      lua_pushvalue(L, env);
      if (lua_setupvalue(L, -2, 1) == nullptr) lua_pop(L, 1);
    }
    return 1;
  }
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// Logs `length` bytes of text. The log formats C strings, so each zero
// byte goes as a message of its own and nothing after it is lost.
void LogBytes(const char* text, size_t length) {
  while (true) {
    const size_t part = strnlen(text, length);
    if (part > 0) native::Log("%.*s", static_cast<int>(part), text);
    if (part == length) return;
    native::Log("%c", '\0');
    text += part + 1;
    length -= part + 1;
  }
}

// print (...): the base library's print, through the program's log. The
// values are converted with the global tostring and logged as one line,
// separated by tabs. A value tostring gives no text for ends the line
// there with the library's error, after what came before it.
int LuaPrint(lua_State* L) {
  const int n = lua_gettop(L);
  lua_getglobal(L, "tostring");
  luaL_Buffer line;
  luaL_buffinit(L, &line);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&line, '\t');
    lua_pushvalue(L, n + 1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    if (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER) {
      lua_pop(L, 1);
      luaL_pushresult(&line);
      size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
      LogBytes(text, i > 1 ? length - 1 : length);  // without the separator just added
      return luaL_error(L, "'tostring' must return a string to 'print'");
    }
    luaL_addvalue(&line);
  }
  luaL_addchar(&line, '\n');
  luaL_pushresult(&line);
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  LogBytes(text, length);
  return 0;
}

// load / loadstring: the library's load (upvalue 1) in text mode only.
int LuaLoadText(lua_State* L) {
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  if (n >= 2) {
    lua_pushvalue(L, 2);
  } else {
    lua_pushnil(L);
  }
  lua_pushliteral(L, "t");
  int args = 3;
  if (n >= 4) {
    lua_pushvalue(L, 4);
    args = 4;
  }
  lua_call(L, args, LUA_MULTRET);
  return lua_gettop(L) - n;
}

// setmetatable (table, metatable): the library's (upvalue 1), refusing a
// metatable with a finalizer.
int LuaSetmetatable(lua_State* L) {
  if (lua_type(L, 2) == LUA_TTABLE) {
    lua_pushliteral(L, "__gc");
    lua_rawget(L, 2);
    const bool finalizer = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (finalizer) return luaL_error(L, "setmetatable: finalizers (__gc) are not allowed");
  }
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

// The message handler xpcall is given: the script's handler (upvalue 1),
// except for the budget's stop. Lua runs a message handler from inside
// the hook that raised the stop, where hooks are off, so a script handler
// could run for ever there; the stop passes through it untouched.
int XpcallHandler(lua_State* L) {
  StateLimits* limits = LimitsOf(L);
  if (limits != nullptr && limits->stopped) return 1;
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

// xpcall (f, handler, ...): the library's (upvalue 1) with the handler
// wrapped by XpcallHandler.
int LuaXpcall(lua_State* L) {
  luaL_checkany(L, 2);
  lua_pushvalue(L, 2);
  lua_pushcclosure(L, XpcallHandler, 1);
  lua_replace(L, 2);
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

// Opens the script libraries, narrows the base library's file access and
// sends its print to the log.
int OpenScriptLibraries(lua_State* L) {
  static const luaL_Reg kLibraries[] = {
      {"_G", luaopen_base},
      {LUA_COLIBNAME, luaopen_coroutine},
      {LUA_TABLIBNAME, luaopen_table},
      {LUA_STRLIBNAME, luaopen_string},
      {LUA_BITLIBNAME, luaopen_bit32},
      {LUA_MATHLIBNAME, luaopen_math},
  };
  for (const luaL_Reg& library : kLibraries) {
    luaL_requiref(L, library.name, library.func, 1);
    lua_pop(L, 1);
  }
  lua_pushcfunction(L, LuaPrint);
  lua_setglobal(L, "print");
  lua_pushcfunction(L, LuaDofile);
  lua_setglobal(L, "dofile");
  lua_pushcfunction(L, LuaLoadfile);
  lua_setglobal(L, "loadfile");
  const bool hasLoadstring = (lua_getglobal(L, "loadstring"), !lua_isnil(L, -1));
  lua_pop(L, 1);
  lua_getglobal(L, "load");
  lua_pushcclosure(L, LuaLoadText, 1);
  if (hasLoadstring) {
    lua_pushvalue(L, -1);
    lua_setglobal(L, "loadstring");
  }
  lua_setglobal(L, "load");
  lua_getglobal(L, "setmetatable");
  lua_pushcclosure(L, LuaSetmetatable, 1);
  lua_setglobal(L, "setmetatable");
  lua_getglobal(L, "xpcall");
  lua_pushcclosure(L, LuaXpcall, 1);
  lua_setglobal(L, "xpcall");
  return 0;
}

// libc.include (path): runs a data-folder file in the caller's state, with
// the caller's globals; errors are printed and the caller goes on.
int LuaInclude(lua_State* L) {
  size_t length = 0;
  const char* path = luaL_checklstring(L, 1, &length);
  const int status = LoadDataChunk(L, path, length, nullptr);
  if (status == LUA_OK) {
    LuaState caller(L, false);
    caller.PCall(0, LUA_MULTRET, 0);
  } else {
    ReportLuaError(L, status);
  }
  lua_settop(L, 0);
  return 0;
}

// Install callback of the script library: libc.include. The chunk is meant
// to create the table "libc"; when it did not, an empty one is made so the
// function still has a home.
void InstallScriptLibrary(LuaState& state) {
  lua_State* L = state.Get();
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_getfield(L, -1, "libc");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, "libc");
  }
  lua_pushcfunction(L, LuaInclude);
  lua_setfield(L, -2, "include");
  lua_settop(L, 0);
}

struct Chunk {
  int id;
  std::vector<uint8_t> bytes;
  std::string name;
  LuaChunkRegistry::InstallCallback install;
};

struct Registry {
  std::mutex lock;
  std::vector<std::shared_ptr<const Chunk>> chunks;
  int lastId = 0;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Runs an install callback inside a protected call, so a Lua error raised
// in it is reported instead of ending the process.
struct InstallCall {
  LuaChunkRegistry::InstallCallback install;
  LuaState* state;
};

int RunInstall(lua_State* L) {
  auto* call = static_cast<InstallCall*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  call->install(*call->state);
  return 0;
}

void RunPreloadedChunks(LuaState& state) {
  std::vector<std::shared_ptr<const Chunk>> chunks;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    chunks = r.chunks;
  }
  lua_State* L = state.Get();
  for (const std::shared_ptr<const Chunk>& chunk : chunks) {
    state.DoBuffer(chunk->bytes.data(), chunk->bytes.size(), chunk->name.c_str());
    if (chunk->install != nullptr) {
      InstallCall call{chunk->install, &state};
      lua_pushcfunction(L, RunInstall);
      lua_pushlightuserdata(L, &call);
      const int status = lua_pcall(L, 1, 0, 0);
      if (status != LUA_OK) ReportLuaError(L, status);
    }
    lua_settop(L, 0);
  }
}

}  // namespace

void PushGlobalRaw(lua_State* state, const char* name) {
  lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  PushFieldRaw(state, -1, name);
  lua_remove(state, -2);
}

bool CallGlobalForTable(LuaState& lua, const char* name) {
  lua_State* L = lua.Get();
  PushGlobalRaw(L, name);
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    return false;
  }
  if (lua.PCall(0, 1, 0) != LUA_OK) return false;
  if (lua_type(L, -1) != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

void PushFieldRaw(lua_State* state, int index, const char* name) {
  if (lua_type(state, index) != LUA_TTABLE) {
    lua_pushnil(state);
    return;
  }
  const int table = lua_absindex(state, index);
  lua_pushstring(state, name);
  lua_rawget(state, table);
}

void ReportLuaError(lua_State* state, int status) {
  const char* message = lua_tostring(state, -1);
  native::Log("## lua_error %d: %s\n", status,
              message != nullptr ? message : "(error object is not a string)");
  lua_pop(state, 1);
}

lua_State* LuaState::Open(bool withLibraries) {
  Close();
  auto limits = std::make_unique<StateLimits>();
  state_ = lua_newstate(LimitedAlloc, limits.get());
  owns_ = state_ != nullptr;
  if (state_ == nullptr) return nullptr;
  limits.release();  // freed by Close, after the state
  lua_atpanic(state_, Panic);
  if (!withLibraries) return state_;
  lua_pushcfunction(state_, OpenScriptLibraries);
  const int status = lua_pcall(state_, 0, 0, 0);
  if (status != LUA_OK) ReportLuaError(state_, status);
  RunPreloadedChunks(*this);
  return state_;
}

void LuaState::Attach(lua_State* state, bool owns) {
  Close();
  state_ = state;
  owns_ = owns;
}

void LuaState::Close() {
  if (owns_ && state_ != nullptr) {
    StateLimits* limits = LimitsOf(state_);
    lua_close(state_);
    delete limits;
  }
  state_ = nullptr;
  owns_ = false;
}

int LuaState::LoadBuffer(const void* bytes, size_t size, const char* name) {
  static const char kEmpty[1] = {0};
  return LoadText(state_, bytes != nullptr ? static_cast<const char*>(bytes) : kEmpty,
                  bytes != nullptr ? size : 0, name != nullptr ? name : kNoName, "t");
}

int LuaState::LoadFile(const char* path) {
  return LoadDataChunk(state_, path, path != nullptr ? std::strlen(path) : 0, nullptr);
}

int LuaState::PCall(int argumentCount, int resultCount, int messageHandler) {
  StateLimits* limits = LimitsOf(state_);
  if (limits == nullptr) {
    const int status = lua_pcallk(state_, argumentCount, resultCount, messageHandler, 0, nullptr);
    if (status != LUA_OK) ReportLuaError(state_, status);
    return status;
  }
  const bool outermost = limits->depth == 0;
  if (outermost) {
    limits->remaining = kInstructionBudget;
    limits->stopped = false;
    lua_sethook(state_, BudgetHook, LUA_MASKCOUNT, kHookStep);
  }
  ++limits->depth;
  const int status = lua_pcallk(state_, argumentCount, resultCount, messageHandler, 0, nullptr);
  --limits->depth;
  if (outermost) lua_sethook(state_, nullptr, 0, 0);
  if (status != LUA_OK) {
    if (outermost || !limits->stopped) {
      ReportLuaError(state_, status);
    } else {
      lua_pop(state_, 1);
    }
  }
  return status;
}

int LuaState::Resume(int argumentCount, bool continueRun) {
  StateLimits* limits = LimitsOf(state_);
  if (limits == nullptr) return lua_resume(state_, nullptr, argumentCount);
  const bool outermost = limits->depth == 0;
  if (outermost && !continueRun) {
    limits->remaining = kInstructionBudget;
    limits->stopped = false;
  }
  // The hook belongs to the thread: set it on this one for the resume, and
  // coroutines it makes inherit it.
  lua_sethook(state_, BudgetHook, LUA_MASKCOUNT, kHookStep);
  ++limits->depth;
  const int status = lua_resume(state_, nullptr, argumentCount);
  --limits->depth;
  lua_sethook(state_, nullptr, 0, 0);
  return status;
}

int LuaState::DoBuffer(const void* bytes, size_t size, const char* name) {
  const int status = LoadBuffer(bytes, size, name);
  if (status != LUA_OK) {
    ReportLuaError(state_, status);
    return status;
  }
  return PCall(0, LUA_MULTRET, 0);
}

namespace LuaChunkRegistry {

int Add(const void* bytes, size_t size, const char* name, InstallCallback install) {
  auto chunk = std::make_shared<Chunk>();
  if (bytes != nullptr && size > 0) {
    const auto* first = static_cast<const uint8_t*>(bytes);
    chunk->bytes.assign(first, first + size);
  }
  chunk->name = name != nullptr ? name : kNoName;
  chunk->install = install;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  chunk->id = ++r.lastId;
  r.chunks.push_back(std::move(chunk));
  return r.lastId;
}

void Clear() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  r.chunks.clear();
}

size_t Count() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.chunks.size();
}

}  // namespace LuaChunkRegistry

int LoadScriptLibrary() {
  Script::DataBuffer buffer;
  Script::ReadDataFile(kScriptLibraryPath, &buffer);
  return LuaChunkRegistry::Add(buffer.Data(), buffer.Size(), "libc", InstallScriptLibrary);
}
