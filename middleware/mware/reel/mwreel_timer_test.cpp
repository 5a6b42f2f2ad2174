#include "middleware/mware/reel/mwreel_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_timer.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

// A counter the test moves by hand: 1,000,000 counts per second.
struct TimerTestClock {
  static uint64_t Read(void* user) { return *static_cast<uint64_t*>(user); }
  uint64_t now = 5'000'000'000;
  void AdvanceMs(uint64_t ms) { now += ms * 1000; }
};

class SystemTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mwHeap_Initialize();
    heap_ = mwHeap_Create(memory_.data(), memory_.size());
    ASSERT_NE(heap_, nullptr);
    used_at_start_ = mwHeap_GetUsedSize(heap_);
    timer_ = mwReelSystemTimer_Create(&heap_->interface);
    ASSERT_NE(timer_, nullptr);
    EXPECT_LE(mwHeap_GetUsedSize(heap_) - used_at_start_, mwReelSystemTimer_CalculateWorkSize());
  }
  void TearDown() override {
    timer_->Destroy();
    EXPECT_EQ(mwHeap_GetUsedSize(heap_), used_at_start_);
    mwHeap_Finalize();
    mwTimer_SetCounterSource(nullptr, nullptr, 0);
  }
  void UseTestClock() { mwTimer_SetCounterSource(TimerTestClock::Read, &clock_.now, 1'000'000); }
  // The time in milliseconds.
  int64_t Ms() {
    int64_t time = -1;
    int64_t unit = 0;
    timer_->GetTime(&time, &unit);
    EXPECT_GT(unit, 0);
    return unit > 0 ? time * 1000 / unit : -1;
  }

  std::vector<uint8_t> memory_ = std::vector<uint8_t>(8192);
  MwHeap* heap_ = nullptr;
  size_t used_at_start_ = 0;
  MwReelSystemTimer* timer_ = nullptr;
  TimerTestClock clock_;
};

TEST_F(SystemTimerTest, ZeroInMillisecondsUntilTheFirstStart) {
  int64_t time = -1;
  int64_t unit = 0;
  timer_->GetTime(&time, &unit);
  EXPECT_EQ(time, 0);
  EXPECT_EQ(unit, 1000);
  timer_->Pause(1);
  timer_->Pause(0);
  timer_->GetTime(&time, &unit);
  EXPECT_EQ(time, 0);
  EXPECT_EQ(unit, 1000);
}

TEST_F(SystemTimerTest, PauseHoldsTheTimeAndSpeedScalesIt) {
  UseTestClock();
  timer_->Start();
  clock_.AdvanceMs(1500);
  EXPECT_EQ(Ms(), 1500);
  timer_->Pause(1);
  clock_.AdvanceMs(2000);
  EXPECT_EQ(Ms(), 1500);
  timer_->Pause(1);  // already paused: nothing changes
  timer_->Pause(0);
  clock_.AdvanceMs(250);
  EXPECT_EQ(Ms(), 1750);

  timer_->SetSpeed(2, 1);
  clock_.AdvanceMs(100);
  EXPECT_EQ(Ms(), 1950);
  timer_->Pause(1);
  clock_.AdvanceMs(100);
  timer_->Pause(0);
  timer_->SetSpeed(1, 4);
  clock_.AdvanceMs(400);
  EXPECT_EQ(Ms(), 2050);

  // A speed that cannot be applied is refused and the old one stays.
  mwtest::ErrorCapture errors;
  timer_->SetSpeed(1, 0);
  timer_->SetSpeed(-1, 1);
  EXPECT_EQ(errors.Count("E2026121511M"), 2) << errors.Dump();
  clock_.AdvanceMs(400);
  EXPECT_EQ(Ms(), 2150);

  // Stop returns to 0; the next start counts again from there.
  timer_->Stop();
  EXPECT_EQ(Ms(), 0);
  timer_->Start();
  clock_.AdvanceMs(40);
  EXPECT_EQ(Ms(), 10);  // the speed set before the stop stays
}

TEST_F(SystemTimerTest, ManualModeCountsTicks) {
  UseTestClock();
  mwReelSystemTimer_SetManualMode(timer_, 1);
  timer_->SetManualUnit(1001, 30000);
  timer_->Start();
  for (int i = 0; i < 30; ++i) timer_->Advance();
  clock_.AdvanceMs(5000);  // the clock does not count in manual mode
  int64_t time = 0;
  int64_t unit = 0;
  timer_->GetTime(&time, &unit);
  EXPECT_EQ(time, 30030);
  EXPECT_EQ(unit, 30000);
  timer_->Pause(1);
  timer_->Advance();
  timer_->Pause(0);
  timer_->SetSpeed(3, 2);
  timer_->GetTime(&time, &unit);
  EXPECT_EQ(time, 45045);
  timer_->Start();
  timer_->GetTime(&time, &unit);
  EXPECT_EQ(time, 0);
}

TEST_F(SystemTimerTest, FollowsTheRealClock) {
  const auto begin = std::chrono::steady_clock::now();
  timer_->Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const int64_t ms = Ms();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - begin)
                           .count();
  EXPECT_GE(ms, 30);
  EXPECT_LE(ms, elapsed);
}

TEST(SystemTimerCreate, NeedsAHeapWithRoom) {
  EXPECT_EQ(mwReelSystemTimer_Create(nullptr), nullptr);
  mwHeap_Initialize();
  std::vector<uint8_t> memory(200);
  MwHeap* heap = mwHeap_Create(memory.data(), memory.size());
  ASSERT_NE(heap, nullptr);
  const size_t used = mwHeap_GetUsedSize(heap);
  EXPECT_EQ(mwReelSystemTimer_Create(&heap->interface), nullptr);
  EXPECT_EQ(mwHeap_GetUsedSize(heap), used);
  mwHeap_Finalize();
}

}  // namespace
