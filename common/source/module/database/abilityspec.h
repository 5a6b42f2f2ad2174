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
#include <string>
#include <vector>

#include "common/source/module/database/recordview.h"

namespace Database {

// The 132-byte numbers of an effect. Every 16-bit value is an ability
// value (a percentage up to 1000 in magnitude, a flat amount beyond; see
// abilityvalue.h).
class AbilityDescription : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 132;
  static constexpr int kStatCount = 11;
  static constexpr int kWeaponKinds = 7;
  static constexpr int kTerrainLayers = 5;

  uint16_t GetTextIndex() const { return U16(0); }
  const char* GetText() const;
  // Corrections of a machine's base HP, EN, attack, defense and mobility.
  int16_t GetHpCorrection() const { return S16(2); }
  int16_t GetEnCorrection() const { return S16(4); }
  int16_t GetAttackCorrection() const { return S16(6); }
  int16_t GetDefenseCorrection() const { return S16(8); }
  int16_t GetMobilityCorrection() const { return S16(10); }
  // Weapon power percentages: shooting (odd kinds), close combat (even
  // kinds), the further ones of kinds 1-2 and 3-4, map weapons.
  int16_t GetShootingPower() const { return S16(12); }
  int16_t GetCloseCombatPower() const { return S16(14); }
  int16_t GetKind12Power() const { return S16(16); }
  int16_t GetKind34Power() const { return S16(18); }
  int16_t GetMapWeaponPower() const { return S16(20); }
  int16_t GetCrewAttackValue() const { return S16(22); }
  int16_t GetSideAttackValue() const { return S16(24); }
  // Stat k (0..10, the character stat order); 0 outside.
  int16_t GetStatBonus(int k) const {
    return k >= 0 && k < kStatCount ? S16(26 + 2 * static_cast<size_t>(k)) : 0;
  }
  int16_t GetTensionGain() const { return S16(48); }
  int16_t GetHpRecovery() const { return S16(50); }
  // The EN percentage a defensive part spends; for condition kind 11 a
  // flat value.
  int16_t GetThreshold() const { return S16(52); }
  int16_t GetExperiencePercent() const { return S16(54); }
  int16_t GetRewardPercent() const { return S16(56); }
  // Weapon kind 1..7 of the damage reduction and barrier tables; 0 for
  // other kinds.
  int16_t GetReduction(int kind) const {
    return kind >= 1 && kind <= kWeaponKinds ? S16(58 + 2 * static_cast<size_t>(kind)) : 0;
  }
  int16_t GetBarrier(int kind) const {
    return kind >= 1 && kind <= kWeaponKinds ? S16(72 + 2 * static_cast<size_t>(kind)) : 0;
  }
  int16_t GetDamageIncrease() const { return S16(88); }
  int16_t GetDamageReduction() const { return S16(90); }
  int16_t GetValue() const { return S16(92); }
  int16_t GetSecondValue() const { return S16(94); }
  int16_t GetValue96() const { return S16(96); }
  uint16_t GetMenuBits() const { return U16(98); }
  int8_t GetMoveCorrection() const { return S8(100); }
  // Terrain aptitude change for layer 0..4; 0 outside.
  int8_t GetAptitudeChange(int layer) const {
    return layer >= 0 && layer < kTerrainLayers ? S8(101 + static_cast<size_t>(layer)) : 0;
  }
  // Range steps: shooting, close combat, kinds 1-2, kinds 3-4, map weapons.
  uint8_t GetShootingRangeStep() const { return U8(106); }
  uint8_t GetCloseCombatRangeStep() const { return U8(107); }
  uint8_t GetKind12RangeStep() const { return U8(108); }
  uint8_t GetKind34RangeStep() const { return U8(109); }
  uint8_t GetMapWeaponRangeStep() const { return U8(110); }
  // Hit bonuses in the same order.
  uint8_t GetShootingHit() const { return U8(111); }
  uint8_t GetCloseCombatHit() const { return U8(112); }
  uint8_t GetKind12Hit() const { return U8(113); }
  uint8_t GetKind34Hit() const { return U8(114); }
  uint8_t GetMapWeaponHit() const { return U8(115); }
  int8_t GetAmountPercent() const { return S8(117); }
  // Critical bonuses: shooting, close combat, kinds 1-2, kinds 3-4.
  uint8_t GetShootingCritical() const { return U8(118); }
  uint8_t GetCloseCombatCritical() const { return U8(119); }
  uint8_t GetKind12Critical() const { return U8(120); }
  uint8_t GetKind34Critical() const { return U8(121); }
  int8_t GetAccuracy() const { return S8(123); }
  int8_t GetEvasion() const { return S8(124); }
  int8_t GetPerTurnValue() const { return S8(126); }
  int8_t GetCommandValue() const { return S8(127); }
  uint8_t GetEffectRange() const { return U8(129); }
  // A skill used from the map: the visual effect played on each target
  // (0: none) and whether it plays its alternate set, whom it reaches
  // (target kind) and on which side, and whether it grants its effect
  // code as an extra ability instead of recovering. These live in bytes
  // no other field of the record uses.
  uint16_t GetSkillEffectId() const { return U16(58); }
  bool IsSkillEffectAlternate() const { return U8(131) != 0; }
  uint8_t GetSkillTargetKind() const { return U8(116); }
  uint8_t GetSkillTargetSide() const { return U8(122); }
  bool GrantsSkillAbility() const { return U8(125) != 0; }
  uint8_t GetConditionKind() const { return U8(130); }
  // Any field by offset, for the rules that read the rest.
  int16_t Int16At(size_t offset) const { return offset + 2 <= kSize ? S16(offset) : 0; }
  uint8_t ByteAt(size_t offset) const { return offset < kSize ? U8(offset) : 0; }
  int8_t SignedByteAt(size_t offset) const { return offset < kSize ? S8(offset) : 0; }
};

