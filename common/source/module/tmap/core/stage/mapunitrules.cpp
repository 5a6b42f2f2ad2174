#include "common/source/module/tmap/core/stage/mapunitrules.h"

#include <algorithm>

#include "common/source/module/database/army.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/data/maptypetable.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"

namespace TMap {

namespace {

constexpr uint8_t kRuleNoMachineSizeClass = 7;
constexpr uint32_t kRuleColorModeShift = 19;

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
  *offsets = unit.GetFootprintForDirection(static_cast<uint8_t>(direction & 0xFF)).offsets;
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

bool IsUnitWarship(const Unit& unit) { return unit.IsWarship(); }

bool IsUnitCarrierPlatform(const Unit& unit) { return unit.IsCarrierPlatform(); }

bool IsUnitOpponent(const Unit& unit, const Unit& other) {
  return &unit != &other && unit.IsOpponent(&other);
}

bool CanUnitCarry(const Unit& carrier, const Unit& rider) { return carrier.CanCarry(&rider); }

Unit* GetGroupWarshipUnit(const Unit& unit) {
  if (unit.IsWarship() || (unit.state & Unit::kStateAboard) != 0) return nullptr;
  return unit.GetGroupWarship();
}

uint8_t GetUnitLayerAptitude(const Unit& unit, int32_t layer, bool waterMap) {
  if (layer < 0 || layer > 4) return 0;
  const Unit& deciding = unit.mount != nullptr ? *unit.mount : unit;
  const uint8_t aptitude = deciding.GetTerrainAptitude(layer, waterMap);
  return aptitude >= 1 && aptitude <= 5 ? aptitude : 0;
}

void SetUnitTerrainLayer(Unit& unit, uint8_t layer, bool forced) {
  unit.ChangeTerrainLayer(layer > Map::kNoLayer ? Map::kNoLayer : layer, forced);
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

int16_t MeasureUnitDistance(const Unit* a, const Unit* b, bool nearest, CellPos* outCell) {
  if (outCell != nullptr) *outCell = CellPos::None();
  if (a == nullptr || b == nullptr) return -1;
  std::vector<CellPos> cellsA;
  std::vector<CellPos> cellsB;
  const UnitPlacement pa = MakeUnitPlacement(*a, &cellsA);
  const UnitPlacement pb = MakeUnitPlacement(*b, &cellsB);
  return UnitDistance(&pa, &pb, nearest, outCell);
}

bool IsUnitWithinRange(const Unit* a, const Unit* b, uint8_t r1, uint8_t r2) {
  if (a == nullptr || b == nullptr) return false;
  std::vector<CellPos> cellsA;
  std::vector<CellPos> cellsB;
  const UnitPlacement pa = MakeUnitPlacement(*a, &cellsA);
  const UnitPlacement pb = MakeUnitPlacement(*b, &cellsB);
  return IsUnitInRange(&pa, &pb, r1, r2);
}

bool IsCellWithinRange(const Unit* a, CellPos cell, uint8_t r1, uint8_t r2) {
  if (a == nullptr) return false;
  std::vector<CellPos> cells;
  const UnitPlacement pa = MakeUnitPlacement(*a, &cells);
  return IsCellInRange(&pa, cell, r1, r2);
}

const Unit* FindNextUnitInReadingOrder(const std::vector<Unit*>& units, CellPos cell, bool forward,
                                       bool skipCarried) {
  std::vector<OrderedUnit> order;
  order.reserve(units.size());
  const Map* map = nullptr;
  for (const Unit* u : units) {
    if (u == nullptr) continue;
    if (map == nullptr) map = u->map;
    order.push_back({u, u->cell, u->rider != nullptr});
  }
  const Unit* atCursor = map != nullptr ? map->GetUnitAtCursor(true) : nullptr;
  const OrderedUnit cursorUnit{atCursor, atCursor != nullptr ? atCursor->cell : CellPos::None(),
                               atCursor != nullptr && atCursor->rider != nullptr};
  return static_cast<const Unit*>(FindNextUnitInOrder(
      order, atCursor != nullptr ? &cursorUnit : nullptr, cell, forward, skipCarried));
}

uint8_t GetUnitColorIndex(const Unit* unit) {
  if (unit == nullptr) return 0;
  const Military::Member* member = unit->GetMember();
  if (member != nullptr && member->isGroupMaster()) return 6;
  if ((unit->state >> kRuleColorModeShift & 3u) == 2) return 7;
  return GetUnitArmyIndex(*unit);
}

void CollectPlayerSideUnits(std::vector<Unit*>* out, bool skipCarriers) {
  out->clear();
  const TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (stage == nullptr) return;
  for (const auto& unit : stage->GetUnits()) {
    if (GetUnitArmyIndex(*unit) > 1 || unit->map == nullptr || !unit->map->IsEnabled() ||
        unit->placement != Map::kPlaced) {
      continue;
    }
    if (skipCarriers && IsUnitCarrierPlatform(*unit)) continue;
    out->push_back(unit.get());
  }
}

namespace {
constexpr uint8_t kRuleTintNoDive = 1u << 2;
void ApplyRuleNoTint(Unit& unit, bool noTint) {
  unit.tintFlags = static_cast<uint8_t>(noTint ? unit.tintFlags | kRuleTintNoDive
                                               : unit.tintFlags & ~kRuleTintNoDive);
}
}  // namespace

void SetUnitBright(Unit& unit, bool bright, bool alsoMount, bool noTint) {
  unit.drawFlags = static_cast<uint8_t>(bright ? unit.drawFlags | Unit::kDrawBright
                                               : unit.drawFlags & ~Unit::kDrawBright);
  // A chain of mounts ends; a cycle would not.
  if (alsoMount && unit.mount != nullptr && unit.mount != &unit) {
    SetUnitBright(*unit.mount, bright, false, false);
  }
  ApplyRuleNoTint(unit, noTint);
}

void SetUnitsBright(const std::vector<Unit*>& units, const std::vector<Unit*>& brightList,
                    bool bright, bool alsoMount, bool noTint) {
  for (Unit* unit : units) {
    if (unit == nullptr) continue;
    const bool on =
        bright && std::find(brightList.begin(), brightList.end(), unit) != brightList.end();
    SetUnitBright(*unit, on, alsoMount, false);
    ApplyRuleNoTint(*unit, on && noTint);
  }
}

void SetAllUnitsBright(const std::vector<Unit*>& units, bool bright, bool noTint) {
  for (Unit* unit : units) {
    if (unit == nullptr) continue;
    SetUnitBright(*unit, bright, true, false);
    ApplyRuleNoTint(*unit, noTint);
  }
}

namespace {
void OrderRuleWeaponViews(const std::vector<Military::MachineWeapon>& views,
                          std::vector<Military::MachineWeapon>* out) {
  std::vector<WeaponSlotRange> slots;
  for (const Military::MachineWeapon& view : views) {
    if (!view) continue;
    slots.push_back({&view, view.getMinRange(), view.getMaxRange(), view.isMapWeapon()});
  }
  OrderWeaponSlots(&slots);
  for (const WeaponSlotRange& slot : slots) {
    out->push_back(*static_cast<const Military::MachineWeapon*>(slot.weapon));
  }
}
}  // namespace

void CollectMachineWeapons(const Military::Machine* machine,
                           std::vector<Military::MachineWeapon>* out) {
  out->clear();
  if (machine == nullptr) return;
  std::vector<Military::MachineWeapon> views;
  for (int i = 0; i < machine->getWeaponCount(); ++i) views.push_back(machine->getWeapon(i));
  OrderRuleWeaponViews(views, out);
}

void CollectUnitWeapons(const Unit* unit, std::vector<Military::MachineWeapon>* out) {
  out->clear();
  if (unit == nullptr) return;
  std::vector<Military::MachineWeapon> views;
  for (int n = 1; n <= unit->CountUsableWeapons(); ++n) views.push_back(unit->GetUsableWeapon(n));
  OrderRuleWeaponViews(views, out);
}

int CountAdjacentGroupUnits(const Unit& unit) {
  std::vector<Unit*> group;
  unit.CollectGroupUnits(&group);
  std::vector<std::vector<CellPos>> storage(group.size() + 1);
  std::vector<UnitPlacement> placements(group.size());
  std::vector<GroupUnitPlacement> members(group.size());
  for (size_t i = 0; i < group.size(); ++i) {
    placements[i] = MakeUnitPlacement(*group[i], &storage[i]);
    members[i] = {&placements[i], IsUnitCarrierPlatform(*group[i])};
  }
  const UnitPlacement self = MakeUnitPlacement(unit, &storage.back());
  return CountAdjacentGroupUnits(&self, IsUnitCarrierPlatform(unit), unit.rider != nullptr,
                                 members);
}

}  // namespace TMap
