#pragma once
// The dialog that asks whether to skip the event that is playing (type
// 101). The stage script runner opens it when the player asks to skip a
// running hook, listens to it and reads GetResult once it is reaped: a
// low byte of kRowBack means "go on with the event"; any other starts the
// skip, and kRowSkipAll also skips the stage's later events as they start.
// kResultNothingToAsk ends the dialog unseen and means "skip at once".
//
// Rows are u16 values: the low byte the row's kind, the high byte 1 when
// the row may be chosen (a refused row is shown and answers with the
// refusal sound). While it lives the dialog is the map's exclusive task.
// On the map the layout "skipDialog" comes from the map's layout package.
// The stage talk before or after a stage owns the dialog outside any task
// list: it names itself with SetTalkSubject for its lifetime, drives the
// dialog's slots itself, polls GetDialogState for kDone (or the task's
// end) and reads GetResult; there the layout is read from kLayoutPath.
// When the layout cannot be had the dialog prints one line and ends as
// "back". Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"

namespace LayoutAnime {
class LayAniPackage;
}

namespace TMap {

class SkipDialog final : public Task {
 public:
  static constexpr uint16_t kTypeId = 101;
  static constexpr const char* kLayout = "skipDialog";
  static constexpr const char* kLayoutPath = "data/layout/map/skipDialog.zip";
  // Row kinds (the "CommandSwitch" child shown).
  static constexpr uint8_t kRowSkip = 0;
  static constexpr uint8_t kRowSkipAll = 1;
  static constexpr uint8_t kRowBack = 2;
  static constexpr uint8_t kRowSkipToEnd = 3;
  static constexpr uint16_t kRowEnabled = 0x100;
  static constexpr int32_t kResultNothingToAsk = 100;
  static constexpr float kFadeSeconds = 0.1f;
  static constexpr int32_t kRootPriority = 105000;
  static constexpr const char* kMoveSound = "sa00140.hqa";
  static constexpr const char* kRefuseSound = "sa00070.hqa";
  static constexpr const char* kBackSound = "sa00040.hqa";
  static constexpr const char* kDecideSound = "sa00010.hqa";

  // The stage talk that is live: its stage and whether it ends a series
  // (which has nothing to ask).
  struct TalkSubject {
    int32_t stageId = 0;
    bool seriesEnding = false;
  };
  // Set by the stage talk while it lives; null when none.
  static void SetTalkSubject(const TalkSubject* subject);

  enum State : uint8_t { kWaiting = 0, kFadingIn = 1, kChoosing = 2, kFadingOut = 3, kDone = 4 };

  SkipDialog() : Task(kTypeId, true) {}
  ~SkipDialog() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;

  uint8_t GetDialogState() const { return state_; }
  int32_t GetResult() const { return result_; }
  const std::vector<uint16_t>& GetRows() const { return rows_; }
  int GetCursor() const { return cursor_; }

 private:
  LayoutAnime::LayAniPackage* Package() const;
  // The rows the map's state offers; false when there is nothing to ask.
  bool CollectRows();
  bool CollectTalkRows(const TalkSubject& talk);
  void BindNodes(LayoutAnime::LayAniPackage* package);
  void SetupRow(int row);
  void SetAlpha(float alpha);
  void Choose(const TaskParam& param);

  uint8_t state_ = kWaiting;
  std::vector<uint16_t> rows_;
  int32_t result_ = kRowBack;
  float fadeTime_ = 0.0f;
  int cursor_ = 0;
  bool pointerDecide_ = false;
  bool bound_ = false;
};

}  // namespace TMap
