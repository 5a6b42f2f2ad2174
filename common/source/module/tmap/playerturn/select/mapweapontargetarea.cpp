#include "common/source/module/tmap/playerturn/select/mapweapontargetarea.h"

#include <algorithm>
#include <cstdlib>

#include "common/source/module/database/army.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"

namespace TMap {

namespace {

constexpr uint8_t kAreaWholeMap = 1;
constexpr uint8_t kAreaUserCells = 2;
// Target kinds.
constexpr uint8_t kEveryUnit = 0;
constexpr uint8_t kNotHostile = 4;
constexpr uint8_t kNoTargets = 5;
// The attribute of weapons that pass over SFS units.
constexpr uint8_t kAttributeSkipsSfs = 26;
// The unit state bit that keeps a unit out of a whole-map area.
constexpr uint32_t kStateLeftOut = 1u << 1;

constexpr uint8_t kUp = 0;
constexpr uint8_t kRight = 1;
constexpr uint8_t kDown = 2;
constexpr uint8_t kLeft = 3;

CellPos Offset(CellPos origin, CellPos offset) {
  return {static_cast<int16_t>(origin.x + offset.x), static_cast<int16_t>(origin.y + offset.y)};
}

}  // namespace

MapWeaponTargetArea::MapWeaponTargetArea(Unit* user, const Military::MachineWeapon& weapon,
                                         int direction, bool useImpactShape)
    : user(user), weapon(weapon), direction(static_cast<uint8_t>(direction & 3)) {
  if (useImpactShape) flags |= kFlagImpactShape;
  if (user == nullptr) return;
  map = user->map;
  force = user->GetForce();
  Compute(user->cell);
}

void MapWeaponTargetArea::Compute(CellPos origin) {
  cells.clear();
  targets.clear();
  flags = static_cast<uint8_t>(flags & ~kFlagWholeMap);
  if (user == nullptr) return;
  const Database::RangeShape shape =
      (flags & kFlagImpactShape) != 0 ? weapon.getImpactRangeShape() : weapon.getRangeShape();
  std::vector<CellPos> offsets;
  const int count = shape ? shape.GetCellCount() : 0;
  offsets.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto [dx, dy] = shape.GetCell(i);
    offsets.push_back({dx, dy});
  }
  if (offsets.empty()) {
    if (weapon.getAreaKind() == kAreaWholeMap) {
      AddAllUnits();
      flags |= kFlagWholeMap;
    } else if (weapon.getAreaKind() == kAreaUserCells) {
      for (const CellPos& o : user->GetFootprint().offsets) cells.push_back(Offset(origin, o));
      AddTarget(user);
    }
    return;
  }
  if (map == nullptr) return;
  RotateShape(offsets, direction);
  for (const CellPos& o : offsets) {
    const CellPos at = Offset(origin, o);
    const Cell* cell = map->GetCell(at);
    if (cell == nullptr) continue;
    cells.push_back(at);
    AddTarget(cell->occupant);
  }
}

void MapWeaponTargetArea::SetCells(const std::vector<CellPos>& list) {
  cells.clear();
  targets.clear();
  if (map == nullptr) return;
  for (const CellPos& at : list) {
    if (at.x < map->GetXMin() || at.x > map->GetXMax() || at.y < map->GetYMin() ||
        at.y > map->GetYMax())
      continue;
    cells.push_back(at);
    const Cell* cell = map->GetCell(at);
    AddTarget(cell != nullptr ? cell->occupant : nullptr);
  }
}

void MapWeaponTargetArea::AddAllUnits() {
  if (map == nullptr) return;
  std::vector<Unit*> units;
  map->CollectUnits(&units);
  for (Unit* u : units) {
    if (!u->IsAboard() && (u->state & kStateLeftOut) == 0) AddTarget(u);
  }
}

void MapWeaponTargetArea::AddTarget(Unit* unit) {
  if (unit == nullptr || user == nullptr) return;
  unit = unit->GetRiderOrSelf();
  if (weapon.getAttribute() == kAttributeSkipsSfs) {
    const Military::Member* member = unit->GetMember();
    if (member != nullptr && member->isSfs()) return;
  }
  const uint8_t kind = weapon.getMapWeaponType();
  bool taken = false;
  if (kind == kEveryUnit) {
    taken = true;
  } else if (kind == kNotHostile) {
    taken = force == nullptr || !force->isHostile(unit->GetForce());
  } else if (kind < kNoTargets) {
    taken = user->IsOpponent(unit);
  }
  if (taken && !HasTarget(unit)) targets.push_back(unit);
}

bool MapWeaponTargetArea::HasCell(CellPos cell) const {
  return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

bool MapWeaponTargetArea::HasTarget(const Unit* unit) const {
  return std::find(targets.begin(), targets.end(), unit) != targets.end();
}

bool CanStandFacing(const Unit* user, CellPos cell, uint8_t direction) {
  const Map* map = user != nullptr ? user->map : nullptr;
  if (map == nullptr) return false;
  return map->GetCellEntryState(map->GetCell(cell), user, direction) == Map::kEntryFree;
}

void ComputeLinePaths(const Unit* user, CellPos target, std::vector<CellPos>* first,
                      std::vector<CellPos>* second, bool checkEntry) {
  first->clear();
  second->clear();
  if (user == nullptr) return;
  const CellPos from = user->cell;
  const int dx = target.x - from.x;
  const int dy = target.y - from.y;
  const int16_t sx = dx > 0 ? 1 : -1;
  const int16_t sy = dy > 0 ? 1 : -1;
  const uint8_t vertical = dy > 0 ? kDown : kUp;
  const uint8_t horizontal = dx > 0 ? kRight : kLeft;
  // Steps from `at` along one axis, `count` cells, each appended.
  const auto walk = [](std::vector<CellPos>* path, CellPos at, int16_t stepX, int16_t stepY,
                       int count) {
    for (int i = 0; i < count; ++i) {
      at = {static_cast<int16_t>(at.x + stepX), static_cast<int16_t>(at.y + stepY)};
      path->push_back(at);
    }
  };
  if (dx == 0 || dy == 0) {
    first->push_back(from);
    if (dx == 0) {
      walk(first, from, 0, sy, std::abs(dy));
    } else {
      walk(first, from, sx, 0, std::abs(dx));
    }
    if (checkEntry && !CanStandFacing(user, target, dx == 0 ? vertical : horizontal))
      first->clear();
    return;
  }
  first->push_back(from);
  walk(first, from, sx, 0, std::abs(dx));
  walk(first, first->back(), 0, sy, std::abs(dy));
  second->push_back(from);
  walk(second, from, 0, sy, std::abs(dy));
  walk(second, second->back(), sx, 0, std::abs(dx));
  if (checkEntry) {
    if (!CanStandFacing(user, target, vertical)) first->clear();
    if (!CanStandFacing(user, target, horizontal)) second->clear();
  }
  if (first->empty() && !second->empty()) first->swap(*second);
}

}  // namespace TMap
