#include "common/source/module/briefing/briefingtask/briefingtaskmanager.h"

#include <algorithm>
#include <utility>

#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "native/log.h"

namespace BriefingTask {

// ---- BriefingTaskHandler ---------------------------------------------------------------

void BriefingTaskHandler::Attach(int16_t id, BriefingTaskManager* manager,
                                 BriefingTaskParam* updateInfo, int16_t returnId) {
  manager_ = manager;
  updateInfo_ = updateInfo;
  id_ = id;
  returnId_ = returnId;
  starting_ = true;
  suspended_ = false;
  ended_ = false;
  takeInput_ = false;
  active_ = false;
}

BriefingTaskHandler* BriefingTaskHandler::GetTask(int id) const {
  return manager_ ? manager_->GetTask(id) : nullptr;
}

void BriefingTaskHandler::EndTask(int id, int next) {
  if (manager_) manager_->EndTask(Resolve(id), next);
}

void BriefingTaskHandler::SetTaskActive(int id, bool active, int next) {
  if (manager_) manager_->SetTaskActive(Resolve(id), active, next);
}

void BriefingTaskHandler::SuspendTask(int id, int next) {
  if (manager_) manager_->SuspendTask(Resolve(id), next);
}

void BriefingTaskHandler::ResumeTask(int id, bool activate) {
  if (manager_) manager_->ResumeTask(Resolve(id), activate);
}

void BriefingTaskHandler::SetTaskEmergency(int id, int next) {
  if (!manager_ || !starting_) return;
  const int target = Resolve(id);
  manager_->EndTask(target, next);
  if (BriefingTaskHandler* task = manager_->GetTask(target)) task->ended_ = true;
  native::Log("※ SetTaskEmergency が呼ばれました。タスク(%d)を緊急終了します。\n", target);
}

// ---- BriefingTaskManager ---------------------------------------------------------------

BriefingTaskManager::BriefingTaskManager() : updateInfo_(new BriefingTaskParam) {}

BriefingTaskManager::~BriefingTaskManager() {
  for (const TaskCommand& command : queue_) delete command.handler;
  for (BriefingTaskHandler* screen : screens_) delete screen;
  delete layoutTexture_;
  delete updateInfo_;
}

void BriefingTaskManager::SetLayoutTexture(LayoutAnime::LayoutTexture* texture) {
  if (texture == layoutTexture_) return;
  delete layoutTexture_;
  layoutTexture_ = texture;
}

void BriefingTaskManager::Update(const TaskUpdateParam& param) {
  Input::ButtonState buttons{};
  Input::MouseState mouse{};
  if (param.buttons) buttons = *param.buttons;
  if (param.mouse) mouse = *param.mouse;
  updateInfo_->param = &param;
  updateInfo_->deltaTime = param.deltaTime;

  ExecuteCommands();

  // Screens only queue commands while they run, so the list stays as it
  // is during the walk.
  for (size_t i = 0; i < screens_.size(); ++i) {
    BriefingTaskHandler* screen = screens_[i];
    if (screen->suspended_) continue;
    if (screen->starting_) {
      screen->Start();
      if (screen->ended_) continue;  // its end command runs at the next update
      updateInfo_->buttons = Input::ButtonState{};
      updateInfo_->mouse = Input::MouseState{};
      screen->Update(updateInfo_);
      screen->starting_ = false;
    } else {
      const bool real = screen->active_ || screen->takeInput_;
      updateInfo_->buttons = real ? buttons : Input::ButtonState{};
      updateInfo_->mouse = real ? mouse : Input::MouseState{};
      screen->Update(updateInfo_);
    }
  }
}

void BriefingTaskManager::Draw() {
  for (BriefingTaskHandler* screen : screens_)
    if (!screen->suspended_ && !screen->ended_) screen->Draw();
}

void BriefingTaskManager::End() {
  for (BriefingTaskHandler* screen : screens_) screen->End();
}

void BriefingTaskManager::QueueCommand(const TaskCommand& command) { queue_.push_back(command); }

void BriefingTaskManager::AddTask(BriefingTaskHandler* handler, int16_t id, bool activate,
                                  int16_t returnId) {
  if (!handler) return;
  handler->Attach(id, this, updateInfo_, returnId);
  TaskCommand command;
  command.kind = TaskCommand::kAdd;
  command.handler = handler;
  command.flag = activate ? 1 : 0;
  command.targetId = -1;
  queue_.push_back(command);
}

namespace {
TaskCommand Command(int32_t kind, int id, bool flag) {
  TaskCommand command;
  command.kind = kind;
  command.flag = flag ? 1 : 0;
  command.targetId = id;
  return command;
}
}  // namespace

void BriefingTaskManager::EndTask(int id, int next) {
  if (id < 0) return;
  queue_.push_back(Command(TaskCommand::kEnd, id, next < 0));
  if (next >= 0) {
    queue_.push_back(Command(TaskCommand::kSetActive, next, true));
  } else if (const BriefingTaskHandler* ending = GetTask(id); ending && ending->returnId_ >= 0) {
    queue_.push_back(Command(TaskCommand::kSetActive, ending->returnId_, true));
  }
}

void BriefingTaskManager::SetTaskActive(int id, bool active, int next) {
  if (id < 0) return;
  queue_.push_back(Command(TaskCommand::kSetActive, id, active));
  if (!active && next >= 0) queue_.push_back(Command(TaskCommand::kSetActive, next, true));
}

void BriefingTaskManager::SuspendTask(int id, int next) {
  if (id < 0) return;
  queue_.push_back(Command(TaskCommand::kSuspend, id, false));
  if (next >= 0) queue_.push_back(Command(TaskCommand::kSetActive, next, true));
}

void BriefingTaskManager::ResumeTask(int id, bool activate) {
  if (id < 0) return;
  queue_.push_back(Command(TaskCommand::kResume, id, activate));
}

BriefingTaskHandler* BriefingTaskManager::GetTask(int id) const {
  const int index = GetTaskIndex(id);
  return index < 0 ? nullptr : screens_[static_cast<size_t>(index)];
}

int BriefingTaskManager::GetTaskIndex(int id) const {
  for (size_t i = 0; i < screens_.size(); ++i)
    if (screens_[i]->id_ == id) return static_cast<int>(i);
  return -1;
}

void BriefingTaskManager::SetActiveTask(int id, bool active) {
  BriefingTaskHandler* target = GetTask(id);
  if (!target) return;
  for (BriefingTaskHandler* screen : screens_) {
    if (!screen->active_) continue;
    screen->active_ = false;
    screen->OnDeactivate();
  }
  target->active_ = active;
  if (active) {
    target->OnActivate();
    if (target->suspended_) {
      target->suspended_ = false;
      target->OnResume();
    }
  } else {
    target->OnDeactivate();
    BriefingTaskHandler* first = screens_.front();
    first->active_ = true;
    first->OnActivate();
  }
}

void BriefingTaskManager::ExecuteCommands() {
  // Each pass takes exactly the commands queued so far; what the callbacks
  // of a pass queue waits for the next pass, and no queued command is
  // ever dropped unexecuted.
  while (!queue_.empty()) {
    std::vector<TaskCommand> pass;
    pass.swap(queue_);
    for (const TaskCommand& command : pass) Execute(command);
  }
}

void BriefingTaskManager::Execute(const TaskCommand& command) {
  switch (command.kind) {
    case TaskCommand::kAdd:
    case TaskCommand::kInsert: {
      BriefingTaskHandler* handler = command.handler;
      if (!handler) return;
      auto at = screens_.end();
      if (command.kind == TaskCommand::kInsert) {
        at = std::find_if(screens_.begin(), screens_.end(),
                          [&](const BriefingTaskHandler* s) { return s->id_ == command.targetId; });
      }
      screens_.insert(at, handler);
      if (command.flag) SetActiveTask(handler->id_, true);
      return;
    }
    case TaskCommand::kSetActive:
      SetActiveTask(command.targetId, command.flag != 0);
      return;
    case TaskCommand::kSuspend:
      if (BriefingTaskHandler* target = GetTask(command.targetId)) {
        target->suspended_ = true;
        target->OnSuspend();
      }
      return;
    case TaskCommand::kResume:
      if (BriefingTaskHandler* target = GetTask(command.targetId)) {
        target->suspended_ = false;
        target->OnResume();
        if (command.flag) SetActiveTask(command.targetId, true);
      }
      return;
    case TaskCommand::kTakeInput:
      if (BriefingTaskHandler* target = GetTask(command.targetId))
        target->takeInput_ = command.flag != 0;
      return;
    case TaskCommand::kEnd: {
      const int index = GetTaskIndex(command.targetId);
      if (index < 0) return;
      BriefingTaskHandler* target = screens_[static_cast<size_t>(index)];
      target->End();
      screens_.erase(screens_.begin() + index);
      delete target;
      if (command.flag && !screens_.empty()) SetActiveTask(screens_.back()->id_, true);
      return;
    }
    default:
      return;
  }
}

}  // namespace BriefingTask
