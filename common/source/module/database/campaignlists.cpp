#include "common/source/module/database/campaignlists.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/savedform.h"
#include "native/log.h"

namespace Briefing {
namespace {

using Military::kNoIndex;
constexpr int32_t kPointsMax = 99999;
constexpr size_t kGrowthAt = 4;
constexpr size_t kPointsAt = 24;
constexpr size_t kSeedAt = 28;
constexpr size_t kUnitClearEnd = 30;     // offsets 4..29 of a unit entry
constexpr size_t kWarshipClearEnd = 28;  // offsets 4..27 of a warship entry
constexpr size_t kCharaClearEnd = 84;    // offsets 4..83 of a character entry
static_assert(kPointsAt == kGrowthAt + 4 * BBUnitList::kGrowthStats);

uint16_t ReadU16(const uint8_t* p, size_t at) { return Database::ReadU16(p, at); }
int32_t ReadS32(const uint8_t* p, size_t at) { return Database::ReadS32(p, at); }
void PutU16(uint8_t* p, size_t at, uint16_t v) { Military::Saved::PutU16(p, at, v); }
void PutS32(uint8_t* p, size_t at, int32_t v) { Military::Saved::PutS32(p, at, v); }

// One roster of pool-indexed entries.
struct Roster {
  int section;
  int physical;
  size_t entrySize;
  int maxConstant;

  uint8_t* Entry(int slot) const {
    uint8_t* base = GetSection(section);
    return base != nullptr && slot >= 0 && slot < physical
               ? base + entrySize * static_cast<size_t>(slot)
               : nullptr;
  }
  // The usable entries: the list maximum of the constants, kept within
  // the section.
  int Usable() const { return std::clamp(GetConstant(maxConstant), 0, physical); }
  // Every physical entry free, the bytes from 4 to clearEnd zeroed.
  void Clear(size_t clearEnd) const {
    for (int slot = 0; slot < physical; ++slot) {
      uint8_t* e = Entry(slot);
      if (e == nullptr) return;
      PutU16(e, 0, kNoIndex);
      if (clearEnd > kGrowthAt) std::memset(e + kGrowthAt, 0, clearEnd - kGrowthAt);
    }
  }
  int32_t IndexOfPoolIndex(uint16_t poolIndex) const {
    for (int slot = 0; slot < Usable(); ++slot) {
      if (const uint8_t* e = Entry(slot); e != nullptr && ReadU16(e, 0) == poolIndex) return slot;
    }
    return kNoIndex;
  }
  int32_t AddList(uint16_t poolIndex, int32_t slot, const char* noFreeLine) const {
    int32_t chosen = -1;
    if (slot < 0) {
      for (int i = 0; i < Usable() && chosen < 0; ++i) {
        if (ReadU16(Entry(i), 0) == kNoIndex) chosen = i;
      }
    } else if (slot < Usable() && ReadU16(Entry(slot), 0) == kNoIndex) {
      chosen = slot;
    }
    if (chosen < 0) {
      native::Log(noFreeLine, poolIndex);
      return -1;
    }
    PutU16(Entry(chosen), 0, poolIndex);
    return chosen;
  }
};

constexpr Roster kUnits{0, BBUnitList::kCount, BBUnitList::kEntrySize, kMS_ListMax};
constexpr Roster kWarships{1, BBWarshipList::kCount, BBWarshipList::kEntrySize, kWS_ListMax};
constexpr Roster kSfs{2, BBSFSList::kCount, 6, kSFS_ListMax};
constexpr Roster kCharas{3, BBCharaList::kCount, 88, kChara_ListMax};
constexpr Roster kParts{4, BBOPartsList::kCount, 6, kOParts_ListMax};

// The entry of a machine listed in a roster, or null. A machine of
// another pool is never listed.
uint8_t* EntryOf(const Roster& roster, const Military::Machine* machine) {
  if (machine == nullptr || machine->owner != 0) return nullptr;
  const int32_t slot = roster.IndexOfPoolIndex(machine->getIndex());
  return slot != kNoIndex ? roster.Entry(slot) : nullptr;
}

// The unit list refuses warships and carrier platforms, the warship list
// anything but a warship; both print the operation's line.
bool RefusedUnit(const Military::Machine* machine, const char* operation) {
  if (machine != nullptr && (machine->isWarship() || machine->isSfs())) {
    native::Log("error:BBUnitList::%s:戦艦/SFSが指定されました\n", operation);
    return true;
  }
  return false;
}

bool RefusedWarship(const Military::Machine* machine, const char* operation) {
  if (machine != nullptr && !machine->isWarship()) {
    native::Log("error:BBWarshipList::%s:戦艦以外が指定されました\n", operation);
    return true;
  }
  return false;
}

bool GrowthIndexOk(int index, const char* line) {
  if (index >= 0 && index < BBUnitList::kGrowthStats) return true;
  native::Log(line, index);
  return false;
}

int32_t SumGrowth(const uint8_t* e) {
  int64_t sum = 0;
  for (int i = 0; i < BBUnitList::kGrowthStats; ++i)
    sum += ReadS32(e, kGrowthAt + 4 * static_cast<size_t>(i));
  return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

int32_t AddCapped(int32_t points, int32_t delta) {
  return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(points) + delta, kPointsMax));
}

constexpr char kGetGrowthLine[] = "GetGrowthParam:範囲外です。(%d)\n";
constexpr char kSetGrowthLine[] = "SetGrowthParam:範囲外です。(%d)\n";

}  // namespace

