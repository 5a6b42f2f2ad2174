#pragma once
// The game's play-time counter in microseconds.

#include <cstdint>

namespace Database {

inline constexpr uint64_t kPlayTimeMax = 0x7FFFFFFFFFFFFFFFull;

// Adds seconds of play (negative or NaN adds nothing); saturates at
// kPlayTimeMax.
void AddPlayTime(float seconds);
uint64_t GetPlayTime();
void SetPlayTime(uint64_t microseconds);

}  // namespace Database
