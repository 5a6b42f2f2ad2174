// The unit's footprint, direction, terrain layer and form: what it covers,
// which way it faces, on which layer of its cell it stands, and its
// machine's conversions, with what each asks of the map.

#include <algorithm>
#include <cstdlib>

#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/data/maptypetable.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"

namespace TMap {

namespace {

constexpr uint8_t kFormLargeSizeClass = 6;

Military::Machine* FormUnitMachine(const Unit& unit) {
  Military::Member* member = unit.GetMember();
  return member != nullptr ? member->getMachine() : nullptr;
}

bool FormIsCarrierPlatform(const Unit& unit) {
  const Military::Machine* machine = FormUnitMachine(unit);
  return machine != nullptr && machine->isSfs();
}

bool FormIsWarship(const Unit& unit) {
  const Military::Machine* machine = FormUnitMachine(unit);
  return machine != nullptr && machine->isWarship();
}

Unit* FormUnitMount(const Unit& unit) { return unit.mount; }
Unit* FormUnitRider(const Unit& unit) { return unit.rider; }

// The ability a conversion kind asks of the machine (0: one no machine
// has); -1 for kind 8, which asks none.
int32_t FormChangeAbility(uint8_t kind) {
  constexpr uint8_t kKindAsksNoAbility = 8;
  return kind == kKindAsksNoAbility ? -1 : Database::GetConversionAbilityId(kind);
}

// Kinds that remember the spec before the change.
bool KeepsBaseSpec(uint8_t kind) { return kind == 5 || kind == 6 || kind == 19; }
// Kinds that switch the weapon set.
bool TogglesWeaponSet(uint8_t kind) { return kind >= 16 && kind <= 18; }

}  // namespace

// ---- Footprint and cells ----

Cell* Unit::GetCurrentCell() const { return map != nullptr ? map->GetCell(cell) : nullptr; }

Footprint Unit::GetFootprintForDirection(uint8_t dir) const {
  const Military::Machine* machine = FormUnitMachine(*this);
  if (machine == nullptr) return Footprint();
  Footprint footprint;
  if (machine->getSizeClass() == kFormLargeSizeClass) {
    footprint = Footprint::FromShape(machine->spec.GetFootprint());
  }
  if (footprint.IsEmpty()) {
    // One cell: a machine of size class 0..5, or a large one without shape.
    footprint.offsets.push_back({0, 0});
    footprint.width = 1;
    footprint.height = 1;
    return footprint;
  }
  return RotateFootprint(footprint, dir);
}

bool Unit::HasRegularFootprint() const {
  const Military::Machine* machine = FormUnitMachine(*this);
  return !FormIsCarrierPlatform(*this) && machine != nullptr &&
         machine->getSizeClass() < kFormLargeSizeClass;
}

void Unit::CollectOccupiedCells(std::vector<Cell*>* list) const {
  list->clear();
  if (map == nullptr) return;
  const Cell* own = map->GetCell(cell);
  if (own == nullptr) return;
  if (own->occupant != nullptr && own->occupant != this && !FormIsWarship(*own->occupant) &&
      own->occupant != FormUnitMount(*this)) {
    return;
  }
  for (const CellPos& offset : GetFootprint().offsets) {
    if (Cell* c = map->GetCell(cell + offset); c != nullptr) list->push_back(c);
  }
}

void Unit::CopyOccupiedCells(std::vector<Cell*>* list) const {
  std::vector<Cell*> own;
  CollectOccupiedCells(&own);
  *list = own;
}

void Unit::GetOccupiedBounds(CellPos* low, CellPos* high) const {
  *low = {32767, 32767};
  *high = {-32768, -32768};
  std::vector<Cell*> cells;
  CollectOccupiedCells(&cells);
  for (const Cell* c : cells) {
    low->x = std::min(low->x, c->x);
    low->y = std::min(low->y, c->y);
    high->x = std::max(high->x, c->x);
    high->y = std::max(high->y, c->y);
  }
}

// ---- Direction ----

uint8_t Unit::DirectionTowards(CellPos from, CellPos to) {
  const int32_t dx = static_cast<int32_t>(from.x) - to.x;
  const int32_t dy = static_cast<int32_t>(from.y) - to.y;
  if (std::abs(dx) < std::abs(dy)) return dy <= 0 ? 2 : 0;
  return dx > 0 ? 3 : 1;
}

void Unit::SetDirection(uint8_t dir, bool forced) {
  // A rider turns with its platform: the two come apart, the platform
  // turns, and the rider goes back on (taking the platform's direction).
  Unit* platform = mount;
  Unit* carried = rider;
  if (platform != nullptr) {
    platform->SetRider(nullptr);
    platform->SetDirection(dir, false);
  }
  if (carried != nullptr) SetRider(nullptr);
  // The pieces face the new way at once (a turning show ends here too).
  SetPiecesDirection(dir);

  const Military::Machine* machine = FormUnitMachine(*this);
  if (machine != nullptr && machine->getSizeClass() == kFormLargeSizeClass) {
    const bool offMap = map == nullptr || map->GetCell(cell) == nullptr;
    const bool turns = forced || offMap ||
                       map->GetUnitEntryState(map->GetCell(cell), this, dir, IsOnUnusableLayer()) ==
                           Map::kEntryFree;
    if (turns) {
      const CellPos keptCell = cell;
      const uint8_t keptLayer = terrainLayer;
      Map* keptMap = map;
      bool wasListed = false;
      if (keptMap != nullptr) {
        wasListed = keptMap->ContainsObject(this);
        keptMap->RemoveObject(this, kNeverAboard, false);
      }
      footprint = GetFootprintForDirection(dir);
      direction = dir;
      if (keptMap != nullptr && wasListed &&
          (FormIsWarship(*this) || (state & kStateAboard) == 0)) {
        if (forced) {
          keptMap->PlaceObjectAt(this, keptCell, true, Map::kEntryOwnWarship, false, false);
        } else {
          keptMap->PlaceUnitNear(this, keptCell, false);
        }
        if (map != nullptr && map->GetUnitLayerFit(this, keptLayer) > 0) {
          ChangeTerrainLayer(keptLayer, false);
        }
      }
      RefreshOccupiedRenderer();
    }
  } else {
    direction = dir;
  }

  if (platform != nullptr) platform->SetRider(this);
  if (carried != nullptr) SetRider(carried);
}

void Unit::TurnTowardsCell(CellPos target, bool regularOnly) {
  if (regularOnly) {
    const Military::Machine* machine = FormUnitMachine(*this);
    if (machine == nullptr || machine->getSizeClass() >= kFormLargeSizeClass) return;
  }
  SetDirection(DirectionTowards(cell, target), false);
}

void Unit::TurnTowardsUnit(const Unit* other, bool regularOnly) {
  if (other == nullptr) return;
  std::vector<Cell*> cells;
  other->CollectOccupiedCells(&cells);
  const Cell* nearest = nullptr;
  int32_t best = 0;
  for (const Cell* c : cells) {
    const int32_t dx = static_cast<int32_t>(c->x) - cell.x;
    const int32_t dy = static_cast<int32_t>(c->y) - cell.y;
    const int32_t d = dx * dx + dy * dy;
    if (nearest == nullptr || d < best) {
      nearest = c;
      best = d;
    }
  }
  if (nearest != nullptr) TurnTowardsCell(nearest->GetPos(), regularOnly);
}

bool Unit::IsOnUnusableLayer() const {
  const Unit* lowest = this;
  for (int guard = 0; guard < 8; ++guard) {
    Unit* below = FormUnitMount(*lowest);
    if (below == nullptr || below == this) break;
    lowest = below;
  }
  if (lowest->map == nullptr) return true;
  return lowest->map->GetUnitLayerFit(lowest, lowest->terrainLayer) < 1;
}

// ---- Terrain layer ----

void Unit::ChangeTerrainLayer(uint8_t layer, bool forced) {
  SetTerrainLayer(layer, forced, map != nullptr && map->IsWaterMap());
}

void Unit::SetTerrainLayer(uint8_t layer, bool forced, bool waterMap) {
  if (layer >= kLayerNone || forced) {
    terrainLayer = std::min(layer, kLayerNone);
    return;
  }
  Unit* u = this;
  for (int guard = 0; u != nullptr && guard < 8; ++guard) {
    Unit* mount = FormUnitMount(*u);
    const Unit& deciding = mount != nullptr ? *mount : *u;
    const Military::Machine* machine = FormUnitMachine(deciding);
    if (machine == nullptr) return;
    const int aptitude = machine->getAptitude(layer, waterMap);
    if (aptitude < 1 || aptitude > 5) return;
    const MapTypeRecord* type = u->map != nullptr ? u->map->GetTypeRecord() : nullptr;
    if (type != nullptr) {
      const int32_t layerClass = type->GetLayerClass(layer);
      if (layerClass >= 1 && layerClass <= 3) {
        u->terrainLayer = layer;
        u->SetAirborne(layerClass == 1);
      }
    } else {
      u->terrainLayer = layer;
      if (mount != nullptr) u->SetAirborne((mount->state & kStateAirborne) != 0);
    }
    Unit* next = FormUnitRider(*u);
    if (next == this) break;
    u = next;
  }
}

uint8_t Unit::GetTerrainAptitude(int layer, bool waterMap) const {
  const Military::Machine* machine = FormUnitMachine(*this);
  if (machine == nullptr) return 0;
  return static_cast<uint8_t>(machine->getAptitude(layer, waterMap));
}

bool Unit::IsOnLayer(uint8_t layer) const {
  return map != nullptr && !map->HasNoLayerDistinction() && terrainLayer == layer;
}

void Unit::SetAirborne(bool on) { state = on ? state | kStateAirborne : state & ~kStateAirborne; }

// ---- Other state setters ----

void Unit::SetColorMode(uint8_t mode) {
  const uint32_t capped = std::min<uint32_t>(mode, 3);
  state = (state & ~kStateColorModeMask) | capped << kStateColorModeShift;
}

void Unit::SetAltWeaponSet(bool on) {
  state = on ? state | kStateAltWeapons : state & ~kStateAltWeapons;
}

void Unit::SetRaisedOrder(bool on) {
  Unit* u = this;
  for (int guard = 0; u != nullptr && guard < 8; ++guard) {
    u->pieceFlags = on ? static_cast<uint8_t>(u->pieceFlags | kPieceRaised)
                       : static_cast<uint8_t>(u->pieceFlags & ~kPieceRaised);
    Unit* next = FormUnitRider(*u);
    if (next == this) break;
    u = next;
  }
}

// ---- Form change ----

Database::MachineSpec Unit::GetFormChangeTarget(uint8_t kind, uint8_t parameter) const {
  if ((state & kStateNoAction) != 0 || (restrictions & kRestrictOutOfAction) != 0 ||
      (restrictions & kRestrictFormLocked) != 0) {
    return Database::MachineSpec();
  }
  Military::Machine* machine = FormUnitMachine(*this);
  if (machine == nullptr) return Database::MachineSpec();
  const int32_t ability = FormChangeAbility(kind);
  uint8_t placing = parameter;
  if (ability >= 0) {
    if (ability == 0 || !HasUnitAbility(static_cast<uint16_t>(ability))) {
      return Database::MachineSpec();
    }
    placing = 0;
  }
  const Database::MachineSpec target = machine->getConversion(kind);
  // A unit aboard its warship stands on no cell of its own (its cell is
  // the warship's): nothing there to fit, as without a map.
  if (!target || map == nullptr || IsAboard()) return target;

  // The target must fit where the unit stands: the machine takes the
  // target's spec for the test only.
  const Database::MachineSpec current = machine->spec;
  machine->setSpecPointer(target, false);
  const Cell* here = map->GetCell(cell);
  const uint32_t directionWord = direction | static_cast<uint32_t>(placing) << 8;
  const bool fits =
      map->GetCellEntryState(here, this, directionWord) == Map::kEntryFree ||
      (here != nullptr && here->occupant != nullptr && here->occupant == FormUnitMount(*this));
  machine->setSpecPointer(current, false);
  return fits ? target : Database::MachineSpec();
}

bool Unit::CanChangeForm(uint8_t kind) const {
  if ((restrictions & kRestrictFormLocked) != 0) return false;
  return static_cast<bool>(GetFormChangeTarget(kind, 0));
}

void Unit::ChangeForm(uint8_t kind, bool reload) {
  Military::Machine* machine = FormUnitMachine(*this);
  if (machine == nullptr) return;
  const Database::MachineSpec target = GetFormChangeTarget(kind, 0);
  if (!baseSpec.IsNone() && !target) {
    const Database::SpecId back = baseSpec;
    SetMachineSpec(back, true);
    baseSpec = Database::SpecId();
    return;
  }
  // Without a target there is nothing to change into: the conversion
  // below would otherwise take a form that does not fit on the unit's
  // cell, or is locked, without placing the unit again.
  if (!target) return;
  if (KeepsBaseSpec(kind) && baseSpec.IsNone()) baseSpec = machine->getSpecId();
  if (TogglesWeaponSet(kind)) state ^= kStateAltWeapons;

  const bool sizeChanged = target.GetSizeClass() != machine->getSizeClass();
  // Where the unit stood, kept before it leaves the map so it can be put
  // back there.
  Map* oldMap = map;
  const CellPos oldCell = cell;
  if (sizeChanged && map != nullptr) map->RemoveObject(this, placement, false);
  machine->convertTo(kind);
  AfterSpecChange(reload, sizeChanged, oldMap, oldCell);
}

void Unit::SetMachineSpec(const Database::SpecId& id, bool reload) {
  Military::Machine* machine = FormUnitMachine(*this);
  if (machine == nullptr) return;
  const Database::MachineSpec spec = Database::FindMachineSpec(id);
  const bool sizeChanged = spec.GetSizeClass() != machine->getSizeClass();
  Map* oldMap = map;
  const CellPos oldCell = cell;
  if (sizeChanged && map != nullptr && map->GetCell(cell) != nullptr) {
    map->RemoveObject(this, placement, false);
  }
  machine->setSpecPointer(spec, false);
  AfterSpecChange(reload, sizeChanged, oldMap, oldCell);
}

void Unit::AfterSpecChange(bool reload, bool sizeChanged, Map* oldMap, CellPos oldCell) {
  if (reload) RequestPiece(0);
  if (sizeChanged) RefreshOccupiedRenderer();
  Map* target = map != nullptr ? map : (sizeChanged ? oldMap : nullptr);
  if (target == nullptr || (!FormIsWarship(*this) && (state & kStateAboard) != 0)) return;
  const bool noAptitude = GetTerrainAptitude(terrainLayer, target->IsWaterMap()) == 0 &&
                          FormUnitMount(*this) == nullptr;
  if (sizeChanged || noAptitude) {
    const CellPos at = sizeChanged ? oldCell : cell;
    target->PlaceObjectAt(this, at, false, Map::kEntryOwnWarship, false, false);
    SetStatusMarker((state & kStateStatusMarker) != 0);
  }
}

}  // namespace TMap
