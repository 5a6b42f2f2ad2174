#include "common/source/module/database/abilityspec.h"

#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/tablecheck.h"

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

const char* AbilitySpec::GetName() const {
  return r_ ? GetTableText(kAbilityText, U16(2)) : nullptr;
}
const char* AbilityEffectSpec::GetName() const {
  return r_ ? GetTableText(kAbilityText, U16(2)) : nullptr;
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
