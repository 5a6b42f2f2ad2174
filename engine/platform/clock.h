#pragma once
// The engine's millisecond clock: the time base of the frame loop, the
// main-thread job budget and timed game parts.

#include <cstdint>

namespace dav {

// Milliseconds of a monotonic clock, as a 32-bit count widened with a zero
// high half (it wraps after 2^32 ms, like the original timer).
uint64_t GetTimeMilliseconds();

// Ticks per second of GetTimeMilliseconds: always 1000.
uint64_t GetTimeFrequency();

}  // namespace dav
