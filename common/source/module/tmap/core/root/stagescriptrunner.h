#pragma once
// The stage script's runner on the map (type 34). It owns the stage
// script's Lua state (TMap::EventScriptExecuter: source text only, an
// instruction budget per resume), registers the "System" table in it, runs
// the chunk once, and afterwards calls the script's global functions by
// name:
// - coroutine hooks ("Startup", "StartPhase", "BeforeEnd", "BeforeBattle",
//   "AfterBattle", ...): the single running hook is resumed once per frame
//   until it returns; while it runs the map waits for it;
// - run-at-once calls ("SaveScriptTable", "CheckQuest", ...): run to their
//   end in the calling frame (RunThread).
// A hook that fails prints "## lua_error %d: %s" once and counts as
// finished; a resume that runs past its budget fails the same way, so a
// runaway script cannot hang the map. A script that is missing, damaged
// or precompiled leaves a runner without hooks (one diagnostic) and the
// map goes on.
//
// The event skip: the player's request (the root's per-frame skip flag)
// opens the skip dialog (type 101) while a hook runs; its answer, read when
// the dialog is reaped, starts the skip or leaves the hook running.
// StartEventSkip fades a black overlay in over 0.3 s, then
// sets the root's event-skip flag, under which the root runs the map fast
// and every System function takes its skip path until the hook ends (or
// the script ends or forbids the skip); the overlay then fades back once
// the now-loading indicator is hidden again.
//
// The script's saved values (SaveScriptTable / LoadScriptTable) go into
// and come back from the saved map as a block: a count byte, then per pair
// the key length twice (u32), the key's bytes and the value (s32), all
// little-endian. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "common/source/module/tmap/eventscriptexecuter.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/script/scriptcontext.h"

struct lua_State;

namespace SaveLoad {
class SaveStream;
}

