#include "engine/platform/conditionvariable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The waiter leaves the section while it waits (the notifier gets in to
// change the condition), holds it again when Wait returns, and a
// notification sent with or without the section held wakes it.
TEST(ConditionVariable, WaitLeavesTheSectionAndWakesOnTheCondition) {
  for (const bool notifyHolding : {true, false}) {
    SCOPED_TRACE(notifyHolding ? "notified holding the section" : "notified after leaving it");
    dav::CriticalSection section;
    dav::ConditionVariable condition(section);
    bool ready = false;  // guarded by the section
    std::atomic<bool> waiting{false};
    std::atomic<bool> heldAfterWait{false};
    std::thread waiter([&] {
      section.Enter();
      waiting = true;
      condition.Wait([&] { return ready; });
      // Held again: another thread cannot take it now.
      std::thread probe([&] {
        if (section.TryEnter())
          section.Leave();
        else
          heldAfterWait = true;
      });
      probe.join();
      section.Leave();
    });
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!waiting.load() && Clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(waiting.load());
    // The waiter is inside its wait once the section is free for us.
    section.Enter();
    ready = true;
    if (notifyHolding) condition.NotifyAll();
    section.Leave();
    if (!notifyHolding) condition.NotifyOne();
    waiter.join();
    EXPECT_TRUE(heldAfterWait.load());
    // The section is free again for this thread.
    EXPECT_TRUE(section.TryEnter());
    section.Leave();
  }
}

}  // namespace
