#pragma once
// The campaign's progress records inside the campaign block, each worked
// on in place and stored little-endian (the layouts are part of the main
// save format):
//   quests (section 22): 500 entries of 16 bytes {uint16 id, 2 unused,
//     int32 status 0 none / 1 open / 2 achieved, uint8 new flag, 7
//     unused}, int16 count at 8000, 64 int32 free words at 8004;
//   dispatch missions (23): 120 entries of 28 bytes {uint16 id, 2 unused,
//     int32 state, uint8 new, uint8 cleared, 2 unused, int32 first and
//     second counters, 8 unused}, int16 count at 3360, reserved words at
//     3368 and 3372;
//   time-reduction items (24): int32 held, int32 used, int32 0;
//   stage clears (25): 100 entries of 56 bytes {int32 id, uint16 status
//     per level 0..3 (0 closed, 1 open, 2 cleared), 2 unused, uint8 new,
//     1 unused, int32 clear count per level, 4 unused, uint16 start event
//     watched, 18 unused}, int16 count at 5600;
//   pending acquisitions (19, 20, 21): a source {int32 kind, int32
//     parameter, int32 0} then a SpecId (19), an ability id (20, 0xFFFF
//     free) or an item amount (21, 0 free);
//   downloadable music (26): 100 entries {int32 id, int32 1, int32 0},
//     int32 count at 1200;
//   movies watched (27): 125 entries {16-byte name, uint8 1, 4 zero
//     bytes}, int32 count at 2628.
// Stage clearing writes progress words 0, 31, 33 and 80. Main thread
// only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/source/module/database/specid.h"

namespace Database {
class Quest;
}

namespace Briefing {

namespace QuestStatusBuffer {
inline constexpr int kCount = 500;
inline constexpr int kFreeWords = 64;
// Empties the buffer, opens every quest of the quest table that has no
// prerequisite quest, stage or target, then sets free word 9 to -1.
void Init();
// Adds the quest open and new unless it is present.
void Open(uint16_t id);
int32_t GetStatus(uint16_t id);
void SetStatus(uint16_t id, int32_t value);
uint8_t IsNew(uint16_t id);
void SetNew(uint16_t id, uint8_t value);
int32_t GetFreeBuffer(int index);
void SetFreeBuffer(int index, int32_t value);
int16_t GetCount();
// Entry i: its quest id and status (0 and 0 outside the used entries).
uint16_t GetEntryId(int i);
int32_t GetEntryStatus(int i);
void SetEntryStatus(int i, int32_t value);
// Whether one of the quest's first `count` ids of a list matches: a 'C'
// id the character exactly, any other the machine with the variant
// ignored. Empty entries match nothing.
bool MatchesAnyQuestId(const Database::Quest& quest,
                       Database::SpecId (Database::Quest::*list)(int32_t) const, int count,
                       const Database::SpecId& machine, const Database::SpecId& character);
}  // namespace QuestStatusBuffer

namespace OperationsStatusBuffer {
inline constexpr int kCount = 120;
void Clear();
void Open(uint16_t id);
void SetKnown(uint16_t id);
void SetNew(uint16_t id, uint8_t value);
void SetCleared(uint16_t id, uint8_t value);
int32_t GetState(uint16_t id);  // 0 when absent
bool IsCleared(uint16_t id);
int16_t GetCount();
// Counters of a present mission, clamped to 0..99,999.
void SetFirstCounter(uint16_t id, int32_t value);
void SetSecondCounter(uint16_t id, int32_t value);
int32_t GetFirstCounter(uint16_t id);
int32_t GetSecondCounter(uint16_t id);
}  // namespace OperationsStatusBuffer

namespace StageClearBuffer {
inline constexpr int kCount = 100;
inline constexpr int32_t kFinalStageId = 990010;
// Registers every stage of the stage table; first stages of a series
// (id % 1000 == 10) start open at levels 0..2.
void Init();
void AddStage(int32_t id);
uint16_t GetStatus(int32_t id, int level);
// Level 0..3: that level; above: any level.
bool IsCleared(int32_t id, int level);
bool IsOpened(int32_t id, int level);
bool IsClearedFromLevel(int32_t id, int level);
int32_t GetStageClearCount(int32_t id);
int32_t GetStageClearCountLevel(int32_t id, int level);
uint8_t IsNew(int32_t id);
void ClearNewFlags();
bool IsWatchedStartEvent(int32_t id);
void SetWatchedStartEvent(int32_t id, bool flag);
// Clears a level; the first clear opens the next stage of the series or,
// after the last, runs the campaign completion check.
void SetClear(int32_t id, int level);
void SetOpen(int32_t id);
void StageClearCountIncrement(int32_t id, int level);
bool Contains(int32_t id);
int16_t GetCount();
inline int32_t GetFinalStageId() { return kFinalStageId; }
}  // namespace StageClearBuffer

// Pending acquisitions, shown and registered by the top menu. Source kind
// 2 is a quest reward with the quest id as parameter.
struct PendingSource {
  int32_t kind;
  int32_t parameter;
};
bool AddPendingSpec(const Database::SpecId& id, int32_t kind, int32_t parameter);
// Whether the spec is obtained already: waiting in the pending list, or
// held (a unit or warship on its production list, a warship in service, a
// character on the roster). AddPendingSpec refuses these; it refuses any
// other spec only for want of room.
bool IsSpecObtained(const Database::SpecId& id);
bool AddPendingOptionPart(uint16_t id, int32_t kind, int32_t parameter, bool allowDuplicate);
bool AddPendingItems(uint16_t amount, int32_t kind, int32_t parameter);
// Entry `index`, false when out of range or free.
bool GetPendingSpec(int index, PendingSource* source, Database::SpecId* id);
bool GetPendingOptionPart(int index, PendingSource* source, uint16_t* id);
bool GetPendingItems(int index, PendingSource* source, uint16_t* amount);
void ClearPending();
// Clears, in the spec, option-part and item lists in turn, every entry
// from a quest reward (source kind 2) whose quest `keep` refuses, to the
// list's empty entry; answers the quest ids of the entries cleared, in
// that order. A saved map that comes back after the quest table lost a
// quest gives up its rewards this way.
std::vector<uint16_t> ClearPendingQuestRewards(const std::function<bool(uint16_t)>& keep);

// Time-reduction items.
void AddTimeItems(int32_t n);
void SetTimeItems(int32_t n);
void SetTimeItemsUsed(int32_t n);
int32_t GetTimeItems();
int32_t GetTimeItemsUsed();

namespace BBDlcBGMList {
inline constexpr int kCount = 100;
void Clear();
bool AddDlcBGMNum(int32_t id);
bool GetDlcBGM(int32_t id);
int32_t GetCount();
}  // namespace BBDlcBGMList

namespace BBMovieProfileList {
inline constexpr int kCount = 125;
inline constexpr size_t kNameBytes = 16;
void Clear();
// Stores the name cut to 15 bytes (never inside a character).
bool AddMovie(const char* name);
// Compares names the way AddMovie stores them.
bool IsMovieRegistered(const char* name);
uint8_t GetMovieFlag(const char* name);
int32_t GetCount();
}  // namespace BBMovieProfileList

// Resets sections 19 to 27 for a new game (the block reset's order).
void ResetStatusRecords();

}  // namespace Briefing
