#include "middleware/mware/aura/mwaura_delegate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_atomic.h"

namespace {

using DelegateClock = std::chrono::steady_clock;

// Generous: a loaded two-core machine stays far below, a hang does not.
constexpr auto kDelegateBound = std::chrono::seconds(60);

class MwAuraDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    delegate_ = mwAuraDelegate_Create(work_ + 3, sizeof work_ - 3, "MW Aura Delegate", nullptr);
    ASSERT_NE(delegate_, nullptr);
  }
  void TearDown() override { mwAuraDelegate_Destroy(delegate_); }

  template <typename F>
  bool WaitFor(F done) {
    const auto end = DelegateClock::now() + kDelegateBound;
    while (!done()) {
      if (DelegateClock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  alignas(8) unsigned char work_[MW_AURA_DELEGATE_WORK_SIZE + 3];
  MwAuraDelegate* delegate_ = nullptr;
};

// A function that holds the delegate until the test lets it go.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool entered = false;
  bool open = false;
  static void Hold(void* value) {
    Gate* g = static_cast<Gate*>(value);
    std::unique_lock<std::mutex> lock(g->mutex);
    g->entered = true;
    g->cv.notify_all();
    g->cv.wait_for(lock, kDelegateBound, [g] { return g->open; });
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait_for(lock, kDelegateBound, [this] { return entered; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    cv.notify_all();
  }
};

void RecordThread(void* value) {
  static_cast<std::atomic<uint32_t>*>(value)->store(mwThread_GetCurrentThreadId());
}

TEST_F(MwAuraDelegateTest, RunCallsTheFunctionOnTheDelegateThread) {
  EXPECT_EQ(reinterpret_cast<uintptr_t>(delegate_) % 8, 0u);
  EXPECT_STREQ(delegate_->thread->name, "MW Aura Delegate");
  const uint32_t delegate_thread = mwAuraDelegate_GetThreadId(delegate_);
  EXPECT_NE(delegate_thread, 0u);
  EXPECT_NE(delegate_thread, mwThread_GetCurrentThreadId());
  std::atomic<uint32_t> ran_on{0};
  mwAuraDelegate_Run(delegate_, RecordThread, &ran_on);
  EXPECT_EQ(ran_on.load(), delegate_thread);
  EXPECT_EQ(mwAuraDelegate_IsBusy(delegate_), 0);

  // From the delegate thread itself Run calls at once instead of waiting for
  // the thread it runs on.
  struct Nested {
    MwAuraDelegate* delegate;
    std::atomic<uint32_t> inner{0};
  } nested{delegate_, {}};
  mwAuraDelegate_Run(
      delegate_,
      [](void* v) {
        auto* n = static_cast<Nested*>(v);
        mwAuraDelegate_Run(n->delegate, RecordThread, &n->inner);
      },
      &nested);
  EXPECT_EQ(nested.inner.load(), delegate_thread);
}

TEST_F(MwAuraDelegateTest, OneRequestPendsAtATimeAndTokensTellWhenItRan) {
  Gate gate;
  const int32_t first = mwAuraDelegate_Request(delegate_, Gate::Hold, &gate);
  ASSERT_GE(first, 1);
  gate.WaitEntered();
  EXPECT_EQ(mwAuraDelegate_IsBusy(delegate_), 1);
  EXPECT_EQ(mwAuraDelegate_IsDone(delegate_, first), 0);
  EXPECT_EQ(mwAuraDelegate_IsDone(delegate_, first - 1), 1);  // a stale token
  std::atomic<uint32_t> ran_on{0};
  EXPECT_EQ(mwAuraDelegate_Request(delegate_, RecordThread, &ran_on), -1);
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return mwAuraDelegate_IsDone(delegate_, first) == 1; }));
  const int32_t second = mwAuraDelegate_Request(delegate_, RecordThread, &ran_on);
  EXPECT_EQ(second, first + 1);
  ASSERT_TRUE(WaitFor([&] { return mwAuraDelegate_IsDone(delegate_, second) == 1; }));
  EXPECT_EQ(ran_on.load(), mwAuraDelegate_GetThreadId(delegate_));

  // The token after the last one is 1.
  mwAtomic_Store(&delegate_->token, MW_AURA_DELEGATE_MAX_TOKEN - 1);
  const int32_t last = mwAuraDelegate_Request(delegate_, RecordThread, &ran_on);
  EXPECT_EQ(last, MW_AURA_DELEGATE_MAX_TOKEN);
  ASSERT_TRUE(WaitFor([&] { return mwAuraDelegate_IsDone(delegate_, last) == 1; }));
  const int32_t wrapped = mwAuraDelegate_Request(delegate_, RecordThread, &ran_on);
  EXPECT_EQ(wrapped, 1);
  // ran_on lives in this frame: the request must have run before it ends.
  ASSERT_TRUE(WaitFor([&] { return mwAuraDelegate_IsDone(delegate_, wrapped) == 1; }));
}

TEST_F(MwAuraDelegateTest, ConcurrentRunsEachRunOnceOnTheDelegate) {
  constexpr int kThreads = 4;
  constexpr int kRunsEach = 50;
  struct Counter {
    uint32_t delegate_thread;
    int count = 0;  // touched by the delegate thread only
    std::atomic<int> elsewhere{0};
  } counter{mwAuraDelegate_GetThreadId(delegate_)};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRunsEach; ++i)
        mwAuraDelegate_Run(
            delegate_,
            [](void* v) {
              auto* c = static_cast<Counter*>(v);
              if (mwThread_GetCurrentThreadId() != c->delegate_thread) c->elsewhere++;
              c->count++;
            },
            &counter);
    });
  }
  for (std::thread& t : threads) t.join();
  std::atomic<uint32_t> sync{0};
  mwAuraDelegate_Run(delegate_, RecordThread, &sync);  // orders count before the read
  EXPECT_EQ(counter.count, kThreads * kRunsEach);
  EXPECT_EQ(counter.elsewhere.load(), 0);
}

TEST(MwAuraDelegateCreateTest, ShortAreaIsRefusedAndDestroyReleasesTheThread) {
  alignas(8) unsigned char small[64];
  EXPECT_EQ(mwAuraDelegate_Create(small, sizeof small, "MW Aura Delegate", nullptr), nullptr);
  alignas(8) unsigned char work[MW_AURA_DELEGATE_WORK_SIZE];
  for (int i = 0; i < 3; ++i) {
    MwAuraDelegate* d = mwAuraDelegate_Create(work, sizeof work, "MW Aura Delegate", nullptr);
    ASSERT_NE(d, nullptr);
    // A request posted just before the stop still runs.
    std::atomic<uint32_t> ran_on{0};
    ASSERT_GE(mwAuraDelegate_Request(d, RecordThread, &ran_on), 1);
    const uint32_t thread = mwAuraDelegate_GetThreadId(d);
    mwAuraDelegate_Destroy(d);
    EXPECT_EQ(ran_on.load(), thread);
    EXPECT_EQ(d->thread, nullptr);
  }
}

}  // namespace
