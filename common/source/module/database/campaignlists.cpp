#include "common/source/module/database/campaignlists.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignrecords.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/savedform.h"
#include "common/source/system/random/sharedrandom.h"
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

struct Roster;

// A RosterLookupBatch's tables: for each roster section, the first usable
// slot of every pool index (kNoIndex where none), once asked.
struct LookupTables {
  static constexpr int kSections = 5;
  std::vector<int32_t> first[kSections];
  int32_t Find(const Roster& roster, uint16_t poolIndex);
};
thread_local LookupTables* t_lookup = nullptr;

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
  // the section; none while the campaign has no such section (no saved
  // campaign block yet), so that no entry is read from it.
  int Usable() const {
    return GetSection(section) != nullptr ? std::clamp(GetConstant(maxConstant), 0, physical) : 0;
  }
  // Every physical entry free, the bytes from 4 to clearEnd zeroed.
  void Clear(size_t clearEnd) const {
    for (int slot = 0; slot < physical; ++slot) {
      uint8_t* e = Entry(slot);
      if (e == nullptr) return;
      PutU16(e, 0, kNoIndex);
      if (clearEnd > kGrowthAt) std::memset(e + kGrowthAt, 0, clearEnd - kGrowthAt);
    }
  }
  // Every machine and character reset asks this of its roster, so the
  // section and the usable count are looked up once per search, not once
  // per entry.
  int32_t IndexOfPoolIndex(uint16_t poolIndex) const {
    if (t_lookup != nullptr && section >= 0 && section < LookupTables::kSections)
      return t_lookup->Find(*this, poolIndex);
    return SearchPoolIndex(poolIndex);
  }
  int32_t SearchPoolIndex(uint16_t poolIndex) const {
    const uint8_t* base = GetSection(section);
    if (base == nullptr) return kNoIndex;
    const int usable = Usable();
    for (int slot = 0; slot < usable; ++slot) {
      if (ReadU16(base + entrySize * static_cast<size_t>(slot), 0) == poolIndex) return slot;
    }
    return kNoIndex;
  }
  bool IsUsed(int32_t slot) const {
    return slot >= 0 && slot < Usable() && ReadU16(Entry(slot), 0) != kNoIndex;
  }
  int32_t FirstFree() const {
    for (int i = 0; i < Usable(); ++i)
      if (ReadU16(Entry(i), 0) == kNoIndex) return i;
    return -1;
  }
  int32_t GetCount() const {
    int32_t used = 0;
    for (int i = 0; i < Usable(); ++i) used += ReadU16(Entry(i), 0) != kNoIndex ? 1 : 0;
    return used;
  }
  // The pool index of a used usable slot, 0xFFFF otherwise.
  uint16_t PoolIndexAt(int32_t slot) const {
    return IsUsed(slot) ? ReadU16(Entry(slot), 0) : kNoIndex;
  }
  bool SetSwap(int32_t a, int32_t b, const char* line) const {
    if (a < 0 || b < 0 || a >= Usable() || b >= Usable()) {
      native::Log(line, a, b);
      return false;
    }
    std::swap_ranges(Entry(a), Entry(a) + entrySize, Entry(b));
    return true;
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

int32_t LookupTables::Find(const Roster& roster, uint16_t poolIndex) {
  std::vector<int32_t>& table = first[roster.section];
  if (table.empty()) {
    table.assign(size_t{kNoIndex} + 1, kNoIndex);
    if (const uint8_t* base = GetSection(roster.section)) {
      const int usable = roster.Usable();
      for (int slot = 0; slot < usable; ++slot) {
        int32_t& entry = table[ReadU16(base + roster.entrySize * static_cast<size_t>(slot), 0)];
        if (entry == kNoIndex) entry = slot;
      }
    }
  }
  return table[poolIndex];
}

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

RosterLookupBatch::RosterLookupBatch() {
  if (t_lookup != nullptr) return;
  t_lookup = new LookupTables;
  outermost_ = true;
}

RosterLookupBatch::~RosterLookupBatch() {
  if (!outermost_) return;
  delete t_lookup;
  t_lookup = nullptr;
}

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

void SetValueSeed(const Military::Machine* machine, uint16_t seed) {
  if (RefusedUnit(machine, "SetValueSeed")) return;
  if (uint8_t* e = EntryOf(kUnits, machine); e != nullptr) PutU16(e, kSeedAt, seed);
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

namespace {

Military::Buffers* Pool0() { return Military::Buffers::get(0); }

Military::Machine* MachineAt(const Roster& r, int32_t slot) {
  Military::Buffers* pool = Pool0();
  const uint16_t index = r.PoolIndexAt(slot);
  return pool != nullptr && index != kNoIndex ? pool->getMachine(index) : nullptr;
}

uint16_t PoolIndexOfMachine(const Roster& r, const Military::Machine* machine) {
  return EntryOf(r, machine) != nullptr ? machine->getIndex() : kNoIndex;
}

// The lines a roster prints when it creates records.
struct CreateLines {
  const char* invalidSpec;
  const char* blockFull;
  const char* poolFull;
};

// Steps 2 and 3 of a create-add: a free usable entry and a pool-0 record.
template <typename Alloc>
auto AllocFor(const Roster& r, const CreateLines& lines, const char* name, Alloc alloc)
    -> decltype(alloc(*Pool0())) {
  if (r.FirstFree() < 0) {
    native::Log(lines.blockFull, name != nullptr ? name : "");
    return nullptr;
  }
  Military::Buffers* pool = Pool0();
  auto* record = pool != nullptr ? alloc(*pool) : nullptr;
  if (record == nullptr) native::Log(lines.poolFull, name != nullptr ? name : "");
  return record;
}

int32_t CreateMachine(const Roster& r, const CreateLines& lines, const Database::MachineSpec& spec,
                      int32_t slot, bool addProfile, bool acceptable,
                      int32_t (*add)(uint16_t, int32_t, bool)) {
  if (!spec || !acceptable) {
    native::Log(lines.invalidSpec, slot);
    return -1;
  }
  Military::Machine* m =
      AllocFor(r, lines, spec.GetName(), [](Military::Buffers& p) { return p.allocMachine(); });
  if (m == nullptr) return -1;
  m->setSpecPointer(spec, false);
  const int32_t added = add(m->getIndex(), slot, addProfile);
  // A record the roster could not take does not stay behind in the pool.
  if (added < 0) m->reset(Military::Machine::kResetAll);
  return added;
}

// Clears a listed machine in pool 0 and frees its entry; the entry's
// fields from 4 to clearEnd are zeroed after the clear.
bool RemoveMachineAt(const Roster& r, int32_t slot, size_t clearEnd) {
  Military::Machine* m = MachineAt(r, slot);
  if (m == nullptr) return false;
  m->reset(Military::Machine::kResetAll);
  uint8_t* e = r.Entry(slot);
  if (e == nullptr) return false;
  if (clearEnd > kGrowthAt) std::memset(e + kGrowthAt, 0, clearEnd - kGrowthAt);
  PutU16(e, 0, kNoIndex);
  return true;
}

constexpr CreateLines kUnitLines{
    "BBUnitList::CreateAddList: MsSpecが不正です。(%d)\n",
    "Briefing::Bufferに空きがないので不可。BBUnitList::CreateAddList(%s)\n",
    "Military::Buffersに空きがないので不可。BBUnitList::CreateAddList(%s)\n"};
constexpr CreateLines kWarshipLines{
    "MsSpecが不正です。(%d)\n",
    "Briefing::Bufferに空きがないので不可。BBWarshipList::CreateAddList(%s)\n",
    "Military::Buffersに空きがないので不可。BBWarshipList::CreateAddList(%s)\n"};
constexpr CreateLines kSfsLines{
    "MsSpecが不正です。(%d)\n",
    "Briefing::Bufferに空きがないので不可。BBSFSList::CreateAddList(%s)\n",
    "Military::Buffersに空きがないので不可。BBSFSList::CreateAddList(%s)\n"};
constexpr CreateLines kCharaLines{
    "NormalCharacterSpecが不正です。(%d)\n",
    "Briefing::Buffersに空きがないので不可。BBCharaList::CreateAddList(%s)\n",
    "Military::Buffersに空きがないので不可。BBCharaList::CreateAddList(%s)\n"};
constexpr CreateLines kPartLines{
    "MachineAbilitySpecが不正です。(%d)\n",
    "Briefing::Bufferに空きがないので不可。BBOPartsList::CreateAddList(%s)\n",
    "Military::Buffersに空きがないので不可。BBOPartsList::CreateAddList(%s)\n"};
constexpr char kNoFreeLine[] = "AddList: 空き枠がありません。Military:Buffers Index=%d\n";

}  // namespace

namespace BBUnitList {
int32_t CreateAddList(const Database::MachineSpec& spec, int32_t slot, bool addProfile) {
  const int32_t added = CreateMachine(kUnits, kUnitLines, spec, slot, addProfile,
                                      !spec.IsWarship() && !spec.IsSfs(), &AddList);
  if (added >= 0) {
    const int32_t seed = MersenneTwister::NextInt(GetSharedRandom(), -32768, 32767);
    PutU16(kUnits.Entry(added), kSeedAt, static_cast<uint16_t>(seed));
  }
  return added;
}
Military::Machine* GetMachine(int32_t slot) { return MachineAt(kUnits, slot); }
uint16_t PoolIndexOf(const Military::Machine* machine) {
  return PoolIndexOfMachine(kUnits, machine);
}
bool IsUsed(int32_t slot) { return kUnits.IsUsed(slot); }
bool HasFree() { return kUnits.FirstFree() >= 0; }
int32_t GetCount() { return kUnits.GetCount(); }
bool Remove(int32_t slot, bool withParts) {
  Military::Machine* m = MachineAt(kUnits, slot);
  if (m == nullptr) return false;
  if (withParts) {
    for (int p = 0; p < Military::Machine::kPartSlots; ++p) {
      const Military::OptionPart* part = m->getOptionPart(p);
      const int32_t partSlot = BBOPartsList::IndexOf(part);
      if (partSlot != kNoIndex) BBOPartsList::Remove(partSlot);
    }
  }
  return RemoveMachineAt(kUnits, slot, kUnitClearEnd);
}
bool RemoveUnitMachine(const Military::Machine* machine, bool withParts) {
  const int32_t slot = IndexOf(machine);
  return slot != kNoIndex && Remove(slot, withParts);
}
bool SetSwap(int32_t a, int32_t b) {
  return kUnits.SetSwap(a, b, "AddUnitList: SetSwap Indexが不正です index_a=%d, index_b=%d\n");
}
}  // namespace BBUnitList

namespace BBWarshipList {
int32_t CreateAddList(const Database::MachineSpec& spec, int32_t slot, bool addProfile) {
  return CreateMachine(kWarships, kWarshipLines, spec, slot, addProfile, spec.IsWarship(),
                       &AddList);
}
Military::Machine* GetMachine(int32_t slot) { return MachineAt(kWarships, slot); }
uint16_t PoolIndexOf(const Military::Machine* machine) {
  return PoolIndexOfMachine(kWarships, machine);
}
bool IsUsed(int32_t slot) { return kWarships.IsUsed(slot); }
bool HasFree() { return kWarships.FirstFree() >= 0; }
int32_t GetCount() { return kWarships.GetCount(); }
bool Remove(int32_t slot) { return RemoveMachineAt(kWarships, slot, kWarshipClearEnd); }
bool SetSwap(int32_t a, int32_t b) {
  return kWarships.SetSwap(a, b, "BBWarshipList: SetSwap Indexが不正です index_a=%d, index_b=%d\n");
}
bool ContainsProductId(const Database::SpecId& id) {
  for (int32_t slot = 0; slot < kWarships.Usable(); ++slot) {
    const Military::Machine* m = MachineAt(kWarships, slot);
    if (m != nullptr && m->spec && m->getProductId() == id) return true;
  }
  return false;
}
}  // namespace BBWarshipList

int32_t GetMachineGrowthPoint(int index, const Military::Machine* machine) {
  if (machine == nullptr || machine->isSfs()) return 0;
  return machine->isWarship() ? BBWarshipList::GetGrowthPoint(index, machine)
                              : BBUnitList::GetGrowthPoint(index, machine);
}

void SetMachineGrowthPoint(int index, const Military::Machine* machine, int32_t value) {
  if (machine == nullptr || machine->isSfs()) return;
  if (machine->isWarship()) {
    BBWarshipList::SetGrowthPoint(index, machine, value);
  } else {
    BBUnitList::SetGrowthPoint(index, machine, value);
  }
}

int32_t GetMachineGetPoint(const Military::Machine* machine) {
  if (machine == nullptr || machine->isSfs()) return 0;
  return machine->isWarship() ? BBWarshipList::GetUnitGetPoint(machine)
                              : BBUnitList::GetUnitGetPoint(machine);
}

void SetMachineGetPoint(const Military::Machine* machine, int32_t value) {
  if (machine == nullptr || machine->isSfs()) return;
  if (machine->isWarship()) {
    BBWarshipList::SetUnassignedPoint(machine, value);
  } else {
    BBUnitList::SetUnitGetPoint(machine, value);
  }
}

namespace BBSFSList {
void Clear() { kSfs.Clear(0); }
int32_t AddList(uint16_t poolIndex, int32_t slot, bool addProfile) {
  const int32_t added = kSfs.AddList(poolIndex, slot, kNoFreeLine);
  if (added >= 0 && addProfile) {
    const Military::Machine* m = MachineAt(kSfs, added);
    if (m != nullptr && m->spec) ProfileListUnits::AddList(m->getSpecId());
  }
  return added;
}
int32_t CreateAddList(const Database::MachineSpec& spec, int32_t slot, bool addProfile) {
  return CreateMachine(kSfs, kSfsLines, spec, slot, addProfile, true, &AddList);
}
Military::Machine* GetMachine(int32_t slot) { return MachineAt(kSfs, slot); }
int32_t IndexOf(const Military::Machine* machine) {
  if (machine == nullptr || machine->owner != 0) return kNoIndex;
  return kSfs.IndexOfPoolIndex(machine->getIndex());
}
uint16_t PoolIndexOf(const Military::Machine* machine) { return PoolIndexOfMachine(kSfs, machine); }
bool IsUsed(int32_t slot) { return kSfs.IsUsed(slot); }
bool HasFree() { return kSfs.FirstFree() >= 0; }
int32_t GetCount() { return kSfs.GetCount(); }
bool Remove(int32_t slot) { return RemoveMachineAt(kSfs, slot, 0); }
bool RemoveSfsMachine(const Military::Machine* machine) {
  const int32_t slot = IndexOf(machine);
  return slot != kNoIndex && Remove(slot);
}
bool SetSwap(int32_t a, int32_t b) {
  return kSfs.SetSwap(a, b, "BBSFSList: SetSwap Indexが不正です index_a=%d, index_b=%d\n");
}
}  // namespace BBSFSList

namespace BBCharaList {
namespace {
constexpr int kGrowthValues = Military::Character::kStatCount;
uint8_t* CharaEntry(const Military::Character* character) {
  if (character == nullptr || character->owner != 0) return nullptr;
  const int32_t slot = kCharas.IndexOfPoolIndex(character->getIndex());
  return slot != kNoIndex ? kCharas.Entry(slot) : nullptr;
}
}  // namespace

void Clear() { kCharas.Clear(kCharaClearEnd); }
int32_t AddList(uint16_t poolIndex, int32_t slot, bool addProfile) {
  const int32_t added = kCharas.AddList(poolIndex, slot, kNoFreeLine);
  if (added >= 0 && addProfile) {
    const Military::Character* c = GetCharacter(added);
    if (c != nullptr && c->spec) ProfileListCharas::AddList(c->getSpecId());
  }
  return added;
}
int32_t CreateAddList(const Database::CharacterSpec& spec, int32_t slot, bool addProfile) {
  if (!spec) {
    native::Log(kCharaLines.invalidSpec, slot);
    return -1;
  }
  Military::Character* c = AllocFor(kCharas, kCharaLines, spec.GetName(),
                                    [](Military::Buffers& p) { return p.allocCharacter(); });
  if (c == nullptr) return -1;
  c->setSpec(spec, false);
  const int32_t added = AddList(c->getIndex(), slot, addProfile);
  if (added < 0) c->reset(false);
  return added;
}
int32_t CreateAddMyCharacter(const Database::BBMyCharacterParam* param, int32_t index) {
  if (param == nullptr || param->Data() == nullptr || index < 0 ||
      index >= Database::kMyCharacterCount) {
    native::Log("BBMyCharacterParamが不正です。(%d)\n", index);
    return -1;
  }
  Military::Buffers* pool = Pool0();
  Military::Character* c =
      pool != nullptr ? pool->getMyCharacter(static_cast<uint16_t>(index)) : nullptr;
  const Database::CharacterSpec spec = Database::FindCharacterSpec(param->GetSpecId());
  if (c == nullptr || !spec) {
    native::Log("Military::Buffersが認識できません。BBCharaList::CreateAddMyCharacter(%s)\n",
                param->GetName());
    return -1;
  }
  c->setSpec(spec, false);
  c->flags |= Military::kInUse;
  return kCharas.AddList(c->getIndex(), -1, kNoFreeLine);
}
Military::Character* GetCharacter(int32_t slot) {
  Military::Buffers* pool = Pool0();
  const uint16_t index = kCharas.PoolIndexAt(slot);
  return pool != nullptr && index != kNoIndex ? pool->getCharacter(index) : nullptr;
}
int32_t IndexOf(const Military::Character* character) {
  if (character == nullptr || character->owner != 0) return kNoIndex;
  return kCharas.IndexOfPoolIndex(character->getIndex());
}
uint16_t PoolIndexOf(const Military::Character* character) {
  return CharaEntry(character) != nullptr ? character->getIndex() : kNoIndex;
}
bool IsUsed(int32_t slot) { return kCharas.IsUsed(slot); }
bool HasFree() { return kCharas.FirstFree() >= 0; }
int32_t GetCount() { return kCharas.GetCount(); }
bool Remove(int32_t slot) {
  Military::Character* c = GetCharacter(slot);
  if (c == nullptr) return false;
  c->reset(false);
  PutU16(kCharas.Entry(slot), 0, kNoIndex);
  return true;
}
bool SetSwap(int32_t a, int32_t b) {
  return kCharas.SetSwap(a, b, "BBCharaList: SetSwap Indexが不正です index_a=%d, index_b=%d\n");
}
int32_t GetGrowthParam(int index, const Military::Character* character) {
  if (index < 0 || index >= kGrowthValues) {
    native::Log(kGetGrowthLine, index);
    return 0;
  }
  const uint8_t* e = CharaEntry(character);
  return e != nullptr ? ReadS32(e, kGrowthAt + 4 * static_cast<size_t>(index)) : 0;
}
void SetGrowthParam(int index, const Military::Character* character, int32_t value) {
  if (index < 0 || index >= kGrowthValues) {
    native::Log(kSetGrowthLine, index);
    return;
  }
  if (uint8_t* e = CharaEntry(character); e != nullptr)
    PutS32(e, kGrowthAt + 4 * static_cast<size_t>(index), value);
}
bool ContainsSpec(const Database::SpecId& id) {
  const Database::CharacterSpec wanted = Database::FindCharacterSpec(id);
  if (!wanted) return false;
  for (int32_t slot = 0; slot < kCharas.Usable(); ++slot) {
    const Military::Character* c = GetCharacter(slot);
    if (c != nullptr && c->spec && c->spec.GetId() == wanted.GetId()) return true;
  }
  return false;
}
int32_t FindBySpec(const Database::SpecId& id) {
  if (id.IsNone()) return -1;
  const Database::CharacterSpec wanted = Database::FindCharacterSpecExact(id);
  if (!wanted) return -1;
  for (int32_t slot = 0; slot < kCharas.Usable(); ++slot) {
    const Military::Character* c = GetCharacter(slot);
    if (c != nullptr && c->spec == wanted) return slot;
  }
  return -1;
}
void ClearGrowth(const Military::Character* character) {
  constexpr size_t kGrowthEnd = kGrowthAt + 4 * kGrowthValues;
  if (uint8_t* e = CharaEntry(character); e != nullptr)
    std::memset(e + kGrowthAt, 0, kGrowthEnd - kGrowthAt);
}
}  // namespace BBCharaList

namespace BBOPartsList {
void Clear() { kParts.Clear(0); }
int32_t AddList(uint16_t poolIndex, int32_t slot) {
  return kParts.AddList(poolIndex, slot, kNoFreeLine);
}
int32_t CreateAddList(const Database::AbilitySpec& spec, int32_t slot) {
  if (!spec) {
    native::Log(kPartLines.invalidSpec, slot);
    return -1;
  }
  Military::OptionPart* part = AllocFor(kParts, kPartLines, spec.GetName(),
                                        [](Military::Buffers& p) { return p.allocOptionPart(); });
  if (part == nullptr) return -1;
  part->spec = spec;
  const Military::Buffers* pool = Pool0();
  const int32_t added = AddList(pool->indexOfOptionPart(part), slot);
  if (added < 0) part->release();
  return added;
}
Military::OptionPart* GetOptionPart(int32_t slot) {
  Military::Buffers* pool = Pool0();
  const uint16_t index = kParts.PoolIndexAt(slot);
  return pool != nullptr && index != kNoIndex ? pool->getOptionPart(index) : nullptr;
}
int32_t IndexOf(const Military::OptionPart* part) {
  const Military::Buffers* pool = Pool0();
  if (part == nullptr || part->owner != 0 || pool == nullptr) return kNoIndex;
  const uint16_t index = pool->indexOfOptionPart(part);
  return index != kNoIndex ? kParts.IndexOfPoolIndex(index) : kNoIndex;
}
uint16_t PoolIndexOf(const Military::OptionPart* part) {
  const int32_t slot = IndexOf(part);
  return slot != kNoIndex ? kParts.PoolIndexAt(slot) : kNoIndex;
}
bool IsUsed(int32_t slot) { return kParts.IsUsed(slot); }
bool HasFree() { return kParts.FirstFree() >= 0; }
int32_t GetCount() { return kParts.GetCount(); }
bool Remove(int32_t slot) {
  Military::OptionPart* part = GetOptionPart(slot);
  if (part == nullptr) return false;
  part->release();
  PutU16(kParts.Entry(slot), 0, kNoIndex);
  return true;
}
bool SetSwap(int32_t a, int32_t b) {
  return kParts.SetSwap(a, b, "BBOPartsList: SetSwap Indexが不正です index_a=%d, index_b=%d\n");
}
int32_t CountByAbility(uint16_t abilityId) {
  int32_t n = 0;
  for (int32_t slot = 0; slot < kParts.Usable(); ++slot) {
    const Military::OptionPart* part = GetOptionPart(slot);
    if (part != nullptr && part->getAbilityId() == abilityId) ++n;
  }
  return n;
}
bool IsAtOwnLimit(uint16_t abilityId) {
  constexpr size_t kOwnLimitAt = 38;
  const Database::AbilitySpec spec = Database::FindAbilitySpec(abilityId);
  if (!spec) return true;
  const uint8_t limit = spec.Data()[kOwnLimitAt];
  return limit != 0 && CountByAbility(abilityId) >= limit;
}
}  // namespace BBOPartsList

namespace BBCaptureList {
namespace {
constexpr size_t kCaptureEntry = 16;
constexpr size_t kCaptureNewAt = 8;

uint8_t* CaptureEntry(int32_t slot) {
  uint8_t* base = GetSection(kCaptureList);
  return base != nullptr && slot >= 0 && slot < kCount
             ? base + kCaptureEntry * static_cast<size_t>(slot)
             : nullptr;
}
int32_t CaptureUsable() { return std::clamp(GetConstant(kCapture_ListMax), 0, kCount); }

// The id a capture stores: an option-part id as it is, a machine by its
// spec's product id (direct: the spec's own id); all-zero when neither.
Database::SpecId Normalise(const Database::SpecId& id, bool direct) {
  if (IsOptionPart(id)) return id;
  const Database::MachineSpec spec = Database::FindMachineSpec(id);
  if (!spec) return {};
  return direct ? spec.GetId() : spec.GetProductId();
}

bool SafeSetId(uint8_t* e, const Database::SpecId& id, uint8_t flag, bool direct) {
  if (!Database::ReadSpecId(e, 0).IsNone()) return false;
  const Database::SpecId stored = Normalise(id, direct);
  if (stored.IsNone()) {
    native::Log("BBCaptureList::SafeSetId: 不正なIDです。Military:Buffers id=%s\n",
                Database::formatSpecId(id).c_str());
    return false;
  }
  Military::Saved::PutId(e, 0, stored);
  e[kCaptureNewAt] = flag;
  return true;
}

int32_t Add(const Database::SpecId& id, bool direct, const char* line) {
  for (int32_t slot = 0; slot < CaptureUsable(); ++slot) {
    if (SafeSetId(CaptureEntry(slot), id, 1, direct)) return slot;
  }
  native::Log(line, Database::formatSpecId(id).c_str());
  return -1;
}
}  // namespace

int32_t GetCapacity() { return CaptureUsable(); }
void Clear() {
  if (uint8_t* base = GetSection(kCaptureList); base != nullptr)
    std::memset(base, 0, kCaptureEntry * kCount);
}
bool IsOptionPart(const Database::SpecId& id) {
  return !id.IsNone() && id.series == 0 && id.second != 0;
}
bool IsOptionPartAt(int32_t slot) { return IsOptionPart(GetEntry(slot)); }
int32_t AddList(const Database::SpecId& id) {
  return Add(id, false, "BBCaptureList::AddList: 空き枠がありません。Military:Buffers id=%s\n");
}
int32_t AddListDirect(const Database::SpecId& id) {
  return Add(id, true,
             "BBCaptureList::AddListDirect: 空き枠がありません。Military:Buffers id=%s\n");
}
bool SetSpecId(int32_t slot, const Database::SpecId& id, uint8_t flag) {
  if (slot < 0 || slot >= CaptureUsable()) {
    native::Log("BBCaptureList::SetSpecId: indexが不正です。index=%d id=%s\n", slot,
                Database::formatSpecId(id).c_str());
    return false;
  }
  uint8_t* e = CaptureEntry(slot);
  Military::Saved::PutId(e, 0, id);
  e[kCaptureNewAt] = flag;
  return true;
}
Database::SpecId GetEntry(int32_t slot) {
  const uint8_t* e = slot < CaptureUsable() ? CaptureEntry(slot) : nullptr;
  return e != nullptr ? Database::ReadSpecId(e, 0) : Database::SpecId{};
}
bool IsUsed(int32_t slot) { return !GetEntry(slot).IsNone(); }
uint8_t IsNew(int32_t slot) {
  const uint8_t* e = slot < CaptureUsable() ? CaptureEntry(slot) : nullptr;
  return e != nullptr ? e[kCaptureNewAt] : 0;
}
void SetNew(int32_t slot, uint8_t value) {
  if (uint8_t* e = slot < CaptureUsable() ? CaptureEntry(slot) : nullptr; e != nullptr)
    e[kCaptureNewAt] = value;
}
void ClearNewFlags() {
  for (int32_t slot = 0; slot < kCount; ++slot) {
    uint8_t* e = CaptureEntry(slot);
    if (e != nullptr && !Database::ReadSpecId(e, 0).IsNone()) e[kCaptureNewAt] = 0;
  }
}
bool Remove(int32_t slot) {
  uint8_t* e = slot < CaptureUsable() ? CaptureEntry(slot) : nullptr;
  if (e == nullptr) return false;
  std::memset(e, 0, kCaptureNewAt + 1);
  return true;
}
bool MatchesKind(const Database::SpecId& id, int kind) {
  if (id.IsNone()) return false;
  const bool part = IsOptionPart(id);
  const Database::MachineSpec spec = part ? Database::MachineSpec() : Database::FindMachineSpec(id);
  switch (kind) {
    case 1:
      return spec && !spec.IsWarship() && !spec.IsSfs();
    case 2:
      return part;
    case 3:
      return spec && spec.IsSfs();
    default:
      return true;
  }
}
int32_t CountByKind(int kind) {
  int32_t n = 0;
  for (int32_t slot = 0; slot < CaptureUsable(); ++slot) n += MatchesKind(GetEntry(slot), kind);
  return n;
}
int32_t* SortSettings() {
  static int32_t keys[3] = {};
  return keys;
}
}  // namespace BBCaptureList

namespace BBAbilityStockList {
namespace {
constexpr size_t kStockEntry = 10;
constexpr int32_t kStockNotFound = -1;

uint8_t* StockEntry(int i) {
  uint8_t* base = GetSection(8);
  return base != nullptr && i >= 0 && i < kCount ? base + kStockEntry * static_cast<size_t>(i)
                                                 : nullptr;
}
// The most of an ability that can be held; -1 when it has no effect record.
int32_t MaximumOf(uint16_t id) {
  const Database::AbilityEffectSpec effect = Database::FindAbilityEffect(id);
  return effect ? effect.GetStockMax() : -1;
}
uint8_t* Find(uint16_t id, bool quiet = false) {
  for (int i = 0; id != 0 && i < kCount; ++i) {
    uint8_t* e = StockEntry(i);
    if (e != nullptr && ReadU16(e, 0) == id) return e;
  }
  if (!quiet) native::Log("BBAbilityStockList::GetAbilityStock 対象が見つかりません(id:%d)\n", id);
  return nullptr;
}
uint8_t* FindFree() {
  for (int i = 0; i < kCount; ++i) {
    uint8_t* e = StockEntry(i);
    if (e != nullptr && ReadU16(e, 0) == 0) return e;
  }
  native::Log("error: BBAbilityStockList::GetFreeAbilityStock ストックリストに空きがありません\n");
  return nullptr;
}
void SetCount(uint8_t* e, int32_t num) {
  const int32_t most = MaximumOf(ReadU16(e, 0));
  Military::Saved::PutU16(e, 2, static_cast<uint16_t>(most < 0 ? 0 : std::clamp(num, 0, most)));
}
void Create(uint8_t* e, uint16_t id, int32_t num) {
  PutU16(e, 0, id);
  Military::Saved::PutU16(e, 2, static_cast<uint16_t>(num));
  Military::Saved::PutU32(e, 4, 1);
  PutU16(e, 8, 0);
}
}  // namespace

void Clear() {
  if (uint8_t* base = GetSection(8); base != nullptr) std::memset(base, 0, kStockEntry * kCount);
}
int32_t GetCount(uint16_t id) {
  const uint8_t* e = Find(id, true);
  return e != nullptr ? Database::ReadS16(e, 2) : kStockNotFound;
}
bool IsNew(uint16_t id) {
  const uint8_t* e = Find(id, true);
  return e != nullptr && Database::ReadU32(e, 4) != 0;
}
bool CanAddAbilityNum(uint16_t id, int32_t num) {
  const int32_t most = MaximumOf(id);
  if (most < 0) {
    native::Log("error: BBAbilityStockList::CanAddAbilityNum idが不正です(%d)\n", id);
    return false;
  }
  if (const uint8_t* e = Find(id); e != nullptr) {
    const int32_t now = Database::ReadS16(e, 2);
    const int32_t n = now + num;
    if (n < 0) {
      native::Log(
          "error: BBAbilityStockList::CanAddAbilityNum 個数が負数になります(id:%d num:%d "
          "now:%d)\n",
          id, num, now);
      return false;
    }
    if (n > most) {
      native::Log(
          "error: BBAbilityStockList::CanAddAbilityNum 所持数を超えます(id:%d num:%d now:%d)\n", id,
          num, now);
      return false;
    }
    return true;
  }
  if (num < 0) {
    native::Log(
        "error: BBAbilityStockList::CanAddAbilityNum "
        "個数マイナスのアビリティは作成できません(id:%d num:%d)\n",
        id, num);
    return false;
  }
  if (num > most) {
    native::Log(
        "error: BBAbilityStockList::CanAddAbilityNum "
        "所持数を超過のアビリティは作成できません(id:%d num:%d now:%d)\n",
        id, num, 0);
    return false;
  }
  return FindFree() != nullptr;
}
bool AddAbilityNum(uint16_t id, int32_t num) {
  if (!CanAddAbilityNum(id, num)) {
    native::Log("error: BBAbilityStockList::AddAbilityNum 加減算出来ません(id:%d num:%d)\n", id,
                num);
    return false;
  }
  if (uint8_t* e = Find(id, true); e != nullptr) {
    SetCount(e, Database::ReadS16(e, 2) + num);
  } else {
    Create(FindFree(), id, num);
  }
  return true;
}
bool SetAbilityNum(uint16_t id, int32_t num) {
  if (num < 0) {
    native::Log("error: BBAbilityStockList::SetAbilityNum 個数が不正です(id:%d num:%d)\n", id, num);
    return false;
  }
  const int32_t most = MaximumOf(id);
  if (most < 0) {
    native::Log("error: BBAbilityStockList::SetAbilityNum idが不正です(%d)\n", id);
    return false;
  }
  if (uint8_t* e = Find(id, true); e != nullptr) {
    SetCount(e, num);
    return true;
  }
  uint8_t* e = FindFree();
  if (e == nullptr) return false;
  Create(e, id, std::min(num, most));
  return true;
}
void ClearNew() {
  for (int i = 0; i < kCount; ++i) {
    uint8_t* e = StockEntry(i);
    if (e != nullptr && ReadU16(e, 0) != 0) Military::Saved::PutU32(e, 4, 0);
  }
}
std::vector<Entry> ListStock() {
  std::vector<Entry> list;
  for (int i = 0; i < kCount; ++i) {
    const uint8_t* e = StockEntry(i);
    if (e != nullptr && ReadU16(e, 0) != 0)
      list.push_back({ReadU16(e, 0), Database::ReadS16(e, 2), Database::ReadU32(e, 4)});
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const Entry& a, const Entry& b) { return a.id < b.id; });
  return list;
}
}  // namespace BBAbilityStockList

namespace BBGetGaugePointList {
namespace {
constexpr size_t kGaugeEntry = 16;
constexpr int32_t kGaugeMax = 999999;

uint8_t* GaugeEntry(int i) {
  uint8_t* base = GetSection(9);
  return base != nullptr && i >= 0 && i < kCount ? base + kGaugeEntry * static_cast<size_t>(i)
                                                 : nullptr;
}
uint8_t* Find(const Database::SpecId& id) {
  for (int i = 0; !id.IsNone() && i < kCount; ++i) {
    uint8_t* e = GaugeEntry(i);
    if (e != nullptr && Database::ReadSpecId(e, 0) == id) return e;
  }
  return nullptr;
}
// An existing entry takes update(points); a new one (id, initial, 0).
bool Change(const Database::SpecId& id, int32_t initial, const char* line,
            int32_t (*update)(int32_t points, int32_t value), int32_t value) {
  if (Database::FindMachineSpec(id)) {
    if (uint8_t* e = Find(id); e != nullptr) {
      PutS32(e, 8, update(ReadS32(e, 8), value));
      return true;
    }
    for (int i = 0; i < kCount; ++i) {
      uint8_t* e = GaugeEntry(i);
      if (e != nullptr && Database::ReadSpecId(e, 0).IsNone()) {
        Military::Saved::PutId(e, 0, id);
        PutS32(e, 8, initial);
        Military::Saved::PutU32(e, 12, 0);
        return true;
      }
    }
    native::Log(
        "error: BBGetGaugePointList::GetFreeGetGaugePoint ストックリストに空きがありません\n");
  }
  native::Log(line, Database::formatSpecId(id).c_str());
  return false;
}
}  // namespace

void Clear() {
  if (uint8_t* base = GetSection(9); base != nullptr) std::memset(base, 0, kGaugeEntry * kCount);
}
int32_t GetPoint(const Database::SpecId& id) {
  const uint8_t* e = Find(id);
  return e != nullptr ? ReadS32(e, 8) : 0;
}
bool AddAbilityNum(const Database::SpecId& id, int32_t delta) {
  return Change(
      id, delta,
      "error: BBGetGaugePointList::AddAbilityNum idが不正/リストに空きがありません(%s)\n",
      [](int32_t points, int32_t d) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{points} + d, 0, kGaugeMax));
      },
      delta);
}
bool SetPoint(const Database::SpecId& id, int32_t value) {
  return Change(
      id, value, "error: BBGetGaugePointList::SetPoint idが不正/リストに空きがありません(%s)\n",
      [](int32_t, int32_t v) { return std::clamp(v, 0, kGaugeMax); }, value);
}
void ClearNew() {
  for (int i = 0; i < kCount; ++i) {
    uint8_t* e = GaugeEntry(i);
    if (e != nullptr && !Database::ReadSpecId(e, 0).IsNone()) e[12] = 0;
  }
}
}  // namespace BBGetGaugePointList

