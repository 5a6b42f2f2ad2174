#pragma once
// The engine's millisecond clock: the time base of the frame loop, the
// main-thread job budget and timed game parts.

#include <cstdint>

#include "native/framelimiter.h"

namespace dav {

// Milliseconds of a monotonic clock, as a 32-bit count widened with a zero
// high half (it wraps after 2^32 ms, like the original timer).
uint64_t GetTimeMilliseconds();

// Ticks per second of GetTimeMilliseconds: always 1000.
uint64_t GetTimeFrequency();

// The clock the draw manager paces its frames by: the time base of
// GetTimeMilliseconds, in microseconds.
native::FrameLimiter::Clock& GetFrameClock();

// While on, the wait for the next frame boundary sleeps no time: the clock
// jumps over the time the wait would have slept. The game reads the same
// frame times as when it waits (a frame never takes less than 1/59.94 s of
// its clock), but a test that plays it through hundreds of frames is not
// held to their real pace. Threads that read the system's clock (loaders,
// audio) still run in real time, so what waits for them takes more frames.
// Off by default; a test that turns it on turns it off when it ends.
void SetFrameWaitsSkipped(bool skipped);
bool AreFrameWaitsSkipped();

// The fixed frame step of a replayed run: while on, the clock no longer
// follows the system's. It starts at kFixedStepOrigin and moves only when
// the frame loop calls AdvanceFixedStep, by exactly one frame of 1/59.94 s
// each time (frame n reads round(n * 1000000 / 59.94) microseconds past
// the origin), so every run reads the same times and what is seeded from
// the clock gets the same seeds. The frame limiter's wait ends at once.
// Meant for a whole run of the program: turning it off goes back to the
// system's clock, which may lie before the fixed times read.
inline constexpr uint64_t kFixedStepOrigin = 1000000;
void SetFixedStep(bool on);
bool IsFixedStep();
// One frame further (nothing while the fixed step is off).
void AdvanceFixedStep();
// The frames advanced since the fixed step was turned on.
uint64_t GetFixedStepFrame();
// The calendar time of a fixed-step run, in seconds since 1970 (UTC): the
// first of January 2026 at its start, then as its clock moves, so that the
// dates and the server times a replayed run reads are the same on every run.
inline constexpr int64_t kFixedStepEpochSeconds = 1767225600;
int64_t GetFixedStepCalendarSeconds();

}  // namespace dav
