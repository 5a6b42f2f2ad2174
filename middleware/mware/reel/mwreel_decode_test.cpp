#include "middleware/mware/reel/mwreel_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"
#include "native/testsupport/threadcount.h"

namespace {

constexpr auto kDecodeTestLimit = std::chrono::seconds(30);

bool DecodeWaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kDecodeTestLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A player as the decode list sees it: counts its decoding steps, and can
// be held inside a step until released.
struct DecodeTestPlayer {
  MwReelDecodeEntry entry{};
  std::atomic<int> steps{0};
  std::atomic<bool> hold{false};
  std::atomic<bool> inside{false};
  std::atomic<uint32_t> thread{0};
  // When set, every step appends this player to the shared order (the
  // decode thread's own record of whom it served, in turn).
  std::mutex* order_lock = nullptr;
  std::vector<const DecodeTestPlayer*>* order = nullptr;

  DecodeTestPlayer() {
    entry.decode = Step;
    entry.user = this;
  }
  static void Step(void* user) {
    auto* p = static_cast<DecodeTestPlayer*>(user);
    p->thread = mwThread_GetCurrentThreadId();
    p->inside = true;
    DecodeWaitFor([p] { return !p->hold.load(); });
    ++p->steps;
    if (p->order != nullptr) {
      std::lock_guard<std::mutex> lock(*p->order_lock);
      p->order->push_back(p);
    }
    p->inside = false;
  }
};

class DecodeThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mwReelDecode_Initialize(), 0);
    work_.resize(mwReel_GetDecodeThreadWorkSize());
    thread_ = mwReel_CreateDecodeThread(nullptr, work_.data(), work_.size());
    ASSERT_NE(thread_, nullptr) << errors_.Dump();
    EXPECT_EQ(native::testsupport::CountThreads("MwReelDecode"), 1);
  }
  void TearDown() override {
    if (thread_ != nullptr) {
      EXPECT_EQ(mwReel_DestroyDecodeThread(thread_), 0);
    }
    EXPECT_EQ(native::testsupport::ThreadsLeft("MwReelDecode"), 0);
    mwReelDecode_Finalize();
    EXPECT_EQ(mwReelDecode_IsInitialized(), 0);
  }

  mwtest::ErrorCapture errors_;
  std::vector<uint8_t> work_;
  MwReelDecodeThread* thread_ = nullptr;
};

TEST_F(DecodeThreadTest, ServesEveryRegisteredPlayerInTurn) {
  // With no player the thread waits in its passes and still ends promptly.
  ASSERT_TRUE(DecodeWaitFor([this] { return mwReel_GetDecodeThreadPassCount(thread_) >= 2; }));
  std::mutex order_lock;
  std::vector<const DecodeTestPlayer*> order;
  DecodeTestPlayer a;
  DecodeTestPlayer b;
  for (DecodeTestPlayer* p : {&a, &b}) {
    p->order_lock = &order_lock;
    p->order = &order;
  }
  mwReelDecode_Register(&a.entry);
  mwReelDecode_Register(&b.entry);
  mwReelDecode_Register(&a.entry);  // once only
  EXPECT_EQ(mwReelDecode_GetCount(), 2);
  ASSERT_TRUE(DecodeWaitFor([&] { return a.steps >= 20 && b.steps >= 20; }));
  EXPECT_NE(a.thread.load(), mwThread_GetCurrentThreadId());
  {
    // In turn: once b is in the list, neither player is served twice in a
    // row (a alone may have had a few passes before b was registered). The
    // order is the thread's own record, so a busy machine cannot skew it.
    std::lock_guard<std::mutex> lock(order_lock);
    const auto first_b = std::find(order.begin(), order.end(), &b);
    ASSERT_NE(first_b, order.end());
    EXPECT_EQ(std::adjacent_find(first_b, order.end()), order.end());
  }

  // Unregistered, a player gets no further step.
  ASSERT_EQ(mwReelDecode_Unregister(&a.entry), 0);
  EXPECT_EQ(mwReelDecode_GetCount(), 1);
  const int a_steps = a.steps;
  const int b_steps = b.steps;
  ASSERT_TRUE(DecodeWaitFor([&] { return b.steps >= b_steps + 10; }));
  EXPECT_EQ(a.steps, a_steps);
  ASSERT_EQ(mwReelDecode_Unregister(&b.entry), 0);
  EXPECT_EQ(mwReelDecode_Unregister(&b.entry), 0);  // not registered: nothing to do
  EXPECT_EQ(mwReelDecode_GetCount(), 0);
  EXPECT_TRUE(errors_.Messages().empty()) << errors_.Dump();
}

TEST_F(DecodeThreadTest, UnregisterWaitsForTheStepInProgress) {
  DecodeTestPlayer p;
  p.hold = true;
  mwReelDecode_Register(&p.entry);
  ASSERT_TRUE(DecodeWaitFor([&] { return p.inside.load(); }));
  EXPECT_EQ(mwReelDecode_GetCount(), 1);  // the player being served still counts
  std::atomic<int32_t> result{1};
  std::thread remover([&] { result = mwReelDecode_Unregister(&p.entry); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result.load(), 1);  // still waiting for the step
  p.hold = false;
  remover.join();
  EXPECT_EQ(result.load(), 0);
  const int steps = p.steps;
  EXPECT_EQ(steps, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(p.steps, steps);
}

TEST_F(DecodeThreadTest, DecodeLockKeepsStepsOut) {
  DecodeTestPlayer p;
  mwReelDecode_Register(&p.entry);
  ASSERT_TRUE(DecodeWaitFor([&] { return p.steps >= 3; }));
  mwReelDecode_Lock();
  const int held = p.steps;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(p.steps, held);
  mwReelDecode_Unlock();
  ASSERT_TRUE(DecodeWaitFor([&] { return p.steps >= held + 3; }));
  ASSERT_EQ(mwReelDecode_Unregister(&p.entry), 0);
}

TEST(DecodeThreadCreate, ShortWorkIsRefused) {
  mwtest::ErrorCapture errors;
  ASSERT_EQ(mwReelDecode_Initialize(), 0);
  std::vector<uint8_t> work(mwReel_GetDecodeThreadWorkSize() / 2);
  EXPECT_EQ(mwReel_CreateDecodeThread(nullptr, work.data(), work.size()), nullptr);
  EXPECT_EQ(mwReel_CreateDecodeThread(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(errors.Count("E2010112505M:Failed to allocate memory."), 2) << errors.Dump();
  EXPECT_EQ(native::testsupport::ThreadsLeft("MwReelDecode"), 0);
  mwReelDecode_Finalize();
}

}  // namespace
