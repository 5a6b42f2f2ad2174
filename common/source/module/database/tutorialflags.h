#pragma once
// The tutorial flags of the campaign's progress words. A tutorial's table
// index i (0..95) owns two bits: seen is bit i%32 of word 4 + i/32,
// available is bit i%32 of word 7 + i/32. Tutorials past index 95 have no
// flags (never seen, never available). The words are read and written
// through the game state's environment (mapinterface.h), which start-up
// points at the campaign's progress table.

#include <cstdint>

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
