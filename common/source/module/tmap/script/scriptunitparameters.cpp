// Unit parameters a stage script reads and overrides during a stage: the
// machine's values, the crew's stats, option parts of a computer-side
// machine, the machine and pilot specs, terrain aptitudes, weapon power and
// hit rate, and the weapons and abilities a unit may use. Values go into
// the game-data records or into the live unit; the combat rules read them
// from there.

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/scriptfamilies.h"
#include "native/log.h"

namespace TMap::Script {
namespace {

// The computer players' pool: only its machines take parts from scripts.
constexpr uint8_t kComputerPool = 1;
constexpr int32_t kMaxWeaponPower = 99900;
// A weapon override holds its power change in 16 bits: the widest change
// in whole hundreds it can keep, either way.
constexpr int32_t kMaxPowerBonus = 32700;
constexpr int32_t kPowerStep = 100;
constexpr int32_t kMaxHitRate = 100;
// Weapon n is bit n - 1 of the forbid mask in the normal form and bit
// n + 15 in the alternate form: each form owns 16 bits.
constexpr int32_t kWeaponsPerForm = 16;
constexpr uint16_t kNoRangeShape = 0xFFFF;
constexpr int kCrewSlots = 6;

constexpr const char* kCharacterKeys[Military::Character::kStatCount] = {
    "Shot",       "Martial",       "Defense",  "Response",    "Kf",   "Command",
    "Assistance", "Communication", "Steering", "Maintenance", "Charm"};

// The unit the id at `index` names; null for no unit. A negative id is
// the script's "no unit"; an id past the list's end is said once per call.
Unit* ResolveUnit(lua_State* L, int index, const char* function) {
  const Context* context = GetContext(L);
  if (context == nullptr) return nullptr;
  const int32_t id = ReadInt32(L, index);
  if (id < 0) return nullptr;
  if (id >= context->GetUnitCount()) {
    native::Log("[ScriptInterface] %s: unit %d is not on the unit list (%d units)\n", function, id,
                context->GetUnitCount());
    return nullptr;
  }
  return context->GetUnitObject(id);
}

// Field `key` of the table at `index` with the script's integer conversion;
// 0 when missing.
int32_t ReadField(lua_State* L, int index, const char* key) {
  lua_getfield(L, index, key);
  const int32_t value = ReadInt32(L, -1);
  lua_pop(L, 1);
  return value;
}

void SetField(lua_State* L, const char* key, int64_t value) {
  lua_pushinteger(L, static_cast<lua_Integer>(value));
  lua_setfield(L, -2, key);
}

// The adjustment that brings a stat whose value is `current` with the
// adjustment `held` to `wanted`, kept within the adjustment's type.
template <typename T>
int32_t Readjust(int32_t wanted, int32_t held, int32_t current) {
  const int64_t value = static_cast<int64_t>(wanted) + held - current;
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// The table argument at `index`, or false (with a line) for anything else.
bool CheckTable(lua_State* L, int index, const char* function) {
  if (lua_istable(L, index)) return true;
  native::Log("[ScriptInterface] %s: argument %d is not a table; nothing is changed\n", function,
              index);
  return false;
}

int GetParameter(lua_State* L) {
  lua_newtable(L);
  const Unit* unit = ResolveUnit(L, 1, "GetParameter");
  if (unit == nullptr) return 1;
  const Military::Machine* machine = unit->GetUnitRecord();
  SetField(L, "Hp", unit->GetHp());
  SetField(L, "MaxHp", machine != nullptr ? machine->getMaxHp() : 0);
  SetField(L, "En", unit->GetEn());
  SetField(L, "MaxEn", machine != nullptr ? machine->getMaxEn() : 0);
  SetField(L, "Attack", machine != nullptr ? machine->getAttack() : 0);
  SetField(L, "Defense", machine != nullptr ? machine->getDefense() : 0);
  SetField(L, "Mobility", machine != nullptr ? machine->getMobility() : 0);
  SetField(L, "Move", unit->GetMovePower());
  return 1;
}

// Each step sees the one before: HP, max HP, EN, max EN, the three
// combat values, the move.
int SetParameter(lua_State* L) {
  Unit* unit = ResolveUnit(L, 1, "SetParameter");
  if (unit == nullptr || !CheckTable(L, 2, "SetParameter")) return 0;
  Military::Machine* machine = unit->GetUnitRecord();
  unit->SetHp(ReadField(L, 2, "Hp"));
  if (machine != nullptr) {
    // Rounded to a multiple of 10 and the live HP lowered by the record.
    machine->setHp(
        Readjust<int32_t>(ReadField(L, 2, "MaxHp"), machine->hpPoints, machine->getMaxHp()));
  }
  unit->SetEn(ReadField(L, 2, "En"));
  if (machine != nullptr) {
    machine->setEn(
        Readjust<int16_t>(ReadField(L, 2, "MaxEn"), machine->enPoints, machine->getMaxEn()));
    machine->attackPoints =
        Readjust<int16_t>(ReadField(L, 2, "Attack"), machine->attackPoints, machine->getAttack());
    machine->defensePoints = Readjust<int16_t>(ReadField(L, 2, "Defense"), machine->defensePoints,
                                               machine->getDefense());
    machine->mobilityPoints = Readjust<int16_t>(ReadField(L, 2, "Mobility"),
                                                machine->mobilityPoints, machine->getMobility());
  }
  const auto move = static_cast<uint8_t>(ReadField(L, 2, "Move"));
  unit->moveOverride = move;
  if (unit->mount != nullptr) unit->mount->moveOverride = move;
  return 0;
}

// The character in the crew slot at `index` (0 the pilot); null with a
// line for an empty slot.
Military::Character* ResolveCrew(lua_State* L, const Unit& unit, int index, const char* function) {
  const int32_t slot = ReadInt32(L, index);
  Military::Character* character =
      slot >= 0 && slot < kCrewSlots ? unit.GetCharacter(slot) : nullptr;
  if (character == nullptr)
    native::Log("[ScriptInterface] %s: crew slot %d holds no character\n", function, slot);
  return character;
}

int GetCharacterParameter(lua_State* L) {
  lua_newtable(L);
  const Unit* unit = ResolveUnit(L, 1, "GetCharacterParameter");
  if (unit == nullptr) return 1;
  const Military::Character* character = ResolveCrew(L, *unit, 2, "GetCharacterParameter");
  if (character == nullptr) return 1;
  for (int stat = 0; stat < Military::Character::kStatCount; ++stat)
    SetField(L, kCharacterKeys[stat], character->getStat(stat));
  return 1;
}

int SetCharacterParameter(lua_State* L) {
  const Unit* unit = ResolveUnit(L, 1, "SetCharacterParameter");
  if (unit == nullptr || !CheckTable(L, 3, "SetCharacterParameter")) return 0;
  Military::Character* character = ResolveCrew(L, *unit, 2, "SetCharacterParameter");
  if (character == nullptr) return 0;
  for (int stat = 0; stat < Military::Character::kStatCount; ++stat) {
    character->training[stat] = Readjust<int16_t>(
        ReadField(L, 3, kCharacterKeys[stat]), character->training[stat], character->getStat(stat));
  }
  return 0;
}

// A new part of the computer players' pool takes the slot. The old part
// is released only once the new one is fitted: a part the machine refuses
// leaves the slot as it was and goes back to the pool.
int SetOptionParts(lua_State* L) {
  const Unit* unit = ResolveUnit(L, 1, "SetOptionParts");
  if (unit == nullptr) return 0;
  const int32_t slot = std::clamp(ReadInt32(L, 2), 0, Military::Machine::kPartSlots - 1);
  const Military::Member* member = unit->GetMember();
  if (member == nullptr || member->owner != kComputerPool) return 0;
  const int32_t id = ReadInt32(L, 3);
  const Database::AbilitySpec spec = id > 0 && id <= 0xFFFF
                                         ? Database::FindAbilitySpec(static_cast<uint16_t>(id))
                                         : Database::AbilitySpec();
  Military::Machine* machine = unit->GetUnitRecord();
  if (!spec) {
    native::Log("[ScriptInterface] SetOptionParts: no ability %d\n", id);
    return 0;
  }
  Military::Buffers* pool = machine != nullptr ? machine->pool() : nullptr;
  if (pool == nullptr) return 0;
  Military::OptionPart* part = pool->allocOptionPart();
  if (part == nullptr) {
    native::Log("[ScriptInterface] SetOptionParts: no free option part for ability %d\n", id);
    return 0;
  }
  part->spec = spec;
  Military::OptionPart* old = machine->getOptionPart(slot);
  if (machine->canTakeOptionPart(part)) machine->fitOptionPart(part, slot);
  if (machine->getOptionPart(slot) != part) {
    native::Log("[ScriptInterface] SetOptionParts: ability %d does not fit the machine\n", id);
    part->release();
    return 0;
  }
  if (old != nullptr && old != part) old->release();
  return 0;
}

// HP and EN at the new maximums after a spec change.
void Refill(Unit* unit) {
  unit->SetHp(unit->GetMaxHp());
  unit->SetEn(unit->GetMaxEn());
}

int ChangeMachineSpec(lua_State* L) {
  Unit* unit = ResolveUnit(L, 1, "ChangeMachineSpec");
  if (unit == nullptr) return 0;
  const char* text = ReadString(L, 2);
  const Database::MachineSpec spec = Database::FindMachineSpecByText(text);
  Military::Machine* machine = unit->GetUnitRecord();
  if (!spec) {
    native::Log("[ScriptInterface] ChangeMachineSpec: no machine %s\n", text);
    return 0;
  }
  if (machine == nullptr) return 0;
  machine->setSpecPointer(spec, false);
  Refill(unit);
  return 0;
}

// The pilot takes the spec at its own level.
int ChangeCharacterSpec(lua_State* L) {
  Unit* unit = ResolveUnit(L, 1, "ChangeCharacterSpec");
  if (unit == nullptr) return 0;
  const char* text = ReadString(L, 2);
  const Database::CharacterSpec spec = Database::FindCharacterSpecByText(text);
  Military::Character* pilot = unit->GetCharacter(0);
  if (!spec) {
    native::Log("[ScriptInterface] ChangeCharacterSpec: no character %s\n", text);
    return 0;
  }
  if (pilot == nullptr) return 0;
  const int level = pilot->level;
  pilot->setLevel(1, true);
  pilot->setSpec(spec, false);
  pilot->setLevel(level, false);
  Refill(unit);
  return 0;
}

int SetLandAptitude(lua_State* L) {
  Unit* unit = ResolveUnit(L, 1, "SetLandAptitude");
  if (unit == nullptr) return 0;
  unit->SetAptitudeOverride(ReadInt32(L, 2), static_cast<uint8_t>(ReadInt32(L, 3)));
  return 0;
}

// The unit's override of `number`, or a new one at the end of the list.
GameState::WeaponUpgrade* OverrideOf(Unit* unit, uint8_t number, bool* created) {
  for (GameState::WeaponUpgrade& entry : unit->weaponUpgrades) {
    if (entry.weaponNumber == number) {
      *created = false;
      return &entry;
    }
  }
  *created = true;
  GameState::WeaponUpgrade& entry = unit->weaponUpgrades.emplace_back();
  entry.weaponNumber = number;
  entry.rangeShape = kNoRangeShape;
  return &entry;
}

int SetWeaponParameter(lua_State* L) {
  Unit* unit = ResolveUnit(L, 1, "SetWeaponParameter");
  if (unit == nullptr) return 0;
  const int32_t number = ReadInt32(L, 2);
  const Military::MachineWeapon weapon = number > 0 && number <= 0xFF
                                             ? unit->GetWeaponViewById(static_cast<uint8_t>(number))
                                             : Military::MachineWeapon();
  if (!weapon) {
    native::Log("[ScriptInterface] SetWeaponParameter: the unit has no weapon %d\n", number);
    return 0;
  }
  const int32_t power = std::clamp(ReadInt32(L, 3) / kPowerStep * kPowerStep, 0, kMaxWeaponPower);
  const int32_t powerDelta = std::clamp(power - weapon.spec.GetPowerHundreds() * kPowerStep,
                                        -kMaxPowerBonus, kMaxPowerBonus);
  const int32_t hitDelta = weapon.spec.IsMapWeapon()
                               ? 0
                               : std::clamp(ReadInt32(L, 4), 0, kMaxHitRate) -
                                     static_cast<int32_t>(weapon.spec.GetHitValue());
  bool created = false;
  GameState::WeaponUpgrade* entry = OverrideOf(unit, static_cast<uint8_t>(number), &created);
  entry->powerBonus = static_cast<int16_t>(powerDelta);
  entry->hitBonus = static_cast<int8_t>(hitDelta);
  return 0;
}

// Every weapon the unit can list, scaled (a map weapon: raised by the
// addition); the hit overrides stay.
int SetAllWeaponPower(lua_State* L) {
  Unit* unit = ResolveUnit(L, 1, "SetAllWeaponPower");
  if (unit == nullptr) return 0;
  const float factor = ReadFloat(L, 2);
  const int32_t addition = ReadInt32(L, 3);
  for (int i = 1; i <= unit->CountUsableWeapons(); ++i) {
    const Military::MachineWeapon weapon = unit->GetUsableWeapon(i);
    if (!weapon) continue;
    const int64_t base = static_cast<int64_t>(weapon.spec.GetPowerHundreds()) * kPowerStep;
    int64_t target = 0;
    if (weapon.spec.IsMapWeapon()) {
      target = base + addition;
    } else {
      const float scaled = static_cast<float>(base) * factor;
      target =
          std::isfinite(scaled) ? static_cast<int64_t>(std::clamp(scaled, -1.0e9f, 1.0e9f)) : 0;
    }
    target = std::clamp<int64_t>(target, 0, kMaxWeaponPower);
    const int64_t delta = std::clamp<int64_t>((target - base) / kPowerStep * kPowerStep,
                                              -kMaxPowerBonus, kMaxPowerBonus);
    bool created = false;
    GameState::WeaponUpgrade* entry = OverrideOf(unit, weapon.getWeaponNumber(), &created);
    entry->powerBonus = static_cast<int16_t>(delta);
    if (created) entry->hitBonus = 0;
  }
  return 0;
}

int ForbidWeapon(lua_State* L) {
  Unit* unit = ResolveUnit(L, 1, "ForbidWeapon");
  if (unit == nullptr) return 0;
  const int32_t number = ReadInt32(L, 2);
  if (number < 1) return 0;
  if (number > kWeaponsPerForm) {
    // Its bit would belong to the other form's weapons.
    native::Log("[ScriptInterface] ForbidWeapon: weapon %d is beyond a form's %d weapons\n", number,
                kWeaponsPerForm);
    return 0;
  }
  const bool alternate = (unit->state & Unit::kStateAltWeapons) != 0;
  const uint32_t bit = 1u << (number - 1 + (alternate ? kWeaponsPerForm : 0));
  unit->sealedWeapons = ReadBool(L, 3) ? unit->sealedWeapons | bit : unit->sealedWeapons & ~bit;
  return 0;
}

int ForbidAbility(lua_State* L) {
  Unit* unit = ResolveUnit(L, 1, "ForbidAbility");
  if (unit == nullptr) return 0;
  const int32_t number = ReadInt32(L, 2);
  const Military::Machine* machine = unit->GetUnitRecord();
  if (number < 1 || machine == nullptr) return 0;
  const Database::MachineAbility ability = number <= Database::MachineSpec::kAbilityCount
                                               ? machine->spec.GetAbility(number - 1)
                                               : Database::MachineAbility();
  if (!ability || ability.GetId() == 0) {
    native::Log("[ScriptInterface] ForbidAbility: the machine has no ability %d\n", number);
    return 0;
  }
  if (ReadBool(L, 3)) {
    unit->SealAbility(ability.GetId());
  } else {
    unit->UnsealAbility(ability.GetId());
  }
  return 0;
}

constexpr luaL_Reg kUnitParameters[] = {
    {"GetParameter", GetParameter},
    {"SetParameter", SetParameter},
    {"GetCharacterParameter", GetCharacterParameter},
    {"SetCharacterParameter", SetCharacterParameter},
    {"SetOptionParts", SetOptionParts},
    {"ChangeMachineSpec", ChangeMachineSpec},
    {"ChangeCharacterSpec", ChangeCharacterSpec},
    {"SetLandAptitude", SetLandAptitude},
    {"SetWeaponParameter", SetWeaponParameter},
    {"SetAllWeaponPower", SetAllWeaponPower},
    {"ForbidWeapon", ForbidWeapon},
    {"ForbidAbility", ForbidAbility},
};

}  // namespace

Family UnitParameterFunctions() { return kUnitParameters; }

}  // namespace TMap::Script
