#include "native/framelimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "native/clock.h"

TEST(FrameLimiterTest, HoldsTheRateAndDoesNotRushAfterAStall) {
  native::FrameLimiter limiter(59.94);
  EXPECT_EQ(limiter.FrameMicroseconds(), 16683u);
  uint64_t start = native::MonotonicMicroseconds();
  for (int i = 0; i < 11; ++i) limiter.Wait();
  uint64_t elapsed = native::MonotonicMicroseconds() - start;
  // Ten full frame intervals after the first call.
  EXPECT_GE(elapsed, 10 * 16683u);
  EXPECT_LT(elapsed, 10 * 16683u + 60000u);

  // A stall of several frames: the next frame is not skipped to catch up.
  native::SleepMicroseconds(80000);
  EXPECT_EQ(limiter.Wait(), 0u);
  uint64_t before = native::MonotonicMicroseconds();
  limiter.Wait();
  EXPECT_GE(native::MonotonicMicroseconds() - before, 15000u);
}

namespace {

// A clock whose sleeps wake a fixed time late and whose yields take a few
// microseconds; it counts the time spent yielding.
class LateWakingClock final : public native::FrameLimiter::Clock {
 public:
  static constexpr uint64_t kYield = 5;
  explicit LateWakingClock(uint64_t lateness) : lateness_(lateness) {}
  uint64_t Now() override { return now_; }
  void SleepUntil(uint64_t deadline) override { now_ = std::max(now_, deadline) + lateness_; }
  void Yield() override {
    now_ += kYield;
    yielded_ += kYield;
  }
  void Work(uint64_t us) { now_ += us; }
  uint64_t yielded() const { return yielded_; }

 private:
  uint64_t now_ = 1000000;
  uint64_t lateness_;
  uint64_t yielded_ = 0;
};

}  // namespace

// Each frame must end at its boundary on the timeline first + k * period
// (or at once when the frame's work ran past it), whatever the sleep's
// lateness, and the waiting is done asleep except for the margin.
TEST(FrameLimiterTest, EndsEveryFrameOnItsBoundaryAndSleepsAllButTheMargin) {
  struct Case {
    const char* name;
    uint64_t lateness;
    std::vector<uint64_t> work;  // per frame, cycled
  };
  const Case cases[] = {
      {"punctual sleep, steady work", 0, {4000}},
      {"quiet machine, varied work", 60, {2000, 9000, 15000, 500, 12000}},
      {"sleep wakes a tick late", 1500, {2000, 9000, 15000, 500, 12000}},
      {"sleep wakes past the first margin", 3000, {1000, 7000}},
      {"some frames overrun by less than a frame", 800, {5000, 20000, 3000, 16000, 30000}},
  };
  constexpr int kFrames = 600;
  constexpr int kSettle = 10;  // frames for the margin to follow the lateness
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LateWakingClock clock(c.lateness);
    native::FrameLimiter limiter(59.94, &clock);
    const uint64_t period = limiter.FrameMicroseconds();
    limiter.Wait();
    const uint64_t first = clock.Now() + period;
    uint64_t yieldedBefore = 0;
    uint64_t maxYieldPerFrame = 0;
    for (int k = 0; k < kFrames; ++k) {
      clock.Work(c.work[k % c.work.size()]);
      const uint64_t arrival = clock.Now();
      yieldedBefore = clock.yielded();
      limiter.Wait();
      const uint64_t expected = std::max(first + k * period, arrival);
      if (k >= kSettle) {
        ASSERT_GE(clock.Now(), expected) << "frame " << k;
        ASSERT_LT(clock.Now() - expected, LateWakingClock::kYield) << "frame " << k;
        maxYieldPerFrame = std::max(maxYieldPerFrame, clock.yielded() - yieldedBefore);
      }
    }
    // The timeline held: one more frame without work ends on its boundary,
    // so the mean period over all of them is the requested one.
    limiter.Wait();
    EXPECT_LT(clock.Now() - (first + kFrames * period), LateWakingClock::kYield);
    // At most the margin is spent yielding.
    EXPECT_LE(maxYieldPerFrame,
              2 * c.lateness + native::FrameLimiter::kMinimumMargin + LateWakingClock::kYield);
  }
}
