#pragma once
// The score panel at the top of the map (type 85). It keeps the stage's
// score (held by the map's registry, GetScore/SetScore) on screen and
// animates each gain: the battle's base score fades in, its critical
// bonus and overkill multiplier follow, then the gain counts into the
// total. The panel slides up out of sight while another window or a long
// script event takes the screen, and down again when the screen is free or
// a gain is shown; while the map switcher's link view is open or animating
// it stays away even for a gain.
//
// The layout "score" of the map's layout package: the folders "Root",
// "Bonus", "GetScore", "Critical", "Overkill" and the texts "ScoreText",
// "GetScoreText", "CriticalScoreText", "MultiplierText". A package that
// cannot be had leaves the panel undrawn with one diagnostic line; the
// score itself is still kept. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"

namespace LayoutAnime {
class LayAniPackage;
}

namespace TMap {

class Score final : public Task, public TimingListener {
 public:
  static constexpr uint16_t kTypeId = 85;
  static constexpr const char* kLayoutName = "score";
  static constexpr int32_t kMaxScore = 99999999;
  static constexpr int32_t kDrawPriority = 1100;
  // Above the stage results screen's own layouts once the stage is won.
  static constexpr int32_t kRaisedPriority = 104990;
  static constexpr float kHiddenY = -125.0f;
  static constexpr float kSlideSpeed = 625.0f;  // per second

  // One gain: a battle's base score, its critical bonus, its overkill
  // multiplier (tenths above 1.0: 5 shows "x1.5") and the total added.
  struct Gain {
    int32_t base = 0;
    int32_t critical = 0;
    uint8_t multiplier = 0;
    int32_t total = 0;
  };

  Score();
  ~Score() override;

  // Adds the gain's total to the stage score (at most kMaxScore) and
  // animates it; a total of 0 or less changes nothing. A gain that comes
  // while the last one still shows first puts the panel back to the stage
  // score.
  void AddScore(const Gain& gain);
  // Adds to the stage score at once (at most kMaxScore) and shows it.
  void SetScoreQuiet(int32_t value);
  void RaisePriority() { drawPriority_ = kRaisedPriority; }
  int32_t GetDrawPriority() const { return drawPriority_; }

  // Another window or a long script event has the screen.
  bool IsHidden() const;
  // The layout is loaded and bound.
  bool IsLoaded() const;
  bool IsBound() const { return bound_; }
  // The layout cannot be had: the panel never draws.
  bool IsLayoutFailed() const { return layoutReported_; }
  bool IsBusy() const { return busy_; }
  int32_t GetShownScore() const { return shownScore_; }
  float GetSlideY() const { return slideY_; }
  const Gain& GetLastGain() const { return gain_; }

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void OnTiming(TimingParameter* timing) override;

 private:
  LayoutAnime::LayAniPackage* Package() const;
  void ShowNumber(const char* node, int32_t value);
  void ShowAlpha(const char* node, float alpha);
  void Start(int32_t id, float delay, float duration);
  // The panel as it stands with no gain showing.
  void Resynchronise();
  void ReportLayoutFailed();

  int32_t shownScore_ = 0;
  bool busy_ = false;
  bool layoutReported_ = false;
  // The layout has been set up once it was loaded.
  bool bound_ = false;
  float slideY_ = kHiddenY;
  int32_t drawPriority_ = kDrawPriority;
  Gain gain_;
};

}  // namespace TMap
