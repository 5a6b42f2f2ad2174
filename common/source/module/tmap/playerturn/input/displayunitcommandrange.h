#pragma once
// The command range of the unit under the map cursor (map task type 114,
// input disabled; added once per stage by the map's set-up and kept for
// the whole stage). While a player input state has the focus it shows, for
// the unit the cursor has settled on, that unit's command range (player
// side only, unless the range-display option is 2 or the state refuses
// ranges) and the "abilityHolder" popup naming the abilities it holds. A
// cursor still moving keeps the previous unit: range and popup are rebuilt
// only once the cursor rests on another unit. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/effect/layoutplayer.h"

namespace TMap {

class CommandRangeRenderer;
class RangeArea;
class Unit;

class DisplayUnitCommandRange final : public Task, public LayoutPlayer::Listener {
 public:
  static constexpr uint16_t kTypeId = 114;
  static constexpr int32_t kPriority = INT32_MIN + 2;
  static constexpr const char* kPopupLayout = "abilityHolder";
  // The support-unit selection shows the popup without ranges.
  static constexpr uint16_t kSupportSelectionType = 90;
  // The option whose value 2 turns the ranges off.
  static constexpr size_t kRangeOption = 19;
  // How far (world units) the cursor may still be from its cell when the
  // unit under it counts.
  static constexpr float kSettledOffset = 25.0f;
  static constexpr int32_t kAreaBudget = 1500;
  static constexpr float kRangeScale = 0.6f;
  static constexpr int32_t kPopupLoopFrame = 10;
  // The stage level from which a second held ability is shown.
  static constexpr int32_t kDoubleAbilityLevel = 3;

  DisplayUnitCommandRange();
  ~DisplayUnitCommandRange() override;

  void Update(const TaskParam& param) override;
  // The range, then the popup.
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;

  // Fills the popup: one ability name, or two from the stage level
  // kDoubleAbilityLevel on when the unit holds a second.
  void OnReady(LayoutPlayer* player) override;

  Unit* GetUnit() const { return unit_; }
  const CommandRangeRenderer* GetRenderer() const { return renderer_.get(); }
  const LayoutPlayer* GetPopup() const { return popup_; }

 private:
  void ReleasePopup(const TaskParam& param);

  Unit* unit_ = nullptr;
  std::unique_ptr<RangeArea> area_;
  std::unique_ptr<CommandRangeRenderer> renderer_;
  LayoutPlayer* popup_ = nullptr;
};

}  // namespace TMap