class WeaponSpec;

// The fields shared by every record kind of the list, and the operations
// on the numbers of its description. Every operation answers 0, null or
// false when the record or its description is missing.
class AbilityRecord : public RecordView {
 public:
  using RecordView::RecordView;
  uint16_t GetId() const { return U16(0); }
  uint16_t GetDescriptionIndex() const { return U16(4); }
  AbilityDescription GetDescription() const;
  uint8_t GetFlags() const { return U8(6); }
  // Flag bit 0.
  bool IsAlwaysActive() const { return (U8(6) & 1u) != 0; }

  bool hasCondition(uint8_t kind) const;
  // Condition kind 1, 2 or 3.
  bool hasSituationalCondition() const;
  // Accuracy above (below) 0, a non-zero effect range, condition kind 0.
  bool isFriendlyField() const;
  bool isHostileField() const;
  int16_t getReductionFor(int kind) const { return GetDescription().GetReduction(kind); }
  int16_t getBarrierFor(int kind) const { return GetDescription().GetBarrier(kind); }
  // A barrier value for weapon kinds 1..6 is not 0.
  bool hasBarrier() const;
  // One of the seven reduction values is not 0.
  bool hasReduction() const;
  // One of the five hit bonuses is not 0.
  bool hasWeaponHitBonus() const;
  // The weapon power change of this ability for the weapon's kind against
  // amount.
  int32_t getWeaponPowerPercent(const WeaponSpec& weapon, int32_t amount) const;
  int32_t getWeaponHitBonus(const WeaponSpec& weapon) const;
  // At most 100.
  int32_t getWeaponCriticalBonus(const WeaponSpec& weapon) const;
  // The range steps this ability adds to the weapon's range.
  int32_t getWeaponRangeSteps(const WeaponSpec& weapon) const;
  // ScaleByPercent (signed byte 117, amount, 1) within 16 bits.
  int16_t scaleByByte117(int32_t amount) const;
  // 6 for a layer above 4; 0 for grade 0; else grade + the layer's
  // change, 0 when that is 0 or less, at most 5.
  int adjustAptitude(int layer, int grade) const;
  // The mask shares a bit with the menu bit set.
  bool testBits(uint16_t mask) const;
  // Condition kind 11: |flat amount of the threshold|; otherwise 0.
  int32_t getFlatEnValue() const;
};

// An 8-byte machine-ability entry: id, two uint16, flags (bit 0 always
// active, bit 2 the last step of a chain), one byte.
class MachineAbility : public AbilityRecord {
 public:
  using AbilityRecord::AbilityRecord;
  static constexpr size_t kSize = 8;
  // Flag bit 2: the last step of a chain of consecutive entries.
  bool IsChainEnd() const { return (U8(6) & 4u) != 0; }
};

// A 40-byte ability or option part: id, name text index at 2, description
// at 4, flags at 6, content pack at 10, category in bits 6-8 of the uint16
// at 36.
class AbilitySpec : public AbilityRecord {
 public:
  using AbilityRecord::AbilityRecord;
  static constexpr size_t kSize = 40;
  static constexpr int32_t kNoDisplayedEffect = 40015;
  static constexpr int32_t kReducedDisplayedEffect = 40074;

  const char* GetName() const;
  // The text of its description record.
  const char* GetDescriptionText() const;
  uint16_t GetPriceValue() const { return U16(8); }
  uint16_t GetContentPack() const { return U16(10); }
  // The value of the current language, for always-active records only.
  uint16_t GetLanguageValue() const;
  uint8_t GetCategory() const { return static_cast<uint8_t>((U16(36) >> 6) & 7u); }
  // Where an option part may be fitted: bits 0-2 of the uint16 at 36.
  uint8_t GetPlacement() const { return static_cast<uint8_t>(U16(36) & 7u); }
  // The record when it is always active, else null.
  AbilitySpec AsAlwaysActive() const { return IsAlwaysActive() ? *this : AbilitySpec(); }
  // The message id shown for the effect.
  int32_t GetDisplayCode() const;
  // The display code is neither 0, 40015 nor 40074.
  bool HasDisplayedEffect() const;
  bool IsTensionPart() const { return r_ && (GetId() == 800 || GetId() == 810); }
  // One of the six effect words (the uint16 at 12 to 22) is not 0.
  bool AnyEffectWordSet() const;
  // The uint16 at 8 x 10.
  int32_t GetPrice() const { return r_ ? GetPriceValue() * 10 : 0; }
};

