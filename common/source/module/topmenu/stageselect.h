#pragma once
// The stage select (screen 9 of the top menu): the opened stages of one
// series, one at a time (number, title, picture, clear mark), with the
// small logos of the neighbouring series at the sides. Up/Down step
// through the stages (wrapping only once every stage of the series with a
// clear record has been cleared; the arrow buttons always wrap),
// Left2/Right2 or the series buttons change the series, Confirm or
// "BtnStage" opens the stage start, Cancel returns to the series select.
// It adds the layout "StageSelect" to the series select's "SituationTour"
// and "SeriesSelectLogo". The stage flow chart it can open is not
// connected here yet: its button refuses.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/database/stagelist.h"
#include "common/source/module/topmenu/topmenutask.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace TopMenu {

class TopMenuStageSelect final : public TopMenuTaskHandler {
 public:
  static constexpr const char* kLayoutName = "StageSelect";
  enum ButtonId : int {
    kStage = 1,
    kArrowUp = 2,
    kArrowDown = 3,
    kFlow = 12,
    kPrevSeries = 21,
    kNextSeries = 22
  };
  enum State : int32_t {
    kIntro = 0,
    kArm = 5,
    kInput = 20,
    kOpenStart = 30,
    kToFlow = 100,
    kFromFlow = 110,
    kFlowFadeIn = 120,
    kLeave = -1,
    kEnded = -2,
  };

  explicit TopMenuStageSelect(uint32_t seriesKey);
  ~TopMenuStageSelect() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void End() override;
  void OnSuspend() override;
  void OnResume() override;

  void OnButtonClick(int id, unsigned int mask);
  // The stage records of the series and the wrap rule.
  void BuildStageList();

  int32_t GetState() const { return state_; }
  uint32_t GetSeriesKey() const { return seriesKey_; }
  int GetCursor() const { return cursor_; }
  int GetTarget() const { return target_; }
  int GetSeriesIndex() const { return seriesIndex_; }
  bool IsWrapping() const { return wrap_; }
  int GetStageCount() const { return static_cast<int>(stages_.size()); }
  // The stage the cursor shows (an empty record when none).
  Database::Stage GetCursorStage() const;
  // Shows a stage of the series list: its series becomes the shown one
  // (the series select behind follows) and the cursor points at it.
  // Nothing for a stage the list does not hold.
  void ShowStage(int32_t stageId);
  // The picture code of a stage ("st_bg" + stage code + "_l").
  static std::string StagePictureName(int32_t stageId);

 private:
  void BindLayouts();
  void HandleInput(const BriefingTask::BriefingTaskParam& param);
  void OnSeriesChanged();
  void UpdateStageView();
  void UpdateFade();
  void SetButtonsEnabled(bool on);
  void Leave();
  bool IsSliding() const;

  int32_t state_ = kIntro;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fade_;
  uint32_t seriesKey_;
  int cursor_ = 0;
  int target_ = 0;
  int lastStep_ = 0;
  bool wrap_ = true;
  std::vector<Database::Stage> stages_;
  int seriesIndex_ = 0;
  std::vector<uint32_t> seriesKeys_;
  int32_t flowStart_ = -1;
};

}  // namespace TopMenu
