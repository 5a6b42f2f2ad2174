#pragma once
// The menu-screen framework: a task (BriefingTaskManager) that hosts a
// stack of menu screens (BriefingTaskHandler). Screens never add, remove,
// activate, suspend or resume one another directly: they queue commands
// on their manager, which executes the whole queue at the start of its
// next update, before any screen is updated. One screen at a time is
// normally active and gets the player's buttons and pointer; the others
// are updated with blank input so that they can go on animating. Screens
// address each other by a short id chosen by their menu mode (the first
// screen of the list answers for a shared id); a negative id given to a
// screen-side operation (callers use 0x8000) means the calling screen.
// Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/system/input/inputstate.h"
#include "common/source/system/task/basetaskhandler.h"

namespace LayoutAnime {
class LayoutTexture;
}

namespace BriefingTask {

class BriefingTaskManager;
class BriefingTaskHandler;

// What a screen's Update receives: the task's update argument, the frame
// time and the input as this screen is to see it (the real input, or a
// blank record for a screen that is neither active nor taking input, and
// for every screen's first update).
struct BriefingTaskParam {
  const TaskUpdateParam* param = nullptr;
  float deltaTime = 0.0f;
  float rate = 1.0f;  // never changed by the framework
  Input::ButtonState buttons{};
  Input::MouseState mouse{};
};

// One queued request.
struct TaskCommand {
  enum Kind : int32_t {
    kAdd = 0,        // append the handler; flag: activate it
    kInsert = 1,     // insert the handler before the target; flag: activate it
    kSetActive = 2,  // flag: activate (set) or deactivate (clear) the target
    kSuspend = 3,
    kResume = 4,     // flag: activate the target afterwards
    kTakeInput = 5,  // flag: the target's take-input value
    kEnd = 6,        // flag: activate the screen then on top
  };
  int32_t kind = kAdd;
  BriefingTaskHandler* handler = nullptr;  // owned by the queue until it runs
  int32_t reserved = -1;
  uint8_t flag = 0;
  int32_t targetId = -1;
};

// One menu screen.
class BriefingTaskHandler {
 public:
  // The id screen-side operations read as "the calling screen".
  static constexpr int16_t kSelf = static_cast<int16_t>(0x8000);

  BriefingTaskHandler() = default;
  virtual ~BriefingTaskHandler() = default;
  BriefingTaskHandler(const BriefingTaskHandler&) = delete;
  BriefingTaskHandler& operator=(const BriefingTaskHandler&) = delete;

  virtual void Start() {}
  virtual void Update(BriefingTaskParam* param) = 0;
  virtual void Draw() = 0;
  virtual void End() {}
  virtual void OnActivate() {}
  virtual void OnDeactivate() {}
  virtual void OnSuspend() {}
  virtual void OnResume() {}

  // Attached by the manager's AddTask: starting set, the other flags
  // clear.
  void Attach(int16_t id, BriefingTaskManager* manager, BriefingTaskParam* updateInfo,
              int16_t returnId);

  // The manager's operations, a negative id standing for this screen;
  // nothing without a manager.
  BriefingTaskHandler* GetTask(int id) const;
  void EndTask(int id, int next);
  void SetTaskActive(int id, bool active, int next);
  void SuspendTask(int id, int next);
  void ResumeTask(int id, bool activate);
  // While this screen is still starting (its Start or first Update) only:
  // ends the target (this screen for a negative id), marks it ended and
  // prints "※ SetTaskEmergency が呼ばれました。タスク(%d)を緊急終了します。".
  void SetTaskEmergency(int id, int next);

  BriefingTaskManager* GetManager() const { return manager_; }
  BriefingTaskParam* GetUpdateInfo() const { return updateInfo_; }
  int16_t GetId() const { return id_; }
  int16_t GetReturnId() const { return returnId_; }
  void SetReturnId(int16_t id) { returnId_ = id; }
  bool IsSuspended() const { return suspended_; }
  bool IsStarting() const { return starting_; }
  bool IsEnded() const { return ended_; }
  bool IsTakingInput() const { return takeInput_; }
  bool IsActive() const { return active_; }

 private:
  friend class BriefingTaskManager;
  int Resolve(int id) const { return id < 0 ? id_ : id; }

  BriefingTaskManager* manager_ = nullptr;
  BriefingTaskParam* updateInfo_ = nullptr;
  int16_t id_ = 0;
  int16_t returnId_ = -1;
  bool suspended_ = false;
  bool starting_ = true;
  bool ended_ = false;
  bool takeInput_ = false;
  bool active_ = false;
};

// A task hosting a stack of screens: the list order is the order of
// update and drawing (the first screen the bottom of the stack).
class BriefingTaskManager : public BaseTaskHandler {
 public:
  BriefingTaskManager();
  // Deletes the screens still waiting in add commands, every screen of
  // the list, the layout texture registry and the update info.
  ~BriefingTaskManager() override;

  // Menu modes load their packages and add their first screens here.
  void Start() override {}
  // Executes the command queue, then starts (first update with blank
  // input) or updates every screen that is not suspended.
  void Update(const TaskUpdateParam& param) override;
  // Draw of every screen neither suspended nor ended.
  void Draw() override;
  // End of every screen (they stay listed; the destructor deletes them).
  void End() override;

  // Attaches the screen and queues its add; Start runs in the first
  // update after the command has executed. The manager owns the screen
  // from here on.
  void AddTask(BriefingTaskHandler* handler, int16_t id, bool activate, int16_t returnId);
  // Queues the end of screen `id` (activating the screen then on top when
  // next is negative), then the activation of `next`, or else of the
  // ending screen's return id. Nothing for a negative id.
  void EndTask(int id, int next);
  // Queues the activation or deactivation; deactivating with a next id
  // also queues next's activation. Nothing for a negative id.
  void SetTaskActive(int id, bool active, int next);
  // Queues the suspension, and next's activation when next is not
  // negative. Nothing for a negative id.
  void SuspendTask(int id, int next);
  // Queues the resumption (then activation with `activate`). Nothing for
  // a negative id.
  void ResumeTask(int id, bool activate);
  // Queues a command as it is (also kinds 1 and 5, which the operations
  // above never queue).
  void QueueCommand(const TaskCommand& command);

  // The first screen of the list with that id, or null; its index or -1.
  BriefingTaskHandler* GetTask(int id) const;
  int GetTaskIndex(int id) const;
  const std::vector<BriefingTaskHandler*>& GetTasks() const { return screens_; }
  size_t GetQueuedCommandCount() const { return queue_.size(); }
  BriefingTaskParam* GetUpdateInfo() const { return updateInfo_; }

  // Activates screen `id` at once (deactivating every active screen
  // first), or deactivates it and hands activity to the first screen.
  void SetActiveTask(int id, bool active);

  // The manager's layout texture registry (owned; null until a menu mode
  // makes one).
  LayoutAnime::LayoutTexture* GetLayoutTexture() const { return layoutTexture_; }
  void SetLayoutTexture(LayoutAnime::LayoutTexture* texture);

 protected:
  // Runs the queue: commands queued by the callbacks of a pass run in a
  // further pass of the same call, so the queue is empty afterwards.
  void ExecuteCommands();

 private:
  void Execute(const TaskCommand& command);

  std::vector<BriefingTaskHandler*> screens_;  // owned
  BriefingTaskParam* updateInfo_;              // owned
  std::vector<TaskCommand> queue_;
  LayoutAnime::LayoutTexture* layoutTexture_ = nullptr;  // owned
};

}  // namespace BriefingTask