// A 34-byte effect record: effect code, name text index at 2, description
// at 4, exclusivity group byte at 33.
class AbilityEffectSpec : public AbilityRecord {
 public:
  using AbilityRecord::AbilityRecord;
  static constexpr size_t kSize = 34;
  uint16_t GetCode() const { return U16(0); }
  const char* GetName() const;
  // The ability text at the index stored at offset 6.
  const char* GetText() const;
  // The menus' sort value of the current language.
  uint16_t GetSortValue() const;
  uint8_t GetTextClassByte() const { return U8(9); }
  uint8_t GetUseNoteByte() const { return U8(10); }
  // Message 100188, 100189 or 100191 for use notes 0, 1, 2; null for
  // others.
  const char* GetUseNote() const;
  // The message of the text class (0..6), or message 100195 formatted
  // with message 100182 above 6; empty without the record.
  std::string GetTextClass() const;
  // The stock maximum of the ability (signed byte 31).
  int8_t GetStockMax() const { return S8(31); }
  uint8_t GetGroup() const { return U8(33); }
};

// A 14-byte skill of a map unit: effect code, description at 4, flags at
// 6, use kind at 10, text kind at 11.
class SkillSpec : public AbilityRecord {
 public:
  using AbilityRecord::AbilityRecord;
  static constexpr size_t kSize = 14;
  static constexpr uint8_t kLasting = 1;
  static constexpr uint8_t kUsedUp = 2;
  uint16_t GetCode() const { return U16(0); }
  uint8_t GetUseKind() const { return U8(10); }
  uint8_t GetTextKind() const { return U8(11); }
  // The text id and tag byte of the skill's text.
  void GetTextId(int32_t* id, uint8_t* tag) const;
};

// One field of an ability's description read through any of its records:
// a signed 16-bit value or a signed byte at an offset (0 without a
// description). The rules that sum abilities take the field to sum as
// such a reader.
class DescriptionField {
 public:
  static constexpr DescriptionField Int16(size_t offset) { return DescriptionField(offset, false); }
  static constexpr DescriptionField Byte(size_t offset) { return DescriptionField(offset, true); }
  // The bonus of stat k (0..10).
  static constexpr DescriptionField Stat(int k) {
    return Int16(26 + 2 * static_cast<size_t>(k < 0 || k > 10 ? 0 : k));
  }

  int32_t operator()(const AbilityDescription& d) const {
    return byte_ ? d.SignedByteAt(offset_) : d.Int16At(offset_);
  }
  int32_t operator()(const AbilityRecord& record) const { return (*this)(record.GetDescription()); }

 private:
  constexpr DescriptionField(size_t offset, bool byte) : offset_(offset), byte_(byte) {}
  size_t offset_;
  bool byte_;
};

// Named description fields the rules sum.
namespace Field {
inline constexpr DescriptionField kHp = DescriptionField::Int16(2);
inline constexpr DescriptionField kEn = DescriptionField::Int16(4);
inline constexpr DescriptionField kAttack = DescriptionField::Int16(6);
inline constexpr DescriptionField kDefense = DescriptionField::Int16(8);
inline constexpr DescriptionField kMobility = DescriptionField::Int16(10);
inline constexpr DescriptionField kValue = DescriptionField::Int16(92);
// The change of a weapon's EN use (the value at 96).
inline constexpr DescriptionField kEnUse = DescriptionField::Int16(96);
inline constexpr DescriptionField kMove = DescriptionField::Byte(100);
}  // namespace Field

// The record of an ability-list pointer as one kind, null when the record
// does not lie in that kind's array (records of the list are handed out
// through the shared base, and fields beyond a kind's size must not be
// read through another kind).
MachineAbility AsMachineAbility(const AbilityRecord& record);
AbilitySpec AsAbilitySpec(const AbilityRecord& record);
AbilityEffectSpec AsEffectSpec(const AbilityRecord& record);
SkillSpec AsSkillSpec(const AbilityRecord& record);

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

// The string of the ability text table at index; null without the table.
const char* AbilityText(int index);

// The message id of a weapon kind's name: 40068, 40069, 40070, 40071, 0,
// 0, 40072 for kinds 1..7, 0 otherwise.
int32_t WeaponKindTextId(int kind);
bool IsCommandAccuracyCode(uint16_t code);  // 2440, 2450, 2460
bool IsCommandEvasionCode(uint16_t code);   // 2490, 2500, 2510
bool IsTensionSkillCode(uint16_t code);     // 830, 840, 850, 851, 860, 870
bool IsMapEffectCode(uint16_t code);        // 670, 680, 690

// From a machine-ability entry, steps to the following entries of the
// table up to min(steps, 2) times: stops at an entry whose flag bit 2
// ends the chain (answering it), and before running off the table. The
// entry itself when it is missing, not in the table, or ends its chain.
MachineAbility AdvanceMachineAbility(const MachineAbility& entry, int steps);

}  // namespace Database
