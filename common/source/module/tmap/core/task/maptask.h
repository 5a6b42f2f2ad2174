#pragma once
// The map's own tasks. Everything that runs on the tactical map is a
// TMap::Task held in the flat lists of a TMap::TaskRegistry (the map's root
// task is one), not a node of the program's task tree. Tasks never delete
// themselves and never hold each other: they call End, the registry reaps
// and deletes them, and other tasks find them each frame by their 16-bit
// type id. Main thread only.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "common/source/system/input/inputstate.h"

namespace TMap {

// The registry only passes timings through; the tasks that run them include
// the timing manager themselves, so a change to it rebuilds those alone.
class TimingManager;
class TimingParameter;
class TimingParameterFloat;
class TimingParameterVector2;
class TimingParameterVector3;
class TimingParameterColor4;

// Type ids the map looks tasks up by (two classes sharing an id are
// interchangeable for every look-up).
class StageConditions;

namespace TaskType {
inline constexpr uint16_t kAutoSave = 3;
inline constexpr uint16_t kBattleControl = 5;
inline constexpr uint16_t kCommonDialog = 18;
inline constexpr uint16_t kComControl = 19;
inline constexpr uint16_t kEffectPlayer = 28;
inline constexpr uint16_t kPlayerSally = 121;
inline constexpr uint16_t kSortieFade = 132;  // the sortie screen's fade to the briefing room
inline constexpr uint16_t kCameraZoom = 10;
inline constexpr uint16_t kEventScriptExecuter = 34;
inline constexpr uint16_t kFirstCommandOperation = 43;
inline constexpr uint16_t kMoviePlayer = 66;
inline constexpr uint16_t kNonTargetAbilityKoma = 68;
inline constexpr uint16_t kPhaseChange = 69;
inline constexpr uint16_t kPhaseChangeWindow = 70;
inline constexpr uint16_t kPlayBattleAnimation = 73;
inline constexpr uint16_t kResourceManager = 80;
inline constexpr uint16_t kResourceReloadManager = 81;
inline constexpr uint16_t kRotationKoma = 82;
inline constexpr uint16_t kStage = 103;
inline constexpr uint16_t kStatusPanel = 107;
inline constexpr uint16_t kDisplayUnitInformation = 115;
inline constexpr uint16_t kPlayerSallyHeader = 122;
inline constexpr uint16_t kPlayerSallyOperation = 123;
inline constexpr uint16_t kPlayerSallyPoint = 131;
inline constexpr uint16_t kBacklog = 141;
inline constexpr uint16_t kResidentLayout = 148;
inline constexpr uint16_t kNone = 0xFFFF;  // never asked for
}  // namespace TaskType

// The argument of Initialize, Update, Draw and Terminate. Outside Draw the
// pointers are never null: a task without the frame's input gets a cleared
// record kept by its runner. For Draw both are null and the time is 0.
struct TaskParam {
  static constexpr uint8_t kFlagCovered = 1u << 1;        // the event fade covers the map
  static constexpr uint8_t kFlagSkipRequested = 1u << 2;  // the player asked to skip

  const Input::ButtonState* buttons = nullptr;
  const Input::MouseState* mouse = nullptr;
  float deltaTime = 0.0f;
  uint8_t flags = 0;
};

class Task {
 public:
  // Flag bits.
  static constexpr uint8_t kFlagInputEnabled = 1u << 0;
  static constexpr uint8_t kFlagFocus = 1u << 1;        // set and cleared by the registry only
  static constexpr uint8_t kFlagAlwaysInput = 1u << 2;  // the frame's input without the focus
  // States.
  static constexpr uint8_t kNew = 0;
  static constexpr uint8_t kInitializing = 1;
  static constexpr uint8_t kResumed = 2;
  static constexpr uint8_t kRunning = 3;
  static constexpr uint8_t kSuspended = 4;
  static constexpr uint8_t kEnded = 5;
  // The priority that places a task after every task already added.
  static constexpr int32_t kPriorityLast = INT32_MIN;

