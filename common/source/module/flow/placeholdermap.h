#pragma once
// What the tactical map's placeholder scene keeps of a map: the running
// map the main save asks (the stage in progress word 1, the turn, the
// map's part of the save, which the map's root writes). While no event of
// the map runs, the Show Detail button opens the map's message log
// (TMap::Backlog, the map's task 141; during an event the map's talk and
// caption windows open it with that button or their log button).

#include <cstdint>
#include <functional>

#include "common/source/module/flow/runningmap.h"
#include "common/source/system/task/basetaskhandler.h"

namespace GameFlow {

class PlaceholderMap final : public BaseTaskHandler, public RunningMap {
 public:
  static constexpr const char* kTaskName = "PlaceholderMap";

  // The placeholder installed as the running map, or null (no map runs,
  // or the running map is another kind): how the map's tasks reach the
  // log.
  static PlaceholderMap* GetRunning();

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override { DrawChildren(); }
  void End() override;

  // The stage in progress word 1 (the stage the opening talk played).
  int32_t GetStageNumber() const override;
  // The stage task's turn counter, read through the turn reader the map's
  // root sets; false (turn 0) while there is no reader or no stage task.
  bool GetTurnCounter(int32_t* turn) const override;
  void SetTurnReader(std::function<bool(int32_t*)> reader) { turnReader_ = std::move(reader); }
  int16_t GetStageBgmNo() const override { return 0; }
  // The map's state: what the state writer writes (the map's root, whose
  // state holds the log); nothing without one.
  void WriteState(SaveLoad::SaveStream& stream) override;
  void SetStateWriter(std::function<void(SaveLoad::SaveStream&)> writer) {
    stateWriter_ = std::move(writer);
  }

 private:
  std::function<void(SaveLoad::SaveStream&)> stateWriter_;
  std::function<bool(int32_t*)> turnReader_;
};

}  // namespace GameFlow
