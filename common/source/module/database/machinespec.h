#pragma once
// The machine tables of "MachineSpecList.pkd": machine specs ('MCSL'),
// weapons ('WPSL'), range shapes ('RNGL'), growth ('MCGR'), conversions
// ('MCNV'), pilot forms ('PMCL'), development ('MDEV') and designs
// ('MDSI'). Names come from the "MachineSpecList" string table.
//
// 'MCSL': 8 int32 unit count (kind 'U': units and carrier platforms), 12
// warship count (kind 'W'), 16 and 20 the usable counts (equal to them),
// 24 offset of the warship array, 28 offset of the carrying-capacity table
// (int32 count, 2-byte entries: teams carried, slots per team), 32 the unit
// array; both arrays hold 108-byte records sorted by compareSpecId.
//
// 'WPSL': 8 ordinary weapon count (array at 28), 12 map-weapon count, 16
// offset of the map-weapon array, 20 offset of the kind-name table (int32
// count, 4-byte entries: uint16 text index, weapon kind, 1 byte), 24
// offset of the attribute-text table (int32 count, 6-byte entries: two
// uint16 text indices, attribute, 1 byte); 36-byte weapon records.
//
// 'RNGL': 8 count, 12 offset of the 8-byte records (int32 record-relative
// offset of the cell list, uint16 cell count, a flag byte whose bit 2
// ends a chain of steps, 1 byte); cells are (x, y) signed byte pairs.
//
// 'MCGR' (version first): 8 growth-row count, rows of 8 bytes from 28
// (int16 HP, row code, signed EN, attack, defense, mobility, 1 byte), 16
// level-bonus row count, 20 offset of the growth-point table (4-byte
// entries for levels 2..99, int16 factor first), 24 offset of the
// level-bonus table (int16 threshold, byte value, 1 byte).
//
// 'MCNV' 20-byte records (from, to, kind byte, 3 zero bytes) sorted by
// (from, kind as a 32-bit value); 'PMCL' 24-byte records (machine, pilot,
// resulting machine) sorted by (machine, pilot); 'MDEV' 16-byte records
// (machine, int32 record-relative offset of its 12-byte entries at 8,
// signed entry count at 14) sorted by machine; 'MDSI' 28-byte records
// (first, second, 12 bytes) sorted by (first, second). Counts at 8,
// records from 12.

#include <cstdint>
#include <utility>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/recordview.h"

namespace Database {

class RangeShape : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 8;
  uint16_t GetCellCount() const { return U16(4); }
  // Cell i as (x, y); (0, 0) outside.
  std::pair<int8_t, int8_t> GetCell(int i) const;
  // Bit 2 of the flag byte: the last shape of a chain of steps.
  bool IsChainEnd() const { return (U8(6) & 4u) != 0; }
};

