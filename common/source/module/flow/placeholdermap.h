#pragma once
// What the tactical map's placeholder scene keeps of a map: the map's
// dialogue log and the map's part of the main save. While it runs it is the
// running map: a main save writes the log as the map's state, and when the
// scene starts from a loaded map save the log is read back from that
// state; otherwise the log takes what the opening talk handed on. Its head
// shows the stage the stage start chose (progress word 1). The
// placeholder opens the log with the Show Detail button; while it shows,
// the frame's input is the log's. A movie row of the log replays its event
// movie (MapMovie, a child task; one at a time, the log closed meanwhile).

#include <cstdint>
#include <functional>

#include "common/source/module/flow/runningmap.h"
#include "common/source/system/task/basetaskhandler.h"

namespace TMap {
class Backlog;
}

namespace GameFlow {

class MapMovie;

class PlaceholderMap final : public BaseTaskHandler, public RunningMap {
 public:
  static constexpr const char* kTaskName = "PlaceholderMap";

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override { DrawChildren(); }
  void End() override;

  // True while the log is on screen.
  bool IsLogShowing() const;
  TMap::Backlog* GetBacklog() const { return backlog_; }
  // Plays an event movie (kind 0 "EVBTL", 1 "EVCPT") unless one plays;
  // false when it did not start.
  bool PlayMovie(int32_t number, int32_t kind);
  // The event movie playing, or null.
  MapMovie* GetMovie() const;

  // The stage in progress word 1 (the stage the opening talk played); no
  // stage task, so no turn counter.
  int32_t GetStageNumber() const override;
  bool GetTurnCounter(int32_t* turn) const override;
  int16_t GetStageBgmNo() const override { return 0; }
  // The map's state: what the state writer writes when one is set (the
  // map's root, whose state holds the log), else the log's stored form.
  void WriteState(SaveLoad::SaveStream& stream) override;
  void SetStateWriter(std::function<void(SaveLoad::SaveStream&)> writer) {
    stateWriter_ = std::move(writer);
  }

 private:
  TMap::Backlog* backlog_ = nullptr;
  std::function<void(SaveLoad::SaveStream&)> stateWriter_;
};

}  // namespace GameFlow
