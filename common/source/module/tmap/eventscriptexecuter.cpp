#include "common/source/module/tmap/eventscriptexecuter.h"

#include <lua.hpp>

#include <mutex>

namespace TMap {
namespace {

// Serialises every creation and release of script threads.
std::mutex& ThreadLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

EventScriptExecuter::EventScriptExecuter() {
  main_.Open(true);
  Quests::SetScriptExecuter(this);
}

EventScriptExecuter::~EventScriptExecuter() {
  Quests::SetScriptExecuter(nullptr);
  if (main_.Get() != nullptr) lua_settop(main_.Get(), 0);
  main_.Close();
}

bool EventScriptExecuter::Load(const char* chunk, size_t size, const char* name,
                               std::string* error) {
  lua_State* L = main_.Get();
  if (L == nullptr) {
    loadStatus_ = LUA_ERRMEM;
    if (error != nullptr) *error = "no script state";
    return false;
  }
  lua_State* thread = CreateThread();
  if (thread == nullptr) {
    loadStatus_ = LUA_ERRMEM;
    return false;
  }
  LuaState runner(thread, false);
  int status = runner.LoadBuffer(chunk, size, name);
  // The chunk runs as a coroutine under the budget; a yield from its top
  // level leaves it unfinished, which counts as a failure.
  if (status == LUA_OK) status = runner.Resume(0);
  // A chunk that yields did not run to its end.
  loadStatus_ = status == LUA_YIELD ? LUA_ERRRUN : status;
  bool loaded = status == LUA_OK;
  if (!loaded && error != nullptr) {
    const char* message =
        status == LUA_YIELD ? "the chunk yielded at its top level" : lua_tostring(thread, -1);
    *error = message != nullptr ? message : "(error object is not a string)";
  }
  lua_settop(thread, 0);
  ReleaseThread(thread);
  return loaded;
}

lua_State* EventScriptExecuter::CreateThread() {
  lua_State* L = main_.Get();
  if (L == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(ThreadLock());
  if (lua_checkstack(L, 2) == 0) return nullptr;
  lua_State* thread = lua_newthread(L);
  // The registry keeps the thread alive; its address is the key.
  lua_rawsetp(L, LUA_REGISTRYINDEX, thread);
  return thread;
}

bool EventScriptExecuter::RunThread(lua_State* thread, int results) {
  if (thread == nullptr || lua_status(thread) != LUA_OK) return false;
  const int arguments = lua_gettop(thread) - 1;
  if (arguments < 0) return false;
  LuaState runner(thread, false);
  int status = runner.Resume(arguments);
  for (int resumes = 1; status == LUA_YIELD; ++resumes) {
    if (resumes >= kRunAtOnceResumeLimit) {
      lua_settop(thread, 0);
      lua_pushfstring(thread, "a run-at-once call yielded more than %d times",
                      kRunAtOnceResumeLimit);
      return false;
    }
    lua_settop(thread, 0);
    status = runner.Resume(0, true);
  }
  if (status != LUA_OK) return false;
  if (results >= 0 && lua_checkstack(thread, results)) lua_settop(thread, results);
  return true;
}

void EventScriptExecuter::ReleaseThread(lua_State* thread) {
  lua_State* L = main_.Get();
  if (L == nullptr || thread == nullptr) return;
  std::lock_guard<std::mutex> hold(ThreadLock());
  lua_pushnil(L);
  lua_rawsetp(L, LUA_REGISTRYINDEX, thread);
}

}  // namespace TMap
