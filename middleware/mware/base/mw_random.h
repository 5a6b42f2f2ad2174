#pragma once
// The audio engine's random number generator (xorshift128), made in caller
// work memory. Deterministic for a given seed, on every platform; never the
// C library's generator.
#include "middleware/mware/base/mw_types.h"

struct MwRandom {
  uint32_t x, y, z, w;
};

// Bytes a caller gives for one generator (the state plus the slack for its
// 8-byte alignment).
inline constexpr size_t MW_RANDOM_WORK_SIZE = sizeof(MwRandom) + 7;

// Carves the state from work (aligned to 8) and seeds it with the fixed
// start words 123456789, 362436069, 521288629, 88675123; the first value
// drawn is then 3701687786. Null with a report for a null work area or one
// too small for the aligned state.
MwRandom* mwRandom_Create(void* work, size_t size);

// Next 32-bit value.
uint32_t mwRandom_Next(MwRandom* random);

// Restarts the sequence from seed (seed 0 gives the words 0, 1, 1812433255,
// 1900727105).
void mwRandom_Seed(MwRandom* random, uint32_t seed);

// An integer in [a, max(a, b)]: a + next mod (max(a, b) - a + 1), computed
// without overflow over the whole 32-bit range.
int32_t mwRandom_NextInRange(MwRandom* random, int32_t a, int32_t b);

extern const char* const MW_RANDOM_VERSION_BANNER;
