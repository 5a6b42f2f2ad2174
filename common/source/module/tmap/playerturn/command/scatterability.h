#pragma once
// The scatter command (1017, ability 120): the unit spreads an area effect
// over the cells within its ability's effect range. The task shows the
// range and waits for the player: cancel (or the secondary pointer button)
// ends it without any change; decide (or the primary pointer button) pays
// the ability's EN cost, plays the ability effect on the unit (10044 for
// ability 120, which also marks the unit's field as spread, state bit 21;
// other abilities have none) and then the area effect over the range,
// fading in for 0.2 s, holding until 1.8 s and fading out by 2 s. The area
// starts once 0.7 of the ability effect's animation has played, or at once
// when that effect does not come alive. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/rangearea.h"

namespace TMap {

class CommandRangeRenderer;
class ScatterEffectRenderer;
class Unit;

class ScatterAbility final : public Task {
 public:
  static constexpr uint16_t kAbilityId = 120;
  static constexpr uint16_t kEffectType = 30;
  static constexpr uint32_t kFieldEffect = 10044;
  static constexpr uint32_t kStateFieldSpread = 1u << 21;
  static constexpr int32_t kHelpMessage = 5351;
  static constexpr int32_t kRangeBudget = 1500;
  static constexpr float kRangeScale = 0.6f;
  // The area's start within the ability effect, and its fade times.
  static constexpr float kDelayShare = 0.7f;
  static constexpr float kFadeSeconds = 0.2f;
  static constexpr float kHoldUntil = 1.8f;
  static constexpr float kAreaSeconds = 2.0f;

  enum Stage : int32_t { kRangeGrowing = 0, kConfirm = 1, kWaitEffect = 2, kArea = 3 };

  ScatterAbility(Unit* user, uint16_t abilityId);
  ~ScatterAbility() override;

  // The maker of command 1017 (the data is the ability id).
  static Task* Make(Unit* subject, Unit* other, uintptr_t data);
  static void InstallCommandTask();
  // Whether `unit` has the scatter ability active, and its EN cost.
  static bool FindScatter(const Unit& unit, int32_t* cost);

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  int32_t GetStage() const { return stage_; }
  float GetDelay() const { return delay_; }
  float GetClock() const { return clock_; }
  const CommandRangeRenderer* GetRangeRenderer() const { return rangeRenderer_.get(); }
  const ScatterEffectRenderer* GetScatterRenderer() const { return scatterRenderer_.get(); }

 private:
  void Confirm();

  Unit* user_;
  uint16_t abilityId_;
  int32_t stage_ = kRangeGrowing;
  RangeArea range_;
  std::unique_ptr<CommandRangeRenderer> rangeRenderer_;
  std::unique_ptr<ScatterEffectRenderer> scatterRenderer_;
  float clock_ = 0.0f;
  float delay_ = 0.0f;
};

}  // namespace TMap
