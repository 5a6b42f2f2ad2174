#include "common/source/module/groupdispatch/missionboard.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/recordview.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/groupdispatch/dispatchrules.h"
#include "common/source/system/kernel/add_content/DlcList.pb.h"
#include "common/source/system/kernel/add_content/dlclist.h"
#include "native/log.h"

namespace GroupDispatch {
namespace {

constexpr int kStatusSection = 23;
constexpr size_t kStatusEntrySize = 28;
constexpr size_t kRefreshTimeAt = 3368;
constexpr int kStageSection = 25;
constexpr size_t kStageEntrySize = 56;
constexpr int kStageEntries = 100;
constexpr size_t kStageClearCountAt = 16;
constexpr int kKeyLimit = 4;

int64_t ReadS64(const uint8_t* p, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[at + i]) << (8 * i);
  return static_cast<int64_t>(v);
}
void PutS32(uint8_t* p, size_t at, int32_t value) {
  for (size_t i = 0; i < 4; ++i)
    p[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

uint8_t* StatusEntry(int i) {
  uint8_t* section = Briefing::GetSection(kStatusSection);
  if (section == nullptr || i < 0 || i >= Briefing::OperationsStatusBuffer::kCount) return nullptr;
  return section + kStatusEntrySize * static_cast<size_t>(i);
}

int StatusCount() {
  return std::clamp<int>(Briefing::OperationsStatusBuffer::GetCount(), 0,
                         Briefing::OperationsStatusBuffer::kCount);
}

struct Date {
  int year, month, day, weekday;
};

std::optional<Date> ToDate(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (static_cast<int64_t>(t) != seconds || gmtime_r(&t, &tm) == nullptr) return std::nullopt;
  return Date{tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_wday};
}

// Stage-clear entries with a clear at any of their four levels.
int CountClearedStages() {
  const uint8_t* section = Briefing::GetSection(kStageSection);
  if (section == nullptr) return 0;
  int count = 0;
  for (int i = 0; i < kStageEntries; ++i) {
    const uint8_t* entry = section + kStageEntrySize * static_cast<size_t>(i);
    for (int level = 0; level < 4; ++level) {
      if (Database::ReadS32(entry, kStageClearCountAt + 4 * static_cast<size_t>(level)) > 0) {
        ++count;
        break;
      }
    }
  }
  return count;
}

// Cleared status entries of ordinary main missions.
int CountClearedMainMissions() {
  int count = 0;
  for (int i = 0; i < StatusCount(); ++i) {
    const uint8_t* entry = StatusEntry(i);
    if (entry == nullptr || entry[9] == 0) continue;
    const Database::GroupSendingMission mission =
        Database::FindGroupSendingMission(Database::ReadU16(entry, 0));
    if (mission && mission.GetContentPack() == 0 && GetMissionKind(mission) == kOrdinaryMission)
      ++count;
  }
  return count;
}

bool IsOpen(const Database::GroupSendingMission& mission, int64_t now, int weekday,
            int clearedStages, int clearedMissions) {
  const int16_t stages = Database::ReadS16(mission.Data(), 82);
  if (stages > 0 && clearedStages < stages) return false;
  const int16_t missions = Database::ReadS16(mission.Data(), 84);
  if (missions > 0 && clearedMissions < missions) return false;
  if (IsWeekdayMission(mission) || IsDailyMission(mission)) {
    const std::vector<uint8_t> days = GetWeekdays(mission);
    if (!days.empty() && std::find(days.begin(), days.end(), weekday) == days.end()) return false;
    if (IsDailyMission(mission) &&
        Briefing::OperationsStatusBuffer::GetFirstCounter(mission.GetId()) > 0)
      return false;
  }
  if (const auto opening = PackedDateTimeToSeconds(GetOpeningDateTime(mission));
      opening.has_value() && now < *opening)
    return false;
  if (const auto closing = PackedDateTimeToSeconds(GetClosingDateTime(mission));
      closing.has_value() && now >= *closing)
    return false;
  return true;
}

}  // namespace

int64_t GetLastRefreshTime() {
  const uint8_t* section = Briefing::GetSection(kStatusSection);
  return section != nullptr ? ReadS64(section, kRefreshTimeAt) : 0;
}

void SetLastRefreshTime(int64_t seconds) {
  uint8_t* section = Briefing::GetSection(kStatusSection);
  if (section == nullptr) return;
  for (size_t i = 0; i < 8; ++i)
    section[kRefreshTimeAt + i] = static_cast<uint8_t>(static_cast<uint64_t>(seconds) >> (8 * i));
}

bool DateChanged(int64_t now) {
  const std::optional<Date> a = ToDate(now);
  const std::optional<Date> b = ToDate(GetLastRefreshTime());
  if (!a.has_value() || !b.has_value()) {
    native::Log("DateChanged() failed.\n");
    return false;
  }
  return a->year != b->year || a->month != b->month || a->day != b->day;
}

std::optional<bool> SameUtcDate(int64_t a, int64_t b) {
  const std::optional<Date> x = ToDate(a);
  const std::optional<Date> y = ToDate(b);
  if (!x.has_value() || !y.has_value()) return std::nullopt;
  return x->year == y->year && x->month == y->month && x->day == y->day;
}

void RefreshAvailability(std::optional<int64_t> now) {
  for (int i = 0; i < StatusCount(); ++i) {
    if (uint8_t* entry = StatusEntry(i)) PutS32(entry, 4, 1);
  }
  if (!now.has_value()) return;
  const bool changed = DateChanged(*now);
  const std::optional<Date> today = ToDate(*now);
  const int weekday = today.has_value() ? today->weekday : -1;
  const int clearedStages = CountClearedStages();
  const int clearedMissions = CountClearedMainMissions();
  // Records by rotation key, in table order within a key.
  std::map<uint16_t, std::vector<Database::GroupSendingMission>> keys;
  const int32_t count = Database::GetGroupSendingMissionCount();
  for (int32_t i = 0; i < count; ++i) {
    const Database::GroupSendingMission mission = Database::GetGroupSendingMission(i);
    if (!mission) continue;
    auto& list = keys[mission.GetCategory()];
    if (static_cast<int>(list.size()) < kKeyLimit) list.push_back(mission);
  }
  namespace Status = Briefing::OperationsStatusBuffer;
  for (const auto& [key, missions] : keys) {
    for (const Database::GroupSendingMission& mission : missions) {
      const uint16_t id = mission.GetId();
      if (changed && Status::GetState(id) != 0) Status::SetFirstCounter(id, 0);
      if (!IsOpen(mission, *now, weekday, clearedStages, clearedMissions)) continue;
      Status::Open(id);
      if (changed && (IsWeekdayMission(mission) || IsDailyMission(mission))) {
        Status::SetNew(id, 1);
        Status::SetCleared(id, 0);
      }
    }
  }
  SetLastRefreshTime(*now);
}

std::vector<MissionRow> BuildMissionRows(int32_t tab) {
  std::vector<MissionRow> rows;
  for (int i = 0; i < StatusCount(); ++i) {
    const uint8_t* entry = StatusEntry(i);
    if (entry == nullptr || Database::ReadS32(entry, 4) != 2) continue;
    const Database::GroupSendingMission mission =
        Database::FindGroupSendingMission(Database::ReadU16(entry, 0));
    if (!mission) continue;
    if ((mission.GetContentPack() == 0) != (tab == 0)) continue;
    rows.emplace_back(mission, i);
  }
  std::sort(rows.begin(), rows.end(), [](const MissionRow& a, const MissionRow& b) {
    return a.first.GetId() < b.first.GetId();
  });
  return rows;
}

bool HasDownloadTab() {
  for (int i = 0; i < DlcList::GetCount(); ++i) {
    const DlcTableProto::Dlc* dlc = DlcList::GetEntry(i);
    if (dlc != nullptr && dlc->type() == 0 && dlc->id() >= 1 && dlc->id() <= 127) return true;
  }
  return false;
}

void ClearNewFlags() {
  for (int i = 0; i < StatusCount(); ++i) {
    uint8_t* entry = StatusEntry(i);
    if (entry != nullptr && Database::ReadS32(entry, 4) == 2) entry[8] = 0;
  }
}

RememberedSelection& GetRememberedSelection() {
  static RememberedSelection selection;
  return selection;
}

}  // namespace GroupDispatch
