#pragma once
#include <cstdint>

namespace native {

// Milliseconds since an arbitrary start, from CLOCK_MONOTONIC.
uint64_t MonotonicMilliseconds();
// Microseconds since an arbitrary start, from CLOCK_MONOTONIC.
uint64_t MonotonicMicroseconds();
// Sleeps the calling thread for the given number of microseconds.
void SleepMicroseconds(uint64_t us);

}  // namespace native
