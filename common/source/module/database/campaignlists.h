#pragma once
// The roster, formation and profile lists of the campaign block, as far as
// the machine rules use them: each list works in place on its section of
// Briefing::Buffers (stored little-endian; the layouts are part of the
// main save format). Without the block every call answers its empty
// value. Main thread only.
//
// Roster entries (an entry is free when its pool index is 0xFFFF; the
// usable entries are bounded by the list maxima of the system constants
// and by the section's physical count):
//   units (section 0), 36 bytes: uint16 machine index, 2 unused, int32 x 5
//     growth points spent, int32 points earned at 24 (0..99,999), uint16
//     value seed at 28, 6 unused;
//   warships (section 1), 32 bytes: uint16 machine index, 2 unused,
//     int32 x 5 growth points spent, int32 unassigned points at 24;
//   carrier platforms (2) and option parts (4), 6 bytes: uint16 pool
//     index, 4 unused; characters (3), 88 bytes: uint16 character index,
//     2 unused, int32 x 11 growth values, 40 unused.
// Saved formations (section 7): 24 records of 422 bytes, pool-0 machine
// and character indices (0xFFFF none): name (348), raid flag at 348,
// warship at 350, six crew at 352, master unit at 364, master pilot at
// 366, master carrier at 368, then per team (2) and member (4) machine,
// pilot and carrier from 370, a zero uint32 at 418.
// Sorted id lists (sections 10..17): int16 capacity, int16 count, then
// 12-byte entries of a SpecId and a new flag (the option-part products:
// 4-byte entries of a uint16 ability id, 0xFFFF free, and a new flag).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/source/module/database/specid.h"

namespace Database {
class AbilitySpec;
class CharacterSpec;
class MachineSpec;
class BBMyCharacterParam;
}  // namespace Database

namespace Military {
struct Character;
struct Machine;
struct OptionPart;
}  // namespace Military

namespace Briefing {

// While one lives on a thread, the rosters of sections 0 to 4 answer there
// which slot lists a pool index from a table of first slots, made on each
// roster's first question, instead of a search of the roster per question:
// for a pool whose records are all reset one after another (each asks its
// roster once, and none changes a roster's pool indices, its section or
// the list maxima). Nested ones share the outermost one's tables.
class RosterLookupBatch {
 public:
  RosterLookupBatch();
  ~RosterLookupBatch();
  RosterLookupBatch(const RosterLookupBatch&) = delete;
  RosterLookupBatch& operator=(const RosterLookupBatch&) = delete;

