#include "middleware/mware/base/mw_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace {

struct FakeTicks {
  static uint64_t Read(void* user) { return static_cast<FakeTicks*>(user)->now; }
  uint64_t now = 0;
};

bool VersionRecorded(const char* banner) {
  for (int32_t i = 0; i < mwBase_GetVersionCount(); ++i) {
    if (mwBase_GetVersion(i) == banner) return true;
  }
  return false;
}

TEST(MwTimerTest, MillisecondsComeFromTheTicksAndTheFrequencyOfTheFirstStart) {
  FakeTicks ticks;
  mwTimer_SetClock(FakeTicks::Read, 3000, &ticks);  // 3 ticks a millisecond
  mwTimer_Initialize();
  mwTimer_Initialize();
  EXPECT_EQ(mwTimer_GetUserCount(), 2);
  EXPECT_TRUE(VersionRecorded(MW_TIMER_VERSION_BANNER));
  struct Case {
    uint64_t ticks, milliseconds;
  };
  const Case cases[] = {
      {0, 0},       {2, 0},
      {3, 1},       {2999, 999},
      {3000, 1000}, {UINT64_MAX, UINT64_MAX / 3000 * 1000 + UINT64_MAX % 3000 * 1000 / 3000}};
  for (const Case& c : cases) {
    ticks.now = c.ticks;
    EXPECT_EQ(mwTimer_GetCounter(), c.ticks);
    EXPECT_EQ(mwTimer_GetMilliseconds(), c.milliseconds) << c.ticks;
  }
  // A source changed while started keeps the frequency taken at the start.
  mwTimer_SetClock(FakeTicks::Read, 1000, &ticks);
  ticks.now = 3000;
  EXPECT_EQ(mwTimer_GetMilliseconds(), 1000u);
  mwTimer_Finalize();
  mwTimer_Finalize();
  mwTimer_Finalize();  // one end too many changes nothing
  EXPECT_EQ(mwTimer_GetUserCount(), 0);
  EXPECT_EQ(mwTimer_GetMilliseconds(), 3000u);
  mwTimer_SetClock(nullptr, 0, nullptr);
  EXPECT_EQ(mwTimer_GetFrequency(), 1000000000u);
}

TEST(MwTimerTest, TheSystemClockIsMonotonicAndDifferencesWrap) {
  mwTimer_Initialize();
  const uint64_t before = mwTimer_GetMilliseconds();
  const uint64_t counter = mwTimer_GetCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(mwTimer_GetCounter(), counter);
  EXPECT_GE(mwTimer_GetMilliseconds() - before, 20u);
  mwTimer_Finalize();
  EXPECT_EQ(mwTimer_Elapsed(0xFFFFFFF0u, 0x10u), 0x20u);
  EXPECT_EQ(mwTimer_Difference64(5, 3), UINT64_MAX - 1);
  int32_t users = 0;
  EXPECT_EQ(mwTimer_CountUser(&users), 1);
  EXPECT_EQ(mwTimer_CountUser(&users), 2);
}

}  // namespace
