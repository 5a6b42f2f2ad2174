#pragma once
// The tactical map's dialogue log: map task 141 that owns the map's log
// (map view). The map's root adds it when the map begins, and keeps it
// through a retry in place. The stage script's talk, telop and movie
// functions log their lines into it; the map writes it into its saved
// state and reads it back from a loaded save; at a stage clear it hands
// its lines on to the closing talk.
//
// It stands suspended (priority 1000, no input) while the view is closed,
// from its first frame on. Resume opens the view once its layout is
// ready: the task comes to the front with the input and the map's stage
// script runner (type 34) is suspended, so the event waits; when the view
// has closed the task suspends itself again, which resumes the runner. A
// movie row replays its movie as the map's movie task (one at a time),
// the log staying open under it. Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/tmap/core/task/maptask.h"

namespace SaveLoad {
class SaveStream;
}

namespace TMap {

class Backlog final : public Task, public Task::EventListener {
 public:
  static constexpr uint16_t kType = TaskType::kBacklog;
  // Open, the log stands in front of every task (a task added last takes
  // 0 at the least), so one added while it shows leaves it the input; a
  // movie it replays stands in front of it.
  static constexpr int32_t kOpenPriority = -1;
  static constexpr int32_t kClosedPriority = 1000;
  // Flag bit: a window opened from the log (a movie replay or the quest
  // list) runs.
  static constexpr uint8_t kFlagChildRunning = 1u << 0;
  // The map's quest list window for a quest (the window's module installs
  // it); the log opens it over itself.
  static constexpr uint16_t kQuestListType = 144;
  using QuestListFactory = std::function<Task*(int32_t quest)>;
  static void SetQuestListFactory(QuestListFactory factory);

  // Takes the entries the opening talk stashed; lines a cleared stage's
  // map handed on (for its closing talk) are dropped instead.
  Backlog();
  ~Backlog() override;

  // The map's log task, or null (no map runs, or it has none).
  static Backlog* Find();
  // Opens the map's log (Resume); false when there is none, it is not
  // built yet, it shows already or a movie task runs.
  static bool Open();

  // The logging calls, one per entry kind (a quest entry keeps nothing):
  // a talk page, an event movie, a caption (`nameId` the message id of the
  // name shown without a speaker, -1 none) and a scout line of one of the
  // player's own characters (its pool index).
  void AddTalk(const Database::SpecId* speaker, uint8_t colour, int32_t table, int32_t messageId) {
    log_.AddTalk(speaker, colour, table, messageId);
  }
  void AddMovie(int32_t first, int32_t second) { log_.AddMovie(first, second); }
  void AddCaption(int32_t nameId, const Database::SpecId* speaker, int32_t table, int32_t messageId,
                  uint8_t colour) {
    log_.AddTelop(nameId, speaker, table, messageId, colour);
  }
  void AddScout(uint16_t poolIndex, uint8_t colour, int32_t table, int32_t messageId) {
    log_.AddOwnCharacterTalk(poolIndex, colour, table, messageId);
  }
  void AddSceneMark() { log_.AddSceneMark(); }
  // A quest the map's quest check achieved (`kind` 1): the log shows no
  // line for it.
  void AddQuest(uint16_t questId, int kind) {
    CommonLayout::Backlog::Line line;
    line.messageId = questId;
    line.extra = kind;
    log_.AddEntry(CommonLayout::Backlog::kQuest, line);
  }
  // The log's quest list callback: opens the quest list window for the
  // quest in front of the log (one window at a time; nothing without the
  // window's factory or while a movie replays).
  void OpenQuestList(int32_t quest);

  // Hands the entries on to the scene after a cleared stage (the closing
  // talk continues them); the map's own entries stay as they are.
  void CarryOver() const;
  // The bytes WriteState writes: a 12-byte head and 32 bytes per entry.
  int32_t GetSaveSize() const;
  // The log's stored form at the stream's cursor.
  bool WriteState(SaveLoad::SaveStream& stream) const;
  // Replaces the entries by the stored ones; false, keeping the entries,
  // for a damaged image.
  bool LoadState(SaveLoad::SaveStream& stream);

  // The stage shown at the head of the view.
  void SetStage(int32_t stageId, std::string title) { log_.SetStage(stageId, std::move(title)); }
  // Called as the view opens (the map's root stops its script voices).
  void SetOpenHook(std::function<void()> hook) { onOpen_ = std::move(hook); }
  // Builds the view once its layout is ready (the task stands suspended
  // meanwhile, so the opening asks); true once built.
  bool PollLayout();
  // True from the opening until the view has closed.
  bool IsShowing() const { return showing_; }
  // Stops the voice the log replays.
  void StopVoice() { log_.StopVoice(); }
  uint8_t GetLogFlags() const { return logFlags_; }
  CommonLayout::Backlog& GetLog() { return log_; }
  const CommonLayout::Backlog& GetLog() const { return log_; }

  // Adds the log's layout; the movie rows replay through ReplayMovie.
  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // Stops the voice the log replays.
  void Terminate(const TaskParam& param) override;
  // The task's suspension, which resumes the runner the log suspended.
  void Suspend() override;
  // Opens the log (see above); a log not built yet, or showing, stays as
  // it is.
  void Resume() override;

  // The movie task started from the log.
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override { (void)task; }

 private:
  void ReplayMovie(int32_t kind, int32_t number);

  CommonLayout::Backlog log_;
  std::function<void()> onOpen_;
  uint8_t logFlags_ = 0;
  bool showing_ = false;
  // The log suspended the map's stage script runner.
  bool runnerPaused_ = false;
};

}  // namespace TMap
