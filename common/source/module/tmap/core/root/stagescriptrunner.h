#pragma once
// The stage script's runner on the map (type 34): it holds the stage
// script's Lua state (TMap::EventScriptExecuter) for as long as the map
// plays the stage, and runs the script's hooks by name as coroutines, a
// resume per frame until the hook returns. A hook that fails prints
// "## lua_error %d: %s" once and counts as finished; a resume that does
// not yield within its instruction budget is stopped the same way, so a
// runaway script cannot hang the map. A script that does not load leaves
// a runner without hooks (one diagnostic). While a hook runs the runner
// says so (IsRunningHook); once it has run longer than half a second the
// map camera takes its event view until the hook ends. The stage counts as
// started once its "Startup" hook has ended; the first phase change is
// then added. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/source/module/tmap/eventscriptexecuter.h"
#include "common/source/module/tmap/eventscriptrunner.h"

struct lua_State;

namespace TMap {

class StageScriptRunner final : public EventScriptRunner {
 public:
  // Instructions one resume may run before it is stopped.
  static constexpr int32_t kResumeBudget = 10'000'000;
  // A hook running longer than this takes the camera's event view.
  static constexpr float kEventViewSeconds = 0.5f;

  // Loads the script image (compiled or source); `name` names it in
  // diagnostics.
  StageScriptRunner(const uint8_t* image, size_t size, const char* name);
  ~StageScriptRunner() override;

  // Resumes the running hook once.
  void Update(const TaskParam& param) override;
  // Nothing to fade yet: the running hook is stopped at once.
  void StartEventSkip() override;

  bool IsLoaded() const { return loaded_; }
  // Starts the global function `name` as the running hook (it runs its
  // first stretch on the next Update). False without a loaded script,
  // while another hook runs, or when the script has no such function.
  bool StartHook(const char* name) override;
  // The same with one integer argument.
  bool StartHookWithArg(const char* name, int32_t argument) override;
  bool IsHookRunning() const { return hook_ != nullptr; }
  // The last hook started, and how many hooks have finished.
  const std::string& GetHookName() const { return hookName_; }
  uint32_t GetFinishedHookCount() const { return finishedHooks_; }

  // A thread that runs the function `name` at once when resumed (the
  // start-up's "LoadScriptTable"); null without it.
  lua_State* CreateRunOnceThread(const char* name);
  // One resume: 1 yielded, 0 finished, negative the Lua status of an
  // error (the message is left for GetLastError).
  int ResumeRunOnceThread(lua_State* thread);
  void ReleaseRunOnceThread(lua_State* thread);
  // The same for the map's tasks (a unit's removal runs its script
  // effect), with the arguments the caller pushed.
  lua_State* CreateFunctionThread(const char* name) override { return CreateRunOnceThread(name); }
  int ResumeFunctionThread(lua_State* thread, int arguments) override;
  void ReleaseFunctionThread(lua_State* thread) override { ReleaseRunOnceThread(thread); }
  const std::string& GetLastError() const { return lastError_; }

  // Set on a map restored from a save: its "Startup" has run already, so
  // the stage counts as started (its phases go on from the saved one).
  void SetRestored(bool on) {
    restored_ = on;
    if (on) SetStageStarted(true);
  }
  bool IsRestored() const { return restored_; }
  // Skipping of the running event is allowed.
  void EnableEventSkip(bool on) { skipEnabled_ = on; }
  bool IsEventSkipEnabled() const { return skipEnabled_; }

  EventScriptExecuter& GetExecuter() { return executer_; }

 private:
  // One bounded resume of `thread` with `arguments` values on it: the
  // status of lua_resume, or LUA_ERRRUN when the budget ran out.
  int Resume(lua_State* thread, int arguments = 0);
  bool BeginHook(const char* name, const int32_t* argument);
  void FinishHook();

  EventScriptExecuter executer_;
  bool loaded_ = false;
  lua_State* hook_ = nullptr;
  std::string hookName_;
  float hookSeconds_ = 0.0f;
  int hookArguments_ = 0;
  bool eventView_ = false;
  uint32_t finishedHooks_ = 0;
  std::string lastError_;
  bool restored_ = false;
  bool skipEnabled_ = false;
};

}  // namespace TMap
