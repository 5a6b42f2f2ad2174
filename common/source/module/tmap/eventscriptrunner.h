#pragma once
// What the map's root task asks of the stage script runner (type 34) each
// frame: its screen fade, which covers the map above 0.5, and the start
// of an event skip. The runner sets the root's skip-running flag once its
// skip fade completes and clears it when the skip ends; while it is set
// the root runs many passes per frame. Main thread only.

#include <cstdint>
#include <string>

#include "common/source/module/tmap/core/task/maptask.h"

struct lua_State;

namespace TMap {

class EventScriptRunner : public Task {
 public:
  explicit EventScriptRunner(bool inputEnabled)
      : Task(TaskType::kEventScriptExecuter, inputEnabled) {}

  // 0 clear .. 1 black.
  float GetScreenFade() const { return screenFade_; }
  bool IsScreenCovered() const { return screenFade_ > 0.5f; }
  // The root asks for the skip (the player confirmed it, or the stage talk
  // asked for it); the runner fades out and then skips the running event.
  virtual void StartEventSkip() = 0;
  // A script hook runs, or a skipped event is being run through: the
  // camera then goes where the script puts it, past the map's edges.
  bool IsRunningHook() const { return runningHook_; }
  bool IsSkippingEvent() const { return skippingEvent_; }
  // Either of the two: the script, not the player, drives the map.
  bool IsEventRunning() const { return runningHook_ || skippingEvent_; }
  // How long the current hook has run (0 when none runs). Past
  // kLongEventSeconds the map's overlays stand aside for the event.
  static constexpr float kLongEventSeconds = 0.5f;
  float GetHookSeconds() const { return hookSeconds_; }
  bool IsLongEvent() const { return hookSeconds_ > kLongEventSeconds; }
  // ---- stage state and hooks (the phase cycle asks) ----
  // The stage has started (its opening has run) / been decided (the script
  // called StageClear or GameOver): phase changes run only in between.
  bool IsStageStarted() const { return stageStarted_; }
  bool IsStageDecided() const { return stageDecided_; }
  // The script asked to keep the music as it is (SetNoChangeBGM): the
  // phase changes and the battles leave it playing.
  virtual bool IsMusicKept() const { return musicKept_; }
  // Starts the script's hook `name` without arguments; false as below.
  virtual bool StartHook(const char* name) {
    (void)name;
    return false;
  }
  // Starts the script's hook `name` with one integer argument; false when
  // the script has no such hook or cannot run it now. The runner reports
  // the hook as running (IsRunningHook) until it has ended.
  virtual bool StartHookWithArg(const char* name, int32_t argument) {
    (void)name;
    (void)argument;
    return false;
  }
  // Starts the hook `name` now when no hook runs, else once the running
  // hook (and the hooks queued before) have finished: for a hook that
  // follows up on something the running event started, which must neither
  // cut that event off nor be lost. False without a loaded script.
  virtual bool QueueHook(const char* name) {
    (void)name;
    return false;
  }
  // ---- end of stage state and hooks ----
  // ---- script functions the map's tasks run beside the hooks ----
  // A coroutine of the script's global function `name`, the function
  // already pushed on it; the caller pushes its arguments (integers and
  // booleans). Null without a loaded script or without that function.
  virtual lua_State* CreateFunctionThread(const char* name) {
    (void)name;
    return nullptr;
  }
  // One bounded resume with `arguments` values pushed since the last: 1
  // yielded, 0 finished, negative the Lua status of an error.
  virtual int ResumeFunctionThread(lua_State* thread, int arguments) {
    (void)thread;
    (void)arguments;
    return 0;
  }
  virtual void ReleaseFunctionThread(lua_State* thread) { (void)thread; }
  // The message of the last resume that failed (empty when none has).
  virtual std::string GetFunctionError() const { return {}; }
  // A bare thread of the script's state for reading or writing its globals
  // (nothing pushed); released with ReleaseFunctionThread. Null without a
  // loaded script.
  virtual lua_State* CreateGlobalsThread() { return nullptr; }
  // ---- end of script functions ----

 protected:
  void SetScreenFade(float fade) { screenFade_ = fade; }
  void SetRunningHook(bool on) { runningHook_ = on; }
  void SetHookSeconds(float seconds) { hookSeconds_ = seconds; }
  void SetSkippingEvent(bool on) { skippingEvent_ = on; }
  void SetStageStarted(bool on) { stageStarted_ = on; }
  void SetStageDecided(bool on) { stageDecided_ = on; }
  void SetMusicKept(bool on) { musicKept_ = on; }

 private:
  float screenFade_ = 0.0f;
  bool runningHook_ = false;
  float hookSeconds_ = 0.0f;
  bool skippingEvent_ = false;
  bool stageStarted_ = false;
  bool stageDecided_ = false;
  bool musicKept_ = false;
};

// The running map's stage script runner shows an event running (false
// without a map or runner).
inline bool IsScriptEventRunning() {
  const TaskRegistry* root = GetRoot();
  const auto* runner =
      root != nullptr
          ? dynamic_cast<const EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
          : nullptr;
  return runner != nullptr && runner->IsEventRunning();
}

// The running map's focused task acts on the status button now (false
// without a map or a focused task).
inline bool IsStatusButtonTaken() {
  const TaskRegistry* root = GetRoot();
  const Task* focus = root != nullptr ? root->GetFocusTask() : nullptr;
  return focus != nullptr && focus->TakesStatusButton();
}

}  // namespace TMap