namespace BBGroupSaveList {
namespace {

constexpr size_t kNameBytes = 348;
constexpr size_t kRaidAt = 348;
constexpr size_t kMasterAt = 364;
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

void RemoveCharacter(uint16_t index) {
  Drop(index, kMasterPilotAt, 2);
  // A character leaving pool 0 must not stay behind as warship crew
  // either: a restored formation would seat a stranger in that slot.
  for (int r = 0; r < kCount; ++r) {
    uint8_t* rec = Record(r);
    if (rec == nullptr) return;
    for (size_t c = 0; c < 6; ++c)
      if (ReadU16(rec, kCrewAt + 2 * c) == index) PutU16(rec, kCrewAt + 2 * c, kNoIndex);
  }
}
void RemoveMachine(uint16_t index) { Drop(index, kMasterAt, 0); }
void RemoveSfs(uint16_t index) { Drop(index, kMasterSfsAt, 4); }
void RemoveWarship(uint16_t index) { Drop(index, kWarshipAt, -1); }

bool RemoveTeamMachine(uint16_t index) {
  if (index == kNoIndex) return false;
  bool any = false;
  for (int r = 0; r < kCount; ++r) {
    uint8_t* rec = Record(r);
    for (int t = 0; rec != nullptr && t < kTeams * kMembers; ++t) {
      const size_t at = kTeamsAt + kMemberSize * static_cast<size_t>(t);
      if (ReadU16(rec, at) == index) {
        PutU16(rec, at, kNoIndex);
        any = true;
      }
    }
  }
  return any;
}

namespace {
// The record of a list-level call, or null after the range line and the
// call's own line.
uint8_t* Checked(int index, const char* own) {
  uint8_t* rec = Record(index);
  if (rec == nullptr) {
    native::Log(
        "error:BBGroupSaveList::GetGroupSaveOne:グループ保存インデックスが範囲外です。(group_index="
        "%d)"
        "\n",
        index);
    if (own != nullptr) native::Log("%s", own);
  }
  return rec;
}
// The byte offset of a team member's field (0 machine, 2 pilot, 4
// carrier), or 0 after the line when team or member is out of range.
size_t TeamField(int team, int member, size_t field, const char* line) {
  if (team < 0 || team >= kTeams || member < 0 || member >= kMembers) {
    native::Log(line, team, member);
    return 0;
  }
  return kTeamsAt + kMemberSize * static_cast<size_t>(team * kMembers + member) + field;
}
constexpr char kGetMachineLine[] =
    "error:BBGroupSaveOne::GetTeamMachine チームもしくはメンバーインデックスが範囲外です。(%d, "
    "%d)\n";
constexpr char kGetCharacterLine[] =
    "error:BBGroupSaveOne::GetTeamCharacter チームもしくはメンバーインデックスが範囲外です。(%d, "
    "%d)\n";
constexpr char kGetSfsLine[] =
    "error:BBGroupSaveOne::GetIndexTeamSFS チームもしくはメンバーインデックスが範囲外です。(%d, "
    "%d)\n";
constexpr char kSetMachineLine[] =
    "error:BBGroupSaveOne::SetTeamMachine チームもしくはメンバーインデックスが範囲外です。(%d, "
    "%d)\n";
constexpr char kSetCharacterLine[] =
    "error:BBGroupSaveOne::SetTeamCharacter チームもしくはメンバーインデックスが範囲外です。(%d, "
    "%d)\n";
constexpr char kSetSfsLine[] =
    "error:BBGroupSaveOne::SetTeamSFS チームもしくはメンバーインデックスが範囲外です。(%d, %d)\n";

uint16_t GetTeam(int index, int team, int member, size_t field, const char* own, const char* line) {
  const uint8_t* rec = Checked(index, own);
  const size_t at = rec != nullptr ? TeamField(team, member, field, line) : 0;
  return at != 0 ? ReadU16(rec, at) : kNoIndex;
}
void SetTeam(int index, int team, int member, size_t field, uint16_t value, const char* line) {
  uint8_t* rec = Checked(index, nullptr);
  if (const size_t at = rec != nullptr ? TeamField(team, member, field, line) : 0; at != 0)
    PutU16(rec, at, value);
}
void SetText(uint8_t* field, const char* text) {
  if (text == nullptr) return;
  std::memset(field, 0, kNameBytes);
  std::memcpy(field, text, strnlen(text, kNameBytes - 1));
}
}  // namespace

uint8_t* GetGroupSaveOne(int index) { return Checked(index, nullptr); }
void Init(int index) {
  uint8_t* rec = Checked(index, nullptr);
  if (rec == nullptr) return;
  std::memset(rec, 0, kRecordSize);
  for (size_t at = kWarshipAt; at < kZeroAt; at += 2) PutU16(rec, at, kNoIndex);
}
const char* GetGroupName(int index) {
  const uint8_t* rec = Checked(index, "error:GetGroupName\n");
  return rec != nullptr ? reinterpret_cast<const char*>(rec) : nullptr;
}
void SetGroupName(int index, const char* text) {
  if (uint8_t* rec = Checked(index, "error:SetGroupName\n"); rec != nullptr) SetText(rec, text);
}
void SetRaid(int index, uint8_t raid) {
  if (uint8_t* rec = Checked(index, nullptr); rec != nullptr) rec[kRaidAt] = raid;
}
uint8_t GetRaid(int index) {
  const uint8_t* rec = Checked(index, nullptr);
  return rec != nullptr ? rec[kRaidAt] : 0;
}
bool IsFree(int index) {
  const uint8_t* rec = Checked(index, "error:IsFree\n");
  if (rec == nullptr) return true;
  if (rec[0] != 0 || rec[kRaidAt] != 0) return false;
  for (size_t at = kWarshipAt; at <= kMasterPilotAt; at += 2)
    if (ReadU16(rec, at) != kNoIndex) return false;
  for (int t = 0; t < kTeams * kMembers; ++t) {
    const size_t at = kTeamsAt + kMemberSize * static_cast<size_t>(t);
    if (ReadU16(rec, at) != kNoIndex || ReadU16(rec, at + 2) != kNoIndex) return false;
  }
  return true;
}
uint16_t GetIndexTeamMachine(int index, int team, int member) {
  return GetTeam(index, team, member, 0, "error:GetIndexTeamMachine\n", kGetMachineLine);
}
uint16_t GetIndexTeamCharacter(int index, int team, int member) {
  return GetTeam(index, team, member, 2, "error:GetIndexTeamCharacter\n", kGetCharacterLine);
}
uint16_t GetIndexTeamSFS(int index, int team, int member) {
  return GetTeam(index, team, member, 4, "error:GetIndexTeamSFS\n", kGetSfsLine);
}
void SetTeamMachine(int index, int team, int member, uint16_t value) {
  SetTeam(index, team, member, 0, value, kSetMachineLine);
}
void SetTeamCharacter(int index, int team, int member, uint16_t value) {
  SetTeam(index, team, member, 2, value, kSetCharacterLine);
}
void SetTeamSFS(int index, int team, int member, uint16_t value) {
  SetTeam(index, team, member, 4, value, kSetSfsLine);
}
uint16_t GetIndexWSCrew(int index, int slot) {
  const uint8_t* rec = Checked(index, "error:GetIndexWSCrew\n");
  return rec != nullptr && slot >= 0 && slot < 6
             ? ReadU16(rec, kCrewAt + 2 * static_cast<size_t>(slot))
             : kNoIndex;
}
void SetReference(int index, size_t offset, uint16_t value) {
  uint8_t* rec = Checked(index, nullptr);
  if (rec != nullptr && offset >= kWarshipAt && offset + 2 <= kZeroAt && offset % 2 == 0)
    PutU16(rec, offset, value);
}

uint16_t GetReference(int record, size_t offset) {
  const uint8_t* rec = Record(record);
  return rec != nullptr && offset + 2 <= kRecordSize ? ReadU16(rec, offset) : kNoIndex;
}

}  // namespace BBGroupSaveList

namespace GroupRecords {
namespace {
constexpr size_t kNameBytes = 348;
constexpr size_t kMissionAt = 352;
constexpr size_t kRandomAt = 356;
constexpr size_t kStartAt = 360;
constexpr size_t kEndAt = 368;
constexpr size_t kCounterAt = 376;
uint64_t ReadU64(const uint8_t* p, size_t at) {
  return Database::ReadU32(p, at) | (uint64_t{Database::ReadU32(p, at + 4)} << 32);
}
void PutU64(uint8_t* p, size_t at, uint64_t v) {
  Military::Saved::PutU32(p, at, static_cast<uint32_t>(v));
  Military::Saved::PutU32(p, at + 4, static_cast<uint32_t>(v >> 32));
}
}  // namespace

uint8_t* GetGroupRecord(int index) {
  uint8_t* base = GetSection(kGroupRecords);
  return base != nullptr && index >= 0 && index < kCount
             ? base + kRecordSize * static_cast<size_t>(index)
             : nullptr;
}
const char* GetGroupRecordName(int index) {
  return reinterpret_cast<const char*>(GetGroupRecord(index));
}
void SetGroupRecordName(int index, const char* text) {
  uint8_t* rec = GetGroupRecord(index);
  if (rec == nullptr || text == nullptr) return;
  std::memset(rec, 0, kNameBytes);
  std::memcpy(rec, text, strnlen(text, kNameBytes - 1));
}
uint16_t GetDispatchMission(int index) {
  const uint8_t* rec = GetGroupRecord(index);
  return rec != nullptr ? ReadU16(rec, kMissionAt) : 0;
}
uint32_t GetDispatchRandom(int index) {
  const uint8_t* rec = GetGroupRecord(index);
  return rec != nullptr ? Database::ReadU32(rec, kRandomAt) : 0;
}
uint64_t GetDispatchStart(int index) {
  const uint8_t* rec = GetGroupRecord(index);
  return rec != nullptr ? ReadU64(rec, kStartAt) : 0;
}
uint64_t GetDispatchEnd(int index) {
  const uint8_t* rec = GetGroupRecord(index);
  return rec != nullptr ? ReadU64(rec, kEndAt) : 0;
}
int32_t GetDispatchCounter(int index) {
  const uint8_t* rec = GetGroupRecord(index);
  return rec != nullptr ? ReadS32(rec, kCounterAt) : 0;
}
void StartDispatch(int index, uint16_t mission, uint32_t random, uint64_t start, uint64_t end,
                   int32_t counter) {
  uint8_t* rec = GetGroupRecord(index);
  if (rec == nullptr) return;
  PutU16(rec, kMissionAt, mission);
  Military::Saved::PutU32(rec, kRandomAt, random);
  PutU64(rec, kStartAt, start);
  PutU64(rec, kEndAt, end);
  PutS32(rec, kCounterAt, counter);
}
void EndDispatch(int index) {
  uint8_t* rec = GetGroupRecord(index);
  if (rec == nullptr) return;
  PutU16(rec, kMissionAt, 0);
  std::memset(rec + kRandomAt, 0, 24);
}
void ClearGroupRecords() {
  if (uint8_t* base = GetSection(kGroupRecords); base != nullptr)
    std::memset(base, 0, kRecordSize * kCount);
}
}  // namespace GroupRecords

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

void SpecIdList::ClearNew() {
  uint8_t* base = Base();
  const int count = std::clamp<int>(GetCount(), 0, Entries());
  for (int i = 0; base != nullptr && i < count; ++i)
    base[kListHeader + kListEntry * static_cast<size_t>(i) + kNewAt] = 0;
}

int32_t SpecIdList::CountBelowPack(int pack) const {
  int32_t n = 0;
  const int count = std::clamp<int>(GetCount(), 0, Entries());
  for (int i = 0; i < count; ++i) {
    const Database::MachineSpec spec = Database::FindMachineSpec(GetId(i));
    if (!spec || spec.GetContentPack() >= pack) continue;
    if (section_ == 10 && spec.IsSfs()) continue;
    if (section_ == 12 && !spec.IsSfs()) continue;
    ++n;
  }
  return n;
}

bool SpecIdList::Remove(const Database::SpecId& id) {
  uint8_t* base = Base();
  if (base == nullptr || id.IsNone() || !Contains(id)) return false;
  const int count = std::clamp<int>(GetCount(), 0, Entries());
  uint8_t* entries = base + kListHeader;
  int at = 0;
  while (at < count &&
         Database::ReadSpecId(entries + kListEntry * static_cast<size_t>(at), 0) != id)
    ++at;
  std::memmove(entries + kListEntry * static_cast<size_t>(at),
               entries + kListEntry * static_cast<size_t>(at + 1),
               kListEntry * static_cast<size_t>(count - at - 1));
  std::memset(entries + kListEntry * static_cast<size_t>(count - 1), 0, kListEntry);
  Military::Saved::PutU16(base, 2, static_cast<uint16_t>(count - 1));
  return true;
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
bool AddList(const Database::SpecId& id) {
  const Database::MachineSpec spec = Database::FindMachineSpec(id);
  const Database::SpecId key = spec ? spec.GetProductId() : id;
  if (Get().Contains(key)) {
    native::Log("ProductListUnits::AddList: 既存です。Specid=%s\n",
                Database::formatSpecId(id).c_str());
    return false;
  }
  if (!spec) {
    native::Log("ProductListUnits::AddList: IDが不正です。Specid=%s\n",
                Database::formatSpecId(id).c_str());
    return false;
  }
  return Get().Add(key, "ProductListUnits", id);
}
}  // namespace ProductListUnits
namespace ProductListWSs {
SpecIdList Get() { return SpecIdList(11); }
bool AddList(const Database::SpecId& id) { return Get().Add(id, "ProductListWSs", id); }
}  // namespace ProductListWSs
namespace ProductListSFSs {
SpecIdList Get() { return SpecIdList(12); }
bool AddList(const Database::SpecId& id) { return Get().Add(id, "ProductListSFSs", id); }
}  // namespace ProductListSFSs
namespace ProductListCharas {
SpecIdList Get() { return SpecIdList(13); }
bool AddList(const Database::SpecId& id) { return Get().Add(id, "ProductListCharas", id); }
bool RemoveByBuy(const Database::SpecId& id) {
  if (id.IsNone()) return false;
  if (!Get().Remove(id)) {
    native::Log("ProductListCharas::RemoveByBuy: 対象が見つかりません。Specid=%s\n",
                Database::formatSpecId(id).c_str());
    return false;
  }
  return true;
}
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
bool AddList(const Database::SpecId& character) {
  const Database::CharacterSpec spec = Database::FindCharacterSpec(character);
  const Database::SpecId profile =
      spec && !spec.IsGeneric() ? spec.GetProfileId() : Database::SpecId{};
  if (profile.IsNone()) {
    native::Log("ProfileListCharas::AddList: プロフィール登録対象外です。Specid=%s\n",
                Database::formatSpecId(character).c_str());
    return false;
  }
  return Get().Add(profile, "ProfileListCharas", profile);
}
}  // namespace ProfileListCharas

namespace ProductListOPs {
namespace {
constexpr size_t kOpEntry = 4;
constexpr int kOpEntries = static_cast<int>((524 - kListHeader) / kOpEntry);
int UsedOps() {
  const uint8_t* base = GetSection(14);
  return base != nullptr ? std::clamp<int>(Database::ReadS16(base, 2), 0, kOpEntries) : 0;
}
uint8_t* OpEntry(int i) {
  uint8_t* base = GetSection(14);
  return base != nullptr && i >= 0 && i < kOpEntries
             ? base + kListHeader + kOpEntry * static_cast<size_t>(i)
             : nullptr;
}
}  // namespace

int16_t GetCount() { return static_cast<int16_t>(UsedOps()); }
bool Contains(uint16_t id) {
  const uint8_t* base = GetSection(14);
  if (base == nullptr) return false;
  return Database::Bisect(base + kListHeader, UsedOps(), kOpEntry, [id](const uint8_t* r) {
           return static_cast<int16_t>(id - ReadU16(r, 0));
         }) != nullptr;
}
uint16_t GetId(int index) {
  return index >= 0 && index < UsedOps() ? ReadU16(OpEntry(index), 0) : kNoIndex;
}
uint8_t IsNew(int index) {
  return index >= 0 && index < UsedOps() && ReadU16(OpEntry(index), 0) != kNoIndex
             ? OpEntry(index)[2]
             : 0;
}
void ClearNew() {
  for (int i = 0; i < UsedOps(); ++i) OpEntry(i)[2] = 0;
}
bool AddList(uint16_t id, bool quiet) {
  uint8_t* base = GetSection(14);
  if (base == nullptr) return false;
  if (Contains(id)) {
    native::Log("ProductListOPs::AddList: 既存です。Specid=%d\n", id);
    return false;
  }
  const int count = UsedOps();
  const int capacity = std::clamp<int>(Database::ReadS16(base, 0), 0, kOpEntries);
  if (count >= capacity || ReadU16(OpEntry(count), 0) != kNoIndex) {
    native::Log("ProductListOPs::AddList: 空き枠がありません。Specid=%d\n", id);
    return false;
  }
  PutU16(OpEntry(count), 0, id);
  OpEntry(count)[2] = 1;
  PutU16(base, 2, static_cast<uint16_t>(count + 1));
  for (int i = count; i > 0; --i) {
    uint8_t* a = OpEntry(i - 1);
    uint8_t* b = OpEntry(i);
    if (static_cast<int16_t>(ReadU16(a, 0) - ReadU16(b, 0)) <= 0) break;
    std::swap_ranges(a, a + kOpEntry, b);
  }
  if (!quiet) NotifyOptionPartRegistered();
  return true;
}

void Clear(int16_t capacity) {
  uint8_t* base = GetSection(14);
  if (base == nullptr) return;
  const int entries = kOpEntries;
  std::memset(base, 0, kSections[14].size);
  Military::Saved::PutU16(base, 0, static_cast<uint16_t>(std::clamp<int>(capacity, 0, entries)));
  for (int i = 0; i < entries; ++i)
    PutU16(base, kListHeader + kOpEntry * static_cast<size_t>(i), kNoIndex);
}
}  // namespace ProductListOPs

}  // namespace Briefing

