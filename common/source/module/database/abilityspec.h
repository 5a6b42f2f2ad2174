#pragma once
// The ability list 'ABLL' ("AbilitySpecList.cdb", whole file): machine
// abilities, abilities and option parts, effects, map-unit skills and the
// 132-byte descriptions that hold their numbers. Texts come from the
// "AbilitySpecList" string table.
//
// Header: 8 int32 count of 8-byte machine-ability entries (array at 48),
// 12 count of 40-byte ability records, 16 count of 34-byte effect records,
// 20 count of 14-byte skill records, 24 count of 132-byte descriptions,
// 28 usable ability count, 32/36/40/44 offsets of the 40-, 34-, 14- and
// 132-byte arrays. The 8-, 40-, 34- and 14-byte arrays are sorted by the
// uint16 at record offset 0. Every record kind carries the uint16 index of
// its description at offset 4.

#include <cstdint>
#include <vector>

#include "common/source/module/database/recordview.h"

namespace Database {

// The 132-byte numbers of an effect (the fields by offset; their meaning
// belongs to the ability rules).
class AbilityDescription : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 132;
  static constexpr int kStatCount = 11;

  uint16_t GetTextIndex() const { return U16(0); }
  const char* GetText() const;
  int16_t GetHpCorrection() const { return S16(2); }
  int16_t GetEnCorrection() const { return S16(4); }
  int16_t GetAttackCorrection() const { return S16(6); }
  int16_t GetDefenseCorrection() const { return S16(8); }
  int16_t GetMobilityCorrection() const { return S16(10); }
  // Stat k (0..10, the character stat order); 0 outside.
  int16_t GetStatBonus(int k) const {
    return k >= 0 && k < kStatCount ? S16(26 + 2 * static_cast<size_t>(k)) : 0;
  }
  int16_t GetValue() const { return S16(92); }
  int16_t GetSecondValue() const { return S16(94); }
  int8_t GetPerTurnValue() const { return S8(126); }
  int8_t GetCommandValue() const { return S8(127); }
  uint8_t GetConditionKind() const { return U8(130); }
  // Any field by offset, for the rules that read the rest.
  int16_t Int16At(size_t offset) const { return offset + 2 <= kSize ? S16(offset) : 0; }
  uint8_t ByteAt(size_t offset) const { return offset < kSize ? U8(offset) : 0; }
  int8_t SignedByteAt(size_t offset) const { return offset < kSize ? S8(offset) : 0; }
};

// The fields shared by every record kind of the list.
class AbilityRecord : public RecordView {
 public:
  using RecordView::RecordView;
  uint16_t GetId() const { return U16(0); }
  uint16_t GetDescriptionIndex() const { return U16(4); }
  AbilityDescription GetDescription() const;
  uint8_t GetFlags() const { return U8(6); }
  // Flag bit 0.
  bool IsAlwaysActive() const { return (U8(6) & 1u) != 0; }
};

// An 8-byte machine-ability entry: id, two uint16, flags (bit 0 always
// active, bit 2 the last step of a chain), one byte.
class MachineAbility : public AbilityRecord {
 public:
  using AbilityRecord::AbilityRecord;
  static constexpr size_t kSize = 8;
};

// A 40-byte ability or option part: id, name text index at 2, description
// at 4, flags at 6, content pack at 10, category in bits 6-8 of the uint16
// at 36.
class AbilitySpec : public AbilityRecord {
 public:
  using AbilityRecord::AbilityRecord;
  static constexpr size_t kSize = 40;
  const char* GetName() const;
  uint16_t GetContentPack() const { return U16(10); }
  uint8_t GetCategory() const { return static_cast<uint8_t>((U16(36) >> 6) & 7u); }
};

// A 34-byte effect record: effect code, name text index at 2, description
// at 4, exclusivity group byte at 33.
class AbilityEffectSpec : public AbilityRecord {
 public:
  using AbilityRecord::AbilityRecord;
  static constexpr size_t kSize = 34;
  uint16_t GetCode() const { return U16(0); }
  const char* GetName() const;
  uint8_t GetGroup() const { return U8(33); }
};

// A 14-byte skill of a map unit: effect code, description at 4, flags at
// 6, use kind at 10, text kind at 11.
class SkillSpec : public AbilityRecord {
 public:
  using AbilityRecord::AbilityRecord;
  static constexpr size_t kSize = 14;
  uint16_t GetCode() const { return U16(0); }
  uint8_t GetUseKind() const { return U8(10); }
  uint8_t GetTextKind() const { return U8(11); }
};

AbilitySpec FindAbilitySpec(uint16_t id);
AbilitySpec GetAbilitySpec(int32_t index);
int32_t GetAbilitySpecCount();
// Empties the list, then appends every ability record of the category in
// index order.
void GetAbilitySpecsOfCategory(uint8_t category, std::vector<AbilitySpec>* list);

AbilityEffectSpec FindAbilityEffect(uint16_t code);
AbilityEffectSpec GetAbilityEffect(int32_t index);
int32_t GetAbilityEffectCount();

MachineAbility FindMachineAbility(uint16_t id);
MachineAbility GetMachineAbility(int32_t index);
int32_t GetMachineAbilityCount();

SkillSpec FindSkill(uint16_t code);
SkillSpec GetSkill(int32_t index);
int32_t GetSkillCount();

AbilityDescription GetAbilityDescription(int32_t index);
int32_t GetAbilityDescriptionCount();

}  // namespace Database