 private:
  bool outermost_ = false;
};

// The unit roster.
namespace BBUnitList {
inline constexpr int kCount = 2000;
inline constexpr size_t kEntrySize = 36;
inline constexpr int kGrowthStats = 5;
// Every entry free (offsets 4..29 zeroed).
void Clear();
// The entry takes the pool-0 index: the first free usable entry for
// slot < 0, else that entry, which must be usable and free. With
// addProfile the machine's spec joins the unit profiles. Slot or -1.
int32_t AddList(uint16_t poolIndex, int32_t slot, bool addProfile);
// Creates a machine of the spec in pool 0 and adds it (warships and
// carrier platforms are refused); the entry takes a fresh value seed from
// the shared generator. Slot or -1.
int32_t CreateAddList(const Database::MachineSpec& spec, int32_t slot, bool addProfile);
// The machine of a used usable slot, else null.
Military::Machine* GetMachine(int32_t slot);
// The slot of the machine, 0xFFFF when it is not listed.
int32_t IndexOf(const Military::Machine* machine);
// The pool index stored for the machine, 0xFFFF when it is not listed.
uint16_t PoolIndexOf(const Military::Machine* machine);
bool IsUsed(int32_t slot);
bool HasFree();
int32_t GetCount();
// Clears the machine in pool 0 (and, with withParts, first every listed
// option part fitted on it) and frees the entry.
bool Remove(int32_t slot, bool withParts);
bool RemoveUnitMachine(const Military::Machine* machine, bool withParts);
// Exchanges two whole entries (both slots below the list maximum).
bool SetSwap(int32_t a, int32_t b);
int32_t GetGrowthPoint(int index, const Military::Machine* machine);
void SetGrowthPoint(int index, const Military::Machine* machine, int32_t value);
int32_t GetUnitGetPoint(const Military::Machine* machine);
void SetUnitGetPoint(const Military::Machine* machine, int32_t value);
void AddUnitGetPoint(const Military::Machine* machine, int32_t delta);
// Points earned minus the growth points spent (may be negative).
int32_t GetRemainingPoint(const Military::Machine* machine);
uint16_t GetValueSeed(const Military::Machine* machine);
// Sets the value seed (loaded saves keep theirs; tests fix one).
void SetValueSeed(const Military::Machine* machine, uint16_t seed);
// The machine's points and five growth points back to 0.
void ClearGrowth(const Military::Machine* machine);
}  // namespace BBUnitList

// The warship roster.
namespace BBWarshipList {
inline constexpr int kCount = 200;
inline constexpr size_t kEntrySize = 32;
void Clear();
int32_t AddList(uint16_t poolIndex, int32_t slot, bool addProfile);
int32_t CreateAddList(const Database::MachineSpec& spec, int32_t slot, bool addProfile);
Military::Machine* GetMachine(int32_t slot);
int32_t IndexOf(const Military::Machine* machine);
uint16_t PoolIndexOf(const Military::Machine* machine);
bool IsUsed(int32_t slot);
bool HasFree();
int32_t GetCount();
bool Remove(int32_t slot);
bool SetSwap(int32_t a, int32_t b);
// A listed warship's spec has this product id.
bool ContainsProductId(const Database::SpecId& id);
int32_t GetGrowthPoint(int index, const Military::Machine* machine);
void SetGrowthPoint(int index, const Military::Machine* machine, int32_t value);
int32_t GetUnitGetPoint(const Military::Machine* machine);
void SetUnassignedPoint(const Military::Machine* machine, int32_t value);
void AddUnassignedPoint(const Military::Machine* machine, int32_t delta);
int32_t GetRemainingPoint(const Military::Machine* machine);
void ClearGrowth(const Military::Machine* machine);
}  // namespace BBWarshipList

// Growth points of any machine: carrier platforms have none (0),
// warships go to the warship roster, the rest to the unit roster.
int32_t GetMachineGrowthPoint(int index, const Military::Machine* machine);
void SetMachineGrowthPoint(int index, const Military::Machine* machine, int32_t value);
// The points a machine has earned on its roster: warships on the warship
// roster, carrier platforms none (0), the rest on the unit roster.
int32_t GetMachineGetPoint(const Military::Machine* machine);
void SetMachineGetPoint(const Military::Machine* machine, int32_t value);

// The carrier-platform roster.
namespace BBSFSList {
inline constexpr int kCount = 100;
void Clear();
int32_t AddList(uint16_t poolIndex, int32_t slot, bool addProfile);
int32_t CreateAddList(const Database::MachineSpec& spec, int32_t slot, bool addProfile);
Military::Machine* GetMachine(int32_t slot);
int32_t IndexOf(const Military::Machine* machine);
uint16_t PoolIndexOf(const Military::Machine* machine);
bool IsUsed(int32_t slot);
bool HasFree();
int32_t GetCount();
bool Remove(int32_t slot);
bool RemoveSfsMachine(const Military::Machine* machine);
bool SetSwap(int32_t a, int32_t b);
}  // namespace BBSFSList

// The character roster.
namespace BBCharaList {
inline constexpr int kCount = 800;
void Clear();
int32_t AddList(uint16_t poolIndex, int32_t slot, bool addProfile);
int32_t CreateAddList(const Database::CharacterSpec& spec, int32_t slot, bool addProfile);
// Own character `index` (0..24) of pool 0 takes the record's spec and the
// first free entry (no profile). Slot or -1.
int32_t CreateAddMyCharacter(const Database::BBMyCharacterParam* param, int32_t index);
Military::Character* GetCharacter(int32_t slot);
int32_t IndexOf(const Military::Character* character);
uint16_t PoolIndexOf(const Military::Character* character);
bool IsUsed(int32_t slot);
bool HasFree();
int32_t GetCount();
bool Remove(int32_t slot);
bool SetSwap(int32_t a, int32_t b);
// Growth value 0..10 of a listed character (0 when not listed).
int32_t GetGrowthParam(int index, const Military::Character* character);
void SetGrowthParam(int index, const Military::Character* character, int32_t value);
// Some listed character has the spec found for the id (aliases too).
bool ContainsSpec(const Database::SpecId& id);
// The slot of the first listed character of the exact spec, -1 when none.
int32_t FindBySpec(const Database::SpecId& id);
// The eleven growth values of the character's entry back to 0.
void ClearGrowth(const Military::Character* character);
}  // namespace BBCharaList

// The option-part roster.
namespace BBOPartsList {
inline constexpr int kCount = 1200;
void Clear();
int32_t AddList(uint16_t poolIndex, int32_t slot);
int32_t CreateAddList(const Database::AbilitySpec& spec, int32_t slot);
Military::OptionPart* GetOptionPart(int32_t slot);
int32_t IndexOf(const Military::OptionPart* part);
uint16_t PoolIndexOf(const Military::OptionPart* part);
bool IsUsed(int32_t slot);
bool HasFree();
int32_t GetCount();
bool Remove(int32_t slot);
bool SetSwap(int32_t a, int32_t b);
int32_t CountByAbility(uint16_t abilityId);
// The ability is unknown, or its own limit (byte 38 of the record, 0 none)
// is reached.
bool IsAtOwnLimit(uint16_t abilityId);
}  // namespace BBOPartsList

// Captured machines and option parts, as ids (16-byte entries: the id,
// the new flag at 8). An option-part id is a SpecId of first word 0 and
// the ability id as second word.
namespace BBCaptureList {
inline constexpr int kCount = 200;
// The entries in use: the system constant Capture_ListMax, at most kCount.
int32_t GetCapacity();
void Clear();
bool IsOptionPart(const Database::SpecId& id);
bool IsOptionPartAt(int32_t slot);
// Stores the product id of the machine spec (AddListDirect: the spec's own
// id) or an option-part id in the first free usable entry. Slot or -1.
int32_t AddList(const Database::SpecId& id);
int32_t AddListDirect(const Database::SpecId& id);
bool SetSpecId(int32_t slot, const Database::SpecId& id, uint8_t flag);
// The id of a slot, the all-zero id outside the list.
Database::SpecId GetEntry(int32_t slot);
bool IsUsed(int32_t slot);
uint8_t IsNew(int32_t slot);
void SetNew(int32_t slot, uint8_t value);
void ClearNewFlags();
bool Remove(int32_t slot);
// Entries of a kind: 1 units, 2 option parts, 3 carrier platforms, any
// other every non-empty entry.
int32_t CountByKind(int kind);
bool MatchesKind(const Database::SpecId& id, int kind);
// The three sort keys every capture list shares (0 when never set).
int32_t* SortSettings();
}  // namespace BBCaptureList

// Option-part abilities held in stock (1000 entries of 10 bytes: uint16
// ability id, 0 free; int16 count; uint32 new flag; uint16 0). The most of
// an ability is the signed byte at 31 of its effect record.
namespace BBAbilityStockList {
inline constexpr int kCount = 1000;
struct Entry {
  uint16_t id;
  int16_t count;
  uint32_t isNew;
};
void Clear();
// The count in stock, -1 when the ability is not stocked.
int32_t GetCount(uint16_t id);
bool IsNew(uint16_t id);
bool CanAddAbilityNum(uint16_t id, int32_t num);
bool AddAbilityNum(uint16_t id, int32_t num);
bool SetAbilityNum(uint16_t id, int32_t num);
void ClearNew();
// The entries in use by ability id.
std::vector<Entry> ListStock();
}  // namespace BBAbilityStockList

// Gauge points collected per machine spec (300 entries of 16 bytes: the
// SpecId, all-zero free; int32 points; uint32 0).
namespace BBGetGaugePointList {
inline constexpr int kCount = 300;
void Clear();
int32_t GetPoint(const Database::SpecId& id);
bool AddAbilityNum(const Database::SpecId& id, int32_t delta);
bool SetPoint(const Database::SpecId& id, int32_t value);
// Clears the new byte (byte 12) of every entry in use.
void ClearNew();
}  // namespace BBGetGaugePointList

// The 24 saved group formations.
namespace BBGroupSaveList {
inline constexpr int kCount = 24;
inline constexpr size_t kRecordSize = 422;
// Every record empty: no name, raid flag 0, every reference 0xFFFF.
void Clear();
// Drops a pool-0 index from every formation: the master pilot and the
// team pilots; the master unit and the team machines; the master's
// carrier and the team carriers; the warship.
void RemoveCharacter(uint16_t index);
void RemoveMachine(uint16_t index);
void RemoveSfs(uint16_t index);
void RemoveWarship(uint16_t index);
// Every team machine equal to the index becomes 0xFFFF; true when any
// did (false at once for 0xFFFF).
bool RemoveTeamMachine(uint16_t index);
// The reference at a record's byte offset (tests and readers).
uint16_t GetReference(int record, size_t offset);

// Reference offsets of a formation record.
inline constexpr size_t kWarshipAt = 350;
inline constexpr size_t kCrewAt = 352;
inline constexpr size_t kMasterUnitAt = 364;
inline constexpr size_t kMasterPilotAt = 366;
inline constexpr size_t kMasterSfsAt = 368;

// Formation `index` 0..23. An index out of range prints the range line
// (and the call's own line) and answers null, 0xFFFF, true (IsFree) or
// changes nothing.
uint8_t* GetGroupSaveOne(int index);
// Name empty, raid flag 0, every reference 0xFFFF.
void Init(int index);
const char* GetGroupName(int index);
// A null text changes nothing; otherwise at most 347 bytes are kept.
void SetGroupName(int index, const char* text);
uint8_t GetRaid(int index);
void SetRaid(int index, uint8_t raid);
// No name, no raid flag and no reference but the carriers.
bool IsFree(int index);
// Team 0..1, member 0..3.
uint16_t GetIndexTeamMachine(int index, int team, int member);
uint16_t GetIndexTeamCharacter(int index, int team, int member);
uint16_t GetIndexTeamSFS(int index, int team, int member);
void SetTeamMachine(int index, int team, int member, uint16_t value);
void SetTeamCharacter(int index, int team, int member, uint16_t value);
void SetTeamSFS(int index, int team, int member, uint16_t value);
uint16_t GetIndexWSCrew(int index, int slot);
// The warship, crew or master reference at a record offset above.
void SetReference(int index, size_t offset, uint16_t value);
}  // namespace BBGroupSaveList

// The player's four group records (section 6, 392 bytes each, by the
// group's index in pool 0): name (348 bytes), dispatch mission id at 352,
// random value at 356, start time at 360, end time at 368, counter at 376.
namespace GroupRecords {
inline constexpr int kCount = 4;
inline constexpr size_t kRecordSize = 392;
uint8_t* GetGroupRecord(int index);
const char* GetGroupRecordName(int index);
void SetGroupRecordName(int index, const char* text);
uint16_t GetDispatchMission(int index);
uint32_t GetDispatchRandom(int index);
uint64_t GetDispatchStart(int index);
uint64_t GetDispatchEnd(int index);
int32_t GetDispatchCounter(int index);
// Starting a dispatch sets the mission, random value, times and counter;
// ending clears the mission id and the 24 bytes from 356.
void StartDispatch(int index, uint16_t mission, uint32_t random, uint64_t start, uint64_t end,
                   int32_t counter);
void EndDispatch(int index);
void ClearGroupRecords();
}  // namespace GroupRecords

// A sorted list of spec ids in its section.
class SpecIdList {
 public:
  explicit SpecIdList(int section) : section_(section) {}
  // capacity := the given value (at most the section's entries), count 0,
  // every entry zero.
  void Clear(int16_t capacity);
  int16_t GetCapacity() const;
  int16_t GetCount() const;
  bool Contains(const Database::SpecId& id) const;
  // A machine spec's product id when the id names one, else the id.
  bool ContainsMachine(const Database::SpecId& id) const;
  Database::SpecId GetId(int index) const;
  uint8_t IsNew(int index) const;
  void ClearNew();
  bool IsEmpty() const { return GetCount() < 1; }
  // The entries whose machine spec has a content-pack number below pack:
  // on the unit products only units that are not carrier platforms, on
  // the carrier-platform products only carrier platforms, elsewhere every
  // spec found. Entries without a spec do not count.
  int32_t CountBelowPack(int pack) const;
  // Appends the key with its new flag and keeps the entries sorted; the
  // line names the list for the already-present and no-free cases.
  bool Add(const Database::SpecId& key, const char* listName, const Database::SpecId& shown);
  // Zeroes the entry of the id and closes the gap (entries stay sorted).
  bool Remove(const Database::SpecId& id);

