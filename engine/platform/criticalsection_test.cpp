#include "engine/platform/criticalsection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// The holder may enter again; another thread gets in only after the last
// Leave.
TEST(CriticalSection, IsRecursiveAndExcludesOtherThreadsUntilFullyLeft) {
  dav::CriticalSection section;
  EXPECT_TRUE(section.Enter());
  EXPECT_TRUE(section.Enter());

  std::atomic<bool> otherTried{false};
  std::atomic<bool> otherEntered{false};
  std::thread other([&] {
    EXPECT_FALSE(section.TryEnter());
    otherTried = true;
    section.Enter();
    otherEntered = true;
    section.Leave();
  });

  // The other thread must have tried while the section was held twice.
  while (!otherTried.load()) std::this_thread::yield();
  EXPECT_TRUE(section.Leave());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(otherEntered.load()) << "entered while still held once";

  EXPECT_TRUE(section.Leave());
  other.join();
  EXPECT_TRUE(otherEntered.load());
}

// Unsynchronised read-modify-write of a plain counter from several threads
// loses updates unless the section really serialises them.
TEST(CriticalSection, SerialisesThreadsThroughScopedLock) {
  dav::CriticalSection section;
  long counter = 0;
  constexpr int kThreads = 6;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        dav::ScopedCriticalSection lock(section);
        long v = counter;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        counter = v + 1;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
  EXPECT_TRUE(section.TryEnter()) << "scoped locks left the section held";
  section.Leave();
}

}  // namespace