namespace BBUnitList {

void Clear() { kUnits.Clear(kUnitClearEnd); }

int32_t AddList(uint16_t poolIndex, int32_t slot, bool addProfile) {
  const int32_t added = kUnits.AddList(
      poolIndex, slot, "AddUnitList: 空き枠がありません。Military:Buffers Index=%d\n");
  if (added >= 0 && addProfile) {
    const Military::Buffers* pool = Military::Buffers::get(0);
    const Military::Machine* m = pool != nullptr ? pool->getMachine(poolIndex) : nullptr;
    if (m != nullptr && m->spec) ProfileListUnits::AddList(m->getSpecId());
  }
  return added;
}

int32_t IndexOf(const Military::Machine* machine) {
  if (machine == nullptr || machine->owner != 0) return kNoIndex;
  return kUnits.IndexOfPoolIndex(machine->getIndex());
}

int32_t GetGrowthPoint(int index, const Military::Machine* machine) {
  if (RefusedUnit(machine, "GetGrowthPoint") || !GrowthIndexOk(index, kGetGrowthLine)) return 0;
  const uint8_t* e = EntryOf(kUnits, machine);
  return e != nullptr ? ReadS32(e, kGrowthAt + 4 * static_cast<size_t>(index)) : 0;
}

void SetGrowthPoint(int index, const Military::Machine* machine, int32_t value) {
  if (RefusedUnit(machine, "SetGrowthPoint") || !GrowthIndexOk(index, kSetGrowthLine)) return;
  if (uint8_t* e = EntryOf(kUnits, machine); e != nullptr)
    PutS32(e, kGrowthAt + 4 * static_cast<size_t>(index), value);
}

int32_t GetUnitGetPoint(const Military::Machine* machine) {
  if (RefusedUnit(machine, "GetUnitGetPoint")) return 0;
  const uint8_t* e = EntryOf(kUnits, machine);
  return e != nullptr ? ReadS32(e, kPointsAt) : 0;
}

void SetUnitGetPoint(const Military::Machine* machine, int32_t value) {
  if (RefusedUnit(machine, "SetUnitGetPoint")) return;
  if (uint8_t* e = EntryOf(kUnits, machine); e != nullptr)
    PutS32(e, kPointsAt, std::min(value, kPointsMax));
}

void AddUnitGetPoint(const Military::Machine* machine, int32_t delta) {
  if (RefusedUnit(machine, "AddUnitGetPoint")) return;
  if (uint8_t* e = EntryOf(kUnits, machine); e != nullptr)
    PutS32(e, kPointsAt, AddCapped(ReadS32(e, kPointsAt), delta));
}

int32_t GetRemainingPoint(const Military::Machine* machine) {
  if (RefusedUnit(machine, "GetRemainingPoint")) return 0;
  const uint8_t* e = EntryOf(kUnits, machine);
  return e != nullptr ? ReadS32(e, kPointsAt) - SumGrowth(e) : 0;
}

uint16_t GetValueSeed(const Military::Machine* machine) {
  if (RefusedUnit(machine, "GetUnitGetPoint")) return 0;
  const uint8_t* e = EntryOf(kUnits, machine);
  return e != nullptr ? ReadU16(e, kSeedAt) : 0;
}

void ClearGrowth(const Military::Machine* machine) {
  if (uint8_t* e = EntryOf(kUnits, machine); e != nullptr)
    std::memset(e + kGrowthAt, 0, kSeedAt - kGrowthAt);
}

}  // namespace BBUnitList