class WeaponSpec : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 36;
  static constexpr uint8_t kMapWeaponKind = 7;

  uint16_t GetNameIndex() const { return U16(8); }
  const char* GetName() const;
  // Where the weapon can be aimed.
  RangeShape GetRangeShape() const;
  // Map weapons only: the effect area (uint16 at 28).
  RangeShape GetMapRangeShape() const;
  int16_t GetPowerHundreds() const { return S16(12); }
  int16_t GetEnCost() const { return S16(14); }
  int16_t GetMpCost() const { return S16(16); }
  // 2 bits per terrain n.
  uint8_t GetTerrainSuitability(int n) const;
  uint8_t GetNumber() const { return U8(20); }
  uint8_t GetKind() const { return U8(21); }
  uint8_t GetIconKind() const { return U8(22); }
  uint8_t GetAttribute() const { return U8(23); }
  uint8_t GetTensionRequirement() const { return U8(24); }
  uint8_t GetByte25() const { return U8(25); }
  // Bit n is tested by terrain n.
  uint8_t GetTerrainFlags() const { return U8(26); }
  uint8_t GetMinRange() const { return U8(28); }
  uint8_t GetMaxRange() const { return U8(29); }
  // 100 without a record.
  uint8_t GetHitValue() const { return r_ ? U8(30) : 100; }
  uint8_t GetCriticalValue() const { return U8(31); }
  // 1 without a record.
  uint8_t GetCount() const { return r_ ? U8(32) : 1; }
  // Map weapons: the map-weapon type; 5 for any other weapon.
  uint8_t GetMapWeaponType() const { return IsMapWeapon() ? U8(32) : 5; }
  uint8_t GetMapWeaponSubtype() const { return IsMapWeapon() ? U8(33) : 0; }

  bool IsMapWeapon() const { return r_ && GetKind() == kMapWeaponKind; }
  WeaponSpec AsMapWeapon() const { return IsMapWeapon() ? *this : WeaponSpec(); }
  WeaponSpec AsOrdinary() const { return r_ && !IsMapWeapon() ? *this : WeaponSpec(); }
  bool IsKind12() const { return GetKind() == 1 || GetKind() == 2; }
  bool IsKind34() const { return GetKind() == 3 || GetKind() == 4; }
  bool IsKindOdd() const { return GetKind() == 1 || GetKind() == 3 || GetKind() == 5; }
  bool IsKindEven() const { return GetKind() == 2 || GetKind() == 4 || GetKind() == 6; }
  bool IsAttribute18or35() const { return GetAttribute() == 18 || GetAttribute() == 35; }
  // The message id of the attribute's text, 0 for attributes without one.
  int32_t GetAttributeTextId() const;
  const char* GetKindName() const;
  std::pair<const char*, const char*> GetAttributeTexts() const;
};

class MachineSpec;

// The conversion of one machine into another.
class MachineConversion : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 20;
  SpecId GetFrom() const { return Id(0); }
  SpecId GetTo() const { return Id(8); }
  uint8_t GetKind() const { return U8(16); }
};