  // Told when the watched task ends and when it is reaped; not owned.
  class EventListener {
   public:
    virtual ~EventListener() = default;
    // From the task's End; true detaches the listener from the task.
    virtual bool OnTaskEnd(Task* task) = 0;
    // When the runner reaps the task, before its Terminate.
    virtual void OnTaskRemoved(Task* task) = 0;
  };

  // A task without an id (its creator may store one right after).
  Task() = default;
  Task(uint16_t typeId, bool inputEnabled)
      : flags_(inputEnabled ? kFlagInputEnabled : 0), typeId_(typeId) {}
  virtual ~Task() = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // Once, on the first frame the task runs.
  virtual void Initialize(const TaskParam& param) { (void)param; }
  // Every frame while running.
  virtual void Update(const TaskParam& param) = 0;
  // Every frame while running (state 3 only).
  virtual void Draw(const TaskParam& param) { (void)param; }
  // Once, when the ended task is reaped, before its deletion: a task that
  // is also a timing listener loses its timings, so none reaches it once
  // deleted. Overrides call the base first.
  virtual void Terminate(const TaskParam& param);
  // Nothing when suspended or ended; otherwise suspends and asks the root
  // to choose the focus again.
  virtual void Suspend();
  // A suspended task becomes resumed; other states stay.
  virtual void Resume();
  // Nothing when ended. Otherwise tells the listener (detaching it when it
  // answers true), asks the root to choose the focus again when the task is
  // alive in it, and ends the task; its runner reaps it on its next pass.
  virtual void End();
  // The focused task's help line: id -1 none, -2 keep, -3 hide; a hide
  // count above 0 shows no line. The base leaves both unchanged.
  virtual void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
    (void)messageId;
    (void)hideCount;
  }
  // Whether the map's unit status window may show the unit under the map
  // cursor while this task holds the focus (the player's input states).
  virtual bool ShowsUnitStatus() const { return false; }
  // Whether this task, holding the focus, acts on the status button now;
  // the map's message log then leaves that button to it.
  virtual bool TakesStatusButton() const { return false; }

  void SetInputEnabled(bool enabled);
  // Stores the priority and asks the root to re-sort and re-choose.
  void SetPriority(int32_t priority);
  void SetTypeId(uint16_t id) { typeId_ = id; }
  void SetAlwaysInput(bool on);
  void SetEventListener(EventListener* listener) { listener_ = listener; }

  uint8_t GetFlags() const { return flags_; }
  bool IsInputEnabled() const { return (flags_ & kFlagInputEnabled) != 0; }
  bool HasFocus() const { return (flags_ & kFlagFocus) != 0; }
  uint16_t GetTypeId() const { return typeId_; }
  uint8_t GetState() const { return state_; }
  EventListener* GetEventListener() const { return listener_; }
  int32_t GetPriority() const { return priority_; }

 private:
  friend class TaskRegistry;
  friend class SimpleTaskManager;

  uint8_t flags_ = 0;
  uint16_t typeId_ = TaskType::kNone;
  uint8_t state_ = kNew;
  EventListener* listener_ = nullptr;
  int32_t priority_ = 0;
};

// The lists a map task runs in, the focus, the look-ups by type id and
// the per-frame pass. The map's root task is one; while it runs it is
// installed as the map's registry (GetRoot), which the tasks reach.
class TaskRegistry {
 public:
  // Registry flag bits.
  static constexpr uint16_t kFlagChooseFocus = 0x0001;
  static constexpr uint16_t kFlagSort = 0x0002;
  // An event skip is under way (set and cleared by the stage script's
  // runner): timed pauses end at once.
  static constexpr uint16_t kFlagEventSkipRunning = 0x0004;
  // Set by the player turn when the phase is to end (no unit can act any
  // more); the phase change clears it.
  static constexpr uint16_t kFlagPhaseEnd = 0x0080;
  // The map's current phase (0..4, the armies' phases); kNoPhase until the
  // stage's first phase is entered.
  static constexpr uint8_t kNoPhase = 5;

  TaskRegistry();
  virtual ~TaskRegistry();
  TaskRegistry(const TaskRegistry&) = delete;
  TaskRegistry& operator=(const TaskRegistry&) = delete;

