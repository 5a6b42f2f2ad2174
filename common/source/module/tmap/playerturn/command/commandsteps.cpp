#include "common/source/module/tmap/playerturn/command/commandsteps.h"

namespace TMap {

StartTask::~StartTask() {
  // Terminate normally took it; a step deleted without being reaped
  // still must not leak it.
  delete heldTask_;
}

void StartTask::Initialize(const TaskParam& param) {
  (void)param;
  TaskRegistry* root = GetRoot();
  if (heldTask_ == nullptr || root == nullptr) return;
  heldTask_->SetTypeId(typeId_);
  root->AddTask(heldTask_, kPriorityLast);
  heldTask_ = nullptr;
}

void StartTask::Terminate(const TaskParam& param) {
  if (heldTask_ != nullptr) {
    heldTask_->Terminate(param);
    delete heldTask_;
    heldTask_ = nullptr;
  }
  Task::Terminate(param);
}

void EndTask::Initialize(const TaskParam& param) {
  (void)param;
  if (TaskRegistry* root = GetRoot()) root->EndTask(typeId_);
}

}  // namespace TMap
