#pragma once
// The low-HP sparks of a unit: a small map effect (effect number 10016)
// flickering on a damaged unit. It plays at a random cell of the unit's
// footprint and jumps to another random cell each time its animation
// starts over. The unit owns it (it is never added to the root) and
// drives it through the unit effect interface: on and off with the HP,
// the sort key at every draw, the footprint again when the unit moves or
// turns. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/tmap/core/piece/uniteffect.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/footprint.h"
#include "engine/math/vector.h"

namespace TMap {

class EffectPlayer;
class Unit;

class PiriPiriEffect final : public Task, public UnitEffect {
 public:
  static constexpr uint32_t kEffectNumber = 10016;
  static constexpr int32_t kDefaultPriority = 150200;
  enum State : int32_t { kOff = 0, kLoading = 1, kRunning = 2 };

  // The sparks of `unit` from the effect package `effectName` (the name
  // the map's effect list gives effect 10016); off until switched on.
  PiriPiriEffect(Unit* unit, std::string effectName);
  ~PiriPiriEffect() override;

  // On: resumes a playing effect, or makes the effect player (loading).
  // Off: stops drawing; the effect player stays.
  void SetActive(bool on);
  void SetDrawPriority(int32_t priority);
  // The unit's footprint and cell again, and a new spark cell.
  void UpdateFootprint();

  // ---- Task and UnitEffect ----
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Draw(int32_t key) override;
  // The unit moved: its footprint is taken again.
  void SetPosition(const dav::math::Vector3& position) override;
  void SetOn(bool on) override { SetActive(on); }
  void Stop(float fade) override;
  bool IsReady() const override { return state_ == kRunning; }

  int32_t GetState() const { return state_; }
  const dav::math::Vector3& GetSparkPosition() const { return sparkPosition_; }
  const EffectPlayer* GetPlayer() const { return player_.get(); }

 private:
  void PickCell();

  int32_t state_ = kOff;
  std::unique_ptr<EffectPlayer> player_;
  std::string effectName_;
  Footprint footprint_;
  CellPos unitCell_{0, 0};
  uint8_t unitDirection_ = 0;
  dav::math::Vector3 sparkPosition_{0.0f, 0.0f, 0.0f};
  float lastTime_ = 0.0f;
  Unit* unit_ = nullptr;
  int32_t priority_ = kDefaultPriority;
};

}  // namespace TMap
