#include "common/source/system/task/basetaskhandler.h"

#include <cstring>

// A walk over the children of one owner (update, draw, events, reaping).
// While it runs, tree changes made by the visited tasks are reported to it
// so that it never steps from a task that has left the tree:
// - `current` is the child whose operation is running;
// - once `nextSet` is true, `next` is the child the walk visits next. It is
//   fixed when the running child is unlinked (the walk then resumes at the
//   task that followed it) and kept pointing at a task in the tree when that
//   task is unlinked or replaced before the walk reaches it.
// A walk lives on the stack of the operation that runs it and takes itself
// off the owner's list in its destructor, so the owner never keeps the
// address past the walk's life (the compiler cannot see that).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
struct BaseTaskHandler::ChildWalk {
  explicit ChildWalk(BaseTaskHandler* walkOwner) : owner(walkOwner), outer(walkOwner->walks_) {
    owner->walks_ = this;
  }
  ~ChildWalk() { owner->walks_ = outer; }
  ChildWalk(const ChildWalk&) = delete;
  ChildWalk& operator=(const ChildWalk&) = delete;

  void Begin(BaseTaskHandler* task) {
    current = task;
    next = nullptr;
    nextSet = false;
  }
  // Called after the operation on `current` returned.
  void Finish() {
    if (!nextSet) {
      next = NextAfter(*this);
      nextSet = true;
    }
    current = nullptr;
  }

  BaseTaskHandler* owner;
  ChildWalk* outer;
  BaseTaskHandler* current = nullptr;
  BaseTaskHandler* next = nullptr;
  bool nextSet = false;
};
#pragma GCC diagnostic pop

// Marks a task as running an operation called by its owner. When the task
// was removed meanwhile, its End and deletion happen when the last such
// operation returns.
class BaseTaskHandler::RunGuard {
 public:
  explicit RunGuard(BaseTaskHandler* task) : task_(task) { ++task_->running_; }
  ~RunGuard() {
    if (--task_->running_ == 0 && task_->destroyPending_) EndAndDelete(task_);
  }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

 private:
  BaseTaskHandler* task_;
};

namespace {

void CopyName(char* dest, const char* src) {
  std::memset(dest, 0, kTaskNameLength + 1);
  if (src) std::memcpy(dest, src, strnlen(src, kTaskNameLength));
}

// The task that holds the place of `task` in the sibling list: the newest
// replacement in front of it, or the task itself when it is not parked.
BaseTaskHandler* ActiveInPlaceOf(BaseTaskHandler* task) {
  while (task->GetReplacedBy()) task = task->GetReplacedBy();
  return task;
}

}  // namespace

TaskCreateInfo::TaskCreateInfo(BaseTaskHandler* t, const char* n, intptr_t param)
    : task(t), userParam(param) {
  SetName(n);
}

void TaskCreateInfo::SetName(const char* n) { CopyName(name, n); }

BaseTaskHandler* BaseTaskHandler::NextAfter(const ChildWalk& walk) {
  BaseTaskHandler* task = walk.current;
  // Replaced during its operation: the replacement takes its turn in the
  // same walk, in its place.
  if (task->replacedBy_) return ActiveInPlaceOf(task);
  return task->nextSibling_;
}

void BaseTaskHandler::EndAndDelete(BaseTaskHandler* task) {
  task->End();
  delete task;
}

bool BaseTaskHandler::StartTask(const TaskCreateInfo& info) {
  BaseTaskHandler* task = info.task;
  if (!task || task->IsLinked() || task->destroyPending_) return false;

  task->prevSibling_ = nullptr;
  task->nextSibling_ = nullptr;
  task->replacedBy_ = nullptr;
  task->replaced_ = nullptr;
  task->owner_ = nullptr;
  task->firstChild_ = nullptr;
  task->flags_ = kFlagNew;
  task->userParam_ = info.userParam;
  task->priority_ = 0;
  task->elapsed_ = 0.0f;
  CopyName(task->name_, info.name);
  task->endState_ = kRunning;

  task->Start();
  if (task->endState_ == kEndRefused) {
    delete task;
    return false;
  }
  return true;
}