  // Null and tasks already held are ignored; otherwise the task takes the
  // priority and waits in the new list until the next merge. The registry
  // owns it from then on.
  void AddTask(Task* task, int32_t priority);
  // In the new or the live list, ended or not, or reaped in the pass now
  // running: the registry owns it and will delete it. Compares addresses
  // only, so any pointer may be asked about, one to a task already deleted
  // included (false, unless a task added since took over its address).
  bool HoldsTask(const Task* task) const;
  // Held and not ended (reads the task only once it is known to be held).
  bool IsTaskAlive(const Task* task) const;
  // The first task with the id that has not ended, live list first.
  Task* FindTask(uint16_t id) const;
  bool ExistsAnyTask(std::initializer_list<uint16_t> ids) const;
  void EndTask(uint16_t id);
  void SuspendTask(uint16_t id);
  void ResumeTask(uint16_t id);
  void EndTasks(std::initializer_list<uint16_t> ids);
  void SuspendTasks(std::initializer_list<uint16_t> ids);
  void ResumeTasks(std::initializer_list<uint16_t> ids);
  // The first live task holding the focus, or null.
  Task* GetFocusTask() const;
  // With a task: it alone is updated (it takes the focus when input
  // enabled) until it is reaped or cleared. Null clears it.
  void SetExclusiveTask(Task* task);
  Task* GetExclusiveTask() const { return modal_; }
  // While set only this task is drawn; cleared when it is reaped.
  void SetFullScreenTask(Task* task) { fullScreen_ = task; }
  Task* GetFullScreenTask() const { return fullScreen_; }
  // The priority of the last live task whose priority is not INT32_MIN + 1;
  // 1000 when none.
  int32_t GetLastPriority() const;

  // Moves new tasks into the live list (resolving kPriorityLast), re-sorts
  // it by descending priority (stable) and re-chooses the focus: the
  // input-enabled task nearest the end of the list, resumed when suspended.
  void MergeNewTasks();
  // One pass over the live list (or the exclusive task alone): initialises,
  // updates and reaps by state, deletes the reaped tasks and advances the
  // timing manager. `input` is the frame's input, given to the focused
  // task and to those that take it always; the others get a blank record.
  void RunPass(const TaskParam& input);
  // Draws the full-screen task alone when set, else every running task in
  // list order.
  void DrawTasks(uint8_t flags);
  // Terminates and deletes every task of both lists except those kept (the
  // kept ones stay where they are).
  void DestroyTasks(std::initializer_list<const Task*> keep = {});

  uint16_t GetFlags() const { return flags_; }
  void SetFlags(uint16_t bits) { flags_ |= bits; }
  void ClearFlags(uint16_t bits) { flags_ = static_cast<uint16_t>(flags_ & ~bits); }
  const std::vector<Task*>& GetLiveTasks() const { return live_; }
  const std::vector<Task*>& GetNewTasks() const { return new_; }
  TimingManager& GetTimingManager() { return *timing_; }
  uint8_t GetPhase() const { return phase_; }
  void SetPhase(uint8_t phase) { phase_ = phase; }
  // The map's score, shown by the system menu's information panel.
  int32_t GetScore() const { return score_; }
  void SetScore(int32_t score) { score_ = score; }
  // Uses of skills and abilities on this map by key, in a first and a
  // second counter (raid groups count in the second).
  void CountUse(uint16_t key, bool second) { ++useCounts_[second ? 1 : 0][key]; }
  uint16_t GetUseCount(uint16_t key, bool second) const {
    const auto& counts = useCounts_[second ? 1 : 0];
    const auto it = counts.find(key);
    return it != counts.end() ? it->second : 0;
  }
  const std::map<uint16_t, uint16_t>& GetUseCounts(bool second) const {
    return useCounts_[second ? 1 : 0];
  }
  // The stage's battles, and those of them shown as a battle scene,
  // counted by the forecast window as each is confirmed.
  void CountBattle(bool animated) {
    ++battleCounts_[0];
    if (animated) ++battleCounts_[1];
  }
  int32_t GetBattleCount(bool animated) const { return battleCounts_[animated ? 1 : 0]; }
  // The stage's conditions (the map's root holds them); null here.
  virtual StageConditions* GetConditions() { return nullptr; }

