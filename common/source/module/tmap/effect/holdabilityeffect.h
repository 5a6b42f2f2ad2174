#pragma once
// A held ability gathering power (map task type 51): from each source cell
// the effect 10053 flies to the target cell in one second while the
// camera moves there, and the task ends once the effects have played out
// (twice their length after the flight began) and the camera has
// arrived. The camera first looks at the first source cell. The task owns
// and drives its effect players itself. An effect that cannot load ends
// by itself and is not waited for; with no source the task ends at once.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "engine/math/vector.h"

namespace TMap {

class EffectPlayer;

class HoldAbilityEffect final : public Task {
 public:
  static constexpr uint16_t kTypeId = 51;
  static constexpr uint32_t kFlightEffect = 10053;
  static constexpr float kFlightSeconds = 1.0f;
  static constexpr int32_t kEffectPriority = 150200;
  enum Phase : int32_t { kLoading = 0, kFlying = 1, kHolding = 2 };

  HoldAbilityEffect(CellPos target, const std::vector<CellPos>& sources);
  ~HoldAbilityEffect() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // Lets the effects go of their packages.
  void Terminate(const TaskParam& param) override;
  // Keeps the help line.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  int32_t GetPhase() const { return phase_; }
  size_t GetFlightCount() const { return flights_.size(); }
  float GetHoldSeconds() const { return holdSeconds_; }
  // The effect of flight `index`; null out of range.
  const EffectPlayer* GetEffect(size_t index) const;

 private:
  struct Flight {
    dav::math::Vector3 start;
    std::unique_ptr<EffectPlayer> effect;
  };

  std::vector<Flight> flights_;
  int32_t phase_ = kLoading;
  dav::math::Vector3 targetPosition_;
  CellPos targetCell_;
  float elapsed_ = 0.0f;
  float holdSeconds_ = 0.0f;
};

}  // namespace TMap
