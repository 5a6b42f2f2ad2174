#include "common/source/system/random/sharedrandom.h"

#include <chrono>
#include <cmath>

namespace {

constexpr int kShift = 397;  // the middle word of the recurrence
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;

}  // namespace

void MersenneTwister::Seed(MersenneTwister& engine, uint32_t seed) {
  engine.state_[0] = seed;
  for (int i = 1; i < kStateSize; ++i) {
    const uint32_t prev = engine.state_[i - 1];
    engine.state_[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(i);
  }
  engine.index_ = kStateSize;
}

void MersenneTwister::Twist() {
  for (int i = 0; i < kStateSize; ++i) {
    const uint32_t y = (state_[i] & kUpperMask) | (state_[(i + 1) % kStateSize] & kLowerMask);
    state_[i] = state_[(i + kShift) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  }
  index_ = 0;
}

uint32_t MersenneTwister::Next(MersenneTwister& engine) {
  if (engine.index_ >= kStateSize) engine.Twist();
  uint32_t y = engine.state_[engine.index_++];
  // Tempering.
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

int32_t MersenneTwister::NextInt(MersenneTwister& engine, int32_t lo, int32_t hi) {
  if (hi <= lo) return lo;
  const uint64_t width = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
  constexpr uint64_t kOutputs = uint64_t{1} << 32;
  const uint64_t limit = kOutputs - kOutputs % width;
  uint64_t value = Next(engine);
  while (value >= limit) value = Next(engine);
  return static_cast<int32_t>(lo + static_cast<int64_t>(value % width));
}

double MersenneTwister::NextUnit(MersenneTwister& engine) { return Next(engine) / 4294967296.0; }

float MersenneTwister::NextFloat(MersenneTwister& engine, float lo, float hi) {
  if (!(hi > lo)) return lo;
  const double unit = NextUnit(engine);
  const float value = static_cast<float>(lo + (static_cast<double>(hi) - lo) * unit);
  // Rounding to float can reach hi itself; the range stays half-open.
  return value < hi ? value : std::nextafter(hi, lo);
}

float MersenneTwister::NextFloatWide(MersenneTwister& engine, float lo, float hi) {
  constexpr float kWidest = 1.7014117e38f;
  float scale = 1.0f;
  while (hi / 2.0f - lo / 2.0f > kWidest) {
    hi /= 2.0f;
    lo /= 2.0f;
    scale *= 2.0f;
  }
  return NextFloat(engine, lo, hi) * scale;
}

uint32_t MersenneTwister::NextIndex(MersenneTwister& engine, uint32_t m) {
  if (m < 2) return 0;
  constexpr uint32_t kMax = 0xFFFFFFFFu;
  uint32_t r = Next(engine);
  if (kMax % m != m - 1) {
    while (r / m >= kMax / m) r = Next(engine);
  }
  return r % m;
}

float RandomFloatBetween(float a, float b) {
  const float lo = a < b ? a : b;
  const float hi = a < b ? b : a;
  if (!(hi > lo)) return hi;
  return MersenneTwister::NextFloatWide(GetSharedRandom(), lo, hi);
}

MersenneTwister& GetSharedRandom() {
  static MersenneTwister engine;
  return engine;
}

uint32_t MakeClockSeed(uint64_t nanoseconds) {
  return static_cast<uint32_t>((nanoseconds / 1000u) >> 20);
}

uint32_t MakeClockSeed() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return MakeClockSeed(
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}
