#pragma once
// A held ability gathering power (map task type 51): from each source
// cell an effect (effect number 10053 of the map's effect list) flies to
// the target cell in one second while the camera travels there, and the
// task ends once the effects have played out (twice their length from the
// start of the flight) and the camera's move is over. The camera looks at
// the first source at once. The task owns and drives its effect players;
// one that cannot load gives the effect task's one line and is dropped,
// so the task never waits for it (with none left it ends). The ability
// acquisition screen starts it and waits while it runs. Main thread only.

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
  static constexpr uint32_t kEffectNumber = 10053;
  static constexpr int32_t kPriority = 150200;
  static constexpr float kFlightSeconds = 1.0f;
  enum Phase : int32_t { kLoading = 0, kFlying = 1, kHolding = 2 };

  struct Flight {
    dav::math::Vector3 start{0.0f, 0.0f, 0.0f};
    std::unique_ptr<EffectPlayer> player;
  };

  HoldAbilityEffect(CellPos target, const std::vector<CellPos>& sources);
  ~HoldAbilityEffect() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  int32_t GetPhase() const { return phase_; }
  const std::vector<Flight>& GetFlights() const { return flights_; }
  const dav::math::Vector3& GetTargetPosition() const { return targetPosition_; }
  float GetHoldSeconds() const { return holdSeconds_; }

 private:
  std::vector<Flight> flights_;
  int32_t phase_ = kLoading;
  dav::math::Vector3 targetPosition_{0.0f, 0.0f, 0.0f};
  CellPos targetCell_;
  float elapsed_ = 0.0f;
  float holdSeconds_ = 0.0f;
};

}  // namespace TMap
