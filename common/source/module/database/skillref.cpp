// Skill references and option-part views: the accessors that read an
// ability's description through them, and the rules that decide whether a
// character's skill acts where the character sits.

#include <algorithm>
#include <cstdlib>

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/militarybuffers.h"

namespace Military {
namespace {

// Machine trait bits (spec uint16 at 104) the effect conditions test.
constexpr uint16_t kTraitBit0 = 1;
constexpr uint16_t kTraitBit4 = 16;
constexpr uint16_t kTraitBit5 = 32;
constexpr uint16_t kTraitBit6 = 64;
constexpr uint16_t kTraitBit7 = 128;
constexpr uint16_t kTraitBit8 = 256;
constexpr uint16_t kTraitBit12 = 4096;

bool HasTrait(const Machine* m, uint16_t bit) { return m != nullptr && (m->getTraitBits() & bit); }

// The flat amount of an effect record's value, looked up by its code.
int32_t FlatValueOfEffect(uint16_t code) {
  return Database::FlatAmount(Database::FindAbilityEffect(code).GetDescription().GetValue());
}

bool HasActiveEntry(const Machine* m, int32_t id) {
  return m != nullptr && id >= 0 && id <= 0xFFFF && m->hasActiveAbility(static_cast<uint16_t>(id));
}

// The effect record a reference's texts come from: the record itself
// when it is one, else (a learned skill's skill record) the effect record
// of its code.
Database::AbilityEffectSpec TextEffectOf(const Database::AbilityRecord& record) {
  const Database::AbilityEffectSpec effect = Database::AsEffectSpec(record);
  return effect ? effect : Database::FindAbilityEffect(record.GetId());
}

}  // namespace

// SkillRef.

uint8_t SkillRef::getGroup() const {
  return isEmpty() ? 0 : Database::AsEffectSpec(effect).GetGroup();
}

int16_t SkillRef::getFlatThreshold() const { return Database::ScaleByPercent16(getThreshold(), 0); }

int16_t SkillRef::getFlatValue() const { return Database::ScaleByPercent16(getValue(), 0); }

const char* SkillRef::getName() const {
  if (isEmpty()) return nullptr;
  const Database::AbilityEffectSpec e = Database::AsEffectSpec(effect);
  return e ? e.GetName() : nullptr;
}

const char* SkillRef::getDescriptionText() const { return getDescription().GetText(); }

const char* SkillRef::getText6() const {
  return isEmpty() ? nullptr : Database::AsEffectSpec(effect).GetText();
}

std::string SkillRef::getKindText() const {
  return isEmpty() ? std::string() : TextEffectOf(effect).GetTextClass();
}

const char* SkillRef::getCategoryText() const {
  return isEmpty() ? nullptr : TextEffectOf(effect).GetUseNote();
}

uint8_t SkillRef::getByte8() const {
  const Database::AbilityEffectSpec e =
      isEmpty() ? Database::AbilityEffectSpec() : Database::AsEffectSpec(effect);
  return e ? e.Data()[8] : 0;
}

uint8_t SkillRef::getByte9() const {
  return isEmpty() ? 0 : Database::AsEffectSpec(effect).GetTextClassByte();
}

uint8_t SkillRef::getByte10() const {
  return isEmpty() ? 0 : Database::AsEffectSpec(effect).GetUseNoteByte();
}

int32_t SkillRef::getWeaponCriticalBonus(const MachineWeapon& weapon) const {
  return isEmpty() ? 0 : effect.getWeaponCriticalBonus(weapon.spec);
}

int32_t SkillRef::getWeaponPowerChange(const MachineWeapon& weapon, int32_t amount) const {
  return isEmpty() ? 0 : effect.getWeaponPowerPercent(weapon.spec, amount);
}

int32_t SkillRef::getWeaponHitBonus(const MachineWeapon& weapon) const {
  return isEmpty() ? 0 : effect.getWeaponHitBonus(weapon.spec);
}

int32_t SkillRef::getWeaponRangeSteps(const MachineWeapon& weapon) const {
  return isEmpty() ? 0 : effect.getWeaponRangeSteps(weapon.spec);
}

bool SkillRef::isEffective() const {
  if (isEmpty()) return false;
  const Character* h = holder;
  const Member* member = h->getMember();
  const Group* group = member != nullptr ? member->getGroup() : nullptr;
  const Machine* machine = member != nullptr ? member->getMachine() : nullptr;
  const bool pilot = member != nullptr && h->getCrewSlot() == 0;
  const bool raid = group != nullptr && group->isRaid();
  const bool warship = machine != nullptr && machine->isWarship();
  // Raid groups, or the pilot of a warship, the group's master or a team
  // leader.
  auto leading = [&] {
    return raid ||
           (pilot && (member->isWarship() || member->isGroupMaster() || member->isTeamLeader()));
  };
  const uint16_t code = getEffectCode();
  switch (code) {
    case 1710:
    case 1720:
    case 1730:
      return pilot && !raid;
    case 1760:
    case 1770:
    case 1780:
      return pilot && raid;
    case 2890:
      return pilot && machine != nullptr && !warship && machine->getSizeClass() <= 1;
    case 2900:
      return pilot && machine != nullptr && !warship && machine->getSizeClass() >= 5;
    case 2910:
      return pilot && HasTrait(machine, kTraitBit5);
    case 2920:
      return pilot && HasTrait(machine, kTraitBit4);
    case 2980:
    case 3010:
      return pilot && HasTrait(machine, kTraitBit6);
    case 2990:
    case 3020:
      return pilot && HasTrait(machine, kTraitBit7);
    case 3000:
    case 3030:
      return pilot && HasTrait(machine, kTraitBit8);
    case 3640:
      return pilot && HasTrait(machine, kTraitBit0);
    case 3790:
      return pilot && HasTrait(machine, kTraitBit12);
    case 3110:
    case 3120:
    case 3130:
    case 3140:
    case 3150:
      if (!pilot || machine == nullptr) return false;
      for (uint16_t id : {830, 840, 850, 851, 860, 870}) {
        if (machine->hasActiveAbility(id)) return true;
      }
      return false;
    case 3160:
    case 4140:
    case 4400:
      return pilot && HasActiveEntry(machine, FlatValueOfEffect(code));
    case 3240:
      return pilot && machine != nullptr && machine->getBaseMobility() >= getFlatThreshold();
    case 3770:
      return pilot && HasActiveEntry(machine, 20);
    case 4020:
      if (!pilot || !member->isCrewed()) return false;
      return raid ? member->getTeam() != nullptr : member->isWarship();
    case 4040:
      return pilot && Army::indexOf(member->getArmy()) == 0 && h->level < getFlatThreshold();
    case 4050:
      return h->owner == 0 && h->level >= getFlatThreshold();
    case 2290:
    case 2300:
    case 2310:
    case 2340:
    case 2350:
    case 2360:
    case 2390:
    case 2400:
    case 2410:
    case 2440:
    case 2450:
    case 2460:
    case 2490:
    case 2500:
    case 2510:
    case 3230:
    case 3290:
    case 3460:
    case 3470:
    case 3750:
    case 3960:
    case 4060:
    case 4070:
    case 4120:
      return leading();
    default:
      return getCommandValue() == 0 || leading();
  }
}

// OptionPart views.

Machine* OptionPart::getMachine() const {
  const Buffers* p = Buffers::get(owner);
  return p != nullptr ? p->getMachine(machine) : nullptr;
}

bool OptionPart::isActive() const {
  if (!spec) return false;
  if (spec.IsAlwaysActive()) return true;
  return machine != kNoIndex;
}

bool OptionPart::isActiveKind(uint8_t kind) const { return isActive() && spec.hasCondition(kind); }

bool OptionPart::equals(const OptionPart& other) const {
  return spec == other.spec && getMachine() == other.getMachine() && isInUse() == other.isInUse();
}

bool OptionPart::isTeamPart() const { return spec && Database::IsTensionSkillCode(spec.GetId()); }

bool OptionPart::isSpecial800() const {
  return isFittable() && (spec.GetId() == 800 || spec.GetId() == 810);
}

bool OptionPart::hasStatCorrection() const {
  constexpr uint16_t kDefensiveMove = 1010;
  const Database::AbilityDescription d = spec.GetDescription();
  if (!d) return false;
  return spec.GetId() == kDefensiveMove || d.GetHpCorrection() != 0 || d.GetEnCorrection() != 0 ||
         d.GetAttackCorrection() != 0 || d.GetDefenseCorrection() != 0 ||
         d.GetMobilityCorrection() != 0;
}

uint8_t OptionPart::getPlacement() const {
  return isFittable() ? Database::AsAbilitySpec(spec).GetPlacement() : 0;
}

int32_t OptionPart::getPriceValue() const {
  constexpr int32_t kPriceUnit = 100;
  const Database::AbilitySpec a = Database::AsAbilitySpec(spec);
  return a && a.IsAlwaysActive() ? a.GetPriceValue() * kPriceUnit : 0;
}

int32_t OptionPart::getPrice() const {
  return isFittable() ? Database::AsAbilitySpec(spec).GetPrice() : 0;
}

uint8_t OptionPart::getKindBits() const {
  const Database::AbilitySpec a = Database::AsAbilitySpec(spec);
  return a && a.IsAlwaysActive() ? static_cast<uint8_t>(a.Data()[36] & 7u) : 0;
}

bool OptionPart::isKind4() const {
  const Database::AbilitySpec a = Database::AsAbilitySpec(spec);
  return a && a.IsAlwaysActive() && ((a.Data()[36] >> 3) & 7u) == 4;
}

int32_t OptionPart::getDisplayCode() const {
  // The display code reads only the id and the description, which every
  // record kind has.
  return spec ? Database::AbilitySpec(spec.Data()).GetDisplayCode() : 0;
}

bool OptionPart::hasDisplayedEffect() const {
  const int32_t code = getDisplayCode();
  return code != 0 && code != Database::AbilitySpec::kNoDisplayedEffect &&
         code != Database::AbilitySpec::kReducedDisplayedEffect;
}

const char* OptionPart::getName() const {
  // Machine-ability entries and ability records both keep their name
  // index at offset 2.
  return spec ? Database::AbilitySpec(spec.Data()).GetName() : nullptr;
}

const char* OptionPart::getDescriptionText() const { return spec.GetDescription().GetText(); }

const char* OptionPart::getActiveDescriptionText() const {
  return spec.IsAlwaysActive() ? getDescriptionText() : nullptr;
}

int32_t OptionPart::getLinkedValue() const { return Database::FlatAmount(getValue()); }

int32_t OptionPart::getEnCost() const {
  constexpr uint8_t kFlatEnKind = 11;
  if (!spec || spec.GetDescription().GetConditionKind() != kFlatEnKind) return 0;
  return Database::FlatAmount(getValue());
}

int16_t OptionPart::getThreshold() const {
  constexpr uint8_t kFlatEnKind = 11;
  const Database::AbilityDescription d = spec.GetDescription();
  if (d.GetConditionKind() == kFlatEnKind)
    return static_cast<int16_t>(std::min(std::abs(static_cast<int32_t>(d.GetThreshold())), 32767));
  return d.GetThreshold();
}

int32_t OptionPart::getWeaponPowerChange(const MachineWeapon& weapon, int32_t amount) const {
  return spec.getWeaponPowerPercent(weapon.spec, amount);
}

int32_t OptionPart::getWeaponHitBonus(const MachineWeapon& weapon) const {
  return spec.getWeaponHitBonus(weapon.spec);
}

int32_t OptionPart::getWeaponCriticalBonus(const MachineWeapon& weapon) const {
  return spec.getWeaponCriticalBonus(weapon.spec);
}

namespace {

constexpr uint8_t kSpecialKind = 10;
constexpr uint8_t kLinkedKind = 6;
constexpr uint8_t kFlatKind = 11;
constexpr int kMaxLinkDepth = 4;

int32_t UsableValue(const OptionPart& part, int kind, int32_t spent, bool ignoreSpecial,
                    int depth) {
  constexpr uint16_t kLinkedPart = 761;
  constexpr uint16_t kTensionPart = 800;
  const int32_t v = part.spec.getBarrierFor(kind);
  const Machine* m = part.getMachine();
  if (v == 0 || m == nullptr) return 0;
  const uint16_t id = part.getAbilityId();
  if (part.isActiveKind(kSpecialKind)) {
    if (ignoreSpecial) return 0;
  } else if (part.isActiveKind(kLinkedKind) || id == kLinkedPart) {
    if (id != kLinkedPart && id != kTensionPart) return 0;
    // Linked entries act through the entry their value names; the chain
    // is bounded so damaged data cannot loop.
    if (depth >= kMaxLinkDepth) return 0;
    const int32_t linked = part.getLinkedValue();
    if (linked < 0 || linked > 0xFFFF) return 0;
    const OptionPart entry = m->findAbility(static_cast<uint16_t>(linked));
    if (!entry.isActive() || UsableValue(entry, kind, spent, ignoreSpecial, depth + 1) == 0)
      return 0;
  } else if (!part.isActiveKind(0)) {
    return 0;
  }
  const GameState::MapUnit* unit = m->getUnit();
  if (unit == nullptr) return 0;
  const int64_t left = static_cast<int64_t>(unit->GetEn()) - spent;
  return left >= std::abs(static_cast<int32_t>(part.spec.GetDescription().GetThreshold())) ? v : 0;
}

}  // namespace

int32_t OptionPart::getUsableValue(int kind, int32_t spent, bool ignoreSpecial) const {
  return UsableValue(*this, kind, spent, ignoreSpecial, 0);
}

int32_t OptionPart::getConditionalValue(int kind, int32_t spent, bool ignoreSpecial,
                                        bool allowKind11) const {
  constexpr uint16_t kStateLinked = 180;
  constexpr uint32_t kStateBit18 = 0x40000;
  const int32_t v = spec.getReductionFor(kind);
  if (v == 0) return 0;
  if (isActiveKind(kSpecialKind)) return ignoreSpecial ? 0 : v;
  const Machine* m = getMachine();
  const GameState::MapUnit* unit = m != nullptr ? m->getUnit() : nullptr;
  switch (getAbilityId()) {
    case kStateLinked:
      return unit != nullptr && (unit->GetFlags() & kStateBit18) ? v : 0;
    case 190:
    case 290: {
      if (unit == nullptr) return 0;
      const int64_t left = static_cast<int64_t>(unit->GetEn()) - spent;
      return left >= std::abs(static_cast<int32_t>(spec.GetDescription().GetThreshold())) ? v : 0;
    }
    default:
      if (allowKind11 && isActiveKind(kFlatKind)) return v;
      return isActiveKind(0) ? v : 0;
  }
}

const OptionPart* FindOptionPart(const std::vector<OptionPart>& list, uint8_t kind, uint16_t id) {
  for (const OptionPart& part : list) {
    if (part.owner == kind && part.getAbilityId() == id) return &part;
  }
  return list.data() + list.size();
}

}  // namespace Military
