#include "middleware/mware/base/mw_timer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Installs a counter the test sets, and restores the system clock.
class FakeCounter {
 public:
  explicit FakeCounter(uint64_t frequency) { mwTimer_SetCounterSource(Read, this, frequency); }
  ~FakeCounter() { mwTimer_SetCounterSource(nullptr, nullptr, 0); }
  uint64_t value = 0;

 private:
  static uint64_t Read(void* self) { return static_cast<FakeCounter*>(self)->value; }
};

TEST(MwTimerTest, MillisecondsScaleTheCounterWithoutOverflow) {
  struct Case {
    uint64_t frequency;
    uint64_t counter;
    uint64_t want_ms;
  };
  const Case cases[] = {
      {1000, 12345, 12345},
      {3, 10, 3333},                                   // 10/3 s
      {10000000, 25000000, 2500},                      // a 10 MHz counter
      {1000000000, UINT64_MAX, UINT64_MAX / 1000000},  // counter * 1000 would overflow
      {3579545, 3579545ull * 86400 * 365, 86400000ull * 365},
  };
  for (const Case& c : cases) {
    FakeCounter fake(c.frequency);
    fake.value = c.counter;
    EXPECT_EQ(mwTimer_GetMilliseconds(), c.want_ms) << c.frequency << " " << c.counter;
    EXPECT_EQ(mwTimer_GetFrequency(), c.frequency);
    EXPECT_EQ(mwTimer_GetCounter(), c.counter);
  }
  EXPECT_EQ(mwTimer_GetFrequency(), 1000000000u);  // restored
  EXPECT_EQ(mwTimer_Elapsed(100, 250), 150u);
  EXPECT_EQ(mwTimer_Elapsed(UINT64_MAX - 4, 5), 10u);  // across a wrap
  EXPECT_EQ(mwTimer_Difference64(0x100000000ull, 1), 0xFFFFFFFFull);
}

TEST(MwTimerTest, SystemClockNeverRunsBackward) {
  uint64_t previous = mwTimer_GetMilliseconds();
  for (int i = 0; i < 1000; ++i) {
    const uint64_t now = mwTimer_GetMilliseconds();
    EXPECT_GE(now, previous);
    previous = now;
  }
}

TEST(MwTimerTest, FirstUserRecordsTheBannerOnce) {
  const int32_t before_users = mwTimer_GetUserCount();
  auto banner_count = [] {
    int n = 0;
    for (int32_t i = 0; i < mwBase_GetVersionCount(); ++i)
      if (strcmp(mwBase_GetVersion(i), MW_TIMER_VERSION_BANNER) == 0) ++n;
    return n;
  };
  mwTimer_Initialize();
  mwTimer_Initialize();
  EXPECT_EQ(mwTimer_GetUserCount(), before_users + 2);
  EXPECT_EQ(banner_count(), 1);
  mwTimer_Finalize();
  mwTimer_Finalize();
  EXPECT_EQ(mwTimer_GetUserCount(), before_users);
  int32_t counter = 4;
  EXPECT_EQ(mwTimer_CountUser(&counter), 5);
}

}  // namespace
