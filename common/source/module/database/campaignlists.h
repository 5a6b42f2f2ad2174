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

#include "common/source/module/database/specid.h"

namespace Military {
struct Character;
struct Machine;
}  // namespace Military

namespace Briefing {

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
// The slot of the machine, 0xFFFF when it is not listed.
int32_t IndexOf(const Military::Machine* machine);
int32_t GetGrowthPoint(int index, const Military::Machine* machine);
void SetGrowthPoint(int index, const Military::Machine* machine, int32_t value);
int32_t GetUnitGetPoint(const Military::Machine* machine);
void SetUnitGetPoint(const Military::Machine* machine, int32_t value);
void AddUnitGetPoint(const Military::Machine* machine, int32_t delta);
// Points earned minus the growth points spent (may be negative).
int32_t GetRemainingPoint(const Military::Machine* machine);
uint16_t GetValueSeed(const Military::Machine* machine);
// The machine's points and five growth points back to 0.
void ClearGrowth(const Military::Machine* machine);
}  // namespace BBUnitList

// The warship roster.
namespace BBWarshipList {
inline constexpr int kCount = 200;
inline constexpr size_t kEntrySize = 32;
void Clear();
int32_t AddList(uint16_t poolIndex, int32_t slot, bool addProfile);
int32_t IndexOf(const Military::Machine* machine);
int32_t GetGrowthPoint(int index, const Military::Machine* machine);
void SetGrowthPoint(int index, const Military::Machine* machine, int32_t value);
int32_t GetUnitGetPoint(const Military::Machine* machine);
void SetUnassignedPoint(const Military::Machine* machine, int32_t value);
void AddUnassignedPoint(const Military::Machine* machine, int32_t delta);
int32_t GetRemainingPoint(const Military::Machine* machine);
void ClearGrowth(const Military::Machine* machine);
}  // namespace BBWarshipList

// The carrier-platform, character and option-part rosters: cleared only.
namespace BBSFSList {
inline constexpr int kCount = 100;
void Clear();
}  // namespace BBSFSList
namespace BBCharaList {
inline constexpr int kCount = 800;
void Clear();
// The eleven growth values of the character's entry back to 0.
void ClearGrowth(const Military::Character* character);
}  // namespace BBCharaList
namespace BBOPartsList {
inline constexpr int kCount = 1200;
void Clear();
}  // namespace BBOPartsList
namespace BBCaptureList {
inline constexpr int kCount = 200;
void Clear();
}  // namespace BBCaptureList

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
// The reference at a record's byte offset (tests and readers).
uint16_t GetReference(int record, size_t offset);
}  // namespace BBGroupSaveList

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
  // Appends the key with its new flag and keeps the entries sorted; the
  // line names the list for the already-present and no-free cases.
  bool Add(const Database::SpecId& key, const char* listName, const Database::SpecId& shown);

 private:
  uint8_t* Base() const;
  int Entries() const;
  int section_;
};

// The lists by section; each namespace's Get answers its list.
namespace ProductListUnits {
SpecIdList Get();
}
namespace ProductListWSs {
SpecIdList Get();
}
namespace ProductListSFSs {
SpecIdList Get();
}
namespace ProductListCharas {
SpecIdList Get();
}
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
}
namespace ProductListOPs {
// capacity, count 0, every id 0xFFFF.
void Clear(int16_t capacity);
}  // namespace ProductListOPs

}  // namespace Briefing
