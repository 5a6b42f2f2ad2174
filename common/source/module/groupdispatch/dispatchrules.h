#pragma once
// The small game rules of group dispatch: how many groups may be out,
// which group runs a mission, how far a cumulative mission's achievement
// has come, which rewards a mission offers at a number of achievement
// points and which of them a return newly reaches, the mission kinds and
// the detail tabs a mission fills. They read the player's dispatch records,
// the campaign's mission status entries and the mission records, and
// change nothing (MarkAcquiredRewards only sets flags in the list it is
// given). Main thread only.
//
// Mission record fields read here beyond the database's accessors: the
// weekday bytes (offset and count at 52 and 56), the packed opening and
// closing date-times (uint32 at 60 and 64), the duration in minutes
// (uint16 at 78), the kind (byte 86: 1 weekday, 2 daily, 5 cumulative,
// other values ordinary) and the third detail-tab count (byte 88).
// The 12-byte entries of the list at 20 are the rewards of a cumulative
// mission: a spec id (kind 1; its kind letter 'U' a machine, 'C' a
// character) or an int32 at 4 (kinds 2 and 3: an option part or ability
// id in its low 16 bits; kinds 4 and 5: the amount of items or the music
// id), the required achievement in percent at 8 and the kind at 9.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/source/module/database/misctables.h"
#include "common/source/module/groupdispatch/rewarditem.h"

namespace GroupDispatch {

inline constexpr int kDispatchLimit = 3;

enum MissionKind : uint8_t {
  kOrdinaryMission = 0,
  kWeekdayMission = 1,
  kDailyMission = 2,
  kCumulativeMission = 5,
};

// Mission record fields (0 for an empty view).
uint8_t GetMissionKind(const Database::GroupSendingMission& mission);
int32_t GetMissionMinutes(const Database::GroupSendingMission& mission);
uint32_t GetOpeningDateTime(const Database::GroupSendingMission& mission);
uint32_t GetClosingDateTime(const Database::GroupSendingMission& mission);
// The weekday bytes (0 Sunday .. 6 Saturday), as many as the record lists.
std::vector<uint8_t> GetWeekdays(const Database::GroupSendingMission& mission);

// A packed UTC date-time: year bits 20..31, month 16..19, day 11..15, hour
// 6..10, minute 0..5.
struct PackedDateTime {
  int32_t year, month, day, hour, minute;
};
PackedDateTime UnpackDateTime(uint32_t packed);
// Any of its fields not 0.
bool IsPackedDateTimePresent(uint32_t packed);
// Seconds since 1970-01-01 UTC; empty for no date-time or a date the
// calendar cannot take.
std::optional<int64_t> PackedDateTimeToSeconds(uint32_t packed);

// Three or more of the player's groups are out.
bool IsDispatchLimitReached();
// max(0, 3 - groups out).
int32_t GetFreeDispatchSlots();
// The group (0..3) whose dispatch record holds that mission; empty for 0.
std::optional<int32_t> FindGroupOnMission(uint16_t missionId);
// The campaign's status entry of that mission (28 bytes), or null.
const uint8_t* FindMissionStatus(uint16_t missionId);
// The points of the status entry of a cumulative mission, else 0.
int32_t GetAccumulatedPoints(const Database::GroupSendingMission& mission);
// A cumulative mission with a status entry: its achievement in whole
// percent steps as a rate 0..1 (a mission without full points reads 0);
// else empty.
std::optional<float> GetAchievementRatio(const Database::GroupSendingMission& mission);
// clamp(trunc(100 x clamp(a / b, 0, 1)), 0, 100); 0 for b <= 0.
int32_t GetAchievementPercent(int64_t a, int64_t b);
// clamp(a / b, 0, 1); 0 for b <= 0.
float GetRatio(int64_t a, int64_t b);
// The achievement ratio is present and at least 1.
bool IsMissionCompleted(const Database::GroupSendingMission& mission);
int32_t GetItemsUsedOnGroup(int group);

bool IsWeekdayMission(const Database::GroupSendingMission& mission);
bool IsDailyMission(const Database::GroupSendingMission& mission);
bool IsCumulativeMission(const Database::GroupSendingMission& mission);
// Tab 0: the list at 28 has entries; 1: the list at 44; 2: the list at 36;
// 3: byte 88 above 0. False for any other tab.
bool HasDetailTabContent(const Database::GroupSendingMission& mission, int tab);

// The rewards of a cumulative mission (none for other kinds), acquired as
// the points reach them.
std::vector<RewardItem> GetRewardCandidates(const Database::GroupSendingMission& mission,
                                            int64_t points);
// The candidates not acquired at `from` and acquired at `to`, in order.
std::vector<RewardItem> GetNewlyReachedRewards(const Database::GroupSendingMission& mission,
                                               int64_t from, int64_t to);
// A candidate is acquired when it needs 0 and the ratio is above 0, or the
// ratio reaches what it needs; one without a requirement never is.
void MarkAcquiredRewards(std::vector<RewardItem>& candidates, float ratio);

}  // namespace GroupDispatch
