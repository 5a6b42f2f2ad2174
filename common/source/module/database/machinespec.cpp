#include "common/source/module/database/machinespec.h"

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/tablecheck.h"
#include "common/source/system/language/language.h"

namespace Database {
namespace {

constexpr size_t kListRecords = 12;  // records of the simple lists start here
constexpr size_t kUnitArray = 32;
constexpr size_t kWeaponArray = 28;
constexpr size_t kGrowthRows = 28;
constexpr int kGrowthFirstLevel = 2;
constexpr int kGrowthLastLevel = 99;
constexpr uint8_t kNoArmy = 6;

// The machines never sold, whatever their price.
constexpr SpecId kUnsellable[] = {MakeSpecId("G1300U03300"), MakeSpecId("G1300U11100"),
                                  MakeSpecId("G1300U11200"), MakeSpecId("G1300U00901"),
                                  MakeSpecId("G1300U08801")};

RecordArray Simple(Table table, size_t size) {
  const uint8_t* blob = GetTable(table);
  if (blob == nullptr) return {};
  return RecordArray{blob + kListRecords, ReadS32(blob, 8), size};
}

RecordArray Units() {
  const uint8_t* blob = GetTable(kMachineSpecList);
  if (blob == nullptr) return {};
  return RecordArray{blob + kUnitArray, ReadS32(blob, 8), MachineSpec::kSize};
}

RecordArray Warships() {
  const uint8_t* blob = GetTable(kMachineSpecList);
  if (blob == nullptr) return {};
  return RecordArray{blob + ReadS32(blob, 24), ReadS32(blob, 12), MachineSpec::kSize};
}

RecordArray Ordinary() {
  const uint8_t* blob = GetTable(kWeaponSpecList);
  if (blob == nullptr) return {};
  return RecordArray{blob + kWeaponArray, ReadS32(blob, 8), WeaponSpec::kSize};
}

RecordArray MapWeapons() {
  const uint8_t* blob = GetTable(kWeaponSpecList);
  if (blob == nullptr) return {};
  return RecordArray{blob + ReadS32(blob, 16), ReadS32(blob, 12), WeaponSpec::kSize};
}

// A counted table inside a blob: int32 count at `offsetAt`'s offset, then
// entries.
RecordArray Counted(Table table, size_t offsetAt, size_t size) {
  const uint8_t* blob = GetTable(table);
  if (blob == nullptr) return {};
  const uint8_t* at = blob + ReadS32(blob, offsetAt);
  return RecordArray{at + 4, ReadS32(at, 0), size};
}

const uint8_t* FindSpec(const RecordArray& a, const SpecId& id) {
  return Bisect(a.base, a.count, a.size,
                [&id](const uint8_t* r) { return compareSpecId(id, ReadSpecId(r, 0)); });
}

int CompareIdPair(const uint8_t* a, const uint8_t* b) {
  const int first = compareSpecId(ReadSpecId(a, 0), ReadSpecId(b, 0));
  return first != 0 ? first : compareSpecId(ReadSpecId(a, 8), ReadSpecId(b, 8));
}

int CompareConversion(const uint8_t* a, const uint8_t* b) {
  const int first = compareSpecId(ReadSpecId(a, 0), ReadSpecId(b, 0));
  return first != 0 ? first : CompareKeys(ReadU32(a, 16), ReadU32(b, 16));
}

int CompareSpecs(const uint8_t* a, const uint8_t* b) {
  return compareSpecId(ReadSpecId(a, 0), ReadSpecId(b, 0));
}

// The machine abilities of a spec that are always active, each scaled
// against base; the signed 16-bit sum capped from above.
int16_t AbilityBonus(const MachineSpec& spec, int16_t (AbilityDescription::*field)() const,
                     int32_t base, int cap) {
  int16_t sum = 0;
  for (int i = 0; i < MachineSpec::kAbilityCount; ++i) {
    const MachineAbility ability = spec.GetAbility(i);
    if (!ability || !ability.IsAlwaysActive()) continue;
    sum = static_cast<int16_t>(sum + ScaleByPercent16((ability.GetDescription().*field)(), base));
  }
  const int32_t limit = Briefing::GetConstant(cap);
  return static_cast<int16_t>(sum > limit ? limit : sum);
}

bool CheckSimple(const BlobView& blob, size_t size, int (*compare)(const uint8_t*, const uint8_t*),
                 std::string* why) {
  int32_t count = 0;
  if (!Check::Array(blob, 8, kListRecords, size, &count, why, "records")) return false;
  return compare == nullptr ||
         Check::Sorted(blob.data + kListRecords, count, size, compare, why, "records");
}

// A counted table whose offset is stored at `offsetAt`.
bool CheckCounted(const BlobView& blob, size_t offsetAt, size_t size, std::string* why,
                  const char* what) {
  const int64_t at = ReadS32(blob.data, offsetAt);
  int32_t count = 0;
  if (at < 8 || at + 4 > static_cast<int64_t>(blob.size)) {
    *why = std::string(what) + " table offset " + std::to_string(at) + " outside the table";
    return false;
  }
  return Check::Array(blob, static_cast<size_t>(at), at + 4, size, &count, why, what);
}

bool HeaderFits(const BlobView& blob, size_t end, std::string* why) {
  if (blob.size < end) {
    *why = "header too short";
    return false;
  }
  return true;
}

}  // namespace

std::pair<int8_t, int8_t> RangeShape::GetCell(int i) const {
  if (!r_ || i < 0 || i >= GetCellCount()) return {0, 0};
  const uint8_t* cell = r_ + S32(0) + 2 * i;
  return {ReadS8(cell, 0), ReadS8(cell, 1)};
}

const char* WeaponSpec::GetName() const {
  return r_ ? GetTableText(kMachineText, GetNameIndex()) : nullptr;
}
RangeShape WeaponSpec::GetRangeShape() const {
  return r_ ? Database::GetRangeShape(U16(10)) : RangeShape();
}
RangeShape WeaponSpec::GetMapRangeShape() const {
  return IsMapWeapon() ? Database::GetRangeShape(U16(28)) : RangeShape();
}
uint8_t WeaponSpec::GetTerrainSuitability(int n) const {
  return n >= 0 && n < 8 ? static_cast<uint8_t>((U16(18) >> (2 * n)) & 3u) : 0;
}
int32_t WeaponSpec::GetAttributeTextId() const {
  switch (GetAttribute()) {
    case 2:
      return 40063;
    case 3:
      return 40030;
    case 4:
      return 40031;
    case 5:
      return 40032;
    case 6:
      return 40064;
    case 7:
      return 40065;
    case 31:
      return 40066;
    case 34:
      return 40053;
    default:
      return 0;
  }
}
const char* WeaponSpec::GetKindName() const { return r_ ? GetWeaponKindName(GetKind()) : nullptr; }
std::pair<const char*, const char*> WeaponSpec::GetAttributeTexts() const {
  return r_ ? GetWeaponAttributeTexts(GetAttribute()) : std::pair<const char*, const char*>{};
}

const char* MachineSpec::GetName() const {
  return r_ ? GetTableText(kMachineText, GetNameIndex()) : nullptr;
}
uint16_t MachineSpec::GetSortKey() const {
  const int language = Language::GetLanguage();
  return language < Language::kLanguageCount ? U16(38 + 2 * static_cast<size_t>(language)) : 0;
}
uint8_t MachineSpec::GetAptitude(int n) const {
  return n >= 0 && n <= 4 ? static_cast<uint8_t>((U16(76) >> (3 * n)) & 7u) : 0;
}
MachineAbility MachineSpec::GetAbility(int i) const {
  if (!r_ || i < 0 || i >= kAbilityCount) return MachineAbility();
  return GetMachineAbility(U16(80 + 2 * static_cast<size_t>(i)));
}
WeaponSpec MachineSpec::GetWeapon(int i) const {
  if (!r_ || i < 0) return WeaponSpec();
  const int ordinary = GetOrdinaryWeaponCount();
  if (i < ordinary) return GetWeaponSpec(U16(90) + i);
  if (i < GetWeaponTotal()) return GetMapWeaponSpec(U16(92) + (i - ordinary));
  return WeaponSpec();
}
WeaponSpec MachineSpec::FindWeapon(uint8_t number) const {
  for (int i = 0; i < GetWeaponTotal(); ++i) {
    const WeaponSpec weapon = GetWeapon(i);
    if (weapon && weapon.GetNumber() == number) return weapon;
  }
  return WeaponSpec();
}
MachineSpec MachineSpec::GetConversion(uint8_t kind) const {
  if (!r_) return MachineSpec();
  const MachineConversion conversion = FindConversion(GetId(), kind);
  return conversion ? FindMachineSpec(conversion.GetTo()) : MachineSpec();
}
MachineSpec MachineSpec::GetPilotForm(const SpecId& pilot) const {
  return r_ ? FindMachineSpec(FindPilotMachine(GetId(), pilot)) : MachineSpec();
}
MachineSpec MachineSpec::GetPilotBaseForm() const {
  return r_ ? FindMachineSpec(FindPilotMachineBase(GetId())) : MachineSpec();
}
RangeShape MachineSpec::GetFootprint() const { return r_ ? GetRangeShape(U16(78)) : RangeShape(); }
uint8_t MachineSpec::GetTeamsCarried() const {
  const uint8_t* entry = IsWarship() ? GetCarryingCapacity(U8(104)) : nullptr;
  return entry ? entry[0] : 0;
}
uint8_t MachineSpec::GetSlotsPerTeam() const {
  const uint8_t* entry = IsWarship() ? GetCarryingCapacity(U8(104)) : nullptr;
  return entry ? entry[1] : 0;
}
bool MachineSpec::IsSellable() const {
  if (!r_) return false;
  for (const SpecId& id : kUnsellable) {
    if (GetId() == id) return false;
  }
  return GetPrice() > 0;
}
int32_t MachineSpec::GetSaleValue(int level) const {
  const int32_t price = GetPrice();
  return (level < 2 ? price : price + level * price / 100) / 2;
}
int16_t MachineSpec::GetAbilityAttackBonus(int32_t base) const {
  return AbilityBonus(*this, &AbilityDescription::GetAttackCorrection, base,
                      Briefing::kCorrectionATK_Max);
}
int16_t MachineSpec::GetAbilityDefenseBonus(int32_t base) const {
  return AbilityBonus(*this, &AbilityDescription::GetDefenseCorrection, base,
                      Briefing::kCorrectionDEF_Max);
}
int16_t MachineSpec::GetAbilityEnBonus(int32_t base) const {
  return AbilityBonus(*this, &AbilityDescription::GetEnCorrection, base,
                      Briefing::kCorrectionEN_Max);
}
int16_t MachineSpec::GetAbilityMobilityBonus(int32_t base) const {
  return AbilityBonus(*this, &AbilityDescription::GetMobilityCorrection, base,
                      Briefing::kCorrectionAGI_Max);
}
int32_t MachineSpec::GetAbilityHpBonus(int32_t percent) const {
  int32_t sum = 0;
  for (int i = 0; i < kAbilityCount; ++i) {
    const MachineAbility ability = GetAbility(i);
    if (ability) sum += ScaleByPercent(ability.GetDescription().GetHpCorrection(), percent);
  }
  const int32_t cap = Briefing::GetConstant(Briefing::kCorrectionHP_Max);
  return sum > cap ? cap : sum;
}
int32_t MachineSpec::GetStatTotal() const {
  if (!r_) return 0;
  const double total =
      GetBaseHp() / 100.0 + GetBaseEn() + GetBaseAttack() + GetBaseDefense() + GetBaseMobility();
  return static_cast<int32_t>(total);
}

const uint8_t* MachineDevelop::GetEntry(int i) const {
  if (!r_ || i < 0 || i >= GetEntryCount()) return nullptr;
  return r_ + S32(8) + kEntrySize * static_cast<size_t>(i);
}
SpecId MachineDevelop::GetEntryId(int i) const {
  const uint8_t* entry = GetEntry(i);
  return entry ? ReadSpecId(entry, 0) : SpecId{};
}

MachineSpec FindMachineSpec(const SpecId& id) {
  switch (id.GetKind()) {
    case 'U':
      return FindUnitSpec(id);
    case 'W':
      return FindWarshipSpec(id);
    default:
      return MachineSpec();
  }
}
MachineSpec FindMachineSpecByText(const char* text) { return FindMachineSpec(ParseSpecId(text)); }
MachineSpec FindUnitSpec(const SpecId& id) { return MachineSpec(FindSpec(Units(), id)); }
MachineSpec FindUnitSpecByText(const char* text) { return FindUnitSpec(ParseSpecId(text)); }
MachineSpec FindWarshipSpec(const SpecId& id) { return MachineSpec(FindSpec(Warships(), id)); }
MachineSpec FindWarshipSpecByText(const char* text) { return FindWarshipSpec(ParseSpecId(text)); }
MachineSpec GetUnitSpec(int32_t index) { return MachineSpec(Units().At(index)); }
int32_t GetUnitSpecCount() { return Units().count; }
MachineSpec GetWarshipSpec(int32_t index) { return MachineSpec(Warships().At(index)); }
int32_t GetWarshipSpecCount() { return Warships().count; }
const uint8_t* GetCarryingCapacity(int32_t index) {
  return Counted(kMachineSpecList, 28, 2).At(index);
}

WeaponSpec GetWeaponSpec(int32_t index) { return WeaponSpec(Ordinary().At(index)); }
WeaponSpec GetMapWeaponSpec(int32_t index) { return WeaponSpec(MapWeapons().At(index)); }
int32_t GetWeaponSpecCount() { return Ordinary().count; }
int32_t GetMapWeaponSpecCount() { return MapWeapons().count; }

const char* GetWeaponKindName(uint8_t kind) {
  const RecordArray names = Counted(kWeaponSpecList, 20, 4);
  for (int32_t i = 0; i < names.count; ++i) {
    const uint8_t* entry = names.At(i);
    if (entry[2] == kind) return GetTableText(kMachineText, ReadU16(entry, 0));
  }
  return nullptr;
}

std::pair<const char*, const char*> GetWeaponAttributeTexts(uint8_t attribute) {
  const RecordArray texts = Counted(kWeaponSpecList, 24, 6);
  for (int32_t i = 0; i < texts.count; ++i) {
    const uint8_t* entry = texts.At(i);
    if (entry[4] == attribute)
      return {GetTableText(kMachineText, ReadU16(entry, 0)),
              GetTableText(kMachineText, ReadU16(entry, 2))};
  }
  return {nullptr, nullptr};
}

namespace {
RecordArray Shapes() {
  const uint8_t* blob = GetTable(kRangeShapeList);
  if (blob == nullptr) return {};
  return RecordArray{blob + ReadS32(blob, 12), ReadS32(blob, 8), RangeShape::kSize};
}
}  // namespace

RangeShape GetRangeShape(int32_t index) { return RangeShape(Shapes().At(index)); }
int32_t GetRangeShapeCount() { return Shapes().count; }
int32_t GetRangeShapeIndex(const RangeShape& shape) { return Shapes().IndexOf(shape.Data()); }

MachineGrowthRow GetMachineGrowthRow(uint8_t army, uint8_t owner, bool warship, bool allowPlayer) {
  uint8_t code = 0;
  if (army == 1 || army == 2) {
    code = 3;
  } else if (army >= 3 && army <= 5) {
    code = 5;
  } else if ((army == 0 || (army == kNoArmy && owner == 0)) && allowPlayer) {
    code = 1;
  }
  if (code == 0) return MachineGrowthRow();
  if (warship) ++code;
  const uint8_t* blob = GetTable(kMachineGrowthList);
  if (blob == nullptr) return MachineGrowthRow();
  const RecordArray rows{blob + kGrowthRows, ReadS32(blob, 8), MachineGrowthRow::kSize};
  for (int32_t i = 0; i < rows.count; ++i) {
    if (rows.At(i)[2] == code) return MachineGrowthRow(rows.At(i));
  }
  return MachineGrowthRow();
}

int32_t GetGrowthPoints(const MachineSpec& spec, int level) {
  const uint8_t* blob = GetTable(kMachineGrowthList);
  if (!spec || blob == nullptr || level < kGrowthFirstLevel || level > kGrowthLastLevel) return 0;
  const uint8_t* entry =
      blob + ReadS32(blob, 20) + 4 * static_cast<size_t>(level - kGrowthFirstLevel);
  const double points = ReadS16(entry, 0) / 10000.0 * spec.GetGrowthPointRate() + 0.5;
  return static_cast<int32_t>(points);
}

uint8_t GetLevelBonusValue(int32_t value) {
  const uint8_t* blob = GetTable(kMachineGrowthList);
  if (blob == nullptr) return 0;
  const RecordArray rows{blob + ReadS32(blob, 24), ReadS32(blob, 16), 4};
  for (int32_t i = 0; i < rows.count; ++i) {
    if (ReadS16(rows.At(i), 0) >= value) return rows.At(i)[2];
  }
  return 0;
}

MachineConversion FindConversion(const SpecId& id, uint8_t kind) {
  if (id.IsNone()) return MachineConversion();
  const RecordArray a = Simple(kMachineConversionList, MachineConversion::kSize);
  return MachineConversion(Bisect(a.base, a.count, a.size, [&](const uint8_t* r) {
    const int first = compareSpecId(id, ReadSpecId(r, 0));
    return first != 0 ? first : CompareKeys(static_cast<uint32_t>(kind), ReadU32(r, 16));
  }));
}

MachineConversion FindConversionSource(const SpecId& id, uint8_t kind) {
  const RecordArray a = Simple(kMachineConversionList, MachineConversion::kSize);
  for (int32_t i = 0; i < a.count; ++i) {
    const MachineConversion c(a.At(i));
    if (c.GetTo() == id && c.GetKind() == kind) return c;
  }
  return MachineConversion();
}

uint16_t GetConversionAbilityId(int kind) {
  switch (kind) {
    case 2:
    case 3:
    case 4:
      return 30;
    case 5:
      return 40;
    case 6:
      return 50;
    case 16:
    case 17:
    case 18:
      return 20;
    case 19:
      return 250;
    default:
      return 0;
  }
}

SpecId FindPilotMachine(const SpecId& machine, const SpecId& pilot) {
  const RecordArray a = Simple(kPilotMachineList, 24);
  const uint8_t* r = Bisect(a.base, a.count, a.size, [&](const uint8_t* record) {
    const int first = compareSpecId(machine, ReadSpecId(record, 0));
    return first != 0 ? first : compareSpecId(pilot, ReadSpecId(record, 8));
  });
  return r ? ReadSpecId(r, 16) : SpecId{};
}

SpecId FindPilotMachineBase(const SpecId& id) {
  const RecordArray a = Simple(kPilotMachineList, 24);
  for (int32_t i = 0; i < a.count; ++i) {
    if (ReadSpecId(a.At(i), 16) == id) return ReadSpecId(a.At(i), 0);
  }
  return SpecId{};
}

std::vector<SpecId> GetPilotsOfForm(const SpecId& form) {
  std::vector<SpecId> pilots;
  const RecordArray a = Simple(kPilotMachineList, 24);
  for (int32_t i = 0; i < a.count; ++i) {
    if (ReadSpecId(a.At(i), 16) == form) pilots.push_back(ReadSpecId(a.At(i), 8));
  }
  return pilots;
}

namespace MachineDevelopList {
MachineDevelop Find(const SpecId& id) {
  return MachineDevelop(FindSpec(Simple(kMachineDevelopList, MachineDevelop::kSize), id));
}
MachineDevelop Get(int32_t index) {
  return MachineDevelop(Simple(kMachineDevelopList, MachineDevelop::kSize).At(index));
}
int32_t GetCount() { return Simple(kMachineDevelopList, MachineDevelop::kSize).count; }
}  // namespace MachineDevelopList

namespace MachineDesignList {
MachineDesign Find(const SpecId& a, const SpecId& b) {
  const RecordArray records = Simple(kMachineDesignList, MachineDesign::kSize);
  auto find = [&records](const SpecId& x, const SpecId& y) {
    return Bisect(records.base, records.count, records.size, [&](const uint8_t* r) {
      const int first = compareSpecId(x, ReadSpecId(r, 0));
      return first != 0 ? first : compareSpecId(y, ReadSpecId(r, 8));
    });
  };
  const uint8_t* r = find(a, b);
  return MachineDesign(r ? r : find(b, a));
}
MachineDesign Get(int32_t index) {
  return MachineDesign(Simple(kMachineDesignList, MachineDesign::kSize).At(index));
}
int32_t GetCount() { return Simple(kMachineDesignList, MachineDesign::kSize).count; }
}  // namespace MachineDesignList

bool CheckMachineTables(Table table, const BlobView& blob, std::string* why) {
  switch (table) {
    case kMachineSpecList: {
      if (!HeaderFits(blob, kUnitArray, why)) return false;
      int32_t units = 0;
      int32_t warships = 0;
      if (!Check::Array(blob, 8, kUnitArray, MachineSpec::kSize, &units, why, "units") ||
          !Check::Array(blob, 12, ReadS32(blob.data, 24), MachineSpec::kSize, &warships, why,
                        "warships") ||
          !CheckCounted(blob, 28, 2, why, "carrying capacities"))
        return false;
      return Check::Sorted(blob.data + kUnitArray, units, MachineSpec::kSize, CompareSpecs, why,
                           "units") &&
             Check::Sorted(blob.data + ReadS32(blob.data, 24), warships, MachineSpec::kSize,
                           CompareSpecs, why, "warships");
    }
    case kWeaponSpecList: {
      if (!HeaderFits(blob, kWeaponArray, why)) return false;
      int32_t count = 0;
      return Check::Array(blob, 8, kWeaponArray, WeaponSpec::kSize, &count, why, "weapons") &&
             Check::Array(blob, 12, ReadS32(blob.data, 16), WeaponSpec::kSize, &count, why,
                          "map weapons") &&
             CheckCounted(blob, 20, 4, why, "weapon kind names") &&
             CheckCounted(blob, 24, 6, why, "attribute texts");
    }
    case kRangeShapeList: {
      if (!HeaderFits(blob, 16, why)) return false;
      int32_t count = 0;
      const int64_t offset = ReadS32(blob.data, 12);
      if (!Check::Array(blob, 8, offset, RangeShape::kSize, &count, why, "range shapes"))
        return false;
      for (int32_t i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(offset) + RangeShape::kSize * static_cast<size_t>(i);
        if (!Check::RelativeList(blob, at, ReadS32(blob.data, at), ReadU16(blob.data, at + 4), 2,
                                 why, "cell list"))
          return false;
      }
      return true;
    }
    case kMachineGrowthList: {
      if (!HeaderFits(blob, kGrowthRows, why)) return false;
      int32_t count = 0;
      return Check::Array(blob, 8, kGrowthRows, MachineGrowthRow::kSize, &count, why,
                          "growth rows") &&
             Check::ArrayOf(blob, kGrowthLastLevel - kGrowthFirstLevel + 1, ReadS32(blob.data, 20),
                            4, why, "growth points") &&
             Check::Array(blob, 16, ReadS32(blob.data, 24), 4, &count, why, "level bonuses");
    }
    case kMachineConversionList:
      return CheckSimple(blob, MachineConversion::kSize, CompareConversion, why);
    case kPilotMachineList:
      return CheckSimple(blob, 24, CompareIdPair, why);
    case kMachineDesignList:
      return CheckSimple(blob, MachineDesign::kSize, CompareIdPair, why);
    case kMachineDevelopList: {
      if (!CheckSimple(blob, MachineDevelop::kSize, CompareSpecs, why)) return false;
      const int32_t count = ReadS32(blob.data, 8);
      for (int32_t i = 0; i < count; ++i) {
        const size_t at = kListRecords + MachineDevelop::kSize * static_cast<size_t>(i);
        const int8_t entries = ReadS8(blob.data, at + 14);
        if (!Check::RelativeList(blob, at, ReadS32(blob.data, at + 8), entries > 0 ? entries : 0,
                                 MachineDevelop::kEntrySize, why, "development entries"))
          return false;
      }
      return true;
    }
    default:
      *why = "not a machine table";
      return false;
  }
}

}  // namespace Database
