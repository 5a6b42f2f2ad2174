#pragma once
// The task that owns the stage talk's dialogue log (the stage talk's
// wrapper derives from it; the scene logs into GetLog()). It steps the
// log every frame (it takes the frame's input while it is showing, so the
// owner leaves its own input alone while IsShowing answers true) and
// draws it. The map's log is a map task of its own (TMap::Backlog).
//
// The log's entries follow the stage from scene to scene: a scene that
// hands on to the next one calls StashEntries before it ends, and the next
// scene's task takes the stashed entries; a task that begins a stage's log
// drops whatever is held instead. Either way the program-wide holding list
// is empty afterwards. Main thread only.

#include <cstdint>
#include <string>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/system/task/basetaskhandler.h"

namespace CommonLayout {

class BacklogTask : public BaseTaskHandler {
 public:
  // The log at priority 70000; `stageTalk` selects the stage talk's view;
  // `continueStage`: take the held entries (else drop them).
  BacklogTask(bool stageTalk, bool continueStage, Backlog::MovieCallback movie,
              Backlog::SecondCallback second);
  ~BacklogTask() override;

  // Opens the log once its layout is ready (nothing before).
  void Show() { log_.Show(); }
  bool IsShowing() const { return showing_; }
  // Stops a replayed voice (the owner calls it when it is suspended).
  void StopVoice() { log_.StopVoice(); }
  // Hands the entries to the next scene of the stage.
  void StashEntries() const { log_.StashEntries(); }
  // The stage shown at the head of the view.
  void SetStage(int32_t stageId, std::string title) { log_.SetStage(stageId, std::move(title)); }

  Backlog& GetLog() { return log_; }
  const Backlog& GetLog() const { return log_; }

  // Adds the log's layout.
  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override { log_.Draw(); }
  void End() override { log_.StopVoice(); }

 private:
  Backlog log_;
  Backlog::MovieCallback movie_;
  Backlog::SecondCallback second_;
  bool showing_ = false;
};

}  // namespace CommonLayout
