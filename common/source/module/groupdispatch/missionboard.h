#pragma once
// Which dispatch missions are open today and the list the dispatch screen
// shows of them.
//
// The availability refresh closes every mission status entry (status 1),
// then reads the current time and, per rotation key (at most the first 4
// records of a key in table order), opens the missions whose rules hold:
// stages cleared, ordinary main missions cleared, weekday, a daily
// mission not yet sent today, the opening and closing date-times. On a new
// UTC date the today counters are reset and the weekday and daily
// missions are new and not cleared again. The current time becomes the
// last refresh time (int64 at byte 3368 of the status section, seconds
// since 1970 UTC). Without a current time every mission stays closed.
// Main thread only.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/source/module/database/misctables.h"

namespace GroupDispatch {

// The last refresh time (0 in a fresh campaign).
int64_t GetLastRefreshTime();
void SetLastRefreshTime(int64_t seconds);

// Whether the UTC calendar dates of `now` and the last refresh time
// differ (a date that cannot be converted prints "DateChanged() failed."
// and counts as unchanged).
bool DateChanged(int64_t now);
// Whether two times fall on the same UTC date; empty when either cannot
// be converted.
std::optional<bool> SameUtcDate(int64_t a, int64_t b);

// Runs the availability refresh described above with the time `now`
// (empty: closes every entry and stops).
void RefreshAvailability(std::optional<int64_t> now);

// The missions open today of a tab (0 the main missions, 1 those of the
// downloadable content), as (record, status entry index), by mission id.
using MissionRow = std::pair<Database::GroupSendingMission, int32_t>;
std::vector<MissionRow> BuildMissionRows(int32_t tab);

// Whether the second tab exists: the downloadable-content list holds an
// entry of type 0 with an id in 1..127.
bool HasDownloadTab();

// Clears the new flag of every open mission.
void ClearNewFlags();

// The selection remembered across visits within one run of the program.
struct RememberedSelection {
  std::optional<uint16_t> mission;
  int32_t topRow = 0;
};
RememberedSelection& GetRememberedSelection();

}  // namespace GroupDispatch
