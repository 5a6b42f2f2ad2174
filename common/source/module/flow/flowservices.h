#pragma once
// Small pieces of the game flow: whether the platform statistics service
// is available (set by start-up) and whether the staff roll runs. The
// tutorial flags of the progress table (tutorialflags.h) come with it.

#include <cstdint>

#include "common/source/module/database/tutorialflags.h"

namespace GameFlow {

// Stored by start-up after the statistics client was created (1), read
// by the screens that offer statistics.
void SetStatsAvailable(uint8_t available);
uint8_t GetStatsAvailable();

// Set by the staff roll scene while it runs: a main save made meanwhile
// has save type 4.
void SetStaffRollRunning(bool running);
bool IsStaffRollRunning();

}  // namespace GameFlow
