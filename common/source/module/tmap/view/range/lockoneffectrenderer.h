#pragma once
// Lock-on markers: while targets are being picked, every candidate unit is
// framed by two nine-patch frames ("cursor03a" inside, "cursor03b" outside)
// around its footprint, overhanging it by 0.2 cells on every side. The
// markers of one list pop in 0.125 s apart in list order, each fading in
// over 0.25 s while its outer frame shrinks onto the unit, then pulse every
// 0.7 s with a flash toward white in the last third of the cycle.
//
// A plain map task (type id 0xFFFF unless its creator stamps one, input
// off) that takes units, not cells; it never ends by itself. Markers stay
// where the units stood when they were built. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"

namespace dav {
class Sprite3dMiddleSplit3x3;
}  // namespace dav

namespace TMap {

class Unit;

class LockonEffectRenderer final : public Task {
 public:
  static constexpr int32_t kPriority = 50701;
  // The marker's states.
  static constexpr uint8_t kWaiting = 0;
  static constexpr uint8_t kPoppingIn = 1;
  static constexpr uint8_t kPulsing = 2;

  using Colour = std::array<float, 4>;

  // Each marker in its unit's side colour.
  explicit LockonEffectRenderer(const std::vector<Unit*>& units);
  // Every marker in `colour` (RGBA, 0..1).
  LockonEffectRenderer(const std::vector<Unit*>& units, const Colour& colour);
  ~LockonEffectRenderer() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  // New markers for `units` in `colour`; every unit visible again.
  void Rebuild(const std::vector<Unit*>& units, const Colour& colour);
  // A new marker (starting at once) for a unit not yet marked; a marked
  // unit is only made visible again. Null does nothing.
  void AddTarget(Unit* unit);
  bool HasTarget(const Unit* unit) const;
  void SetTargetVisible(bool visible, Unit* unit);
  // The unit's marker is hidden by SetTargetVisible.
  bool IsUnitHidden(const Unit* unit) const;
  // Hidden draws nothing; showing again after a hide restarts every
  // marker's pop-in in list order.
  void SetHidden(bool hidden);

  struct Target {
    Unit* unit = nullptr;
    float timer = 0.0f;
    uint8_t state = kWaiting;
  };
  const std::vector<Target>& GetTargets() const { return targets_; }
  // The marker's frames, in step with GetTargets.
  const dav::Sprite3dMiddleSplit3x3& GetInner(size_t index) const { return *inner_[index]; }
  const dav::Sprite3dMiddleSplit3x3& GetOuter(size_t index) const { return *outer_[index]; }
  bool IsHidden() const { return hidden_; }
  // The markers the last Draw submitted.
  size_t GetDrawnCount() const { return drawn_; }

  int32_t priority = kPriority;

 private:
  // Markers for `units` numbered from 0 after the existing ones (all of
  // them deleted first when `fresh`).
  void Build(const std::vector<Unit*>& units, bool fresh);
  Colour SourceColour(const Unit* unit) const;

  Colour colour_{};
  bool useUnitColour_ = false;
  std::vector<std::unique_ptr<dav::Sprite3dMiddleSplit3x3>> inner_;
  std::vector<std::unique_ptr<dav::Sprite3dMiddleSplit3x3>> outer_;
  std::vector<Target> targets_;
  std::vector<Unit*> hiddenUnits_;
  bool hidden_ = false;
  size_t drawn_ = 0;
};

}  // namespace TMap
