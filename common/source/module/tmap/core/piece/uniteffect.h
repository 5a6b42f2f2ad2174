#pragma once
// The effects a unit keeps on itself: its status marker (map effect
// 10015) and its low-HP spark. The unit only drives them through this
// interface; the map's effect players make them (SetUnitEffectFactory).
// Without a factory no effect is made and the unit still keeps the state
// bits that say the effect is shown, so the effect appears once a factory
// exists and the state is applied again. Main thread only.

#include <cstdint>
#include <memory>

#include "engine/math/vector.h"

namespace TMap {

struct TaskParam;

class UnitEffect {
 public:
  enum Kind : uint8_t {
    kStatusMarker = 0,
    kSpark = 1,
  };
  // The map effect number of the status marker.
  static constexpr uint32_t kStatusMarkerEffect = 10015;

  virtual ~UnitEffect() = default;
  virtual void Update(const TaskParam& param) = 0;
  // Draws with the sort key.
  virtual void Draw(int32_t key) = 0;
  virtual void SetPosition(const dav::math::Vector3& position) = 0;
  // On and off (the spark follows the HP; a marker is on while it exists).
  virtual void SetOn(bool on) = 0;
  // Stops playing (with the given fade parameter; 0 at once).
  virtual void Stop(float fade) = 0;
  // Loaded and able to draw.
  virtual bool IsReady() const = 0;
};

class Unit;

// Makes an effect of the kind for `unit` (which owns it).
using UnitEffectFactory = std::unique_ptr<UnitEffect> (*)(UnitEffect::Kind kind,
                                                          uint32_t effectNumber, Unit* unit);
// Installs the factory (null: none); returns the previous one.
UnitEffectFactory SetUnitEffectFactory(UnitEffectFactory factory);
// An effect of the kind; null without a factory or when it makes none.
std::unique_ptr<UnitEffect> CreateUnitEffect(UnitEffect::Kind kind, uint32_t effectNumber,
                                             Unit* unit);

}  // namespace TMap
