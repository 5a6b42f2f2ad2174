#pragma once
// The cells a weapon's range shape covers from a unit in one facing and
// the units it hits there. The weapon window, the range displays, the
// attack markers and the computer players read it. A plain value computed
// by its constructor; it points at units and must not outlive a change of
// the map.
//
// The shape points up and is turned to the facing (the unit's own, or the
// one given); cells off the map are left out. A map weapon whose shape has
// no cells stands for its area kind: 1 every unit of the map that is not
// aboard its warship, 2 the user alone. Who is hit: nobody when the weapon
// cannot be fired from the user's terrain layer; else each unit (as its
// rider when it carries one) by the map weapon's target kind (3 hostile
// ones only, 4 those not hostile, 5 nobody, any other kind
// every unit); an ordinary weapon hits hostile units on a layer it can
// reach (any layer on a map whose type sets flag bit 9). Each unit is
// listed once, in the order found.

#include <cstdint>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

struct Army;

namespace TMap {

class Unit;

class MapWeaponArea {
 public:
  static constexpr uint8_t kFlagUseUnitDirection = 1u << 0;
  // The map type flag under which an ordinary weapon reaches every layer.
  static constexpr uint32_t kMapTypeAnyLayer = 1u << 9;

  // `direction` 0 up .. 3 left; with `useUnitDirection` the user's own
  // facing is taken instead.
  MapWeaponArea(Unit* user, const Military::MachineWeapon& weapon, uint8_t direction,
                bool useUnitDirection);
  // The user's own facing.
  MapWeaponArea(Unit* user, const Military::MachineWeapon& weapon)
      : MapWeaponArea(user, weapon, 0, true) {}

  const std::vector<CellPos>& GetCells() const { return cells; }
  const std::vector<Unit*>& GetHitUnits() const { return hitUnits; }

  Unit* user = nullptr;
  Military::MachineWeapon weapon;
  const Army* userForce = nullptr;
  std::vector<CellPos> cells;
  std::vector<Unit*> hitUnits;
  uint8_t flags = 0;

 private:
  void Consider(Unit* unit);
};

}  // namespace TMap
