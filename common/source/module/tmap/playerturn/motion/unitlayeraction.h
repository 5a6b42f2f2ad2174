#pragma once
// The four in-place layer changes of a unit: rise into the air, land, go
// under the water's surface (or to its depth) and come up. Each plays its
// effect on the unit's cell, lifts or lowers the piece by the difference
// of the two layers' piece offsets over half a second, then puts the unit
// on its new layer and ends. An effect that ends without ever playing (its
// package missing) does not hold the change: the lift runs without it.
// Main thread only.

#include <array>
#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace TMap {

class Unit;

class UnitLayerAction : public Task, public TimingListener {
 public:
  // Installs the makers of the unit commands that start these actions
  // (rise, land, splash down, surface, dive).
  static void InstallCommandTasks();

  static constexpr float kLiftSeconds = 0.5f;
  static constexpr int32_t kRaisedEffectPriority = 50500;
  enum Step : int32_t { kWaitEffect = 0, kStartLift = 1, kLifting = 2 };

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void OnTiming(TimingParameter* timing) override;

  uint8_t GetTargetLayer() const { return targetLayer_; }
  uint32_t GetEffectNumber() const { return effectNumber_; }
  int32_t GetStep() const { return step_; }

 protected:
  // `raiseEffect`: the effect draws over the pieces (draw order 50500).
  UnitLayerAction(Unit* unit, uint8_t targetLayer, uint32_t effectNumber, bool raiseEffect);

 private:
  Unit* unit_;
  uint8_t targetLayer_;
  uint32_t effectNumber_;
  bool raiseEffect_;
  std::array<float, 3> delta_{};
  int32_t step_ = kWaitEffect;
  EffectHandle effect_;
};

// Rises to the air (layer 1); from under water with the surfacing effect.
class UnitActionFlotation final : public UnitLayerAction {
 public:
  explicit UnitActionFlotation(Unit* unit);
};

// Lands on the ground (layer 2).
class UnitActionLanding final : public UnitLayerAction {
 public:
  explicit UnitActionLanding(Unit* unit);
};

// Goes down to the water's surface (layer 3) or, `deep`, under it (4).
class UnitActionSplashdown final : public UnitLayerAction {
 public:
  UnitActionSplashdown(Unit* unit, bool deep);
};

// Comes up to the water's surface (layer 3).
class UnitActionSurfacing final : public UnitLayerAction {
 public:
  explicit UnitActionSurfacing(Unit* unit);
};

}  // namespace TMap