  // The map's timings, keyed by (listener, id); the listener hears them.
  // The creators answer null when the manager refuses the timing (a
  // duration that is not > 0, or the key in use without `replace`).
  TimingParameter* StartTiming(int32_t id, float delay, float duration, TimingListener* listener,
                               bool loop, bool replace);
  // Typed timings with start and end value zero (colours: both white);
  // the caller sets them before the next update.
  TimingParameterFloat* CreateTimingFloat(int32_t id, float delay, float duration,
                                          TimingListener* listener, bool loop, bool replace);
  TimingParameterVector2* CreateTimingVector2(int32_t id, float delay, float duration,
                                              TimingListener* listener, bool loop, bool replace);
  TimingParameterVector3* CreateTimingVector3(int32_t id, float delay, float duration,
                                              TimingListener* listener, bool loop, bool replace);
  TimingParameterColor4* CreateTimingColor4(int32_t id, float delay, float duration,
                                            TimingListener* listener, bool loop, bool replace);
  // Registers a timing the caller built (its key and listener set).
  bool AddTimingParameter(std::unique_ptr<TimingParameter> timing, bool replace);
  TimingParameter* GetTiming(int32_t id, const TimingListener* listener) const;
  void StopTiming(int32_t id, const TimingListener* listener);
  void CancelTimings(const TimingListener* listener);
  bool IsTimingActive(int32_t id, const TimingListener* listener) const;
  bool IsAnyTimingActive(const TimingListener* listener, std::span<const int32_t> ids) const;

 private:
  template <typename T>
  T* CreateTiming(int32_t id, float delay, float duration, TimingListener* listener, bool loop,
                  bool replace);

  const TaskParam& Blank(const TaskParam& like);

 protected:
  // Saved with the map state by the root.
  uint8_t phase_ = kNoPhase;
  int32_t score_ = 0;
  std::map<uint16_t, uint16_t> useCounts_[2];
  int32_t battleCounts_[2] = {0, 0};

 private:
  // Reaps an ended task of the list being walked; false when it was not
  // there.
  void Reap(Task* task, std::vector<Task*>& walked);

  std::vector<Task*> live_;
  std::vector<Task*> new_;
  std::vector<Task*> reaped_;
  Task* modal_ = nullptr;
  Task* fullScreen_ = nullptr;
  uint16_t flags_ = 0;
  Input::ButtonState blankButtons_{};
  Input::MouseState blankMouse_{};
  TaskParam blank_{};
  // Hands every timing to the listener stored in it; outlives the manager.
  std::unique_ptr<TimingListener> timingOwner_;
  std::unique_ptr<TimingManager> timing_;
};

// The running map's registry; null outside the map. Every map class
// tolerates null.
TaskRegistry* GetRoot();
void SetRoot(TaskRegistry* root);

// Lets go of a task its owner made. A task the map's registry holds, alive
// or ended but not yet reaped, is only ended: the registry reaps and
// deletes it on its next pass. Any other task is terminated with `param`
// and deleted at once. Nothing for null. A task the registry has already
// reaped is gone: its owner must have dropped the pointer.
void ReleaseTaskObject(Task* task, const TaskParam& param);

// ReleaseTaskObject with a cleared input record (the form owners use),
// or with the caller's parameter; the owner's pointer becomes null.
template <std::derived_from<Task> T>
void ReleaseTask(T*& task) {
  Input::ButtonState buttons;
  Input::MouseState mouse;
  Input::ClearButtonState(buttons);
  Input::ClearMouseState(mouse);
  ReleaseTaskObject(task, TaskParam{&buttons, &mouse, 0.0f, 0});
  task = nullptr;
}
template <std::derived_from<Task> T>
void ReleaseTask(T*& task, const TaskParam& param) {
  ReleaseTaskObject(task, param);
  task = nullptr;
}

}  // namespace TMap
