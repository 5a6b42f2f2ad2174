#include "common/source/system/random/sharedrandom.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

namespace {

constexpr int kShift = 397;  // the middle word of the recurrence
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;

// The shared engine is drawn from on more than one thread (the battle's
// line choices on the scene-loading thread, cameras and rules on the main
// thread): its seed and every raw output are taken under this lock.
std::mutex& SharedEngineLock() {
  static std::mutex lock;
  return lock;
}
// The shared engine once made (its own construction seeds it unlocked).
std::atomic<const MersenneTwister*> gSharedEngine{nullptr};

std::unique_lock<std::mutex> LockIfShared(const MersenneTwister& engine) {
  if (&engine != gSharedEngine.load(std::memory_order_acquire)) return {};
  return std::unique_lock<std::mutex>(SharedEngineLock());
}

}  // namespace

void MersenneTwister::Seed(MersenneTwister& engine, uint32_t seed) {
  const std::unique_lock<std::mutex> lock = LockIfShared(engine);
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
  const std::unique_lock<std::mutex> lock = LockIfShared(engine);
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
  constexpr uint32_t kRawSpan = 0xFFFFFFFFu;  // largest raw output minus the smallest
  const uint32_t range = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
  if (range == kRawSpan) return static_cast<int32_t>(static_cast<uint32_t>(lo) + Next(engine));
  // The raw outputs fall into range + 1 buckets of equal size, the value is
  // the bucket's number; outputs past the last whole bucket are redrawn.
  // When the raw span divides evenly but for one value, the buckets take
  // that value too.
  uint32_t bucket = kRawSpan / (range + 1u);
  if (kRawSpan % (range + 1u) == range) ++bucket;
  for (;;) {
    const uint32_t value = Next(engine) / bucket;
    if (value <= range) return static_cast<int32_t>(static_cast<uint32_t>(lo) + value);
  }
}

double MersenneTwister::NextUnit(MersenneTwister& engine) { return Next(engine) / 4294967296.0; }

float MersenneTwister::NextFloat(MersenneTwister& engine, float lo, float hi) {
  if (!(hi > lo)) return lo;
  if (!std::isfinite(hi - lo)) return NextFloatWide(engine, lo, hi);
  // Float arithmetic throughout, so that the draws are the same wherever
  // the program runs: the output over 2^32 (exact), times the span, plus
  // the lower bound. Rounding can reach hi itself; such a draw is redrawn,
  // which keeps the range half-open.
  constexpr float kOutputs = 4294967296.0f;
  for (;;) {
    const float unit = static_cast<float>(Next(engine)) / kOutputs;
    const float value = unit * (hi - lo) + lo;
    if (value < hi) return value;
  }
}

float MersenneTwister::NextFloatWide(MersenneTwister& engine, float lo, float hi) {
  constexpr float kWidest = 1.7014117e38f;
  // An infinite bound never halves into range.
  if (!std::isfinite(lo) || !std::isfinite(hi)) return lo;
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
  static const bool registered = [] {
    gSharedEngine.store(&engine, std::memory_order_release);
    return true;
  }();
  (void)registered;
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