bool BaseTaskHandler::AddChild(const TaskCreateInfo& info, int priority) {
  if (!StartTask(info)) return false;
  BaseTaskHandler* task = info.task;

  if (!firstChild_) {
    firstChild_ = task;
  } else if (priority < firstChild_->priority_) {
    task->nextSibling_ = firstChild_;
    firstChild_->prevSibling_ = task;
    firstChild_ = task;
  } else {
    BaseTaskHandler* after = firstChild_;
    while (after->nextSibling_ && after->nextSibling_->priority_ <= priority) {
      after = after->nextSibling_;
    }
    task->prevSibling_ = after;
    task->nextSibling_ = after->nextSibling_;
    if (after->nextSibling_) after->nextSibling_->prevSibling_ = task;
    after->nextSibling_ = task;
  }
  task->priority_ = priority;
  task->owner_ = this;
  task->flags_ |= kFlagLinked;
  return true;
}

bool BaseTaskHandler::ReplaceChild(BaseTaskHandler* oldTask, const TaskCreateInfo& info) {
  auto isActiveChild = [this](BaseTaskHandler* t) {
    return t && t->owner_ == this && t->IsLinked() && !t->replacedBy_;
  };
  if (!isActiveChild(oldTask)) return false;
  if (!StartTask(info)) return false;
  BaseTaskHandler* task = info.task;
  if (!isActiveChild(oldTask)) {
    // The new task's Start took the old one out of the tree.
    EndAndDelete(task);
    return false;
  }

  task->prevSibling_ = oldTask->prevSibling_;
  task->nextSibling_ = oldTask->nextSibling_;
  task->priority_ = oldTask->priority_;
  task->owner_ = this;
  if (task->prevSibling_) task->prevSibling_->nextSibling_ = task;
  if (task->nextSibling_) task->nextSibling_->prevSibling_ = task;
  if (firstChild_ == oldTask) firstChild_ = task;
  oldTask->replacedBy_ = task;
  task->replaced_ = oldTask;
  // The parked task gets its place back from its replacement when that is
  // unlinked; its own sibling links would only go stale.
  oldTask->prevSibling_ = nullptr;
  oldTask->nextSibling_ = nullptr;
  task->flags_ |= kFlagLinked;

  for (ChildWalk* walk = walks_; walk; walk = walk->outer) {
    if (walk->nextSet && walk->next == oldTask) walk->next = task;
  }
  return true;
}

bool BaseTaskHandler::ReplaceSelf(const TaskCreateInfo& info) {
  if (!owner_) return false;
  return owner_->ReplaceChild(this, info);
}

void BaseTaskHandler::DestroyChild(BaseTaskHandler* child) {
  UnlinkChild(child);
  if (child->running_ > 0) {
    child->destroyPending_ = true;
  } else {
    EndAndDelete(child);
  }
}

bool BaseTaskHandler::RemoveChild(BaseTaskHandler* task) {
  if (!task || task->owner_ != this || !task->IsLinked()) return false;
  DestroyChild(task);
  return true;
}

bool BaseTaskHandler::RemoveChildByName(const char* name) {
  BaseTaskHandler* task = FindChild(name);
  return task ? RemoveChild(task) : false;
}

BaseTaskHandler* BaseTaskHandler::FindChild(const char* name) const {
  if (!name) return nullptr;
  for (BaseTaskHandler* t = firstChild_; t; t = t->nextSibling_) {
    if (std::strncmp(t->name_, name, kTaskNameLength) == 0) return t;
  }
  return nullptr;
}