namespace TMap {

class Unit;

// The unit a stage script names by its id (the position in the stage's
// unit list); null for an empty entry or an id outside the list.
const Unit* FindScriptUnit(int32_t id);

class StageScriptRunner final : public EventScriptRunner,
                                public TimingListener,
                                public Task::EventListener,
                                public Script::Context {
 public:
  // Hook states.
  static constexpr uint8_t kIdle = 0;
  static constexpr uint8_t kRunning = 1;
  static constexpr uint8_t kSkipping = 2;
  // Flag bits.
  static constexpr uint8_t kFlagStageStarted = 1u << 0;
  static constexpr uint8_t kFlagEndedByScript = 1u << 1;
  static constexpr uint8_t kFlagBoardResetPending = 1u << 2;
  static constexpr uint8_t kFlagFadeBackPending = 1u << 3;
  static constexpr uint8_t kFlagSkipAllowed = 1u << 4;
  // Timing ids: the overlay's fade in at a skip's start, and back.
  static constexpr int32_t kTimingSkipFade = 14;
  static constexpr int32_t kTimingFadeBack = 15;
  static constexpr float kSkipFadeSeconds = 0.3f;
  static constexpr float kFadeBackDelay = 0.05f;
  // The overlay's draw order.
  static constexpr int32_t kOverlayPriority = 110000;
  // A hook running longer than this takes the camera's event view and
  // hides the grid lines and move squares.
  static constexpr float kEventViewSeconds = kLongEventSeconds;
  // The count byte of the saved block holds at most this many pairs.
  static constexpr size_t kMaxSavedValues = 255;

  // Loads the script image (source text); `name` names it in diagnostics.
  StageScriptRunner(const uint8_t* image, size_t size, const char* name);
  ~StageScriptRunner() override;

  // The per-frame step: overlay fade-back, board reset, camera event view,
  // then one resume of the running hook.
  void Update(const TaskParam& param) override;
  // The skip overlay.
  void Draw(const TaskParam& param) override;
  // Clears the root's event-skip flag.
  void Terminate(const TaskParam& param) override;
  // The help line is hidden.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  // The overlay's fades.
  void OnTiming(TimingParameter* timing) override;
  // The skip dialog's answer, when it is reaped.
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;

  bool IsLoaded() const { return loaded_; }
  uint8_t GetHookState() const { return hookState_; }
  uint8_t GetRunnerFlags() const { return flags_; }
  float GetOverlayAlpha() const { return overlayAlpha_; }
  // Starts the global function `name` as the running hook (it runs its
  // first stretch on the next Update). False without a loaded script,
  // while another hook runs, or when the script has no such function.
  bool StartHook(const char* name) override;
  // The same with one integer argument.
  bool StartHookWithArg(const char* name, int32_t argument) override;
  bool QueueHook(const char* name) override;
  size_t GetQueuedHookCount() const { return queuedHooks_.size(); }
  bool IsHookRunning() const { return hook_ != nullptr; }
  // The last hook started, and how many hooks have finished.
  const std::string& GetHookName() const { return hookName_; }
  uint32_t GetFinishedHookCount() const { return finishedHooks_; }

  // ---- the event skip ----
  // Starts a skip of the running hook: nothing unless skipping is allowed,
  // a hook runs, no skip runs, the overlay has faded back fully and no
  // tutorial a script opened is up.
  void StartEventSkip() override;
  // Ends a skip in progress (the hook goes on unskipped).
  void EndEventSkip() override;
  // Allows or forbids skipping; forbidding ends a skip in progress.
  void EnableEventSkip(bool allowed) override;
  bool IsEventSkipEnabled() const { return (flags_ & kFlagSkipAllowed) != 0; }
  // Opens the skip dialog for a window's skip button (nothing while a skip
  // runs or a dialog is open); its choice reaches the runner as the
  // player's own request does.
  void OpenSkipDialog();
  // A skip is in progress or the overlay is still up.
  bool IsEventSkipInProgress() const { return hookState_ == kSkipping || overlayAlpha_ > 0.0f; }

  // ---- run-at-once calls ----
  // A thread of the state, held until released; the caller pushes the
  // function (PushGlobalRaw) and its arguments.
  lua_State* CreateThread() { return executer_.CreateThread(); }
  // Runs the pushed function to its end now (see EventScriptExecuter);
  // true with its results from index 1. A failure prints one diagnostic.
  bool RunThread(lua_State* thread, int arguments);
  void ReleaseThread(lua_State* thread) { executer_.ReleaseThread(thread); }

  // A thread that runs the function `name` when resumed (the start-up's
  // "LoadScriptTable"); null without it.
  lua_State* CreateRunOnceThread(const char* name);
  // One resume under a fresh budget: 1 yielded, 0 finished, negative the
  // Lua status of an error (the message is left for GetLastError).
  int ResumeRunOnceThread(lua_State* thread);
  void ReleaseRunOnceThread(lua_State* thread);
  // The same for the map's tasks (a unit's removal runs its script
  // effect), with the arguments the caller pushed.
  lua_State* CreateFunctionThread(const char* name) override { return CreateRunOnceThread(name); }
  int ResumeFunctionThread(lua_State* thread, int arguments) override;
  void ReleaseFunctionThread(lua_State* thread) override { ReleaseRunOnceThread(thread); }
  lua_State* CreateGlobalsThread() override;
  const std::string& GetLastError() const { return lastError_; }
  std::string GetFunctionError() const override { return lastError_; }

  // ---- the saved values ----
  // Calls the script's "SaveScriptTable" and writes the values it handed
  // over (at most kMaxSavedValues; more are left out with one diagnostic).
  void SaveScriptState(SaveLoad::SaveStream& stream);
  // Reads the block back; false (the list empty, one diagnostic) when it
  // is damaged: ends early, or a key's two lengths differ or exceed what
  // the stream holds.
  bool LoadScriptState(SaveLoad::SaveStream& stream);
  const Script::SavedValues& GetSavedValueList() const { return savedValues_; }

  // Set on a map restored from a save: its "Startup" has run already, so
  // the stage counts as started (its phases go on from the saved one).
  void SetRestored(bool on) {
    restored_ = on;
    if (on) MarkStageStarted();
  }
  bool IsRestored() const { return restored_; }
  // The stage counts as started: its phases may cycle (the stage start
  // sets it as it enters the first phase).
  void MarkStageStarted() {
    flags_ |= kFlagStageStarted;
    SetStageStarted(true);
  }
  // The script asked for the stage start (System.StageStart): the stage
  // start opens the stage once "Startup" is over. A script that never asks
  // gets the sortie and the first phase from the runner itself, so such a
  // stage still opens.
  void NoteStageStartRequested() { stageStartRequested_ = true; }
  bool IsStageStartRequested() const { return stageStartRequested_; }
  // The script ended the stage (StageClear, GameOver).
  void MarkStageEndedByScript() {
    flags_ |= kFlagEndedByScript;
    SetStageDecided(true);
  }

  EventScriptExecuter& GetExecuter() { return executer_; }

  // ---- Script::Context ----
  bool IsEventSkipping() const override;
  float GetElapsedTime() const override { return frameTime_; }
  bool IsTaskAlive(const void* handle) const override;
  Task* GetTask(const void* handle) const override;
  bool IsTaskTypeLive(uint16_t typeId) const override;
  const void* StartWait(float seconds) override;
  const void* StartProcedure(Task* procedure) override;
  bool EndTaskOfType(uint16_t typeId) override;
  std::vector<Task*> FindLiveTasks(uint16_t typeId) const override;
  const void* GetHandle(const Task* task) const override;
  // The script's handles of `task` find nothing from now on (a script
  // waiting on one goes on), while the task itself lives on.
  void ReleaseHandles(const Task* task);
  // Adds to the map's root task, after every other task.
  TaskAdder GetTaskAdder() const override;
  Unit* GetUnitObject(int32_t id) const override;
  // Adds the tutorial procedure after the live tasks.
  void StartScriptTutorial(int32_t id) override;
  Script::SavedValues* GetSavedValues() override { return &savedValues_; }
  // The stage's unit list (stagescriptunits.cpp).
  int32_t GetUnitCount() const override;
  bool GetUnitFacts(int32_t id, Script::UnitFacts* facts) const override;
  bool IsUnitNear(int32_t id, int32_t other, int32_t range) const override;
  bool GetGroupMemberIds(int32_t id, bool teamWalk, std::vector<int32_t>* ids) const override;
  bool GetUnitsOnMap(int32_t mapIndex, std::vector<int32_t>* ids) const override;
  bool IsUnitInArea(const std::string& area, int32_t id) const override;
  bool FindFreeCell(int32_t x, int32_t y, int32_t radius, int32_t* freeX,
                    int32_t* freeY) const override;
  int32_t DrawRandom(int32_t count) override;
  // The map root's script sound list and script state.
  ScriptSoundList* GetSoundList() override;
  ScriptBuffer* GetScriptBuffer() override;
  int32_t GetPhase() const override;
  int32_t GetStageMusic() const override;
  StageConditions* GetStageConditions() override;
  int32_t GetTurn() const override;
  void ShowConditionLimits(int32_t kind, int32_t turns, int32_t count) override;
  // The script's music freeze (SetNoChangeBGM) holds the map's music.
  bool IsMusicKept() const override;

 private:
  // One resume of `thread` under a fresh budget: the status of lua_resume
  // (an error's message moved to lastError_).
  int ResumeThread(lua_State* thread, int arguments = 0);
  bool BeginHook(const char* name, const int32_t* argument);
  // The finishing steps of a hook that returned or failed.
  void FinishHook();
  // Starts the first phase once "Startup" has finished and no tutorial
  // dialog is up.
  void StartPendingFirstPhase();
  void SetHookState(uint8_t state);
  // Opens the skip dialog on the player's request (see Update).
  void OfferSkip(const TaskParam& param);
  // A live skip dialog no longer reports to this runner.
  void DetachSkipDialog();
  // A procedure's handle is a serial number, never the task's address (an
  // address is reused once the task is deleted): the task reports its
  // removal to the runner, which forgets the number.
  const void* RegisterProcedure(Task* task);
  void DetachProcedures();

  EventScriptExecuter executer_;
  bool loaded_ = false;
  uint8_t hookState_ = kIdle;
  uint8_t flags_ = kFlagBoardResetPending | kFlagSkipAllowed;
  bool firstPhasePending_ = false;
  int hookArguments_ = 0;
  float overlayAlpha_ = 0.0f;
  float frameTime_ = 0.0f;
  lua_State* hook_ = nullptr;
  std::string hookName_;
  // Hooks waiting for the running one to finish, first first.
  std::vector<std::string> queuedHooks_;
  bool eventView_ = false;
  uint32_t finishedHooks_ = 0;
  std::string lastError_;
  bool restored_ = false;
  bool stageStartRequested_ = false;
  Script::SavedValues savedValues_;
  std::unordered_map<uintptr_t, Task*> procedures_;
  uintptr_t nextProcedure_ = 1;
};

}  // namespace TMap
