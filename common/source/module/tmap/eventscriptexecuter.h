#pragma once
// The stage's event script executer: the one Lua state of the stage script
// (the program's sandboxed script host: source text only, an instruction
// budget per run, no file access outside the data folder), and the Lua
// threads the map runs script functions on. Every thread it hands out
// stays referenced from the state until it is released, so the collector
// cannot free one still in use; creating and releasing threads holds one
// process-wide lock. While it exists it is the quest check's script host
// ("CheckQuest"). Main thread only.

#include <cstddef>
#include <string>

#include "common/source/module/database/questconditions.h"
#include "common/source/system/script/luastate.h"

struct lua_State;

namespace TMap {

class EventScriptExecuter final : public Quests::ScriptExecuter {
 public:
  // Resumes one run-at-once call may take when its function yields; past
  // it the call fails (a function that yields for ever would hold the
  // frame for ever).
  static constexpr int kRunAtOnceResumeLimit = 1000;

  EventScriptExecuter();
  ~EventScriptExecuter() override;
  EventScriptExecuter(const EventScriptExecuter&) = delete;
  EventScriptExecuter& operator=(const EventScriptExecuter&) = delete;

  // Loads and runs a source-text chunk of the stage script under the
  // instruction budget; false with the Lua message in `error` when it is
  // refused (a precompiled chunk), does not load, fails or yields.
  bool Load(const char* chunk, size_t size, const char* name, std::string* error);
  // The Lua status of the last Load (LUA_OK, LUA_ERRSYNTAX, LUA_ERRRUN, ...).
  int GetLoadStatus() const { return loadStatus_; }

  // A new thread of the state, kept alive until released; null when the
  // state is gone.
  lua_State* CreateThread() override;
  // Runs the function below the arguments pushed on the thread to its end
  // in this call: when it yields, the thread's stack is cleared and it is
  // resumed again, all resumes sharing one instruction budget, at most
  // kRunAtOnceResumeLimit times. True when it finished; its first
  // `results` results (padded with nil) are then on the thread's stack
  // from index 1. False on an error, with the message on top of the
  // thread's stack.
  bool RunThread(lua_State* thread, int results) override;
  void ReleaseThread(lua_State* thread) override;

  // The stage's main state (null when Lua could not make one).
  lua_State* GetState() const { return main_.Get(); }

 private:
  LuaState main_;
  int loadStatus_ = LUA_OK;
};

}  // namespace TMap
