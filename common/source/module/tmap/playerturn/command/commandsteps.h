#pragma once
// Two one-frame steps for a list of tasks played one after another (the
// map-weapon battle's presentation): StartTask hands a longer-lived task
// over to the map's root task under a chosen type id at its place in the
// list, EndTask later ends the root's live task of that id. The list never
// waits for the handed-over task. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class StartTask final : public Task {
 public:
  // Takes `task` (may be null: the step then does nothing).
  StartTask(Task* task, uint16_t typeId) : heldTask_(task), typeId_(typeId) {}
  ~StartTask() override;

  // Gives the held task its id and adds it to the root after every other
  // task; the root owns it from then on. Without a running map the task
  // stays held and goes with this step.
  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override { (void)param, End(); }
  // A step that never ran terminates and deletes its held task.
  void Terminate(const TaskParam& param) override;

  // Null once handed over.
  const Task* GetHeldTask() const { return heldTask_; }
  uint16_t GetHandedTypeId() const { return typeId_; }

 private:
  Task* heldTask_;
  uint16_t typeId_;
};

class EndTask final : public Task {
 public:
  explicit EndTask(uint16_t typeId) : typeId_(typeId) {}

  // Ends the first live task of the id the root finds (nothing when none).
  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override { (void)param, End(); }

  uint16_t GetEndedTypeId() const { return typeId_; }

 private:
  uint16_t typeId_;
};

}  // namespace TMap
