#pragma once
// The music editor's screens for the music of fixed places outside
// battle, one list each on the layout "SpotBGM": the management menu's
// music (screen 4), the stage music of each series (screen 5) and the
// seven stage situations all series share (screen 6). Each row names a
// place and the track assigned to it; decide picks another track through
// the pick list (screen 10), 0x40 previews the row, 0x8000 puts every row
// back to its default, and a press and release of 0x200 marks a row to
// take the next pick too. The assignments change in the music store at
// once; the editor's menu decides whether they are saved.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/editbgm/editbgmtask.h"

namespace UserBgm {
struct MusicSlot;
}

namespace CommonLayout {
class CommonScrollBar;
class ScrollText;
}  // namespace CommonLayout

namespace EditBGM {

// One row: the place, the assignment it edits and how it reads now.
struct SpotEntry {
  std::string spotName;
  UserBgm::MusicSlot* assignment = nullptr;
  std::string trackName;
  int32_t defaultTrack = 0;
  bool multiMark = false;
  bool atDefault = false;
};

class EditBGMReplaceBase : public EditBGMTaskHandler {
 public:
  static constexpr const char* kLayoutName = "SpotBGM";
  static constexpr int kVisibleRows = 9;
  static constexpr float kRowHeight = 76.0f;
  static constexpr float kBaseMargin = 68.0f;

  enum State : int32_t {
    kStateOpening = 0,
    kStateReady = 5,
    kStateInput = 10,
    kStatePicking = 25,
    kStateLeaving = 900,
    kStateDone = -1,
  };

  ~EditBGMReplaceBase() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  void End() override;
  void OnReturn(LayoutAnime::LayoutNodeButton* button, uint32_t mask) override;

  int32_t GetState() const { return state_; }
  const std::vector<SpotEntry>& GetRows() const { return rows_; }
  int GetCursorIndex() const { return top_ + cursor_; }
  int GetTopRow() const { return top_; }
  int GetMultiHover() const { return multiHover_; }
  const CommonLayout::CommonScrollBar* GetScrollBar() const { return scrollBar_.get(); }
  // The cursor row's track name as it slides when it is wider than its box.
  const CommonLayout::ScrollText* GetTrackMarquee() const { return trackMarquee_.get(); }

 protected:
  explicit EditBGMReplaceBase(int32_t title);
  virtual void BuildRows() = 0;
  virtual void ShowGuide() = 0;

  std::vector<SpotEntry> rows_;

 private:
  void SetupLayout();
  void Refresh();
  void RefreshCursorTexts();
  void DrawRow(int row);
  void HandleInput(const BriefingTask::BriefingTaskParam& param);
  void OpenPicker();
  void OnPicked(int kind, int number);
  void Preview();
  void Reset();
  void ToggleMulti(int index);
  void SetInput(bool on);
  SpotEntry* CursorRow();

  std::string title_;
  int32_t state_ = kStateOpening;
  int16_t opened_ = -1;
  int32_t music_ = -1;
  int cursor_ = 0;
  int top_ = 0;
  int multiHover_ = -1;
  bool playPressed_ = false;
  bool multiArmed_ = false;
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar_;
  std::unique_ptr<CommonLayout::ScrollText> spotMarquee_;
  std::unique_ptr<CommonLayout::ScrollText> trackMarquee_;
};

// Screen 4: the management menu's one row.
class EditBGMBriefing final : public EditBGMReplaceBase {
 public:
  EditBGMBriefing();

 protected:
  void BuildRows() override;
  void ShowGuide() override;
};

// Screen 5: one row per series the stage list names, in series order.
class EditBGMSeries final : public EditBGMReplaceBase {
 public:
  EditBGMSeries();

 protected:
  void BuildRows() override;
  void ShowGuide() override;
};

// Screen 6: the seven stage situations.
class EditBGMStageCommon final : public EditBGMReplaceBase {
 public:
  EditBGMStageCommon();

 protected:
  void BuildRows() override;
  void ShowGuide() override;
};

}  // namespace EditBGM