class MachineSpec : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 108;
  static constexpr int kAbilityCount = 5;
  static constexpr uint8_t kNoSize = 7;

  SpecId GetId() const { return Id(0); }
  SpecId GetSecondId() const { return Id(8); }
  // The key of its profile in the profile lists: the second identifier.
  SpecId GetProfileId() const { return Id(8); }
  // The key under which the machine is kept in the product lists (the
  // base form of a converted machine).
  SpecId GetProductId() const { return Id(16); }
  bool IsWarship() const { return r_ && GetId().GetKind() == 'W'; }
  int32_t GetBaseHp() const { return S32(24); }
  uint16_t GetContentPack() const { return U16(30); }
  uint16_t GetNameIndex() const { return U16(32); }
  const char* GetName() const;
  // Sort key of the current language.
  uint16_t GetSortKey() const;
  // The spec's place in the machine list order.
  int16_t GetListOrder() const { return S16(28); }
  int16_t GetPriceHundreds() const { return S16(60); }
  int16_t GetBaseEn() const { return S16(62); }
  int16_t GetBaseAttack() const { return S16(64); }
  int16_t GetBaseDefense() const { return S16(66); }
  int16_t GetBaseMobility() const { return S16(68); }
  int16_t GetExperienceBase() const { return S16(70); }
  uint16_t GetExperienceValue() const { return U16(72); }
  int16_t GetGrowthPointRate() const { return S16(74); }
  // Aptitude for terrain n (3 bits each).
  uint8_t GetAptitude(int n) const;
  uint8_t GetMove() const { return U8(94); }
  // 7 (none) without a record; 5 and 6 occupy 2 and 4 team slots.
  uint8_t GetSizeClass() const { return r_ ? U8(95) : kNoSize; }
  uint8_t GetClassByte() const { return r_ ? U8(96) : kNoSize; }
  uint8_t GetOrdinaryWeaponCount() const { return U8(97); }
  uint8_t GetMapWeaponCount() const { return U8(98); }
  uint8_t GetByte99() const { return r_ ? U8(99) : 255; }
  // Flag byte 100: bit 0 extra action, bit 1 a second unit flag, bits 2-4
  // the alternative aptitude for terrain 1.
  uint8_t GetFlags100() const { return U8(100); }
  bool HasExtraAction() const { return (U8(100) & 1u) != 0; }
  // Units: trait bits tested by dispatch requirements.
  uint16_t GetTraitBits() const { return IsWarship() ? 0 : U16(104); }
  // Units: bit 0 can join a carrier platform, bit 1 is one, bit 2 can be
  // offered in an exchange, bit 3 the form follows the pilot, bit 4 a second
  // extra action.
  uint8_t GetUnitFlags() const { return IsWarship() ? 0 : U8(106); }

  bool IsSfsCapable() const { return r_ && !IsWarship() && (U8(106) & 1u) && GetSizeClass() < 4; }
  bool IsSfs() const { return r_ && !IsWarship() && (U8(106) & 2u); }
  bool IsExchangeable() const { return r_ && !IsWarship() && (U8(106) & 4u); }
  bool FollowsPilot() const { return r_ && !IsWarship() && (U8(106) & 8u); }
  bool HasSecondExtraAction() const { return r_ && !IsWarship() && (U8(106) & 16u); }
  MachineSpec AsUnit() const { return r_ && !IsWarship() ? *this : MachineSpec(); }
  MachineSpec AsWarship() const { return IsWarship() ? *this : MachineSpec(); }

  // Machine ability i (0..4).
  MachineAbility GetAbility(int i) const;
  // Weapon i over the ordinary weapons, then the map weapons; null at or
  // beyond their total.
  WeaponSpec GetWeapon(int i) const;
  int GetWeaponTotal() const { return GetOrdinaryWeaponCount() + GetMapWeaponCount(); }
  WeaponSpec GetOrdinaryWeapon(int i) const { return GetWeapon(i).AsOrdinary(); }
  // The first weapon with that weapon number.
  WeaponSpec FindWeapon(uint8_t number) const;
  MachineSpec GetConversion(uint8_t kind) const;
  bool HasConversion(uint8_t kind) const { return static_cast<bool>(GetConversion(kind)); }
  MachineSpec GetPilotForm(const SpecId& pilot) const;
  MachineSpec GetPilotBaseForm() const;
  RangeShape GetFootprint() const;
  // Warships: teams carried and slots per team; 0 when absent.
  uint8_t GetTeamsCarried() const;
  uint8_t GetSlotsPerTeam() const;
  // False for five fixed machines; otherwise a price above 0.
  bool IsSellable() const;
  int32_t GetPrice() const { return GetPriceHundreds() * 100; }
  // (P below level 2, else P + level x P / 100) / 2 for P = the price.
  int32_t GetSaleValue(int level) const;
  // The corrections of the five machine abilities that are always active,
  // each scaled against base, summed in 16 bits and capped from above by
  // the system constant of the value. Signed: a penalty is negative.
  int16_t GetAbilityAttackBonus(int32_t base) const;
  int16_t GetAbilityDefenseBonus(int32_t base) const;
  int16_t GetAbilityEnBonus(int32_t base) const;
  int16_t GetAbilityMobilityBonus(int32_t base) const;
  // Every ability's HP correction scaled against percent, capped.
  int32_t GetAbilityHpBonus(int32_t percent) const;
  // Base HP / 100 + EN + attack + defense + mobility, truncated.
  int32_t GetStatTotal() const;
};

class MachineGrowthRow : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 8;
  // Row codes: 1 player unit, 2 player warship, 3 guest or friend unit, 4
  // guest or friend warship, 5 enemy unit, 6 enemy warship.
  int16_t GetHp() const { return S16(0); }
  uint8_t GetCode() const { return U8(2); }
  int8_t GetEn() const { return S8(3); }
  uint8_t GetAttack() const { return U8(4); }
  uint8_t GetDefense() const { return U8(5); }
  uint8_t GetMobility() const { return U8(6); }
};