namespace BBWarshipList {

void Clear() { kWarships.Clear(kWarshipClearEnd); }

int32_t AddList(uint16_t poolIndex, int32_t slot, bool addProfile) {
  const int32_t added = kWarships.AddList(
      poolIndex, slot, "AddList: 空き枠がありません。Military:Buffers Index=%d\n");
  if (added >= 0 && addProfile) {
    const Military::Buffers* pool = Military::Buffers::get(0);
    const Military::Machine* m = pool != nullptr ? pool->getMachine(poolIndex) : nullptr;
    if (m != nullptr && m->spec) ProfileListWSs::AddList(m->getSpecId());
  }
  return added;
}

int32_t IndexOf(const Military::Machine* machine) {
  if (machine == nullptr || machine->owner != 0) return kNoIndex;
  return kWarships.IndexOfPoolIndex(machine->getIndex());
}

int32_t GetGrowthPoint(int index, const Military::Machine* machine) {
  if (RefusedWarship(machine, "GetGrowthPoint") || !GrowthIndexOk(index, kGetGrowthLine)) return 0;
  const uint8_t* e = EntryOf(kWarships, machine);
  return e != nullptr ? ReadS32(e, kGrowthAt + 4 * static_cast<size_t>(index)) : 0;
}

void SetGrowthPoint(int index, const Military::Machine* machine, int32_t value) {
  if (RefusedWarship(machine, "SetGrowthPoint") || !GrowthIndexOk(index, kSetGrowthLine)) return;
  if (uint8_t* e = EntryOf(kWarships, machine); e != nullptr)
    PutS32(e, kGrowthAt + 4 * static_cast<size_t>(index), value);
}

int32_t GetUnitGetPoint(const Military::Machine* machine) {
  if (RefusedWarship(machine, "GetUnitGetPoint")) return 0;
  const uint8_t* e = EntryOf(kWarships, machine);
  return e != nullptr ? ReadS32(e, kPointsAt) : 0;
}

void SetUnassignedPoint(const Military::Machine* machine, int32_t value) {
  if (RefusedWarship(machine, "SetUnassignedPoint")) return;
  if (uint8_t* e = EntryOf(kWarships, machine); e != nullptr)
    PutS32(e, kPointsAt, std::min(value, kPointsMax));
}

void AddUnassignedPoint(const Military::Machine* machine, int32_t delta) {
  if (RefusedWarship(machine, "AddUnassignedPoint")) return;
  if (uint8_t* e = EntryOf(kWarships, machine); e != nullptr)
    PutS32(e, kPointsAt, AddCapped(ReadS32(e, kPointsAt), delta));
}

int32_t GetRemainingPoint(const Military::Machine* machine) {
  if (RefusedWarship(machine, "GetRemainingPoint")) return 0;
  const uint8_t* e = EntryOf(kWarships, machine);
  return e != nullptr ? ReadS32(e, kPointsAt) - SumGrowth(e) : 0;
}

void ClearGrowth(const Military::Machine* machine) {
  if (uint8_t* e = EntryOf(kWarships, machine); e != nullptr)
    std::memset(e + kGrowthAt, 0, kWarshipClearEnd - kGrowthAt);
}

}  // namespace BBWarshipList

