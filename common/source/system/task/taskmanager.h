#pragma once
// The root of the task tree. One instance lives for the whole process
// (created on first use and never destroyed); the frame loop calls its
// Update, Draw and End, and every pass adds its root task under it.

#include "common/source/system/task/basetaskhandler.h"

class TaskManager final : public BaseTaskHandler {
 public:
  // The process-wide instance.
  static TaskManager& Get();

  // AddChild on the process-wide instance.
  static bool AddTask(const TaskCreateInfo& info, int priority);
  // SendEventToChildren on the process-wide instance (top-level tasks only).
  static void BroadcastTaskEvent(int code);

  void Start() override {}
  void Update(const TaskUpdateParam& param) override { UpdateChildren(param); }
  void Draw() override { DrawChildren(); }
  // Kills every top-level task; their End operations take their subtrees.
  void End() override { KillAllChildren(); }

 private:
  TaskManager() = default;
};

// Same as TaskManager::BroadcastTaskEvent.
inline void BroadcastTaskEvent(int code) { TaskManager::BroadcastTaskEvent(code); }
