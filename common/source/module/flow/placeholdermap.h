#pragma once
// What the tactical map's placeholder scene keeps of a map: the map's
// dialogue log and the map's part of the main save. While it runs it is the
// running map: a main save writes the log as the map's state, and when the
// scene starts from a loaded map save the log is read back from that
// state; otherwise the log takes what the opening talk handed on. Its head
// shows the stage the stage start chose (progress word 1). The
// placeholder opens the log with the Show Detail button while no event of
// the map runs (during an event the map's talk and caption windows open it
// with that button or their log button); while it shows, the frame's input
// is the log's, and the map's stage script runner stands still until the
// log closes. A movie row of the log replays its movie
// as the map's movie task (TMap::MoviePlayer in the map's registry; one at
// a time): the log stays open under it without input and has the input
// again once the movie is over.

#include <cstdint>
#include <functional>

#include "common/source/module/flow/runningmap.h"
#include "common/source/system/task/basetaskhandler.h"

namespace TMap {
class Backlog;
class MoviePlayer;
}  // namespace TMap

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

  // True while the log is on screen.
  bool IsLogShowing() const;
  // Opens the log over what the map is doing: the open hook runs (the
  // map's root stops its script voices) and the map's stage script runner
  // is suspended (its hook, its
  // message polls and its waits stand still) until the log closes, when
  // the runner is resumed. False, changing nothing, without a log, while
  // it shows or while a movie task runs.
  bool OpenLog();
  TMap::Backlog* GetBacklog() const { return backlog_; }
  // Adds the map's movie task for the movie (kind 0 "EVBTL", 1 "EVCPT",
  // 2 "M") unless one runs; false when none was added (a movie task runs,
  // no map registry, or a bad number or kind, said once).
  bool PlayMovie(int32_t number, int32_t kind);
  // The map's movie task running, or null.
  TMap::MoviePlayer* GetMovie() const;

  // The stage in progress word 1 (the stage the opening talk played).
  int32_t GetStageNumber() const override;
  // The stage task's turn counter, read through the turn reader the map's
  // root sets; false (turn 0) while there is no reader or no stage task.
  bool GetTurnCounter(int32_t* turn) const override;
  void SetTurnReader(std::function<bool(int32_t*)> reader) { turnReader_ = std::move(reader); }
  void SetLogOpenHook(std::function<void()> hook) { onLogOpen_ = std::move(hook); }
  int16_t GetStageBgmNo() const override { return 0; }
  // The map's state: what the state writer writes when one is set (the
  // map's root, whose state holds the log), else the log's stored form.
  void WriteState(SaveLoad::SaveStream& stream) override;
  void SetStateWriter(std::function<void(SaveLoad::SaveStream&)> writer) {
    stateWriter_ = std::move(writer);
  }

 private:
  // Resumes the runner the open log suspended, once the log has closed.
  void ResumeRunnerAfterLog();

  TMap::Backlog* backlog_ = nullptr;
  // The log suspended the map's stage script runner.
  bool runnerPaused_ = false;
  std::function<void(SaveLoad::SaveStream&)> stateWriter_;
  std::function<bool(int32_t*)> turnReader_;
  std::function<void()> onLogOpen_;
};

}  // namespace GameFlow