namespace BBSFSList {
void Clear() { kSfs.Clear(0); }
}  // namespace BBSFSList
namespace BBCharaList {
void Clear() { kCharas.Clear(kCharaClearEnd); }
void ClearGrowth(const Military::Character* character) {
  constexpr size_t kGrowthEnd = kGrowthAt + 4 * Military::Character::kStatCount;
  if (character == nullptr || character->owner != 0) return;
  const int32_t slot = kCharas.IndexOfPoolIndex(character->getIndex());
  if (uint8_t* e = slot != kNoIndex ? kCharas.Entry(slot) : nullptr; e != nullptr)
    std::memset(e + kGrowthAt, 0, kGrowthEnd - kGrowthAt);
}
}  // namespace BBCharaList
namespace BBOPartsList {
void Clear() { kParts.Clear(0); }
}  // namespace BBOPartsList
namespace BBCaptureList {
void Clear() {
  constexpr size_t kCaptureEntry = 16;
  if (uint8_t* base = GetSection(kCaptureList); base != nullptr)
    std::memset(base, 0, kCaptureEntry * kCount);
}
}  // namespace BBCaptureList

namespace BBGroupSaveList {
namespace {

constexpr size_t kNameBytes = 348;
constexpr size_t kRaidAt = 348;
constexpr size_t kWarshipAt = 350;
constexpr size_t kCrewAt = 352;
constexpr size_t kMasterAt = 364;
constexpr size_t kMasterPilotAt = 366;
constexpr size_t kMasterSfsAt = 368;
constexpr size_t kTeamsAt = 370;
constexpr size_t kZeroAt = 418;
constexpr int kTeams = 2;
constexpr int kMembers = 4;
constexpr size_t kMemberSize = 6;  // machine, pilot, carrier
static_assert(kTeamsAt + kTeams * kMembers * kMemberSize == kZeroAt);
static_assert(kZeroAt + 4 == kRecordSize);

uint8_t* Record(int i) {
  uint8_t* base = GetSection(kGroupSaves);
  return base != nullptr && i >= 0 && i < kCount ? base + kRecordSize * static_cast<size_t>(i)
                                                 : nullptr;
}

// Sets every reference that equals index to 0xFFFF: the fixed field of
// each record and, unless teamField is negative, that field of each of
// the eight team members.
void Drop(uint16_t index, size_t fixed, int teamField) {
  for (int r = 0; r < kCount; ++r) {
    uint8_t* rec = Record(r);
    if (rec == nullptr) return;
    auto drop = [rec, index](size_t at) {
      if (ReadU16(rec, at) == index) PutU16(rec, at, kNoIndex);
    };
    drop(fixed);
    if (teamField < 0) continue;
    for (int t = 0; t < kTeams * kMembers; ++t)
      drop(kTeamsAt + kMemberSize * static_cast<size_t>(t) + static_cast<size_t>(teamField));
  }
}

}  // namespace

void Clear() {
  for (int r = 0; r < kCount; ++r) {
    uint8_t* rec = Record(r);
    if (rec == nullptr) return;
    std::memset(rec, 0, kRecordSize);
    for (size_t at = kWarshipAt; at < kZeroAt; at += 2) PutU16(rec, at, kNoIndex);
  }
}

void RemoveCharacter(uint16_t index) { Drop(index, kMasterPilotAt, 2); }
void RemoveMachine(uint16_t index) { Drop(index, kMasterAt, 0); }
void RemoveSfs(uint16_t index) { Drop(index, kMasterSfsAt, 4); }
void RemoveWarship(uint16_t index) { Drop(index, kWarshipAt, -1); }

uint16_t GetReference(int record, size_t offset) {
  const uint8_t* rec = Record(record);
  return rec != nullptr && offset + 2 <= kRecordSize ? ReadU16(rec, offset) : kNoIndex;
}

}  // namespace BBGroupSaveList