 private:
  uint8_t* Base() const;
  int Entries() const;
  int section_;
};

// The lists by section; each namespace's Get answers its list.
namespace ProductListUnits {
SpecIdList Get();
// Stores the machine spec's product id.
bool AddList(const Database::SpecId& id);
}  // namespace ProductListUnits
namespace ProductListWSs {
SpecIdList Get();
bool AddList(const Database::SpecId& id);
}  // namespace ProductListWSs
namespace ProductListSFSs {
SpecIdList Get();
bool AddList(const Database::SpecId& id);
}  // namespace ProductListSFSs
namespace ProductListCharas {
SpecIdList Get();
bool AddList(const Database::SpecId& id);
// A character offered for hire was taken into the roster.
bool RemoveByBuy(const Database::SpecId& id);
}  // namespace ProductListCharas
namespace ProfileListUnits {
SpecIdList Get();
// Enters a unit's or carrier platform's profile id and those of the
// machines it converts to (kinds 2, 3, 4, 5, 6, 8, 16, 17, 18, 19).
bool AddList(const Database::SpecId& machine);
}  // namespace ProfileListUnits
namespace ProfileListWSs {
SpecIdList Get();
// Enters a warship's profile id.
bool AddList(const Database::SpecId& warship);
}  // namespace ProfileListWSs
namespace ProfileListCharas {
SpecIdList Get();
// Enters a named character's profile id.
bool AddList(const Database::SpecId& character);
}  // namespace ProfileListCharas
namespace ProductListOPs {
// capacity, count 0, every id 0xFFFF.
void Clear(int16_t capacity);
int16_t GetCount();
bool Contains(uint16_t id);
uint16_t GetId(int index);  // 0xFFFF outside the used entries
uint8_t IsNew(int index);
void ClearNew();
// Appends and keeps the ids sorted; unless quiet, the option-part
// achievements are checked.
bool AddList(uint16_t id, bool quiet);
}  // namespace ProductListOPs

// Product registration with the matching profile; the profile sets its bit
// of progress word 45 (1 base-game unit, 2 base-game warship, 4 base-game
// character, 8 content-pack carrier platform).
bool RegisterUnitProduct(const Database::SpecId& id, bool withProfile);
bool RegisterWarshipProduct(const Database::SpecId& id, bool withProfile);
bool RegisterSfsProduct(const Database::SpecId& id, bool withProfile);
// Refused ("生産済") when a roster character already has the spec.
bool RegisterCharacterProduct(const Database::SpecId& id, bool withProfile);
bool AddUnitProfile(const Database::SpecId& id);
bool AddWarshipProfile(const Database::SpecId& id);
bool AddSfsProfile(const Database::SpecId& id);
bool AddCharacterProfile(const Database::SpecId& id);
bool AddOptionPartProduct(uint16_t id, bool quiet);

// Queries by the id's kind letter ('U', 'W', 'C').
bool IsInProductList(const Database::SpecId& id, bool alsoRoster);
bool IsUnitInProductList(const Database::SpecId& id);
bool IsSfsInProductList(const Database::SpecId& id);
bool IsWarshipProduced(const Database::SpecId& id);
bool IsCharacterProduced(const Database::SpecId& id);
bool IsOptionPartInProductList(uint16_t id);
// Warship roster slot of the exact spec, -1 when none.
int32_t FindWarshipInRoster(const Database::SpecId& id);
int32_t FindCharacterInRoster(const Database::SpecId& id);

}  // namespace Briefing
