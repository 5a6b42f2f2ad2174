#include "common/source/module/tmap/core/task/simpletaskmanager.h"

#include <cmath>
#include <limits>

namespace TMap {

bool SimpleTaskManager::IntervalChanger::OnTaskEnd(Task* task) {
  (void)task;
  return false;
}

void SimpleTaskManager::IntervalChanger::OnTaskRemoved(Task* task) {
  (void)task;
  manager_->SetInterval(interval_);
}

SimpleTaskManager::SimpleTaskManager(uint16_t typeId, bool inputEnabled, float interval)
    : Task(typeId, inputEnabled), interval_(interval) {
  Input::ClearButtonState(clearedButtons_);
}

SimpleTaskManager::~SimpleTaskManager() {
  for (const Entry& entry : schedule_) delete entry.task;
  for (const Entry& entry : pending_) delete entry.task;
}

void SimpleTaskManager::Add(Task* task) {
  if (task != nullptr) pending_.push_back({task, 0.0f});
}

void SimpleTaskManager::Reschedule() {
  const float step = interval_ > 0.0f ? interval_ : 0.0f;
  float start = 0.0f;
  for (Entry& entry : schedule_) {
    entry.start = start;
    start += step;
  }
  clock_ = 0.0f;
}

void SimpleTaskManager::SetInterval(float seconds) {
  interval_ = seconds;
  Reschedule();
}

Task* SimpleTaskManager::LastChild() const {
  if (!schedule_.empty()) return schedule_.back().task;
  if (!pending_.empty()) return pending_.back().task;
  return nullptr;
}

bool SimpleTaskManager::ChangeIntervalAfterLast(float seconds) {
  auto changer = std::make_unique<IntervalChanger>(this, seconds);
  if (!SetLastChildListener(changer.get())) return false;
  changers_.push_back(std::move(changer));
  return true;
}

bool SimpleTaskManager::SetLastChildListener(Task::EventListener* listener) {
  Task* last = LastChild();
  if (last == nullptr || last->GetEventListener() != nullptr) return false;
  last->SetEventListener(listener);
  return true;
}

Task* SimpleTaskManager::GetScheduled(size_t index) const {
  return index < schedule_.size() ? schedule_[index].task : nullptr;
}

Task* SimpleTaskManager::GetPending(size_t index) const {
  return index < pending_.size() ? pending_[index].task : nullptr;
}

float SimpleTaskManager::GetStartTime(size_t index) const {
  return index < schedule_.size() ? schedule_[index].start : 0.0f;
}

void SimpleTaskManager::Initialize(const TaskParam& param) {
  (void)param;
  Reschedule();
}

void SimpleTaskManager::Update(const TaskParam& param) {
  if (!pending_.empty()) {
    schedule_.insert(schedule_.end(), pending_.begin(), pending_.end());
    pending_.clear();
    Reschedule();
  }
  clock_ += param.deltaTime;
  if (std::isinf(clock_)) clock_ = std::numeric_limits<float>::max();

  std::vector<Task*> removed;
  for (size_t i = 0; i < schedule_.size();) {
    if (schedule_[i].start > clock_) break;
    Task* child = schedule_[i].task;
    bool reaped = false;
    // A child that suspends or ends itself while initialising is taken
    // again at once under its new state.
    for (bool again = true; again;) {
      again = false;
      switch (child->state_) {
        case kNew:
          child->Initialize(param);
          if (child->state_ == kSuspended || child->state_ == kEnded) {
            again = true;
            break;
          }
          child->state_ = kRunning;
          child->Update(param);
          break;
        case kInitializing:
          break;
        case kResumed:
          child->state_ = kRunning;
          child->Update(param);
          break;
        case kRunning:
          child->Update(param);
          break;
        case kSuspended:
          if (HasFocus()) child->Resume();
          break;
        case kEnded: {
          if (Task::EventListener* listener = child->GetEventListener())
            listener->OnTaskRemoved(child);
          TaskParam cleared = param;
          Input::ClearButtonState(clearedButtons_);
          cleared.buttons = &clearedButtons_;
          child->Terminate(cleared);
          // The listener may have rescheduled; the entry is still at i.
          schedule_.erase(schedule_.begin() + static_cast<std::ptrdiff_t>(i));
          removed.push_back(child);
          reaped = true;
          break;
        }
        default:
          break;
      }
    }
    if (reaped) continue;
    if (interval_ < 0.0f) break;
    ++i;
  }
  for (Task* child : removed) delete child;
  if ((managerFlags_ & kFlagEndWhenEmpty) != 0 && schedule_.empty() && pending_.empty()) End();
}

void SimpleTaskManager::Draw(const TaskParam& param) {
  for (const Entry& entry : schedule_) {
    if (entry.task->state_ == kRunning) entry.task->Draw(param);
  }
}

void SimpleTaskManager::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  for (const Entry& entry : schedule_) entry.task->Terminate(param);
  for (const Entry& entry : pending_) entry.task->Terminate(param);
  for (const Entry& entry : schedule_) delete entry.task;
  for (const Entry& entry : pending_) delete entry.task;
  schedule_.clear();
  pending_.clear();
}

}  // namespace TMap
