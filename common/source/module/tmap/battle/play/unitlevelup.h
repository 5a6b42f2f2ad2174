#pragma once
// The unit level-up screen (map task type 116): after a battle in which a
// machine gained levels, the level-up effect plays on the unit's cell
// (a decide press or a click stops it), then the common level-up panel
// shows the machine's new values beside its level before, where the
// player spends its growth points; the task ends when the panel closes,
// and sets the unit's HP again so its gauges read against the new
// maximum.
//
// Every wait ends: an effect that cannot load is reported once
// ("[UnitLevelup]") and the panel follows at once; a panel whose resident
// packages the program does not hold is reported once and the task ends,
// so the battle that waits on it goes on. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace CommonLayout {
class UnitLevelup;
}

namespace TMap {

class Unit;

class UnitLevelup final : public Task {
 public:
  static constexpr uint16_t kTypeId = 116;
  static constexpr uint32_t kEffect = 10007;
  static constexpr int32_t kEffectPriority = 210000;
  static constexpr int32_t kPanelPriority = 3000;
  static constexpr int32_t kHelpMessage = 5511;

  enum State : int32_t { kEffectLoading = 0, kEffectPlaying = 1, kOpenPanel = 2, kPanelShown = 3 };

  // `levelBefore`: the machine's level before the battle (its level is
  // already raised).
  UnitLevelup(Unit* unit, int32_t levelBefore);
  ~UnitLevelup() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  int32_t GetState() const { return state_; }
  int32_t GetLevelBefore() const { return levelBefore_; }
  const EffectHandle& GetEffectHandle() const { return effect_; }
  const CommonLayout::UnitLevelup* GetPanel() const { return panel_.get(); }

 private:
  int32_t state_ = kEffectLoading;
  Unit* unit_;
  int32_t levelBefore_;
  EffectHandle effect_;
  std::unique_ptr<CommonLayout::UnitLevelup> panel_;
};

}  // namespace TMap
