#pragma once
// The dispatch record of each of the player's four groups: bytes 352..379
// of the group's 392-byte record in the campaign block (record n belongs
// to the group of pool index n), saved with the main save:
//   352 uint16 mission id (0: the group is not dispatched), 354 two bytes
//   left alone, 356 uint32 random seed drawn at the start, 360 int64
//   start time and 368 int64 return time (seconds since 1970-01-01 UTC),
//   376 int32 number of time-shortening items used.
// Every reader answers its empty value (0, null, "") for a group index
// outside 0..3 or before the campaign block exists. Main thread only.

#include <cstdint>
#include <string>

#include "common/source/module/database/misctables.h"

namespace Military {
struct Group;
struct Member;
}  // namespace Military

namespace GroupDispatch {

inline constexpr int kGroupCount = 4;

// The mission id is not 0.
bool IsGroupDispatched(int group);
uint16_t GetDispatchMissionId(int group);
// The mission record of that id; an empty view when none is set or the id
// has no record.
Database::GroupSendingMission GetDispatchMission(int group);
// The mission's name text, or "".
std::string GetDispatchMissionName(int group);
int32_t GetDispatchItemsUsed(int group);
uint32_t GetDispatchSeed(int group);
int64_t GetDispatchStartTime(int group);
int64_t GetDispatchReturnTime(int group);
// The group's name from its record ("" for a bad index).
const char* GetGroupSaveName(int group);
// The player's group of that index (pool 0), or null.
Military::Group* GetPlayerGroup(int group);

// Whose chips stand for a group: a raid group's first team member; another
// group's warship member when it has a machine or a character; else null.
Military::Member* GetGroupLeader(const Military::Group* group);

// Writes the whole dispatch record of the group (nothing for a bad index).
void WriteDispatch(int group, uint16_t missionId, uint32_t seed, int64_t startTime,
                   int64_t returnTime, int32_t itemsUsed);
// Mission id 0 and the 24 bytes from the seed on zeroed; nothing for a bad
// index.
void ClearDispatch(int group);
// ClearDispatch, only when the group is dispatched.
void ClearDispatchIfActive(int group);

}  // namespace GroupDispatch
