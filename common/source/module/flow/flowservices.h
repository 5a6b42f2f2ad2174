#pragma once
// Small pieces of the game flow: whether the platform statistics service
// is available (set by start-up), whether the staff roll runs, and the
// tutorial flags of the progress table.
//
// A tutorial's table index i (0..95) owns two bits of the progress table:
// seen is bit i%32 of word 4 + i/32, available is bit i%32 of word
// 7 + i/32. Tutorials past index 95 have no flags.

#include <cstdint>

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

namespace Tutorials {

inline constexpr int kFlaggedCount = 96;
inline constexpr int kSeenWord = 4;
inline constexpr int kAvailableWord = 7;

// The seen bit of the tutorial with that id; false for an id not in the
// tutorial table or an index above 95.
bool IsSeen(int32_t id);
void SetSeen(int32_t id, bool seen);
bool IsAvailable(int32_t id);
void SetAvailable(int32_t id, bool available);

// Start-up and new game: clears words 4..9 of the progress table, then
// sets each tutorial's available bit from bit 0 of its flags (at most 96
// tutorials). Without a tutorial table only the clearing happens.
void ResetFlags();

}  // namespace Tutorials