// SpecIdList.

namespace {
constexpr size_t kListHeader = 4;
constexpr size_t kListEntry = 12;
constexpr size_t kNewAt = 8;
}  // namespace

uint8_t* SpecIdList::Base() const { return GetSection(section_); }

int SpecIdList::Entries() const {
  return section_ >= 0 && section_ < kSectionCount
             ? static_cast<int>((kSections[section_].size - kListHeader) / kListEntry)
             : 0;
}

void SpecIdList::Clear(int16_t capacity) {
  uint8_t* base = Base();
  if (base == nullptr) return;
  std::memset(base, 0, kSections[section_].size);
  Military::Saved::PutU16(base, 0, static_cast<uint16_t>(std::clamp<int>(capacity, 0, Entries())));
}

int16_t SpecIdList::GetCapacity() const {
  const uint8_t* base = Base();
  return base != nullptr ? Database::ReadS16(base, 0) : 0;
}

int16_t SpecIdList::GetCount() const {
  const uint8_t* base = Base();
  return base != nullptr ? Database::ReadS16(base, 2) : 0;
}

Database::SpecId SpecIdList::GetId(int index) const {
  const uint8_t* base = Base();
  if (base == nullptr || index < 0 || index >= GetCount() || index >= Entries()) return {};
  return Database::ReadSpecId(base, kListHeader + kListEntry * static_cast<size_t>(index));
}

uint8_t SpecIdList::IsNew(int index) const {
  const uint8_t* base = Base();
  if (base == nullptr || index < 0 || index >= GetCount() || index >= Entries()) return 0;
  return base[kListHeader + kListEntry * static_cast<size_t>(index) + kNewAt];
}

bool SpecIdList::Contains(const Database::SpecId& id) const {
  const uint8_t* base = Base();
  if (base == nullptr || id.IsNone()) return false;
  const int32_t count = std::clamp<int32_t>(GetCount(), 0, Entries());
  return Database::Bisect(base + kListHeader, count, kListEntry, [&id](const uint8_t* r) {
           return Database::compareSpecId(id, Database::ReadSpecId(r, 0));
         }) != nullptr;
}

bool SpecIdList::ContainsMachine(const Database::SpecId& id) const {
  const Database::MachineSpec spec = Database::FindMachineSpec(id);
  return Contains(spec ? spec.GetProductId() : id);
}

bool SpecIdList::Add(const Database::SpecId& key, const char* listName,
                     const Database::SpecId& shown) {
  uint8_t* base = Base();
  if (base == nullptr) return false;
  const std::string text = Database::formatSpecId(shown);
  if (Contains(key)) {
    native::Log("%s::AddList: 既存です。Specid=%s\n", listName, text.c_str());
    return false;
  }
  const int count = GetCount();
  const int capacity = std::min<int>(GetCapacity(), Entries());
  uint8_t* slot = count >= 0 && count < capacity
                      ? base + kListHeader + kListEntry * static_cast<size_t>(count)
                      : nullptr;
  if (slot == nullptr || !Database::ReadSpecId(slot, 0).IsNone()) {
    native::Log("%s::AddList: 空き枠がありません。Specid=%s\n", listName, text.c_str());
    return false;
  }
  Military::Saved::PutId(slot, 0, key);
  slot[kNewAt] = 1;
  Military::Saved::PutU16(base, 2, static_cast<uint16_t>(count + 1));
  // The used entries were sorted; move the new one down into place.
  uint8_t* entries = base + kListHeader;
  for (int i = count; i > 0; --i) {
    uint8_t* a = entries + kListEntry * static_cast<size_t>(i - 1);
    uint8_t* b = entries + kListEntry * static_cast<size_t>(i);
    if (Database::compareSpecId(Database::ReadSpecId(a, 0), Database::ReadSpecId(b, 0)) <= 0) break;
    std::swap_ranges(a, a + kListEntry, b);
  }
  return true;
}

