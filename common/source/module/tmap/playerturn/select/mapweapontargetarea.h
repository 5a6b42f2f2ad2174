#pragma once
// The cells and the target units of a map weapon aimed by a unit: the
// weapon's first shape (its reach or its area) or its second shape (the
// impact area round an aim point), turned to a direction and placed on an
// origin cell; or a list of cells given outright (a path, cells picked one
// by one). The player's map-weapon aiming, the computer players and the
// stage scripts build it. A value owned by its creator; it points at units
// and must not outlive a change of the map.
//
// Targets by the weapon's target kind: 0 every unit, 1..3 the user's
// opponents, 4 the units whose force is not hostile to the user's, 5 and
// above none; a unit that carries a rider counts as its rider, a weapon of
// attribute 26 passes over SFS units, and each unit is listed once in the
// order found. A shape without cells stands for the weapon's area kind: 1
// every unit of the map that is not aboard and not flagged (state bit 1),
// 2 the user's own cells.

#include <cstdint>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

struct Army;

namespace TMap {

class Map;
class Unit;

class MapWeaponTargetArea {
 public:
  static constexpr uint8_t kFlagImpactShape = 1u << 0;
  static constexpr uint8_t kFlagWholeMap = 1u << 1;

  // Computed round the user's cell.
  MapWeaponTargetArea(Unit* user, const Military::MachineWeapon& weapon, int direction,
                      bool useImpactShape);

  // The shape placed on `origin` (its cells on the map, their targets).
  void Compute(CellPos origin);
  // The given cells that lie inside the map's bounds, and their targets.
  void SetCells(const std::vector<CellPos>& list);
  void AddTarget(Unit* unit);
  void AddAllUnits();

  bool IsWholeMap() const { return (flags & kFlagWholeMap) != 0; }
  bool HasCell(CellPos cell) const;
  bool HasTarget(const Unit* unit) const;

  Unit* user = nullptr;
  Military::MachineWeapon weapon;
  Map* map = nullptr;
  const Army* force = nullptr;
  uint8_t direction = 0;
  std::vector<CellPos> cells;
  std::vector<Unit*> targets;
  uint8_t flags = 0;
};

// The two L-shaped paths from the user's cell to `target` (each from the
// user's cell to the target, both ends included): `first` along x, then
// y; `second` along y, then x. On one row or column only `first`, straight.
// With `checkEntry` a path is dropped when the user could not stand on the
// target facing along the path's last leg; when only `second` is left it
// becomes `first`. Both lists are emptied first.
void ComputeLinePaths(const Unit* user, CellPos target, std::vector<CellPos>* first,
                      std::vector<CellPos>* second, bool checkEntry);

// Whether the user can stand on `cell` facing `direction` (entry state 0).
bool CanStandFacing(const Unit* user, CellPos cell, uint8_t direction);

}  // namespace TMap
