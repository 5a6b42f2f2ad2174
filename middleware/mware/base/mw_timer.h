#pragma once
// The middleware's millisecond clock.
//
// The clock reads a monotonic counter and its frequency (counts per second).
// By default the counter is the system's monotonic clock in nanoseconds; a
// test may install its own counter source (mwTimer_SetCounterSource) to drive
// code that paces itself by this clock, and must restore the default
// afterwards.
#include "middleware/mware/base/mw_types.h"

using MwTimerCounterFunc = uint64_t (*)(void* user);

// One user more; the first records the timer's version banner.
void mwTimer_Initialize();
// One user less (never below 0).
void mwTimer_Finalize();
int32_t mwTimer_GetUserCount();

// counter * 1000 / frequency, computed without overflowing for any counter.
uint64_t mwTimer_GetMilliseconds();
// later - earlier, modulo 2^64 (a later reading past a wrap still gives the
// distance between the two).
uint64_t mwTimer_Elapsed(uint64_t earlier, uint64_t later);

// Raw helpers.
uint64_t mwTimer_GetCounter();
uint64_t mwTimer_GetFrequency();  // never 0
uint64_t mwTimer_Difference64(uint64_t minuend, uint64_t subtrahend);
// Adds one to *counter (atomically) and returns the new count.
int32_t mwTimer_CountUser(int32_t* counter);

// Installs a counter source with its frequency (counts per second, above 0);
// a null function restores the system clock. Not for use while other threads
// read the clock through a source that is being removed.
void mwTimer_SetCounterSource(MwTimerCounterFunc counter, void* user, uint64_t frequency);
