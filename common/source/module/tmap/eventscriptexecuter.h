#pragma once
// The stage's event script executer: one Lua state holding the stage
// script, on which the map and the quest check run script functions in
// threads of their own. While it exists it is the quest check's script
// host ("CheckQuest"). Main thread only.

#include <cstddef>
#include <string>

#include "common/source/module/database/questconditions.h"

struct lua_State;

namespace TMap {

class EventScriptExecuter final : public Quests::ScriptExecuter {
 public:
  EventScriptExecuter();
  ~EventScriptExecuter() override;
  EventScriptExecuter(const EventScriptExecuter&) = delete;
  EventScriptExecuter& operator=(const EventScriptExecuter&) = delete;

  // Loads and runs a (compiled or source) chunk of the stage script;
  // false with the Lua message in `error` when it does not load or fails.
  bool Load(const char* chunk, size_t size, const char* name, std::string* error);

  // A new thread of the state, kept alive until released; null when the
  // state is gone.
  lua_State* CreateThread() override;
  // Calls the function below the arguments pushed on the thread with
  // `results` results; false (the error message left on the thread) when
  // the call fails.
  bool RunThread(lua_State* thread, int results) override;
  void ReleaseThread(lua_State* thread) override;

 private:
  lua_State* state_ = nullptr;
};

}  // namespace TMap