namespace ProductListUnits {
SpecIdList Get() { return SpecIdList(10); }
}  // namespace ProductListUnits
namespace ProductListWSs {
SpecIdList Get() { return SpecIdList(11); }
}  // namespace ProductListWSs
namespace ProductListSFSs {
SpecIdList Get() { return SpecIdList(12); }
}  // namespace ProductListSFSs
namespace ProductListCharas {
SpecIdList Get() { return SpecIdList(13); }
}  // namespace ProductListCharas

namespace ProfileListUnits {

SpecIdList Get() { return SpecIdList(15); }

bool AddList(const Database::SpecId& machine) {
  static constexpr uint8_t kConversionKinds[] = {2, 3, 4, 5, 6, 8, 16, 17, 18, 19};
  constexpr char kName[] = "ProfileListUnits";
  SpecIdList list = Get();
  const Database::MachineSpec spec = Database::FindMachineSpec(machine);
  const Database::SpecId profile = spec.GetProfileId();
  if (!spec || profile.IsNone()) {
    native::Log("ProfileListUnits::AddList: プロフィール登録対象外です。Specid=%s\n",
                Database::formatSpecId(machine).c_str());
    return false;
  }
  if (list.Contains(profile)) {
    native::Log("ProfileListUnits::AddList: 既存です。Specid=%s\n",
                Database::formatSpecId(profile).c_str());
    return false;
  }
  std::vector<Database::SpecId> collected{profile};
  const Database::MachineSpec named = Database::FindMachineSpec(profile);
  for (uint8_t kind : kConversionKinds) {
    const Database::MachineSpec target = named.GetConversion(kind);
    const Database::SpecId id = target.GetProfileId();
    if (target && !id.IsNone() && !list.Contains(id)) collected.push_back(id);
  }
  for (const Database::SpecId& id : collected) {
    if (list.Contains(id)) continue;
    if (list.GetCount() >= list.GetCapacity()) {
      native::Log("ProfileListUnits::AddList: 空き枠がありません。Specid=%s\n",
                  Database::formatSpecId(profile).c_str());
      return false;
    }
    if (!list.Add(id, kName, id)) return false;
  }
  return true;
}

}  // namespace ProfileListUnits

namespace ProfileListWSs {

SpecIdList Get() { return SpecIdList(16); }

bool AddList(const Database::SpecId& warship) {
  const Database::MachineSpec spec = Database::FindMachineSpec(warship);
  const Database::SpecId profile = spec.GetProfileId();
  if (!spec || profile.IsNone()) {
    native::Log("ProfileListWSs::AddList: プロフィール登録対象外です。Specid=%s\n",
                Database::formatSpecId(warship).c_str());
    return false;
  }
  return Get().Add(profile, "ProfileListWSs", profile);
}

}  // namespace ProfileListWSs

namespace ProfileListCharas {
SpecIdList Get() { return SpecIdList(17); }
}  // namespace ProfileListCharas

namespace ProductListOPs {
void Clear(int16_t capacity) {
  constexpr size_t kOpEntry = 4;
  uint8_t* base = GetSection(14);
  if (base == nullptr) return;
  const int entries = static_cast<int>((kSections[14].size - kListHeader) / kOpEntry);
  std::memset(base, 0, kSections[14].size);
  Military::Saved::PutU16(base, 0, static_cast<uint16_t>(std::clamp<int>(capacity, 0, entries)));
  for (int i = 0; i < entries; ++i)
    PutU16(base, kListHeader + kOpEntry * static_cast<size_t>(i), kNoIndex);
}
}  // namespace ProductListOPs

}  // namespace Briefing
