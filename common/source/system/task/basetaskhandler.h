#pragma once
// The cooperative task tree every mode and screen runs in (main thread
// only). A task is started when it is added under an owner, updated and
// drawn once a frame by that owner, asks to end by setting its end state,
// and is removed (unlinked, ended, deleted) by the owner at the start of the
// owner's next update. A task can also be put in the place of a running
// child, which is parked behind it and returns when the replacement is
// removed.
//
// Removal while a task is running: a task that is removed (RemoveChild,
// KillAllChildren, reaping) while one of its own operations called by an
// owner walk (Update, Draw, OnEvent) is still on the stack is taken out of
// the tree at once, but its End and its deletion wait until that operation
// has returned. The walk that was running it then carries on with the task
// that followed it. So `GetOwner()->RemoveChild(this)` inside Update is
// safe, and so is removing an owner from inside one of its children.

#include <cstdint>

namespace Input {
struct ButtonState;
struct MouseState;
}  // namespace Input

class BaseTaskHandler;

// Longest task name kept (the name field holds 32 bytes with the NUL).
constexpr int kTaskNameLength = 31;

// What a caller fills to add a task or to replace one with it. The task
// object is already constructed; the tree owns it from a successful add or
// replace on (and also when Start refuses, since it is then deleted).
struct TaskCreateInfo {
  TaskCreateInfo() = default;
  // Copies at most kTaskNameLength bytes of name (null gives "").
  TaskCreateInfo(BaseTaskHandler* task, const char* name, intptr_t userParam = 0);
  void SetName(const char* name);

  BaseTaskHandler* task = nullptr;
  intptr_t userParam = 0;  // wide enough to carry a pointer
  char name[kTaskNameLength + 1] = {};
};

// The argument of every Update.
struct TaskUpdateParam {
  const Input::ButtonState* buttons = nullptr;
  const Input::MouseState* mouse = nullptr;
  float deltaTime = 0.0f;  // frame time in seconds
};

class BaseTaskHandler {
 public:
  // Flag bits.
  static constexpr uint32_t kFlagLinked = 1u << 0;
  static constexpr uint32_t kFlagPaused = 1u << 1;
  static constexpr uint32_t kFlagNew = 1u << 2;  // set at start, cleared after the first update

  // End states.
  static constexpr int kRunning = 0;
  static constexpr int kEndRequested = 1;
  static constexpr int kEndRefused = 2;  // set inside Start: the task is deleted unstarted

  BaseTaskHandler() = default;
  virtual ~BaseTaskHandler() = default;
  BaseTaskHandler(const BaseTaskHandler&) = delete;
  BaseTaskHandler& operator=(const BaseTaskHandler&) = delete;

  // Called once by StartTask, before the task is linked (no owner,
  // priority 0). May add children to this task and may set the end state.
  virtual void Start() = 0;
  virtual void Update(const TaskUpdateParam& param) = 0;
  virtual void Draw() = 0;
  // Clean-up before deletion. A task that has children removes them here
  // (KillAllChildren), since deletion alone does not.
  virtual void End() = 0;
  virtual void OnEvent(int code) { (void)code; }

  // Prepares and starts info.task: fails (false) for a null task or one that
  // is already linked (it is then left alone); deletes the task and fails
  // when Start set the end state to 2.
  static bool StartTask(const TaskCreateInfo& info);

  // Starts the task and links it as a child: children are kept in ascending
  // priority, a new task after those of equal priority.
  bool AddChild(const TaskCreateInfo& info, int priority);
  // Starts the new task and puts it in the place of `oldTask` (same
  // priority, owner and position); oldTask is parked behind it, neither
  // updated nor ended, and returns when the new task is removed. Fails when
  // oldTask is not an active child of this task (null, another owner's, or
  // itself parked) or when StartTask fails.
  bool ReplaceChild(BaseTaskHandler* oldTask, const TaskCreateInfo& info);
  // ReplaceChild on this task's owner with this task as the one replaced.
  bool ReplaceSelf(const TaskCreateInfo& info);
  // Unlinks the child, calls its End and deletes it (End and deletion wait
  // while the child is running, see above). False when the task is not a
  // linked child (active or parked) of this task.
  bool RemoveChild(BaseTaskHandler* task);
  // FindChild, then RemoveChild; false when not found.
  bool RemoveChildByName(const char* name);
  // First active child in sibling order whose name equals `name` (exact
  // and case-sensitive, compared over the kTaskNameLength bytes a name
  // keeps); direct children only.
  BaseTaskHandler* FindChild(const char* name) const;
  bool HasChildren() const { return firstChild_ != nullptr; }

