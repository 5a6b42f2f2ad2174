#include "native/framelimiter.h"

#include <gtest/gtest.h>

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
