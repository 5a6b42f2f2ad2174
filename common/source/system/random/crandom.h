#pragma once
// The program's own C-library-style generator: the process-wide rand()
// sequence of the Microsoft C runtime (state = state * 214013 + 2531011,
// value = (state >> 16) & 0x7FFF), which game code that wants "rand()"
// draws from. It is ours rather than the C library's, so its sequence is
// the same on every platform and nothing else in the process (libraries
// calling rand or srand) moves it. Start-up seeds it with the same value
// as the shared Mersenne Twister. Main thread only.
//
// The steps are those of SaveLoad::ScrambleGenerator, the generator the
// save scrambling runs on a private copy of.

#include <cstdint>

namespace CRandom {

inline constexpr int kMax = 0x7FFF;

// srand: restarts the sequence (the state before the first call is 1).
void Seed(uint32_t seed);
// rand: the next value, 0 .. kMax.
int Next();

}  // namespace CRandom
