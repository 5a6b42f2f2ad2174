#pragma once
// Arithmetic of "MWARE/Reverb" that its callers and tests name directly.
#include <cstdint>

// The comb length for n samples: n raised until no odd divisor from 5 up
// (3 only before the first raise) below n / 2 + 1 divides it; even numbers
// pass (1024 stays 1024, 1000 becomes 1009).
int32_t mwDspReverb_PrimeLength(int32_t n);
