#include "common/source/module/tmap/playerturn/motion/enterunit.h"

#include <algorithm>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/view/cameracontrol.h"

namespace TMap {
namespace {

Stage* EntryStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

Map* EntryTargetMap(const MapOtherSettings::AnyPositionMoveInfo& area) {
  Stage* stage = EntryStage();
  return stage != nullptr ? stage->GetMap(area.targetMap) : nullptr;
}

}  // namespace

bool IsWholeMapArea(const MapOtherSettings::AnyPositionMoveInfo& area) { return area.value20 != 0; }

bool IsInMoveArea(const MapOtherSettings::AnyPositionMoveInfo& area, CellPos cell) {
  return cell.x >= area.value16 && cell.y >= area.value17 && cell.x < area.value16 + area.value18 &&
         cell.y < area.value17 + area.value19;
}

EnterUnit::EnterUnit(uint16_t typeId, Unit* unit, const Area* area)
    : MapMoveUnit(typeId, unit, area) {}

Task* EnterUnit::Make(Unit* subject, Unit* other, uintptr_t data) {
  (void)other;
  const auto* record = reinterpret_cast<const MapOtherSettings*>(data);
  if (subject == nullptr || record == nullptr || record->kind != MapOtherSettings::kAnyPositionMove)
    return nullptr;
  return new EnterUnit(kTypeId, subject, static_cast<const Area*>(record));
}

bool EnterUnit::PlaceOnMap(Map* map) {
  const auto* area = static_cast<const Area*>(GetMoveSetting());
  CellPos cell = CellPos::None();
  const bool found = FindEntryCell(GetUnit(), area, &cell);
  if (found) map->PlaceObjectAt(GetUnit(), cell, false, 1, false, false);
  if (cell.x >= 0 && cell.y >= 0) {
    // The cursor goes there with the camera (and without one, as in a map
    // without a render device).
    FocusCameraOnCell(cell, true, true);
    map->SetCursorCell(cell);
  }
  return found;
}

const Cell* EnterUnit::FindAreaCell(const Unit* unit, const Area* area) {
  if (unit == nullptr || area == nullptr) return nullptr;
  if (IsWholeMapArea(*area)) return unit->GetCurrentCell();
  const Map* target = EntryTargetMap(*area);
  if (target == nullptr || !target->IsEnabled()) return nullptr;
  std::vector<Cell*> occupied;
  unit->CollectOccupiedCells(&occupied);
  const Cell* best = nullptr;
  int32_t bestDistance = 0;
  for (const Cell* cell : occupied) {
    if (!IsInMoveArea(*area, cell->GetPos())) continue;
    const int32_t distance = CellDistance(cell->GetPos(), unit->cell);
    if (best == nullptr || distance < bestDistance) {
      best = cell;
      bestDistance = distance;
    }
  }
  return best;
}

bool EnterUnit::FindEntryCell(const Unit* unit, const Area* area, CellPos* out) {
  if (unit == nullptr || area == nullptr || out == nullptr) return false;
  const Map* target = EntryTargetMap(*area);
  if (target == nullptr) return false;
  std::vector<const MapOtherSettings*> records;
  target->CollectOtherSettings(MapOtherSettings::kAnyPositionMove, &records);
  const Area* destination = nullptr;
  for (const MapOtherSettings* record : records) {
    const auto* candidate = static_cast<const Area*>(record);
    if (candidate->text1 == area->text2) {
      destination = candidate;
      break;
    }
  }
  if (destination == nullptr) return false;
  CellPos centre{static_cast<int16_t>(destination->value16 + (destination->value18 - 1) / 2),
                 static_cast<int16_t>(destination->value17 + (destination->value19 - 1) / 2)};
  int32_t radius = std::max(destination->value18, destination->value19) / 2 + 1;
  if (IsWholeMapArea(*destination)) {
    const int32_t width = target->GetXMax() - target->GetXMin();
    const int32_t height = target->GetYMax() - target->GetYMin();
    centre = {static_cast<int16_t>(target->GetXMin() + width / 2),
              static_cast<int16_t>(target->GetYMin() + height / 2)};
    radius = std::max(width, height) / 2;
  }
  *out = centre;
  const Footprint footprint = unit->GetFootprint();
  const CellPos found = FindFreeCellAround(centre, radius, *target, *unit, *destination,
                                           footprint.lowCorner, footprint.highCorner);
  if (found.x < 0 || found.y < 0) return false;
  *out = found;
  return true;
}

CellPos EnterUnit::FindFreeCellAround(CellPos centre, int32_t radius, const Map& map,
                                      const Unit& unit, const Area& area, CellPos lowCorner,
                                      CellPos highCorner) {
  const bool wholeMap = IsWholeMapArea(area);
  auto inside = [&](int32_t x, int32_t y) {
    return wholeMap ? map.HasCell(x, y)
                    : IsInMoveArea(area, {static_cast<int16_t>(x), static_cast<int16_t>(y)});
  };
  CellPos found = CellPos::None();
  VisitDiamondSpiral(centre.x, centre.y, radius, [&](int32_t x, int32_t y) {
    if (!inside(x, y) || !inside(x + lowCorner.x, y + lowCorner.y) ||
        !inside(x + highCorner.x, y + highCorner.y)) {
      return false;
    }
    const Cell* cell = map.GetCellAt(x, y);
    if (cell == nullptr || map.GetCellEntryState(cell, &unit, unit.direction) != Map::kEntryFree) {
      return false;
    }
    found = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
    return true;
  });
  return found;
}

}  // namespace TMap
