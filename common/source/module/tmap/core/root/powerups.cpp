#include "common/source/module/tmap/core/root/powerups.h"

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/unit/unit.h"

namespace TMap {
namespace {

constexpr uint8_t kSecretArmy = 5;
constexpr uint8_t kNoTensionChange = 6;
constexpr uint16_t kLastCategory = 9;
constexpr uint32_t kRestrictionPowerUpCleared = 1u << 5;
constexpr int32_t kReportDrawLevel = 2;
constexpr uint32_t kReportDrawRange = 100;
constexpr uint32_t kReportDrawHalf = 50;
constexpr int kTrainedStats[5] = {Military::Character::kShot, Military::Character::kMartial,
                                  Military::Character::kDefense, Military::Character::kResponse,
                                  Military::Character::kAwake};

// A unit's key is its machine's spec id text.
Unit* FindUnit(const std::vector<Unit*>& units, const std::string& key) {
  for (Unit* unit : units) {
    const Military::Machine* machine = unit != nullptr ? unit->GetUnitRecord() : nullptr;
    if (machine != nullptr && Database::formatSpecId(machine->spec.GetId()) == key) return unit;
  }
  return nullptr;
}

void ApplyRecord(const PowerUpRecord& r, Unit* unit, int32_t level, MersenneTwister* random) {
  if (Military::Machine* machine = unit->GetUnitRecord()) {
    machine->hpPoints += static_cast<int32_t>(r.hpBonus);
    machine->attackPoints += static_cast<int16_t>(r.machineBonus);
  }
  if (GetUnitArmyIndex(*unit) == kSecretArmy)
    unit->SetCharacterOverride(r.specText.c_str(), r.specValue);
  if (Military::Character* pilot = unit->GetCharacter(0)) {
    for (int i = 0; i < 5; ++i)
      pilot->addTraining(kTrainedStats[i], static_cast<int16_t>(r.statBonus[i]));
  }
  for (int layer = 0; layer < 5; ++layer)
    if (r.terrainAptitude[layer] != 0) unit->SetAptitudeOverride(layer, r.terrainAptitude[layer]);
  if (r.tension != kNoTensionChange) unit->SetTensionLevel(r.tension);
  if (r.flag0) unit->restrictions &= ~kRestrictionPowerUpCleared;
  if (r.flag1) unit->sealedWeapons = 0;
  if (r.flag2) unit->sealedAbilities.fill(0);
  unit->SetHp(unit->GetMaxHp());
  unit->value16F = static_cast<int16_t>(ChooseExtraAbility(r.extraA, random));
  unit->value16E = static_cast<int16_t>(ChooseExtraAbility(r.extraB, random));
  if (level > kReportDrawLevel && unit->value16E != 0) {
    if (DrawIndex(random, kReportDrawRange) + 1 > kReportDrawHalf) {
      unit->state |= Unit::kStateSelectValueE;
    } else {
      unit->state &= ~Unit::kStateSelectValueE;
    }
  }
}

}  // namespace

uint32_t DrawIndex(MersenneTwister* random, uint32_t count) {
  return MersenneTwister::NextIndex(*random, count);
}

uint16_t ChooseExtraAbility(uint16_t key, MersenneTwister* random) {
  if (key == 0 || key > kLastCategory) return key;
  const int32_t count = Database::GetAbilitySpecCount();
  if (count <= 0) return 0;
  for (int32_t draw = 0; draw < 2 * count; ++draw) {
    const Database::AbilitySpec spec = Database::GetAbilitySpec(
        static_cast<int32_t>(DrawIndex(random, static_cast<uint32_t>(count))));
    if (spec.GetCategory() == key && spec.IsAlwaysActive()) return spec.GetId();
  }
  return 0;
}

void ApplyPowerUps(const std::vector<PowerUpRecord>& records, const std::vector<Unit*>& units,
                   int32_t level, MersenneTwister* random) {
  for (const PowerUpRecord& record : records) {
    if (Unit* unit = FindUnit(units, record.unitKey)) ApplyRecord(record, unit, level, random);
  }
}

}  // namespace TMap
