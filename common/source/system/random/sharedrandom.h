#pragma once
// The program-wide random source: one MT19937 Mersenne Twister engine
// (624 words of state and a position) that the combat rules, the battle
// director, the computer player and the menus all draw from, so that the
// same seed and the same calls give the same choices. Start-up reseeds it
// from the clock; until then it gives the sequence of the default seed
// 5489.
//
// The shared engine's seed and each raw output are taken under a lock, so
// threads may draw from it at once (their draws then interleave in no fixed
// order); other engines have no lock.

#include <cstddef>
#include <cstdint>
#include <utility>

class MersenneTwister {
 public:
  static constexpr int kStateSize = 624;
  static constexpr uint32_t kDefaultSeed = 5489u;

  explicit MersenneTwister(uint32_t seed = kDefaultSeed) { Seed(*this, seed); }

  // Restarts the sequence from the seed.
  static void Seed(MersenneTwister& engine, uint32_t seed);
  // One raw 32-bit output.
  static uint32_t Next(MersenneTwister& engine);
  // A uniform integer in [lo, hi] (lo when hi <= lo, without a draw): the
  // raw outputs are cut into hi - lo + 1 equal buckets and the bucket's
  // number is the value; outputs past the last whole bucket are drawn
  // again, so every value is equally likely. The whole 32-bit range takes
  // a raw output as it is.
  static int32_t NextInt(MersenneTwister& engine, int32_t lo, int32_t hi);
  // A uniform real in [0, 1): one raw output divided by 2^32 (exact in a
  // double, so never 1).
  static double NextUnit(MersenneTwister& engine);
  // A uniform real in [lo, hi) (lo when hi <= lo, without a draw): a raw
  // output over 2^32, times hi - lo, plus lo, in float arithmetic; a draw
  // that rounds to hi is drawn again.
  static float NextFloat(MersenneTwister& engine, float lo, float hi);
  // The same for spans too wide for a float (hi - lo beyond the largest
  // float): the bounds are halved until the span fits and the draw is
  // doubled. An infinite bound gives lo.
  static float NextFloatWide(MersenneTwister& engine, float lo, float hi);
  // A uniform index in [0, m) (0 for m below 2): a raw output modulo m,
  // drawn again while output / m reaches 0xFFFFFFFF / m, except when
  // 0xFFFFFFFF mod m is m - 1 (every remainder is then equally likely).
  static uint32_t NextIndex(MersenneTwister& engine, uint32_t m);

 private:
  // Regenerates all 624 words.
  void Twist();

  uint32_t state_[kStateSize];
  int index_ = kStateSize;
};

// The shared engine, created on first use with the default seed.
MersenneTwister& GetSharedRandom();

// A uniform real between the two bounds given in either order, the
// smaller included and the larger excluded, on the shared engine; the
// bound itself when both are equal.
float RandomFloatBetween(float a, float b);

// A forward shuffle on the shared engine: for k = 1 .. n - 1 element k is
// swapped with a uniform index in [0, k]. A list of one element draws
// nothing.
template <typename List>
void ShuffleShared(List& list) {
  const size_t n = list.size();
  for (size_t k = 1; k < n; ++k) {
    const size_t j = MersenneTwister::NextIndex(GetSharedRandom(), static_cast<uint32_t>(k + 1));
    if (j != k) std::swap(list[k], list[j]);
  }
}

// The start-up seed: a steady-clock reading in nanoseconds, divided by
// 1000 (microseconds), shifted right by 20 bits, low 32 bits kept.
uint32_t MakeClockSeed(uint64_t nanoseconds);
// The same from the steady clock now.
uint32_t MakeClockSeed();
