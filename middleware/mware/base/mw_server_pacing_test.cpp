#include <gtest/gtest.h>

#include <vector>

#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/base/mw_timer.h"

namespace {

// A millisecond clock the test moves: work advances it before a turn, the
// sleep advances it by the request plus the step's oversleep.
uint64_t g_pacing_clock_ms = 0;
uint32_t g_pacing_oversleep_ms = 0;
std::vector<uint32_t> g_pacing_sleeps;

uint64_t PacingTestCounter(void*) { return g_pacing_clock_ms; }
void PacingTestSleep(uint32_t ms) {
  g_pacing_sleeps.push_back(ms);
  g_pacing_clock_ms += ms + g_pacing_oversleep_ms;
}

class MwServerPacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Near the 32-bit wrap, which the pacing must cross unharmed.
    g_pacing_clock_ms = 0xFFFFFFFFull - 40;
    g_pacing_sleeps.clear();
    mwTimer_SetCounterSource(PacingTestCounter, nullptr, 1000);
  }
  void TearDown() override { mwTimer_SetCounterSource(nullptr, nullptr, 0); }

  struct Step {
    uint32_t work_ms;       // time the run took
    uint32_t oversleep_ms;  // how much longer the sleep took than asked
    uint32_t want_sleep_ms;
  };
  void Run(float interval_ms, const std::vector<Step>& steps) {
    MwServerPacing pacing{};
    pacing.sleep = PacingTestSleep;
    mwServer_InitPacing(&pacing, interval_ms);
    for (size_t i = 0; i < steps.size(); ++i) {
      g_pacing_clock_ms += steps[i].work_ms;
      g_pacing_oversleep_ms = steps[i].oversleep_ms;
      mwServer_SleepCallback(&pacing);
      ASSERT_EQ(g_pacing_sleeps.size(), i + 1);
      EXPECT_EQ(g_pacing_sleeps.back(), steps[i].want_sleep_ms) << "step " << i;
    }
  }
};

TEST_F(MwServerPacingTest, SleepsTheRestOfTheIntervalLessTheLastOversleep) {
  Run(1000.0f / 60.0f, {
                           {5, 0, 12},  // 16.67 - 5
                           {5, 2, 12},  // overslept by 2 ...
                           {5, 0, 10},  // ... which the next sleep gives back
                           {0, 0, 17},
                       });
}

TEST_F(MwServerPacingTest, FiveOverrunsRunAtOnceAndTheSixthSleepsAWholeInterval) {
  Run(1000.0f / 60.0f, {
                           {20, 0, 0},
                           {20, 0, 0},
                           {20, 0, 0},
                           {20, 0, 0},
                           {20, 0, 0},
                           {20, 0, 17},  // sixth in a row
                           {20, 0, 0},   // the count starts again
                           {5, 0, 12},
                       });
}

TEST_F(MwServerPacingTest, NoSleepIsLongerThanOneSecond) {
  Run(5000.0f, {{0, 0, 1000}, {0, 0, 1000}, {4500, 0, 500}, {6000, 0, 0}});
}

}  // namespace

namespace {

TEST(MwServerClockTest, ServerManagerUsesTheClockWhileInitialised) {
  const int32_t users = mwTimer_GetUserCount();
  ASSERT_EQ(mwSvm_Initialize(2, MW_SVM_DRIVE_TIMER), 0);
  EXPECT_EQ(mwTimer_GetUserCount(), users + 1);
  mwSvm_Finalize();
  EXPECT_EQ(mwTimer_GetUserCount(), users);
}

}  // namespace
