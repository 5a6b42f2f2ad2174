#pragma once
// MW Timer: the middleware's millisecond clock over a monotonic counter.
//
// The counter is the system's monotonic clock in nanoseconds (frequency
// 1,000,000,000) unless a program or test installs its own source of ticks
// with mwTimer_SetClock. The first user (mwTimer_Initialize, use-counted)
// records the timer's version text and captures the frequency;
// mwTimer_GetMilliseconds converts with the captured frequency while the
// timer is started and with the source's own otherwise.
#include "middleware/mware/base/mw_types.h"

// A source of monotonic ticks.
using MwTimerCounterFunc = uint64_t (*)(void* user);

// Installs a tick source of the given frequency (ticks per second, above 0);
// a null function or a frequency of 0 restores the system clock. Takes
// effect for the next mwTimer_Initialize that is the first user.
void mwTimer_SetClock(MwTimerCounterFunc counter, uint64_t frequency, void* user);

void mwTimer_Initialize();
void mwTimer_Finalize();  // one user less (none: nothing)
int32_t mwTimer_GetUserCount();

// The tick count and frequency of the current source.
uint64_t mwTimer_GetCounter();
uint64_t mwTimer_GetFrequency();
// counter * 1000 / frequency, without overflow for any counter.
uint64_t mwTimer_GetMilliseconds();
// later - earlier on 32-bit clock values (a wrap between them is counted).
uint32_t mwTimer_Elapsed(uint32_t earlier, uint32_t later);
// later - earlier, 64-bit with borrow.
uint64_t mwTimer_Difference64(uint64_t earlier, uint64_t later);
// Adds one to a user counter and answers the new count.
int32_t mwTimer_CountUser(int32_t* counter);
