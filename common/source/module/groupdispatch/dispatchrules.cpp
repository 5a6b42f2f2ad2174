#include "common/source/module/groupdispatch/dispatchrules.h"

#include <algorithm>
#include <ctime>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"

namespace GroupDispatch {
namespace {

constexpr size_t kRewardListAt = 20;
constexpr size_t kRewardSize = 12;
constexpr size_t kWeekdayListAt = 52;
constexpr size_t kOpeningAt = 60;
constexpr size_t kClosingAt = 64;
constexpr size_t kMinutesAt = 78;
constexpr size_t kKindAt = 86;
constexpr size_t kThirdTabAt = 88;

// The campaign's mission status: 120 entries of 28 bytes.
constexpr int kStatusSection = 23;
constexpr int kStatusEntries = 120;
constexpr size_t kStatusEntrySize = 28;
constexpr size_t kPointsAt = 20;

// The count of the record's (offset, count) pair at `pairAt`, 0 when
// negative. The table check keeps every list inside the table.
int32_t ListCount(const Database::GroupSendingMission& mission, size_t pairAt) {
  return mission ? std::max(0, Database::ReadS32(mission.Data(), pairAt + 4)) : 0;
}

const uint8_t* ListEntry(const Database::GroupSendingMission& mission, size_t pairAt,
                         size_t entrySize, int32_t i) {
  if (i < 0 || i >= ListCount(mission, pairAt)) return nullptr;
  return mission.Data() + Database::ReadS32(mission.Data(), pairAt) +
         entrySize * static_cast<size_t>(i);
}

// Whole percent of points against the full points, as a rate 0..1.
float RatioInPercentSteps(int64_t points, int64_t full) {
  if (full <= 0) return 0.0f;
  const __int128 percent = static_cast<__int128>(std::clamp<int64_t>(points, 0, full)) * 100 / full;
  return static_cast<float>(static_cast<int32_t>(percent)) / 100.0f;
}

// The reward of one 12-byte entry, or none for a kind (or spec letter)
// that gives nothing.
std::optional<RewardItem> MakeReward(const uint8_t* entry) {
  const std::optional<float> required = static_cast<float>(Database::ReadU8(entry, 8)) / 100.0f;
  const int32_t value = Database::ReadS32(entry, 4);
  switch (Database::ReadU8(entry, 9)) {
    case 1: {
      const Database::SpecId id = Database::ReadSpecId(entry, 0);
      if (id.GetKind() == 'U') return RewardItem(Database::FindMachineSpec(id), required);
      if (id.GetKind() == 'C') return RewardItem(Database::FindCharacterSpec(id), required);
      return std::nullopt;
    }
    case 2:
      return RewardItem(RewardItem::kOptionPart,
                        Database::FindAbilitySpec(static_cast<uint16_t>(value)), required);
    case 3:
      return RewardItem(RewardItem::kAbility,
                        Database::FindAbilitySpec(static_cast<uint16_t>(value)), required);
    case 4:
      return RewardItem(RewardItem::kItems, value & 0xFFFF, required);
    case 5:
      return RewardItem(RewardItem::kMusic, value & 0xFFFF, required);
    default:
      return std::nullopt;
  }
}

}  // namespace

// ---- Mission record fields -------------------------------------------------------

uint8_t GetMissionKind(const Database::GroupSendingMission& mission) {
  return mission ? Database::ReadU8(mission.Data(), kKindAt) : 0;
}

int32_t GetMissionMinutes(const Database::GroupSendingMission& mission) {
  return mission ? Database::ReadU16(mission.Data(), kMinutesAt) : 0;
}

uint32_t GetOpeningDateTime(const Database::GroupSendingMission& mission) {
  return mission ? Database::ReadU32(mission.Data(), kOpeningAt) : 0;
}

uint32_t GetClosingDateTime(const Database::GroupSendingMission& mission) {
  return mission ? Database::ReadU32(mission.Data(), kClosingAt) : 0;
}

std::vector<uint8_t> GetWeekdays(const Database::GroupSendingMission& mission) {
  std::vector<uint8_t> days;
  const int32_t count = ListCount(mission, kWeekdayListAt);
  for (int32_t i = 0; i < count; ++i) days.push_back(*ListEntry(mission, kWeekdayListAt, 1, i));
  return days;
}

PackedDateTime UnpackDateTime(uint32_t packed) {
  return {static_cast<int32_t>(packed >> 20), static_cast<int32_t>((packed >> 16) & 0xF),
          static_cast<int32_t>((packed >> 11) & 0x1F), static_cast<int32_t>((packed >> 6) & 0x1F),
          static_cast<int32_t>(packed & 0x3F)};
}

bool IsPackedDateTimePresent(uint32_t packed) {
  const PackedDateTime d = UnpackDateTime(packed);
  return d.year != 0 || d.month != 0 || d.day != 0 || d.hour != 0 || d.minute != 0;
}

std::optional<int64_t> PackedDateTimeToSeconds(uint32_t packed) {
  if (!IsPackedDateTimePresent(packed)) return std::nullopt;
  const PackedDateTime d = UnpackDateTime(packed);
  if (d.month < 1 || d.month > 12 || d.day < 1) return std::nullopt;
  std::tm tm{};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_hour = d.hour;
  tm.tm_min = d.minute;
  const time_t seconds = timegm(&tm);
  if (seconds == static_cast<time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(seconds);
}

// ---- Groups and status ------------------------------------------------------------

bool IsDispatchLimitReached() { return GetFreeDispatchSlots() == 0; }

int32_t GetFreeDispatchSlots() {
  int32_t out = 0;
  for (int g = 0; g < kGroupCount; ++g) out += IsGroupDispatched(g) ? 1 : 0;
  return std::max(0, kDispatchLimit - out);
}

std::optional<int32_t> FindGroupOnMission(uint16_t missionId) {
  if (missionId == 0) return std::nullopt;
  for (int g = 0; g < kGroupCount; ++g) {
    if (GetDispatchMissionId(g) == missionId) return g;
  }
  return std::nullopt;
}

const uint8_t* FindMissionStatus(uint16_t missionId) {
  const uint8_t* entries = Briefing::GetSection(kStatusSection);
  if (entries == nullptr || missionId == 0) return nullptr;
  for (int i = 0; i < kStatusEntries; ++i) {
    const uint8_t* entry = entries + kStatusEntrySize * static_cast<size_t>(i);
    if (Database::ReadU16(entry, 0) == missionId) return entry;
  }
  return nullptr;
}

int32_t GetAccumulatedPoints(const Database::GroupSendingMission& mission) {
  if (!IsCumulativeMission(mission)) return 0;
  const uint8_t* status = FindMissionStatus(mission.GetId());
  return status != nullptr ? Database::ReadS32(status, kPointsAt) : 0;
}

std::optional<float> GetAchievementRatio(const Database::GroupSendingMission& mission) {
  if (!IsCumulativeMission(mission)) return std::nullopt;
  const uint8_t* status = FindMissionStatus(mission.GetId());
  if (status == nullptr) return std::nullopt;
  return RatioInPercentSteps(Database::ReadS32(status, kPointsAt), mission.GetReference());
}

int32_t GetAchievementPercent(int64_t a, int64_t b) {
  if (b <= 0) return 0;
  // In integers: a float quotient would show 29 of 100 as 28 %.
  const __int128 percent = static_cast<__int128>(std::clamp<int64_t>(a, 0, b)) * 100 / b;
  return static_cast<int32_t>(percent);
}

float GetRatio(int64_t a, int64_t b) {
  if (b <= 0) return 0.0f;
  return std::clamp(static_cast<float>(static_cast<double>(a) / static_cast<double>(b)), 0.0f,
                    1.0f);
}

bool IsMissionCompleted(const Database::GroupSendingMission& mission) {
  const std::optional<float> ratio = GetAchievementRatio(mission);
  return ratio.has_value() && *ratio >= 1.0f;
}

int32_t GetItemsUsedOnGroup(int group) { return GetDispatchItemsUsed(group); }

// ---- Kinds and tabs ----------------------------------------------------------------

bool IsWeekdayMission(const Database::GroupSendingMission& mission) {
  return GetMissionKind(mission) == kWeekdayMission && ListCount(mission, kWeekdayListAt) > 0;
}

bool IsDailyMission(const Database::GroupSendingMission& mission) {
  return mission && GetMissionKind(mission) == kDailyMission;
}

bool IsCumulativeMission(const Database::GroupSendingMission& mission) {
  return mission && GetMissionKind(mission) == kCumulativeMission;
}

bool HasDetailTabContent(const Database::GroupSendingMission& mission, int tab) {
  switch (tab) {
    case 0:
      return ListCount(mission, 28) > 0;
    case 1:
      return ListCount(mission, 44) > 0;
    case 2:
      return ListCount(mission, 36) > 0;
    case 3:
      return mission && Database::ReadS8(mission.Data(), kThirdTabAt) > 0;
    default:
      return false;
  }
}

// ---- Rewards ------------------------------------------------------------------------

std::vector<RewardItem> GetRewardCandidates(const Database::GroupSendingMission& mission,
                                            int64_t points) {
  std::vector<RewardItem> candidates;
  if (!IsCumulativeMission(mission)) return candidates;
  const int32_t count = ListCount(mission, kRewardListAt);
  for (int32_t i = 0; i < count; ++i) {
    if (std::optional<RewardItem> reward =
            MakeReward(ListEntry(mission, kRewardListAt, kRewardSize, i))) {
      candidates.push_back(*reward);
    }
  }
  MarkAcquiredRewards(candidates, RatioInPercentSteps(points, mission.GetReference()));
  return candidates;
}

std::vector<RewardItem> GetNewlyReachedRewards(const Database::GroupSendingMission& mission,
                                               int64_t from, int64_t to) {
  const std::vector<RewardItem> before = GetRewardCandidates(mission, from);
  const std::vector<RewardItem> after = GetRewardCandidates(mission, to);
  std::vector<RewardItem> reached;
  if (before.size() != after.size()) return reached;
  for (size_t i = 0; i < after.size(); ++i) {
    if (!before[i].IsAcquired() && after[i].IsAcquired()) reached.push_back(after[i]);
  }
  return reached;
}

void MarkAcquiredRewards(std::vector<RewardItem>& candidates, float ratio) {
  for (RewardItem& reward : candidates) {
    const std::optional<float>& required = reward.GetRequiredAchievement();
    reward.SetAcquired(required.has_value() &&
                       (*required == 0.0f ? ratio > 0.0f : ratio >= *required));
  }
}

}  // namespace GroupDispatch
