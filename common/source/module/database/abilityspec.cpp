#include "common/source/module/database/abilityspec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/tablecheck.h"
#include "common/source/system/language/language.h"

namespace Database {
namespace {

constexpr size_t kMachineAbilityArray = 48;

enum Kind { kMachineAbilities, kAbilities, kEffects, kSkills, kDescriptions };

// The array of one record kind of the list (empty without the table).
RecordArray Records(Kind kind) {
  static constexpr size_t kSizes[] = {MachineAbility::kSize, AbilitySpec::kSize,
                                      AbilityEffectSpec::kSize, SkillSpec::kSize,
                                      AbilityDescription::kSize};
  const uint8_t* blob = GetTable(kAbilitySpecList);
  if (blob == nullptr) return {};
  const int32_t count = ReadS32(blob, 8 + 4 * static_cast<size_t>(kind));
  const size_t offset = kind == kMachineAbilities
                            ? kMachineAbilityArray
                            : static_cast<size_t>(ReadS32(blob, 32 + 4 * (kind - 1)));
  return RecordArray{blob + offset, count, kSizes[kind]};
}

const uint8_t* FindById(Kind kind, uint16_t id) {
  const RecordArray a = Records(kind);
  return Bisect(a.base, a.count, a.size,
                [id](const uint8_t* r) { return CompareKeys(id, ReadU16(r, 0)); });
}

}  // namespace

const char* AbilityDescription::GetText() const {
  return r_ ? GetTableText(kAbilityText, GetTextIndex()) : nullptr;
}

AbilityDescription AbilityRecord::GetDescription() const {
  return r_ ? GetAbilityDescription(GetDescriptionIndex()) : AbilityDescription();
}

bool AbilityRecord::hasCondition(uint8_t kind) const {
  const AbilityDescription d = GetDescription();
  return d && d.GetConditionKind() == kind;
}

bool AbilityRecord::hasSituationalCondition() const {
  const AbilityDescription d = GetDescription();
  return d && d.GetConditionKind() >= 1 && d.GetConditionKind() <= 3;
}

bool AbilityRecord::isFriendlyField() const {
  const AbilityDescription d = GetDescription();
  return d && d.GetAccuracy() > 0 && d.GetEffectRange() != 0 && d.GetConditionKind() == 0;
}

bool AbilityRecord::isHostileField() const {
  const AbilityDescription d = GetDescription();
  return d && d.GetAccuracy() < 0 && d.GetEffectRange() != 0 && d.GetConditionKind() == 0;
}

bool AbilityRecord::hasBarrier() const {
  const AbilityDescription d = GetDescription();
  for (int kind = 1; kind <= 6; ++kind) {
    if (d.GetBarrier(kind) != 0) return true;
  }
  return false;
}

bool AbilityRecord::hasReduction() const {
  const AbilityDescription d = GetDescription();
  for (int kind = 1; kind <= AbilityDescription::kWeaponKinds; ++kind) {
    if (d.GetReduction(kind) != 0) return true;
  }
  return false;
}

bool AbilityRecord::hasWeaponHitBonus() const {
  const AbilityDescription d = GetDescription();
  return d.GetShootingHit() != 0 || d.GetCloseCombatHit() != 0 || d.GetKind12Hit() != 0 ||
         d.GetKind34Hit() != 0 || d.GetMapWeaponHit() != 0;
}

int32_t AbilityRecord::getWeaponPowerPercent(const WeaponSpec& weapon, int32_t amount) const {
  const AbilityDescription d = GetDescription();
  if (!d || !weapon) return 0;
  int16_t percent = 0;
  if (weapon.IsMapWeapon()) {
    percent = d.GetMapWeaponPower();
  } else if (weapon.IsKindOdd()) {
    percent = d.GetShootingPower();
  } else if (weapon.IsKindEven()) {
    percent = d.GetCloseCombatPower();
  }
  int32_t result = ScaleByPercent(percent, amount, 0);
  if (weapon.IsKind12()) result += ScaleByPercent(d.GetKind12Power(), amount);
  if (weapon.IsKind34()) result += ScaleByPercent(d.GetKind34Power(), amount);
  return result;
}

int32_t AbilityRecord::getWeaponHitBonus(const WeaponSpec& weapon) const {
  const AbilityDescription d = GetDescription();
  if (!d || !weapon) return 0;
  int32_t bonus = 0;
  if (weapon.IsMapWeapon()) {
    bonus = d.GetMapWeaponHit();
  } else if (weapon.IsKindOdd()) {
    bonus = d.GetShootingHit();
  } else if (weapon.IsKindEven()) {
    bonus = d.GetCloseCombatHit();
  }
  if (weapon.IsKind12()) bonus += d.GetKind12Hit();
  if (weapon.IsKind34()) bonus += d.GetKind34Hit();
  return bonus;
}

int32_t AbilityRecord::getWeaponCriticalBonus(const WeaponSpec& weapon) const {
  constexpr int32_t kMaxCritical = 100;
  const AbilityDescription d = GetDescription();
  if (!d || !weapon) return 0;
  int32_t bonus = 0;
  if (weapon.IsKindOdd()) {
    bonus = d.GetShootingCritical();
  } else if (weapon.IsKindEven()) {
    bonus = d.GetCloseCombatCritical();
  }
  if (weapon.IsKind12()) bonus += d.GetKind12Critical();
  if (weapon.IsKind34()) bonus += d.GetKind34Critical();
  return std::min(bonus, kMaxCritical);
}

int32_t AbilityRecord::getWeaponRangeSteps(const WeaponSpec& weapon) const {
  const AbilityDescription d = GetDescription();
  if (!d || !weapon) return 0;
  int32_t steps = 0;
  if (weapon.IsMapWeapon()) {
    steps = d.GetMapWeaponRangeStep();
  } else if (weapon.IsKindOdd()) {
    steps = d.GetShootingRangeStep();
  } else if (weapon.IsKindEven()) {
    steps = d.GetCloseCombatRangeStep();
  }
  if (weapon.IsKind12()) steps += d.GetKind12RangeStep();
  if (weapon.IsKind34()) steps += d.GetKind34RangeStep();
  return steps;
}

int16_t AbilityRecord::scaleByByte117(int32_t amount) const {
  const int32_t v = ScaleByPercent(GetDescription().GetAmountPercent(), amount, 1);
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

int AbilityRecord::adjustAptitude(int layer, int grade) const {
  constexpr int kNoAptitude = 6;
  constexpr int kBestAptitude = 5;
  if (layer > 4) return kNoAptitude;
  if (grade == 0) return 0;
  const int changed = grade + GetDescription().GetAptitudeChange(layer);
  if (changed <= 0) return 0;
  return std::min(changed, kBestAptitude);
}

bool AbilityRecord::testBits(uint16_t mask) const {
  return (GetDescription().GetMenuBits() & mask) != 0;
}

int32_t AbilityRecord::getFlatEnValue() const {
  constexpr uint8_t kFlatEnKind = 11;
  const AbilityDescription d = GetDescription();
  if (!d || d.GetConditionKind() != kFlatEnKind) return 0;
  return std::abs(static_cast<int32_t>(ScaleByPercent16(d.GetThreshold(), 0)));
}

const char* AbilitySpec::GetName() const {
  return r_ ? GetTableText(kAbilityText, U16(2)) : nullptr;
}

const char* AbilitySpec::GetDescriptionText() const { return GetDescription().GetText(); }

uint16_t AbilitySpec::GetLanguageValue() const {
  constexpr size_t kLanguageValues = 12;
  constexpr int kValueCount = 9;
  if (!IsAlwaysActive()) return 0;
  const int language = Language::GetLanguage();
  return language >= 0 && language < kValueCount
             ? U16(kLanguageValues + 2 * static_cast<size_t>(language))
             : 0;
}

bool AbilitySpec::AnyEffectWordSet() const {
  if (!r_) return false;
  for (size_t at = 12; at < 24; at += 2)
    if (U16(at) != 0) return true;
  return false;
}

int32_t AbilitySpec::GetDisplayCode() const {
  if (!r_) return 0;
  static constexpr struct {
    uint16_t id;
    int32_t code;
  } kCodes[] = {{260, 40013},  {290, 40018},  {291, 40021}, {300, 40020}, {310, 40019},
                {320, 40023},  {330, 40026},  {331, 40026}, {340, 40027}, {350, 40028},
                {360, 40025},  {361, 40022},  {370, 40029}, {380, 40090}, {950, 40085},
                {1010, 40086}, {1170, 40091}, {1200, 40092}};
  for (const auto& entry : kCodes) {
    if (entry.id == GetId()) return entry.code;
  }
  const AbilityDescription d = GetDescription();
  if (d.GetReduction(1) < 0 || d.GetReduction(2) < 0) return kReducedDisplayedEffect;
  if (d.GetReduction(3) < 0 || d.GetReduction(4) < 0) return kNoDisplayedEffect;
  return 0;
}

bool AbilitySpec::HasDisplayedEffect() const {
  const int32_t code = GetDisplayCode();
  return code != 0 && code != kNoDisplayedEffect && code != kReducedDisplayedEffect;
}

const char* AbilityEffectSpec::GetName() const {
  return r_ ? GetTableText(kAbilityText, U16(2)) : nullptr;
}

const char* AbilityEffectSpec::GetText() const {
  return r_ ? GetTableText(kAbilityText, U16(6)) : nullptr;
}

uint16_t AbilityEffectSpec::GetSortValue() const {
  const int language = Language::GetLanguage();
  // The values of the six languages lie from offset 6 to 17.
  return language >= 0 && language < Language::kLanguageCount
             ? U16(6 + 2 * static_cast<size_t>(language))
             : 0;
}

const char* AbilityEffectSpec::GetUseNote() const {
  static constexpr int32_t kNotes[] = {100188, 100189, 100191};
  const uint8_t note = GetUseNoteByte();
  if (!r_ || note >= std::size(kNotes)) return nullptr;
  return GetMessageText(kNotes[note]);
}

std::string AbilityEffectSpec::GetTextClass() const {
  static constexpr int32_t kClasses[] = {100181, 100182, 100183, 100184, 100185, 100186, 100187};
  constexpr int32_t kOtherClass = 100195;
  if (!r_) return std::string();
  const uint8_t textClass = GetTextClassByte();
  if (textClass < std::size(kClasses)) return GetMessageText(kClasses[textClass]);
  // The format's only argument is the text of class 1.
  const std::string format = GetMessageText(kOtherClass);
  const char* argument = GetMessageText(kClasses[1]);
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      out += argument;
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

void SkillSpec::GetTextId(int32_t* id, uint8_t* tag) const {
  static constexpr int32_t kByTextKind[] = {10036, 10036, 10036, 10067, 10068, 10069, 10070, 10073,
                                            10064, 10065, 10059, 0,     10077, 10063, 10074};
  int32_t textId = 0;
  uint8_t textTag = 0;
  const uint8_t kind = GetTextKind();
  const uint16_t code = GetCode();
  if (r_ && kind < 16) {
    if (code == 440 || code == 450 || code == 460) {
      textId = 10058;
    } else if (kind >= 1) {
      textId = kByTextKind[kind - 1];
      textTag = kind <= 2 ? kind : 0;
    } else {
      switch (code) {
        case 550:
        case 560:
        case 570:
          textId = 10060;
          break;
        case 670:
        case 680:
        case 690:
          textId = 10076;
          break;
        case 700:
          textId = 10061;
          break;
        case 710:
          textId = 10062;
          break;
        case 730:
          textId = 10078;
          break;
        case 740:
          textId = 10066;
          break;
        default:
          break;
      }
    }
  }
  if (id != nullptr) *id = textId;
  if (tag != nullptr) *tag = textTag;
}

MachineAbility AsMachineAbility(const AbilityRecord& record) {
  return MachineAbility(Records(kMachineAbilities).IndexOf(record.Data()) >= 0 ? record.Data()
                                                                               : nullptr);
}
AbilitySpec AsAbilitySpec(const AbilityRecord& record) {
  return AbilitySpec(Records(kAbilities).IndexOf(record.Data()) >= 0 ? record.Data() : nullptr);
}
AbilityEffectSpec AsEffectSpec(const AbilityRecord& record) {
  return AbilityEffectSpec(Records(kEffects).IndexOf(record.Data()) >= 0 ? record.Data() : nullptr);
}
SkillSpec AsSkillSpec(const AbilityRecord& record) {
  return SkillSpec(Records(kSkills).IndexOf(record.Data()) >= 0 ? record.Data() : nullptr);
}

AbilitySpec FindAbilitySpec(uint16_t id) { return AbilitySpec(FindById(kAbilities, id)); }
AbilitySpec GetAbilitySpec(int32_t index) { return AbilitySpec(Records(kAbilities).At(index)); }
int32_t GetAbilitySpecCount() { return Records(kAbilities).count; }

void GetAbilitySpecsOfCategory(uint8_t category, std::vector<AbilitySpec>* list) {
  if (list == nullptr) return;
  list->clear();
  const RecordArray a = Records(kAbilities);
  for (int32_t i = 0; i < a.count; ++i) {
    const AbilitySpec spec(a.At(i));
    if (spec.GetCategory() == category) list->push_back(spec);
  }
}

AbilityEffectSpec FindAbilityEffect(uint16_t code) {
  return AbilityEffectSpec(FindById(kEffects, code));
}
AbilityEffectSpec GetAbilityEffect(int32_t index) {
  return AbilityEffectSpec(Records(kEffects).At(index));
}
int32_t GetAbilityEffectCount() { return Records(kEffects).count; }

MachineAbility FindMachineAbility(uint16_t id) {
  return MachineAbility(FindById(kMachineAbilities, id));
}
MachineAbility GetMachineAbility(int32_t index) {
  return MachineAbility(Records(kMachineAbilities).At(index));
}
int32_t GetMachineAbilityCount() { return Records(kMachineAbilities).count; }

SkillSpec FindSkill(uint16_t code) { return SkillSpec(FindById(kSkills, code)); }
SkillSpec GetSkill(int32_t index) { return SkillSpec(Records(kSkills).At(index)); }
int32_t GetSkillCount() { return Records(kSkills).count; }

const char* AbilityText(int index) { return GetTableText(kAbilityText, index); }

int32_t WeaponKindTextId(int kind) {
  static constexpr int32_t kIds[] = {40068, 40069, 40070, 40071, 0, 0, 40072};
  return kind >= 1 && kind <= 7 ? kIds[kind - 1] : 0;
}

bool IsCommandAccuracyCode(uint16_t code) { return code == 2440 || code == 2450 || code == 2460; }
bool IsCommandEvasionCode(uint16_t code) { return code == 2490 || code == 2500 || code == 2510; }
bool IsTensionSkillCode(uint16_t code) {
  return code == 830 || code == 840 || code == 850 || code == 851 || code == 860 || code == 870;
}
bool IsMapEffectCode(uint16_t code) { return code == 670 || code == 680 || code == 690; }

MachineAbility AdvanceMachineAbility(const MachineAbility& entry, int steps) {
  constexpr int kMaxSteps = 2;
  const RecordArray table = Records(kMachineAbilities);
  int32_t index = table.IndexOf(entry.Data());
  if (index < 0 || entry.IsChainEnd()) return entry;
  MachineAbility at = entry;
  for (int i = 0; i < std::min(steps, kMaxSteps); ++i) {
    const uint8_t* next = table.At(index + 1);
    if (next == nullptr) break;
    ++index;
    at = MachineAbility(next);
    if (at.IsChainEnd()) break;
  }
  return at;
}

AbilityDescription GetAbilityDescription(int32_t index) {
  return AbilityDescription(Records(kDescriptions).At(index));
}
int32_t GetAbilityDescriptionCount() { return Records(kDescriptions).count; }

bool CheckAbilityTable(const BlobView& blob, std::string* why) {
  if (blob.size < kMachineAbilityArray) {
    *why = "header too short";
    return false;
  }
  struct Part {
    size_t countAt;
    int64_t offset;
    size_t size;
    bool sorted;
    const char* what;
  };
  const Part parts[] = {
      {8, static_cast<int64_t>(kMachineAbilityArray), MachineAbility::kSize, true,
       "machine abilities"},
      {12, ReadS32(blob.data, 32), AbilitySpec::kSize, true, "abilities"},
      {16, ReadS32(blob.data, 36), AbilityEffectSpec::kSize, true, "effects"},
      {20, ReadS32(blob.data, 40), SkillSpec::kSize, true, "skills"},
      {24, ReadS32(blob.data, 44), AbilityDescription::kSize, false, "descriptions"},
  };
  for (const Part& p : parts) {
    int32_t count = 0;
    if (!Check::Array(blob, p.countAt, p.offset, p.size, &count, why, p.what)) return false;
    if (p.sorted && !Check::Sorted(
                        blob.data + p.offset, count, p.size,
                        [](const uint8_t* a, const uint8_t* b) {
                          return CompareKeys(ReadU16(a, 0), ReadU16(b, 0));
                        },
                        why, p.what))
      return false;
  }
  return true;
}

}  // namespace Database
