#include "common/source/module/tmap/core/task/maptask.h"

#include <algorithm>

#include "common/source/module/tmap/core/timing/timingmanager.h"

namespace TMap {

namespace {

TaskRegistry* g_mapRoot = nullptr;

// Hands every timing to the listener stored in it.
class RegistryTimingForwarder final : public TimingListener {
 public:
  void OnTiming(TimingParameter* timing) override {
    if (timing->listener != nullptr) timing->listener->OnTiming(timing);
  }
};

void EraseTaskFrom(std::vector<Task*>& list, const Task* task) {
  auto it = std::find(list.begin(), list.end(), task);
  if (it != list.end()) list.erase(it);
}

}  // namespace

TaskRegistry* GetRoot() { return g_mapRoot; }
void SetRoot(TaskRegistry* root) { g_mapRoot = root; }

void ReleaseTaskObject(Task* task, const TaskParam& param) {
  if (task == nullptr) return;
  if (TaskRegistry* root = GetRoot(); root != nullptr && root->HoldsTask(task)) {
    task->End();
    return;
  }
  task->Terminate(param);
  delete task;
}

// ---- Task -----------------------------------------------------------------

void Task::Terminate(const TaskParam& param) {
  (void)param;
  if (auto* listener = dynamic_cast<TimingListener*>(this)) {
    if (TaskRegistry* root = GetRoot()) root->CancelTimings(listener);
  }
}

void Task::Suspend() {
  if (state_ == kSuspended || state_ == kEnded) return;
  state_ = kSuspended;
  if (TaskRegistry* root = GetRoot()) root->SetFlags(TaskRegistry::kFlagChooseFocus);
}

void Task::Resume() {
  if (state_ == kSuspended) state_ = kResumed;
}

void Task::End() {
  if (state_ == kEnded) return;
  if (listener_ != nullptr && listener_->OnTaskEnd(this)) listener_ = nullptr;
  if (TaskRegistry* root = GetRoot(); root != nullptr && root->IsTaskAlive(this)) {
    root->SetFlags(TaskRegistry::kFlagChooseFocus);
  }
  state_ = kEnded;
}

void Task::SetInputEnabled(bool enabled) {
  if (enabled == IsInputEnabled()) return;
  if (TaskRegistry* root = GetRoot()) root->SetFlags(TaskRegistry::kFlagChooseFocus);
  flags_ = static_cast<uint8_t>(enabled ? flags_ | kFlagInputEnabled : flags_ & ~kFlagInputEnabled);
}

void Task::SetAlwaysInput(bool on) {
  flags_ = static_cast<uint8_t>(on ? flags_ | kFlagAlwaysInput : flags_ & ~kFlagAlwaysInput);
}

void Task::SetPriority(int32_t priority) {
  priority_ = priority;
  if (TaskRegistry* root = GetRoot()) {
    root->SetFlags(TaskRegistry::kFlagChooseFocus | TaskRegistry::kFlagSort);
  }
}

// ---- TaskRegistry -----------------------------------------------------------

TaskRegistry::TaskRegistry()
    : timingOwner_(std::make_unique<RegistryTimingForwarder>()),
      timing_(std::make_unique<TimingManager>(timingOwner_.get())) {
  Input::ClearButtonState(blankButtons_);
  Input::ClearMouseState(blankMouse_);
}

TaskRegistry::~TaskRegistry() {
  DestroyTasks();
  if (g_mapRoot == this) g_mapRoot = nullptr;
}

void TaskRegistry::AddTask(Task* task, int32_t priority) {
  if (task == nullptr || HoldsTask(task)) return;
  task->SetPriority(priority);
  new_.push_back(task);
}

bool TaskRegistry::HoldsTask(const Task* task) const {
  if (task == nullptr) return false;
  for (const std::vector<Task*>* list : {&live_, &new_, &reaped_}) {
    if (std::find(list->begin(), list->end(), task) != list->end()) return true;
  }
  return false;
}

bool TaskRegistry::IsTaskAlive(const Task* task) const {
  return HoldsTask(task) && task->state_ != Task::kEnded;
}

Task* TaskRegistry::FindTask(uint16_t id) const {
  for (const std::vector<Task*>* list : {&live_, &new_}) {
    for (Task* task : *list) {
      if (task->typeId_ == id && task->state_ != Task::kEnded) return task;
    }
  }
  return nullptr;
}

bool TaskRegistry::ExistsAnyTask(std::initializer_list<uint16_t> ids) const {
  return std::any_of(ids.begin(), ids.end(),
                     [this](uint16_t id) { return FindTask(id) != nullptr; });
}

void TaskRegistry::EndTask(uint16_t id) {
  if (Task* task = FindTask(id)) task->End();
}
void TaskRegistry::SuspendTask(uint16_t id) {
  if (Task* task = FindTask(id)) task->Suspend();
}
void TaskRegistry::ResumeTask(uint16_t id) {
  if (Task* task = FindTask(id)) task->Resume();
}
void TaskRegistry::EndTasks(std::initializer_list<uint16_t> ids) {
  for (uint16_t id : ids) EndTask(id);
}
void TaskRegistry::SuspendTasks(std::initializer_list<uint16_t> ids) {
  for (uint16_t id : ids) SuspendTask(id);
}
void TaskRegistry::ResumeTasks(std::initializer_list<uint16_t> ids) {
  for (uint16_t id : ids) ResumeTask(id);
}

Task* TaskRegistry::GetFocusTask() const {
  for (Task* task : live_) {
    if (task->HasFocus()) return task;
  }
  return nullptr;
}

void TaskRegistry::SetExclusiveTask(Task* task) {
  if (task != nullptr) {
    if (task->IsInputEnabled()) task->flags_ |= Task::kFlagFocus;
    modal_ = task;
    return;
  }
  if (modal_ == nullptr) return;
  modal_->flags_ = static_cast<uint8_t>(modal_->flags_ & ~Task::kFlagFocus);
  flags_ |= kFlagChooseFocus;
  modal_ = nullptr;
}

int32_t TaskRegistry::GetLastPriority() const {
  for (auto it = live_.rbegin(); it != live_.rend(); ++it) {
    if ((*it)->priority_ != INT32_MIN + 1) return (*it)->priority_;
  }
  return 1000;
}

void TaskRegistry::MergeNewTasks() {
  if (!new_.empty()) {
    int32_t base = 1000;
    for (auto it = live_.rbegin(); it != live_.rend(); ++it) {
      if ((*it)->priority_ >= 0) {
        base = std::max((*it)->priority_ - 1, 0);
        break;
      }
    }
    for (Task* task : new_) {
      if (task->priority_ != Task::kPriorityLast) continue;
      task->SetPriority(base);
      base = std::max(base - 1, 0);
    }
    live_.insert(live_.end(), new_.begin(), new_.end());
    new_.clear();
    flags_ |= kFlagChooseFocus | kFlagSort;
  }
  if ((flags_ & kFlagSort) != 0) {
    std::stable_sort(live_.begin(), live_.end(),
                     [](const Task* a, const Task* b) { return a->priority_ > b->priority_; });
    flags_ = static_cast<uint16_t>(flags_ & ~kFlagSort);
  }
  if ((flags_ & kFlagChooseFocus) != 0 && modal_ == nullptr) {
    flags_ = static_cast<uint16_t>(flags_ & ~kFlagChooseFocus);
    bool chosen = false;
    for (auto it = live_.rbegin(); it != live_.rend(); ++it) {
      Task* task = *it;
      if (!chosen && task->IsInputEnabled() && task->state_ != Task::kEnded) {
        chosen = true;
        task->flags_ |= Task::kFlagFocus;
        if (task->state_ == Task::kSuspended) task->Resume();
      } else {
        task->flags_ = static_cast<uint8_t>(task->flags_ & ~Task::kFlagFocus);
      }
    }
  }
}

const TaskParam& TaskRegistry::Blank(const TaskParam& like) {
  Input::ClearButtonState(blankButtons_);
  Input::ClearMouseState(blankMouse_);
  blank_ = like;
  blank_.buttons = &blankButtons_;
  blank_.mouse = &blankMouse_;
  return blank_;
}

void TaskRegistry::Reap(Task* task, std::vector<Task*>& walked) {
  if (task == modal_) {
    task->flags_ = static_cast<uint8_t>(task->flags_ & ~Task::kFlagFocus);
    modal_ = nullptr;
  }
  if (task == fullScreen_) fullScreen_ = nullptr;
  if (Task::EventListener* listener = task->listener_) listener->OnTaskRemoved(task);
  task->Terminate(Blank(blank_));
  reaped_.push_back(task);
  EraseTaskFrom(walked, task);
  if (&walked != &live_) EraseTaskFrom(live_, task);
  EraseTaskFrom(new_, task);
  flags_ |= kFlagChooseFocus;
}

void TaskRegistry::RunPass(const TaskParam& input) {
  std::vector<Task*> exclusive;
  if (modal_ != nullptr) exclusive.push_back(modal_);
  std::vector<Task*>& list = modal_ != nullptr ? exclusive : live_;
  for (size_t i = 0; i < list.size();) {
    Task* task = list[i];
    const TaskParam& blank = Blank(input);
    bool update = false;
    switch (task->state_) {
      case Task::kNew:
        task->state_ = Task::kInitializing;
        task->Initialize(blank);
        // A task that suspended or ended itself is taken again under its
        // new state (an ended one is reaped before any update).
        if (task->state_ == Task::kSuspended || task->state_ == Task::kEnded) continue;
        task->state_ = Task::kRunning;
        update = true;
        break;
      case Task::kResumed:
        task->state_ = Task::kRunning;
        update = true;
        break;
      case Task::kRunning:
        update = true;
        break;
      case Task::kEnded:
        Reap(task, list);
        continue;
      default:  // initialising or suspended
        break;
    }
    if (update) {
      const bool takesInput =
          task->HasFocus() || (task->flags_ & (Task::kFlagInputEnabled | Task::kFlagAlwaysInput)) ==
                                  (Task::kFlagInputEnabled | Task::kFlagAlwaysInput);
      task->Update(takesInput ? input : blank);
    }
    ++i;
  }
  for (Task* task : reaped_) delete task;
  reaped_.clear();
  timing_->Update(input.deltaTime);
}

void TaskRegistry::DrawTasks(uint8_t flags) {
  TaskParam param;
  param.flags = static_cast<uint8_t>(flags & TaskParam::kFlagCovered);
  if (fullScreen_ != nullptr) {
    fullScreen_->Draw(param);
    return;
  }
  for (size_t i = 0; i < live_.size(); ++i) {
    if (live_[i]->state_ == Task::kRunning) live_[i]->Draw(param);
  }
}

void TaskRegistry::DestroyTasks(std::initializer_list<const Task*> keep) {
  auto kept = [&keep](const Task* task) {
    return std::find(keep.begin(), keep.end(), task) != keep.end();
  };
  std::vector<Task*> doomed;
  for (std::vector<Task*>* list : {&live_, &new_}) {
    for (Task* task : *list) {
      if (!kept(task)) doomed.push_back(task);
    }
    list->erase(std::remove_if(list->begin(), list->end(), [&kept](Task* t) { return !kept(t); }),
                list->end());
  }
  for (Task* task : doomed) task->Terminate(Blank(blank_));
  for (Task* task : doomed) {
    if (task == modal_) modal_ = nullptr;
    if (task == fullScreen_) fullScreen_ = nullptr;
    delete task;
  }
}

// ---- Timings ----------------------------------------------------------------

template <typename T>
T* TaskRegistry::CreateTiming(int32_t id, float delay, float duration, TimingListener* listener,
                              bool loop, bool replace) {
  auto timing = std::make_unique<T>(MakeKey(listener, id));
  timing->Set(delay, duration, listener, loop);
  return timing_->AddTyped(std::move(timing), replace);
}

TimingParameter* TaskRegistry::StartTiming(int32_t id, float delay, float duration,
                                           TimingListener* listener, bool loop, bool replace) {
  return timing_->StartTiming(MakeKey(listener, id), delay, duration, listener, loop, replace);
}

TimingParameterFloat* TaskRegistry::CreateTimingFloat(int32_t id, float delay, float duration,
                                                      TimingListener* listener, bool loop,
                                                      bool replace) {
  return CreateTiming<TimingParameterFloat>(id, delay, duration, listener, loop, replace);
}

TimingParameterVector2* TaskRegistry::CreateTimingVector2(int32_t id, float delay, float duration,
                                                          TimingListener* listener, bool loop,
                                                          bool replace) {
  return CreateTiming<TimingParameterVector2>(id, delay, duration, listener, loop, replace);
}

TimingParameterVector3* TaskRegistry::CreateTimingVector3(int32_t id, float delay, float duration,
                                                          TimingListener* listener, bool loop,
                                                          bool replace) {
  return CreateTiming<TimingParameterVector3>(id, delay, duration, listener, loop, replace);
}

TimingParameterColor4* TaskRegistry::CreateTimingColor4(int32_t id, float delay, float duration,
                                                        TimingListener* listener, bool loop,
                                                        bool replace) {
  return CreateTiming<TimingParameterColor4>(id, delay, duration, listener, loop, replace);
}

bool TaskRegistry::AddTimingParameter(std::unique_ptr<TimingParameter> timing, bool replace) {
  return timing_->Add(std::move(timing), replace);
}

TimingParameter* TaskRegistry::GetTiming(int32_t id, const TimingListener* listener) const {
  return timing_->Find(MakeKey(listener, id));
}

void TaskRegistry::StopTiming(int32_t id, const TimingListener* listener) {
  timing_->Remove(MakeKey(listener, id));
}

void TaskRegistry::CancelTimings(const TimingListener* listener) { timing_->RemoveAllOf(listener); }

bool TaskRegistry::IsTimingActive(int32_t id, const TimingListener* listener) const {
  return timing_->IsActive(MakeKey(listener, id));
}

bool TaskRegistry::IsAnyTimingActive(const TimingListener* listener,
                                     std::span<const int32_t> ids) const {
  return std::any_of(ids.begin(), ids.end(),
                     [&](int32_t id) { return IsTimingActive(id, listener); });
}

}  // namespace TMap
