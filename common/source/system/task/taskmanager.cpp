#include "common/source/system/task/taskmanager.h"

TaskManager& TaskManager::Get() {
  // Never destroyed: tasks may still be reached from exit-time code.
  static TaskManager* const instance = new TaskManager;
  return *instance;
}

bool TaskManager::AddTask(const TaskCreateInfo& info, int priority) {
  return Get().AddChild(info, priority);
}

void TaskManager::BroadcastTaskEvent(int code) { Get().SendEventToChildren(code); }