  // Reaps ended children, then updates every child that is not paused, in
  // sibling order, adding the frame time to its elapsed time. A child
  // replaced during its own Update is followed by its replacement in the
  // same walk.
  void UpdateChildren(const TaskUpdateParam& param);
  // Draw of every child that is not paused, in sibling order.
  void DrawChildren();
  // Ends and deletes every child and every task parked behind one, each
  // replacement chain newest first.
  void KillAllChildren();
  // Removes every child whose end state is 1 or 2. A task parked behind a
  // reaped child returns to its place but is not looked at in this pass.
  void ReapEndedChildren();
  // Takes a child out of the tree structure without ending or deleting it
  // (nothing when it is not a linked child of this task).
  void UnlinkChild(BaseTaskHandler* child);
  // OnEvent(code) of every child that is not paused, in sibling order; not
  // recursive.
  void SendEventToChildren(int code);

  // State.
  BaseTaskHandler* GetOwner() const { return owner_; }
  BaseTaskHandler* GetFirstChild() const { return firstChild_; }
  BaseTaskHandler* GetNextSibling() const { return nextSibling_; }
  BaseTaskHandler* GetPrevSibling() const { return prevSibling_; }
  BaseTaskHandler* GetReplacedBy() const { return replacedBy_; }
  BaseTaskHandler* GetReplaced() const { return replaced_; }
  uint32_t GetFlags() const { return flags_; }
  bool IsLinked() const { return (flags_ & kFlagLinked) != 0; }
  bool IsPaused() const { return (flags_ & kFlagPaused) != 0; }
  bool IsNew() const { return (flags_ & kFlagNew) != 0; }
  void SetPaused(bool paused);
  intptr_t GetUserParam() const { return userParam_; }
  int GetPriority() const { return priority_; }
  float GetElapsed() const { return elapsed_; }
  const char* GetName() const { return name_; }
  int GetEndState() const { return endState_; }
  // 1 asks the owner to remove the task at its next update; 2 inside Start
  // refuses the start.
  void SetEndState(int state) { endState_ = state; }
  void RequestEnd() { endState_ = kEndRequested; }

 private:
  struct ChildWalk;
  class RunGuard;

  // Unlinks the child and ends and deletes it, or leaves the ending to the
  // walk that is running it.
  void DestroyChild(BaseTaskHandler* child);
  static void EndAndDelete(BaseTaskHandler* task);
  // The task a walk visits after `current`'s operation returned.
  static BaseTaskHandler* NextAfter(const ChildWalk& walk);

  BaseTaskHandler* prevSibling_ = nullptr;
  BaseTaskHandler* nextSibling_ = nullptr;
  BaseTaskHandler* replacedBy_ = nullptr;  // the task parked in front of this one
  BaseTaskHandler* replaced_ = nullptr;    // the task this one has parked
  BaseTaskHandler* owner_ = nullptr;
  BaseTaskHandler* firstChild_ = nullptr;
  uint32_t flags_ = 0;
  intptr_t userParam_ = 0;
  int priority_ = 0;
  float elapsed_ = 0.0f;
  char name_[kTaskNameLength + 1] = {};
  int endState_ = kRunning;

  // Removal safety: how many owner walks are running an operation of this
  // task, whether its End and deletion wait for them, and the walks over
  // this task's children now on the stack (innermost first).
  int running_ = 0;
  bool destroyPending_ = false;
  ChildWalk* walks_ = nullptr;
};
