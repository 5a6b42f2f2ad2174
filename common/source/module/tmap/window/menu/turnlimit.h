#pragma once
// The panel that stays on the map and lists the stage's conditions that
// matter now (type 113): victory, defeat, event and challenge, each with
// its short text and, where the condition has one, the turns and machines
// left. It has a compact and an expanded form (the layout animates
// between them; the expanded form also lists the challenge and, outside
// the opening event battle, the event condition) and fades out while
// another window or a long script event takes the screen. The stage
// conditions, the script's limit functions, the system menu and the map's
// start-up drive it from outside. One instance lives as long as the map.
//
// The layout "remainingTurn2" of the map's layout package: loops
// "LongLoop" and "ShortLoop" with one entry per listed kind (the highest
// kind first), switches "LongSwitch", "LongStrSwitch", "ShortSwitch" set
// to the kind, "IsEventBattleLong" / "IsEventBattleShort" (child 0 on the
// opening event battle, 1 otherwise), the texts "VictoryTurn" and
// "VictoryUnit" and the script texts "VictoryConditionText",
// "DefeatConditionText", "EventConditionText", "ChallengeConditionText".
// A package that cannot be had leaves the panel hidden, with one
// diagnostic line. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/event/conditiondisplay.h"
#include "common/source/module/tmap/event/stageconditions.h"

namespace CommonLayout {
class ScrollScriptString;
}
namespace LayoutAnime {
class LayAniPackage;
}

namespace TMap {

class TurnLimit final : public Task, public ConditionDisplay {
 public:
  static constexpr uint16_t kTypeId = ConditionDisplay::kTypeId;
  static constexpr const char* kLayoutName = "remainingTurn2";
  static constexpr int kKinds = 4;
  static constexpr float kFadeSeconds = 0.3f;
  // The options byte of the panel: 1 compact form, 2 hidden.
  static constexpr size_t kOptionByte = 16;

  enum State : uint8_t { kSetUp = 0, kHidden = 10, kShown = 11, kFading = 20 };

  TurnLimit();
  ~TurnLimit() override;

  // Lists or unlists a kind (0..3); on a change the texts are refreshed.
  // The loops then get one entry per listed kind.
  void SetConditionShown(int32_t kind, bool show) override;
  // Limits to show for a kind instead of the conditions' own (a negative
  // value: the conditions' own), then the kind's visibility again.
  void SetLimitOverride(int32_t kind, int32_t first, int32_t second) override;
  // The low byte of the kind's turn (which 0) or count limit: an
  // unlimited one reads 255; 0 for a kind above 3.
  uint8_t GetLimitByte(int32_t kind, int32_t which) const;
  // Unlists every kind whose turns left have reached 0 (a new phase).
  void HideReachedLimits() override;
  // The visibility rule for the kind (nothing for a kind outside 0..3).
  void RefreshCondition(int32_t kind) override;
  // The compact (true) or expanded form; nothing until the layout is set
  // up or when the form does not change. The overrides are dropped and
  // every kind's visibility decided again.
  void SetCompact(bool compactForm);
  // The form the options ask for.
  void ApplyOption();
  // The turns (first) and machines (second) the kind's row shows: the
  // conditions' limits, or for a condition the script decides the limits
  // the script gave; then the numbers the condition's text takes from the
  // script ("$i" variables, asked again at every draw) replace them: two or
  // more give both, one gives the machines while no turn count is shown,
  // else the turns. A value outside 1 .. kUnlimited - 1 is not shown.
  StageConditions::Limits GetShownLimits(int32_t kind) const;

  bool IsSetUp() const { return state_ != kSetUp; }
  // The layout cannot be had: the panel never sets up.
  bool IsLayoutFailed() const { return layoutReported_; }
  uint8_t GetPanelState() const { return state_; }
  bool IsCompact() const { return compact_ != 0; }
  float GetAlpha() const { return alpha_; }
  const std::vector<uint8_t>& GetListedKinds() const { return kinds_; }

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Initialize(const TaskParam& param) override;

 private:
  // The kind's limits: the overrides where not negative, else the
  // conditions'.
  StageConditions::Limits EffectiveLimits(int32_t kind) const;
  StageConditions::Limits ConditionLimits(int32_t kind) const;
  void DecideVisibility(int32_t kind);
  // Whether another window or a long script event has the screen.
  bool ShouldHide() const;
  void RefreshTexts();
  // The text the kind's row shows (its record's short text, or the full
  // one when the file has none); empty without conditions.
  std::string ShownText(int32_t kind) const;
  void UpdateLoops();
  void SetupLongRow(int entry);
  void SetupShortRow(int entry);
  int32_t KindOfEntry(int entry) const;
  void ApplyAlpha();
  LayoutAnime::LayAniPackage* Package() const;

  uint8_t state_ = kSetUp;
  uint8_t compact_ = 1;
  std::vector<uint8_t> kinds_;
  std::array<int32_t, kKinds> firstOverride_{};
  std::array<int32_t, kKinds> secondOverride_{};
  std::array<std::unique_ptr<CommonLayout::ScrollScriptString>, kKinds> scrollers_;
  float alpha_ = 0.0f;
  float fadeTime_ = 0.0f;
  bool fadingIn_ = false;
  bool layoutReported_ = false;
};

}  // namespace TMap
