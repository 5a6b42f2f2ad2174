#pragma once
// The series select (screen 8 of the top menu): one series of the series
// list at a time, full screen, with its logo, unit pictures and a strip of
// background pictures, paged with Left/Right (Left2/Right2) or the arrow
// buttons; Confirm or "BtnSeries" opens the stage select of the shown
// series, Cancel returns to the top screen. It drives the layouts
// "SituationTour", "SeriesSelectBG" and "SeriesSelectLogo" of the
// package "topmenu".
//
// "StageFrowBtn" (or ShowDetail) opens the stage flow chart on the first
// stage of the shown series; a stage chosen there opens the stage select
// of that stage's series directly. The first visit waits for the
// tutorial page of the series select (screen 16). The profile movie button
// (and CallFunction, or 15 s without paging on a series that offers it,
// once) opens the series' profile movie (screen 17).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/source/module/database/misctables.h"
#include "common/source/module/topmenu/topmenutask.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace TopMenu {

class TopMenuSeriesSelect final : public TopMenuTaskHandler {
 public:
  static constexpr const char* kTour = "SituationTour";
  static constexpr const char* kBackground = "SeriesSelectBG";
  static constexpr const char* kLogo = "SeriesSelectLogo";
  // Button ids the layout data gives.
  enum ButtonId : int { kProfile = 11, kFlow = 12, kPrevious = 13, kNext = 14, kSeries = 20 };
  enum State : int32_t {
    kIntro = 0,
    kTutorial = 2,
    kArm = 5,
    kIdle = 10,
    kInput = 20,
    kPageOut = 25,
    kPageSlide = 26,
    kPageIn = 27,
    kToStageSelect = 30,
    kFromStageSelect = 35,
    kToFlow = 50,
    kFromFlow = 55,
    kProfileMovie = 100,
    kLeave = -1,
    kEnded = -2,
  };
  static constexpr float kIdleSeconds = 15.0f;
  static constexpr float kMovieFadeSeconds = 0.2f;
  static constexpr int kNoSeriesMusicSlot = 13;
  static constexpr int kNoSeriesMusic = 9;
  static constexpr int32_t kNoSeriesName = 109119;

  // The tutorial of the series select, shown on the first visit by the
  // tutorial window (screen 16) that the factory makes: the common
  // tutorial page (BriefingCommon::TutorialWindow) unless another maker is
  // set; null sets that one back.
  static constexpr int32_t kTutorialId = 600010;
  static constexpr uint32_t kTutorialLayout = 0x1000;
  using TutorialFactory =
      std::function<BriefingTask::BriefingTaskHandler*(int32_t tutorial, uint32_t layout)>;
  static void SetTutorialFactory(TutorialFactory factory);

  TopMenuSeriesSelect();
  ~TopMenuSeriesSelect() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void End() override;
  void OnResume() override;

  // Shows the series at `index` (nothing outside the list); `step` slides
  // the pictures towards it; keepAnimation leaves the logo animation.
  void SelectSeries(int index, int step, bool keepAnimation);
  // The profile movie is offered for the shown series.
  bool IsProfileAvailable() const;
  // Every listed stage of the shown series is cleared.
  bool IsSeriesCleared() const;

  void OnButtonPress(int id, unsigned int mask);
  void OnButtonClick(int id, unsigned int mask);

  int32_t GetState() const { return state_; }
  int GetSeriesCount() const { return seriesCount_; }
  int GetCurrentIndex() const { return current_; }
  int GetLeftIndex() const { return left_; }
  int GetRightIndex() const { return right_; }
  int GetEffectIndex() const { return effect_; }
  uint32_t GetCurrentKey() const;
  const std::vector<SeriesEntry>& GetEntries() const { return entries_; }
  int GetPressedButton() const { return pressed_; }
  // The stage the flow chart starts on and hands back (-1: none chosen).
  int32_t GetFlowStartStage() const { return flowStart_; }

 private:
  void BindLayouts();
  bool TryDirectStageSelect();
  void UpdateSeriesPictures(int step);
  void UpdateFade();
  void HandleInput(const BriefingTask::BriefingTaskParam& param);
  // Fades out, opens the profile movie of the shown series and waits for
  // it (state 100), then fades back in.
  void StartProfileMovie();
  void Leave();
  void SetButtonsEnabled(bool on);
  bool IsSliding() const;
  void SetUnitPicture(const char* sprite, int series, char which);
  void SetLogo(const char* sprite, int series);

  int32_t state_ = kIntro;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fade_;
  int seriesCount_ = 0;
  int current_ = 0;
  int lastStep_ = 0;
  int left_ = 0;
  int right_ = 0;
  int effect_ = 0;
  int hovered_ = -1;
  std::vector<Database::Series> records_;
  std::vector<SeriesEntry> entries_;
  int pressed_ = 0;
  float idle_ = 0.0f;
  bool autoMovieDone_ = false;
  bool skipOnce_ = false;
  int32_t flowStart_ = 0;
};

}  // namespace TopMenu
