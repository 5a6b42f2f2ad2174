#include "common/source/module/tmap/core/stage/mapunitrules.h"

#include "common/source/module/database/army.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/data/maptypetable.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"

namespace TMap {

namespace {

constexpr uint8_t kRuleTurningSizeClass = 6;
constexpr uint8_t kRuleNoMachineSizeClass = 7;
constexpr uint32_t kRuleStateAirborne = 1u << 3;

const Military::Machine* RuleMachine(const Unit& unit) {
  const Military::Member* member = unit.GetMember();
  return member != nullptr ? member->getMachine() : nullptr;
}

}  // namespace

uint8_t GetUnitSizeClass(const Unit& unit) {
  const Military::Machine* machine = RuleMachine(unit);
  return machine != nullptr ? machine->getSizeClass() : kRuleNoMachineSizeClass;
}

void CollectUnitFootprint(const Unit& unit, uint32_t direction, std::vector<CellPos>* offsets) {
  offsets->clear();
  const Military::Machine* machine = RuleMachine(unit);
  if (machine != nullptr && machine->getSizeClass() == kRuleTurningSizeClass) {
    const Database::RangeShape shape = machine->spec.GetFootprint();
    for (int i = 0; i < shape.GetCellCount(); ++i) {
      const auto [dx, dy] = shape.GetCell(i);
      offsets->push_back({dx, dy});
    }
    RotateShape(*offsets, static_cast<uint8_t>(direction & 0xFF));
  }
  if (offsets->empty()) offsets->push_back({0, 0});
}

uint8_t GetUnitArmyIndex(const Unit& unit) {
  const Military::Member* member = unit.GetMember();
  const Army* army = member != nullptr ? member->getArmy() : nullptr;
  return army != nullptr ? Army::indexOf(army) : Army::kNone;
}

Database::SpecId GetUnitMachineSpecId(const Unit& unit) {
  const Military::Machine* machine = RuleMachine(unit);
  return machine != nullptr ? machine->getSpecId() : Database::SpecId();
}

bool IsUnitWarship(const Unit& unit) {
  const Military::Machine* machine = RuleMachine(unit);
  return machine != nullptr && machine->isWarship();
}

bool IsUnitCarrierPlatform(const Unit& unit) {
  const Military::Machine* machine = RuleMachine(unit);
  return machine != nullptr && machine->isSfs();
}

bool IsUnitOpponent(const Unit& unit, const Unit& other) {
  if (&unit == &other) return false;
  const Military::Member* a = unit.GetMember();
  const Military::Member* b = other.GetMember();
  const Army* armyA = a != nullptr ? a->getArmy() : nullptr;
  const Army* armyB = b != nullptr ? b->getArmy() : nullptr;
  return armyA != nullptr && armyB != nullptr && armyA->isHostile(armyB);
}

bool CanUnitCarry(const Unit& carrier, const Unit& rider) {
  if (&carrier == &rider || carrier.rider != nullptr || !IsUnitCarrierPlatform(carrier)) {
    return false;
  }
  const Military::Machine* machine = RuleMachine(rider);
  return machine != nullptr && machine->isSfsCapable() &&
         GetUnitArmyIndex(carrier) == GetUnitArmyIndex(rider);
}

Unit* GetGroupWarshipUnit(const Unit& unit) {
  if (IsUnitWarship(unit) || (unit.state & Unit::kStateAboard) != 0) return nullptr;
  const Military::Member* member = unit.GetMember();
  const Military::Group* group = member != nullptr ? member->getGroup() : nullptr;
  const Military::Member* warship = group != nullptr ? group->getWarship() : nullptr;
  return warship != nullptr ? dynamic_cast<Unit*>(warship->unit) : nullptr;
}

uint8_t GetUnitLayerAptitude(const Unit& unit, int32_t layer, bool waterMap) {
  if (layer < 0 || layer > 4) return 0;
  const Unit& deciding = unit.mount != nullptr ? *unit.mount : unit;
  const Military::Machine* machine = RuleMachine(deciding);
  if (machine == nullptr) return 0;
  const int aptitude = machine->getAptitude(layer, waterMap);
  return aptitude >= 1 && aptitude <= 5 ? static_cast<uint8_t>(aptitude) : 0;
}

void SetUnitTerrainLayer(Unit& unit, uint8_t layer, bool forced) {
  if (layer >= Map::kNoLayer || forced) {
    unit.terrainLayer = layer > Map::kNoLayer ? Map::kNoLayer : layer;
    return;
  }
  const bool water = unit.map != nullptr && unit.map->IsWaterMap();
  const MapTypeRecord* type = unit.map != nullptr ? unit.map->GetTypeRecord() : nullptr;
  // The unit, then each rider in turn; a cycle of riders ends the walk.
  Unit* u = &unit;
  for (int guard = 0; u != nullptr && guard < 8; ++guard, u = u->rider) {
    if (RuleMachine(u->mount != nullptr ? *u->mount : *u) == nullptr) return;
    if (GetUnitLayerAptitude(*u, layer, water) == 0) return;
    if (type != nullptr) {
      const int32_t layerClass = type->GetLayerClass(layer);
      if (layerClass < 1 || layerClass > 3) return;
      u->terrainLayer = layer;
      u->state = layerClass == 1 ? u->state | kRuleStateAirborne : u->state & ~kRuleStateAirborne;
    } else {
      u->terrainLayer = layer;
      if (u->mount != nullptr) {
        u->state = (u->state & ~kRuleStateAirborne) | (u->mount->state & kRuleStateAirborne);
      }
    }
  }
}

const Unit* GetRiderOrSelf(const Unit* unit) {
  if (unit == nullptr) return nullptr;
  return unit->rider != nullptr ? unit->rider : unit;
}

UnitPlacement MakeUnitPlacement(const Unit& unit, std::vector<CellPos>* storage) {
  storage->clear();
  UnitPlacement p;
  p.unit = &unit;
  p.map = unit.map;
  p.cell = unit.cell;
  p.sizeClass = GetUnitSizeClass(unit);
  p.direction = unit.direction;
  const Map* map = unit.map;
  const Cell* own = map != nullptr ? map->GetCell(unit.cell) : nullptr;
  // Off the map, or standing on a cell held by another unit that is
  // neither a warship nor the platform it rides: no occupied cells.
  if (own != nullptr && (own->occupant == nullptr || own->occupant == &unit ||
                         own->occupant == unit.mount || IsUnitWarship(*own->occupant))) {
    std::vector<CellPos> offsets;
    CollectUnitFootprint(unit, unit.direction, &offsets);
    for (CellPos offset : offsets) {
      if (const Cell* cell = map->GetCell(unit.cell + offset); cell != nullptr) {
        storage->push_back(cell->GetPos());
      }
    }
  }
  p.occupied = *storage;
  return p;
}

}  // namespace TMap
