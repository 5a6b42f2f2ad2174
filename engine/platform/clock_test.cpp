#include "engine/platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "native/clock.h"

namespace {

constexpr double kFramesPerSecond = 59.94;
constexpr int kFrames = 30;

// Waits out kFrames frames on the frame clock; answers the time the frame
// clock and the system's clock moved meanwhile, in microseconds.
struct Moved {
  uint64_t frameClock;
  uint64_t system;
};
Moved WaitFrames() {
  native::FrameLimiter limiter(kFramesPerSecond, &dav::GetFrameClock());
  limiter.Wait();  // starts the schedule
  const uint64_t frameStart = dav::GetFrameClock().Now();
  const uint64_t systemStart = native::MonotonicMicroseconds();
  for (int i = 0; i < kFrames; ++i) limiter.Wait();
  return {dav::GetFrameClock().Now() - frameStart, native::MonotonicMicroseconds() - systemStart};
}

// Skipped waits: the frames keep their length on the game's clock, and the
// time they would have slept is not spent. Without the skip the two clocks
// move together.
TEST(FrameClock, SkippedWaitsKeepEachFramesLengthWithoutSleepingIt) {
  const uint64_t frameUs = static_cast<uint64_t>(1000000.0 / kFramesPerSecond + 0.5);
  const uint64_t framesUs = frameUs * kFrames;

  ASSERT_FALSE(dav::AreFrameWaitsSkipped());
  const Moved paced = WaitFrames();
  EXPECT_GE(paced.system, framesUs - frameUs);
  // The two clocks differ only by the skipped time, which stays put.
  EXPECT_NEAR(static_cast<double>(paced.frameClock), static_cast<double>(paced.system), 1000.0);

  const uint64_t before = dav::GetTimeMilliseconds();
  dav::SetFrameWaitsSkipped(true);
  const Moved skipped = WaitFrames();
  dav::SetFrameWaitsSkipped(false);
  EXPECT_GE(skipped.frameClock, framesUs - frameUs);
  EXPECT_LT(skipped.system, skipped.frameClock / 2) << "the waits were slept";
  EXPECT_GE(dav::GetTimeMilliseconds() - before, (framesUs - frameUs) / 1000)
      << "the millisecond clock follows the frame clock";
}

// The fixed step: the clock stands still between frames whatever the
// system's clock does, and each frame moves it by 1/59.94 s rounded to
// the microsecond without the rounding piling up.
TEST(FrameClock, FixedStepMovesOnlyFrameByFrameByOneStep) {
  ASSERT_FALSE(dav::IsFixedStep());
  dav::SetFixedStep(true);
  const uint64_t origin = dav::GetFrameClock().Now();
  native::SleepMicroseconds(3000);
  const uint64_t still = dav::GetFrameClock().Now();
  dav::AdvanceFixedStep();
  const uint64_t one = dav::GetFrameClock().Now();
  dav::AdvanceFixedStep();
  dav::AdvanceFixedStep();
  const uint64_t three = dav::GetFrameClock().Now();
  for (int i = 3; i < 5994; ++i) dav::AdvanceFixedStep();
  const uint64_t frames = dav::GetFixedStepFrame();
  const uint64_t hundredSeconds = dav::GetFrameClock().Now();
  const uint64_t milliseconds = dav::GetTimeMilliseconds();
  dav::SetFixedStep(false);
  EXPECT_EQ(origin, dav::kFixedStepOrigin);
  EXPECT_EQ(still, origin) << "the fixed clock followed the system's";
  EXPECT_EQ(one - origin, 16683u);
  EXPECT_EQ(three - origin, 50050u);
  EXPECT_EQ(frames, 5994u);
  EXPECT_EQ(hundredSeconds - origin, 100000000u);
  EXPECT_EQ(milliseconds, (origin + 100000000u) / 1000u);
  // Off again: the system's clock, and stepping does nothing.
  const uint64_t system = native::MonotonicMicroseconds();
  dav::AdvanceFixedStep();
  EXPECT_GE(dav::GetFrameClock().Now(), system);
  EXPECT_FALSE(dav::IsFixedStep());
}

}  // namespace
