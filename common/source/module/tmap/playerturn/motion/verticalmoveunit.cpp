#include "common/source/module/tmap/playerturn/motion/verticalmoveunit.h"

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"

namespace TMap {
namespace {

constexpr uint8_t kLinkAnyLayer = 0;
constexpr uint8_t kLinkAirKind = 1;
constexpr uint8_t kLinkUnderWaterKind = 2;
constexpr uint8_t kLinkAirLayer = 1;
constexpr uint8_t kLinkUnderWaterLayer = 4;

const Stage* VerticalStage() {
  const TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

bool OnLayerWithAptitude(const Unit& unit, uint8_t layer) {
  return unit.terrainLayer == layer &&
         unit.GetTerrainAptitude(layer, unit.map != nullptr && unit.map->IsWaterMap()) != 0;
}

}  // namespace

VerticalMoveUnit::VerticalMoveUnit(Unit* unit, const Link* link)
    : MapMoveUnit(kTypeId, unit, link) {}

Task* VerticalMoveUnit::Make(Unit* subject, Unit* other, uintptr_t data) {
  (void)other;
  const auto* record = reinterpret_cast<const MapOtherSettings*>(data);
  if (subject == nullptr || record == nullptr ||
      record->kind != MapOtherSettings::kSamePositionMove)
    return nullptr;
  return new VerticalMoveUnit(subject, static_cast<const Link*>(record));
}

bool VerticalMoveUnit::PlaceOnMap(Map* map) {
  Unit* unit = GetUnit();
  if (map == nullptr || unit == nullptr) return false;
  const Cell* cell = map->GetCursorGridCell();
  if (cell == nullptr || map->GetCellEntryState(cell, unit, unit->direction) > 0) return false;
  return map->PlaceObjectAt(unit, map->GetCursorCell(), false, 0, false, false);
}

bool VerticalMoveUnit::CanMove(const Unit* unit, const Link* link, uint8_t limit) {
  if (unit == nullptr || link == nullptr || unit->map == nullptr ||
      unit->GetCurrentCell() == nullptr) {
    return false;
  }
  const Stage* stage = VerticalStage();
  const Map* target = stage != nullptr ? stage->GetMap(link->GetTargetMap()) : nullptr;
  if (target == nullptr || target == unit->map || !target->IsEnabled()) return false;
  const Cell* cell = target->GetCell(MapCellOnOtherMap(target, unit->map, unit->cell));
  if (cell == nullptr) return false;
  if (target->GetCellEntryState(cell, unit, unit->direction) > limit) return false;
  switch (link->value16) {
    case kLinkAnyLayer:
      return true;
    case kLinkAirKind:
      return OnLayerWithAptitude(*unit, kLinkAirLayer);
    case kLinkUnderWaterKind:
      return OnLayerWithAptitude(*unit, kLinkUnderWaterLayer);
    default:
      return false;
  }
}

}  // namespace TMap
