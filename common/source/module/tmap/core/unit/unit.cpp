#include "common/source/module/tmap/core/unit/unit.h"

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {

namespace {

// The third 16-bit word of overridesA starts with this bit set.
constexpr size_t kUnitOverridesAWord2 = 4;
constexpr uint8_t kUnitOverridesAWord2Bit = 1u << 2;
// overridesC bytes 44..48: the terrain-aptitude overrides of layers 0..4.
constexpr size_t kUnitAptitudeOverrideAt = 44;
constexpr int32_t kUnitLargestSeed = 2147483647;

// Every member of the group once: master, master's carrier, then the
// main and carrier slots of both teams.
void CollectUnitGroupMembers(const Military::Group* group, std::vector<Military::Member*>* out) {
  out->clear();
  if (group == nullptr) return;
  auto add = [out](Military::Member* m) {
    if (m != nullptr && std::find(out->begin(), out->end(), m) == out->end()) out->push_back(m);
  };
  add(group->getMaster());
  add(group->getMasterSfs());
  for (int t = 0; t < 2; ++t) {
    const Military::GroupTeam* team = group->getTeam(t);
    if (team == nullptr) continue;
    for (int slot = 0; slot < team->getSlotCount(); ++slot) {
      add(team->getMember(slot, true));
      add(team->getSfsMember(slot));
    }
  }
}

}  // namespace

Unit::Unit() { InitFields(); }

Unit::Unit(Military::Member* member) {
  // The member's setUnit clears the member pointer of the unit it had.
  if (member != nullptr) member->setUnit(this);
  InitFields();
}

void Unit::InitFields() {
  overridesA[kUnitOverridesAWord2] |= kUnitOverridesAWord2Bit;
  for (size_t layer = 0; layer < 5; ++layer) {
    overridesC[kUnitAptitudeOverrideAt + layer] = GameState::kNoAptitudeOverride;
  }
  const int32_t maxHp = member_ != nullptr && member_->getMachine() != nullptr ? GetMaxHp() : 0;
  hp = maxHp;
  en = GetMaxEn();
  mp = member_ != nullptr
           ? static_cast<uint16_t>(std::max<int16_t>(0, member_->getPilotTensionMax()) / 2)
           : 0;
  kind = kUnit;
  terrainLayer = kLayerNone;
  SetDirection(0, false);
  perTurnCount = static_cast<uint8_t>(CalcPerTurnCount());
  explosionCell = CellPos::None();
  randomSeed =
      static_cast<uint32_t>(MersenneTwister::NextInt(GetSharedRandom(), 0, kUnitLargestSeed));
  pieceAlpha = 1.0f;
  occupiedRenderer_ = std::make_unique<OccupiedRangeRenderer>(this);
}

Unit::~Unit() {
  // A unit deleted while it rides or carries another leaves no pointer
  // behind in it (the members keep their own pairing), nor on its map.
  if (mount != nullptr && mount->rider == this) mount->rider = nullptr;
  if (rider != nullptr && rider->mount == this) rider->mount = nullptr;
  mount = nullptr;
  rider = nullptr;
  if (map != nullptr) map->RemoveObject(this, kNotPlaced, false);
  statusMarkerOn_ = false;
  sparkShown = false;
  occupiedRenderer_.reset();
  if (member_ != nullptr && member_->unit == this) member_->clearUnit();
}

void Unit::SetMember(Military::Member* member) {
  member_ = member;
  if (member != nullptr) occupiedRenderer_ = std::make_unique<OccupiedRangeRenderer>(this);
}

dav::math::Vector2 Unit::GetPlanePosition(bool centre) const {
  const dav::math::Vector3 world = GetWorldPosition(centre);
  return {world.x, world.z};
}

void Unit::OnCellChanged() {
  // The spark effect follows the cell by itself; a marker is never left
  // behind off the map.
  if (occupiedRenderer_ != nullptr) occupiedRenderer_->FollowUnit();
  if (cell.x < 0 || cell.y < 0) statusMarkerOn_ = false;
}

void Unit::SetMap(Map* newMap) {
  if (newMap != nullptr && newMap->HasNoLayerDistinction()) {
    state |= kStateNoLayers;
  } else {
    state &= ~kStateNoLayers;
  }
  if (member_ != nullptr && member_->isWarship()) {
    // The units sitting aboard travel with their warship.
    std::vector<Military::Member*> aboard;
    CollectUnitGroupMembers(member_->getGroup(), &aboard);
    for (Military::Member* m : aboard) {
      auto* unit = m != nullptr ? dynamic_cast<Unit*>(m->unit) : nullptr;
      if (unit == nullptr || unit == this || m->isWarship()) continue;
      if ((unit->state & kStateAboard) != 0) unit->SetMap(newMap);
    }
  }
  map = newMap;
}

// Update, Draw, the reloader and the marker and spark switches are the
// piece's (piece/unitpiece.cpp).

void Unit::RefreshSparkEffect() {
  if ((state & kStateSparkForced) != 0) return;
  const int32_t max = GetMaxHp();
  const double ratio = max > 0 ? static_cast<double>(hp) / static_cast<double>(max) : 0.0;
  sparkShown = ratio > 0.0 && ratio < 0.5;
}

void Unit::RefreshOccupiedRenderer() {
  if (occupiedRenderer_ != nullptr) occupiedRenderer_->Refresh();
}

Database::SpecId Unit::GetCrewPictureOverride(int crewSlot) const {
  if (crewSlot < 0 || crewSlot >= static_cast<int>(specSlots.size())) return Database::SpecId();
  return specSlots[static_cast<size_t>(crewSlot)];
}

bool Unit::IsInnateSkillSuppressed(int crewSlot, int skill) const {
  return IsCrewSkillSealed(crewSlot, skill);
}

uint8_t Unit::GetAptitudeOverride(int terrain) const {
  if (terrain < 0 || terrain > 4) return GameState::kNoAptitudeOverride;
  return overridesC[kUnitAptitudeOverrideAt + static_cast<size_t>(terrain)];
}

void Unit::SetAptitudeOverride(int terrain, uint8_t grade) {
  if (terrain < 0 || terrain > 4) return;
  overridesC[kUnitAptitudeOverrideAt + static_cast<size_t>(terrain)] = grade;
}

const GameState::WeaponUpgrade* Unit::FindWeaponUpgrade(uint8_t weaponNumber) const {
  for (const GameState::WeaponUpgrade& w : weaponUpgrades) {
    if (w.weaponNumber == weaponNumber) return &w;
  }
  return nullptr;
}

const GameState::Map* Unit::GetMap() const { return map; }

Database::CellAttribute Unit::GetCellAttribute() const {
  const Cell* c = map != nullptr ? map->GetCell(cell) : nullptr;
  return c != nullptr ? c->attribute : Database::CellAttribute();
}

}  // namespace TMap