void BaseTaskHandler::UpdateChildren(const TaskUpdateParam& param) {
  ReapEndedChildren();
  ChildWalk walk(this);
  BaseTaskHandler* task = firstChild_;
  while (task) {
    walk.Begin(task);
    {
      RunGuard guard(task);
      const uint32_t flagsBefore = task->flags_;
      if (!(flagsBefore & kFlagPaused)) {
        task->elapsed_ += param.deltaTime;
        task->Update(param);
        if (flagsBefore & kFlagNew) task->flags_ &= ~kFlagNew;
      }
      walk.Finish();
    }
    task = walk.next;
  }
}

void BaseTaskHandler::DrawChildren() {
  ChildWalk walk(this);
  BaseTaskHandler* task = firstChild_;
  while (task) {
    walk.Begin(task);
    {
      RunGuard guard(task);
      if (!task->IsPaused()) task->Draw();
      walk.Finish();
    }
    task = walk.next;
  }
}

void BaseTaskHandler::SendEventToChildren(int code) {
  ChildWalk walk(this);
  BaseTaskHandler* task = firstChild_;
  while (task) {
    walk.Begin(task);
    {
      RunGuard guard(task);
      if (!task->IsPaused()) task->OnEvent(code);
      walk.Finish();
    }
    task = walk.next;
  }
}

void BaseTaskHandler::ReapEndedChildren() {
  ChildWalk walk(this);
  BaseTaskHandler* task = firstChild_;
  while (task) {
    walk.Begin(task);
    if (task->endState_ == kEndRequested || task->endState_ == kEndRefused) {
      // Unlinking sets the walk's next to the task after this one, so a
      // task parked behind it returns but is not looked at in this pass.
      DestroyChild(task);
    }
    walk.Finish();
    task = walk.next;
  }
}

void BaseTaskHandler::KillAllChildren() {
  // Removing the first child brings back the task parked behind it, if
  // any, as the new first child: every replacement chain goes newest first,
  // then the next position.
  while (firstChild_) DestroyChild(firstChild_);
}

void BaseTaskHandler::UnlinkChild(BaseTaskHandler* child) {
  if (!child || child->owner_ != this || !child->IsLinked()) return;

  for (ChildWalk* walk = walks_; walk; walk = walk->outer) {
    if (walk->current == child && !walk->nextSet) {
      walk->next = child->replacedBy_ ? ActiveInPlaceOf(child) : child->nextSibling_;
      walk->nextSet = true;
    } else if (walk->nextSet && walk->next == child) {
      walk->next = child->nextSibling_;
    }
  }

  if (BaseTaskHandler* front = child->replacedBy_) {
    // A link inside a replacement chain: join its neighbours in the chain.
    BaseTaskHandler* behind = child->replaced_;
    front->replaced_ = behind;
    if (behind) behind->replacedBy_ = front;
  } else if (BaseTaskHandler* parked = child->replaced_) {
    // The parked task returns to the place of its replacement.
    parked->prevSibling_ = child->prevSibling_;
    parked->nextSibling_ = child->nextSibling_;
    if (parked->prevSibling_) parked->prevSibling_->nextSibling_ = parked;
    if (parked->nextSibling_) parked->nextSibling_->prevSibling_ = parked;
    parked->replacedBy_ = nullptr;
    if (firstChild_ == child) firstChild_ = parked;
  } else {
    if (child->prevSibling_) child->prevSibling_->nextSibling_ = child->nextSibling_;
    if (child->nextSibling_) child->nextSibling_->prevSibling_ = child->prevSibling_;
    if (firstChild_ == child) firstChild_ = child->nextSibling_;
  }

  child->flags_ &= ~kFlagLinked;
  child->replacedBy_ = nullptr;
  child->replaced_ = nullptr;
  child->prevSibling_ = nullptr;
  child->nextSibling_ = nullptr;
}

void BaseTaskHandler::SetPaused(bool paused) {
  if (paused) {
    flags_ |= kFlagPaused;
  } else {
    flags_ &= ~kFlagPaused;
  }
}