// Registration and queries.

namespace Briefing {
namespace {

constexpr int kProfileWord = 45;
constexpr uint32_t kUnitProfileBit = 1;
constexpr uint32_t kWarshipProfileBit = 2;
constexpr uint32_t kCharacterProfileBit = 4;
constexpr uint32_t kPackSfsProfileBit = 8;

void RaiseProfileBit(uint32_t bit) {
  GameState::SetFlagWord(kProfileWord, GameState::GetFlagWord(kProfileWord) | bit);
}

bool MachineIsBase(const Database::SpecId& id) {
  const Database::MachineSpec spec = Database::FindMachineSpec(id);
  return spec && spec.GetContentPack() == 0;
}

}  // namespace

bool AddUnitProfile(const Database::SpecId& id) {
  if (!ProfileListUnits::AddList(id)) return false;
  if (MachineIsBase(id)) RaiseProfileBit(kUnitProfileBit);
  return true;
}

bool AddWarshipProfile(const Database::SpecId& id) {
  if (!ProfileListWSs::AddList(id)) return false;
  if (MachineIsBase(id)) RaiseProfileBit(kWarshipProfileBit);
  return true;
}

bool AddSfsProfile(const Database::SpecId& id) {
  if (!ProfileListUnits::AddList(id)) return false;
  const Database::MachineSpec spec = Database::FindMachineSpec(id);
  if (spec && spec.GetContentPack() != 0) RaiseProfileBit(kPackSfsProfileBit);
  return true;
}

bool AddCharacterProfile(const Database::SpecId& id) {
  if (!ProfileListCharas::AddList(id)) return false;
  const Database::CharacterSpec spec = Database::FindCharacterSpec(id);
  if (spec && spec.GetContentPack() == 0) RaiseProfileBit(kCharacterProfileBit);
  return true;
}

bool RegisterUnitProduct(const Database::SpecId& id, bool withProfile) {
  if (withProfile) AddUnitProfile(id);
  return ProductListUnits::AddList(id);
}

bool RegisterWarshipProduct(const Database::SpecId& id, bool withProfile) {
  if (withProfile) AddWarshipProfile(id);
  return ProductListWSs::AddList(id);
}

bool RegisterSfsProduct(const Database::SpecId& id, bool withProfile) {
  if (withProfile) AddSfsProfile(id);
  return ProductListSFSs::AddList(id);
}

bool RegisterCharacterProduct(const Database::SpecId& id, bool withProfile) {
  if (withProfile) AddCharacterProfile(id);
  if (BBCharaList::FindBySpec(id) >= 0) {
    native::Log("生産済:%s\n", Database::formatSpecId(id).c_str());
    return false;
  }
  return ProductListCharas::AddList(id);
}

bool AddOptionPartProduct(uint16_t id, bool quiet) { return ProductListOPs::AddList(id, quiet); }

bool IsInProductList(const Database::SpecId& id, bool alsoRoster) {
  switch (id.GetKind()) {
    case 'U':
      return ProductListUnits::Get().ContainsMachine(id) || ProductListSFSs::Get().Contains(id);
    case 'W':
      return ProductListWSs::Get().Contains(id) || (alsoRoster && FindWarshipInRoster(id) >= 0);
    case 'C':
      return ProductListCharas::Get().Contains(id) ||
             (alsoRoster && BBCharaList::FindBySpec(id) >= 0);
    default:
      return false;
  }
}

bool IsUnitInProductList(const Database::SpecId& id) {
  return id.GetKind() == 'U' && ProductListUnits::Get().ContainsMachine(id);
}

bool IsSfsInProductList(const Database::SpecId& id) {
  return id.GetKind() == 'U' && ProductListSFSs::Get().Contains(id);
}

bool IsWarshipProduced(const Database::SpecId& id) {
  return id.GetKind() == 'W' &&
         (ProductListWSs::Get().Contains(id) || FindWarshipInRoster(id) >= 0);
}

bool IsCharacterProduced(const Database::SpecId& id) {
  return id.GetKind() == 'C' &&
         (ProductListCharas::Get().Contains(id) || BBCharaList::FindBySpec(id) >= 0);
}

bool IsOptionPartInProductList(uint16_t id) { return ProductListOPs::Contains(id); }

int32_t FindWarshipInRoster(const Database::SpecId& id) {
  if (id.IsNone()) return -1;
  for (int32_t slot = 0; slot < kWarships.Usable(); ++slot) {
    const Military::Machine* m = MachineAt(kWarships, slot);
    if (m != nullptr && m->spec && m->getSpecId() == id) return slot;
  }
  return -1;
}

int32_t FindCharacterInRoster(const Database::SpecId& id) { return BBCharaList::FindBySpec(id); }

}  // namespace Briefing
