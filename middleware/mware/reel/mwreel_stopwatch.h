#pragma once
// A stopwatch on the middleware clock's counter (mw_timer.h), in caller
// work: the movie clocks measure the time between their readings with it.
#include <cstddef>
#include <cstdint>

struct MwReelStopwatch {
  uint64_t frequency;  // counts per second
  uint64_t start;
  uint64_t stop;
  int32_t running;
};

// Bytes of work for one stopwatch (its start aligned up to 8 inside).
inline constexpr size_t MWREEL_STOPWATCH_WORK_SIZE = sizeof(MwReelStopwatch) + 8;

// Makes a stopwatch in work (null when work is null or too small): it reads
// the counter frequency and starts.
MwReelStopwatch* mwReelStopwatch_Create(void* work, size_t size);
void mwReelStopwatch_Start(MwReelStopwatch* watch);
void mwReelStopwatch_Stop(MwReelStopwatch* watch);
// Counts from the start to now (running) or to the stop, in units of
// *unit counts per second.
void mwReelStopwatch_GetElapsed(const MwReelStopwatch* watch, uint64_t* count, uint64_t* unit);
