#include "common/source/module/tmap/core/unit/unit.h"

#include <algorithm>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/map.h"

namespace TMap {

Unit::~Unit() {
  // A unit deleted while it stands on a map leaves no pointer behind.
  if (map != nullptr) map->RemoveObject(this, Map::kNotPlaced, false);
  if (member_ != nullptr && member_->unit == this) member_->clearUnit();
}

Database::SpecId Unit::GetCrewPictureOverride(int crewSlot) const {
  if (crewSlot < 0 || crewSlot >= static_cast<int>(specSlots.size())) return Database::SpecId();
  return specSlots[static_cast<size_t>(crewSlot)];
}

bool Unit::IsInnateSkillSuppressed(int crewSlot, int skill) const {
  if (crewSlot < 0 || crewSlot >= static_cast<int>(crewSkillSeal.size()) || skill < 0 || skill > 7)
    return false;
  return (crewSkillSeal[static_cast<size_t>(crewSlot)] >> skill & 1u) != 0;
}

int32_t Unit::GetMaxHp() const {
  const Military::Machine* machine = member_ != nullptr ? member_->getMachine() : nullptr;
  return machine != nullptr ? std::max<int32_t>(1, machine->getMaxHp()) : 1;
}

int32_t Unit::GetMaxEn() const {
  const Military::Machine* machine = member_ != nullptr ? member_->getMachine() : nullptr;
  return machine != nullptr ? std::max<int32_t>(0, machine->getMaxEn()) : 0;
}

void Unit::SetHp(int32_t value) { hp_ = std::clamp(value, 0, GetMaxHp()); }

void Unit::SetEn(int32_t value) { en_ = std::clamp(value, 0, GetMaxEn()); }

uint8_t Unit::GetAptitudeOverride(int terrain) const {
  if (terrain < 0 || terrain > 4) return GameState::kNoAptitudeOverride;
  return overridesC[44 + static_cast<size_t>(terrain)];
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