class MachineDevelop : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 16;
  static constexpr size_t kEntrySize = 12;
  SpecId GetId() const { return Id(0); }
  int GetEntryCount() const { return S8(14) > 0 ? S8(14) : 0; }
  // Entry i (12 bytes, a machine it leads to first); null outside.
  const uint8_t* GetEntry(int i) const;
  SpecId GetEntryId(int i) const;
};

class MachineDesign : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 28;
  SpecId GetFirst() const { return Id(0); }
  SpecId GetSecond() const { return Id(8); }
  // The machine the entry designs.
  SpecId GetDesignedId() const { return Id(16); }
};

MachineSpec FindMachineSpec(const SpecId& id);
MachineSpec FindMachineSpecByText(const char* text);
MachineSpec FindUnitSpec(const SpecId& id);
MachineSpec FindUnitSpecByText(const char* text);
MachineSpec FindWarshipSpec(const SpecId& id);
MachineSpec FindWarshipSpecByText(const char* text);
MachineSpec GetUnitSpec(int32_t index);
int32_t GetUnitSpecCount();
MachineSpec GetWarshipSpec(int32_t index);
int32_t GetWarshipSpecCount();
// The 2-byte entry (teams carried, slots per team), null out of range.
const uint8_t* GetCarryingCapacity(int32_t index);

WeaponSpec GetWeaponSpec(int32_t index);
WeaponSpec GetMapWeaponSpec(int32_t index);
int32_t GetWeaponSpecCount();
int32_t GetMapWeaponSpecCount();
// Text of the first kind-name entry of that kind, null when none.
const char* GetWeaponKindName(uint8_t kind);
// The two texts of the first attribute entry (both null when none).
std::pair<const char*, const char*> GetWeaponAttributeTexts(uint8_t attribute);

RangeShape GetRangeShape(int32_t index);
int32_t GetRangeShapeCount();
// Index of a record, -1 when outside the array.
int32_t GetRangeShapeIndex(const RangeShape& shape);

// The growth row of a machine: its army index (6 none) and owner pool
// decide the row code (guest and friend 3, enemies and the secret army 5,
// the player's side 1 only with allowPlayer; a machine in no army counts
// as the player's when it lives in pool 0, else has no row), plus 1 for a
// warship. The first row with that code, else null.
MachineGrowthRow GetMachineGrowthRow(uint8_t army, uint8_t owner, bool warship, bool allowPlayer);
// Growth points for reaching level 2..99: factor / 10000 x the spec's
// growth-point rate + 0.5, truncated; 0 otherwise.
int32_t GetGrowthPoints(const MachineSpec& spec, int level);
// The byte of the first level-bonus row whose threshold is at least
// value, else 0.
uint8_t GetLevelBonusValue(int32_t value);

// The conversion of a machine of that kind; null for the none id.
MachineConversion FindConversion(const SpecId& id, uint8_t kind);
// The first conversion (file order) into id of that kind.
MachineConversion FindConversionSource(const SpecId& id, uint8_t kind);
// The ability that enables conversion kind 2..19 (0 for 7..15 and outside).
uint16_t GetConversionAbilityId(int kind);

// The machine a pilot turns the machine into; the none id when not listed.
SpecId FindPilotMachine(const SpecId& machine, const SpecId& pilot);
// The machine of the first record that results in id.
SpecId FindPilotMachineBase(const SpecId& id);
// The pilots of every record that results in the form, in file order.
std::vector<SpecId> GetPilotsOfForm(const SpecId& form);

namespace MachineDevelopList {
MachineDevelop Find(const SpecId& id);
MachineDevelop Get(int32_t index);
int32_t GetCount();
}  // namespace MachineDevelopList

namespace MachineDesignList {
// The record of (a, b), else of (b, a), else null.
MachineDesign Find(const SpecId& a, const SpecId& b);
MachineDesign Get(int32_t index);
int32_t GetCount();
}  // namespace MachineDesignList

}  // namespace Database
