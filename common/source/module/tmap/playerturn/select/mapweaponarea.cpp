#include "common/source/module/tmap/playerturn/select/mapweaponarea.h"

#include <algorithm>

#include "common/source/module/database/army.h"
#include "common/source/module/tmap/core/stage/areashape.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"

namespace TMap {

namespace {

constexpr uint8_t kAreaWholeMap = 1;
constexpr uint8_t kAreaUserOnly = 2;
constexpr uint8_t kHostileOnly = 3;
constexpr uint8_t kNotHostileOnly = 4;
constexpr uint8_t kNoTargets = 5;

}  // namespace

MapWeaponArea::MapWeaponArea(Unit* user, const Military::MachineWeapon& weapon, uint8_t direction,
                             bool useUnitDirection)
    : user(user), weapon(weapon) {
  if (useUnitDirection) flags |= kFlagUseUnitDirection;
  if (user == nullptr) return;
  userForce = user->GetForce();
  Map* map = user->map;
  const Database::RangeShape shape = weapon.getRangeShape();
  const int count = shape ? shape.GetCellCount() : 0;
  if (count == 0) {
    if (!weapon.isMapWeapon()) return;
    if (weapon.getAreaKind() == kAreaWholeMap && map != nullptr) {
      std::vector<Unit*> units;
      map->CollectUnits(&units);
      for (Unit* u : units) {
        if (!u->IsAboard()) Consider(u);
      }
    } else if (weapon.getAreaKind() == kAreaUserOnly) {
      Consider(user);
    }
    return;
  }
  if (map == nullptr) return;
  const AreaShape turned =
      RotateAreaShape(ReadAreaShape(shape), useUnitDirection ? user->direction : direction);
  cells = CoveredCells(turned, user->cell, map);
  for (const CellPos& at : cells) Consider(map->GetCell(at)->occupant);
}

void MapWeaponArea::Consider(Unit* unit) {
  if (!weapon.hasTerrainFlag(user->GetTerrainLayer())) return;
  if (unit == nullptr) return;
  Unit* r = unit->GetRiderOrSelf();
  const bool hostile = userForce != nullptr && userForce->isHostile(r->GetForce());
  bool hit = false;
  if (weapon.isMapWeapon()) {
    const uint8_t type = weapon.getMapWeaponType();
    if (type == kHostileOnly) {
      hit = hostile;
    } else if (type == kNotHostileOnly) {
      hit = !hostile;
    } else {
      hit = type != kNoTargets;
    }
  } else {
    const Map* map = user->map;
    const bool anyLayer = map != nullptr && (map->GetTypeFlags() & kMapTypeAnyLayer) != 0;
    hit = hostile && (weapon.canUseOnTerrain(r->GetTerrainLayer()) != 0 || anyLayer);
  }
  if (hit && std::find(hitUnits.begin(), hitUnits.end(), r) == hitUnits.end())
    hitUnits.push_back(r);
}

}  // namespace TMap
