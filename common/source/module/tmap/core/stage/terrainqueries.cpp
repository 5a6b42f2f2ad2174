#include "common/source/module/tmap/core/stage/terrainqueries.h"

#include <algorithm>
#include <map>

#include "common/source/module/database/army.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/unit/unit.h"

namespace TMap {

namespace {

constexpr int32_t kMaxBonus = 50;
constexpr int32_t kSkyReduction = 10;
constexpr uint8_t kSkyLayer = 1;
constexpr uint8_t kUnderWaterLayer = 4;

// The attribute flag of a terrain layer; any other value tests all bits.
uint8_t LayerMask(uint8_t layer) {
  return layer <= kUnderWaterLayer ? static_cast<uint8_t>(1u << layer) : uint8_t{255};
}

}  // namespace

int32_t GetTerrainBonus(const Database::CellAttribute& attribute, uint8_t layer) {
  if (!attribute || layer == kUnderWaterLayer) return 0;
  const int32_t bonus = attribute.GetTerrainValue();
  if (layer == kSkyLayer) return std::clamp(bonus - kSkyReduction, 0, kMaxBonus);
  return std::min(bonus, kMaxBonus);
}

bool CellHasFlag(const Cell* cell, uint8_t mask) {
  return cell != nullptr && cell->attribute && cell->attribute.HasFlag(mask);
}

uint8_t GetCellTerrainValue(const Cell* cell, uint8_t kind, uint8_t index) {
  constexpr uint8_t kNoEntry = 255;
  if (cell == nullptr || !cell->attribute) return kNoEntry;
  const int table = kind == 1 ? 1 : kind == 3 ? 2 : 0;
  return Database::CellAttribute::LookupTerrainValue(cell->attribute.GetTerrainTable(table), index);
}

bool IsUnitAllowed(const Cell& cell, const Unit* unit) {
  if (unit == nullptr) return false;
  const uint8_t army = GetUnitArmyIndex(*unit);
  if (army >= Army::kNone) return false;
  if ((cell.armyMask >> army & 1u) == 0) return true;
  if (cell.map == nullptr) return false;
  const Database::SpecId spec = GetUnitMachineSpecId(*unit);
  const auto& exempt = cell.map->GetInfo().exemptSpecs;
  return std::find(exempt.begin(), exempt.end(), spec) != exempt.end();
}

UnitTerrain GetUnitTerrain(const Unit& unit) {
  UnitTerrain result;
  std::vector<Cell*> cells;
  unit.CollectOccupiedCells(&cells);
  if (cells.empty()) return result;
  const uint8_t layer = unit.terrainLayer;
  const uint8_t mask = LayerMask(layer);
  // Keyed by the record's place in the resident table: the table's order.
  std::map<const uint8_t*, int> flagged;
  std::map<const uint8_t*, int> all;
  uint32_t sum = 0;
  for (const Cell* cell : cells) {
    const Database::CellAttribute attribute =
        cell != nullptr ? cell->attribute : Database::CellAttribute{};
    if (attribute) {
      if (attribute.HasFlag(mask)) ++flagged[attribute.Data()];
      ++all[attribute.Data()];
    }
    sum += static_cast<uint32_t>(GetTerrainBonus(attribute, layer));
  }
  const std::map<const uint8_t*, int>& table = flagged.empty() ? all : flagged;
  int best = 0;
  const uint8_t* dominant = nullptr;
  for (const auto& [record, count] : table) {
    if (count > best) {
      best = count;
      dominant = record;
    }
  }
  if (dominant != nullptr) result.attribute = Database::CellAttribute(dominant);
  result.averageBonus = sum / static_cast<uint32_t>(cells.size());
  return result;
}

void CollectStandingUnits(const Map& map, std::vector<Unit*>* out) {
  out->clear();
  for (MapObject* object : map.GetObjects()) {
    if (object == nullptr || !object->IsUnit()) continue;
    auto* unit = static_cast<Unit*>(object);
    if (map.GetCell(unit->cell) == nullptr) continue;
    if (unit->GetMount() != nullptr || unit->GetRider() != nullptr) continue;
    out->push_back(unit);
  }
}

void CollectOpponents(const Map& map, std::vector<Unit*>* out, const Unit* unit) {
  out->clear();
  if (unit == nullptr) return;
  for (MapObject* object : map.GetObjects()) {
    if (object == nullptr || !object->IsUnit()) continue;
    auto* other = static_cast<Unit*>(object);
    if ((other->state & Unit::kStateStatusMarker) != 0 && unit->IsOpponent(other))
      out->push_back(other);
  }
}

}  // namespace TMap
