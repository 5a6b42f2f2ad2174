#include "engine/platform/clock.h"

#include <sched.h>

#include <atomic>

#include "native/clock.h"

namespace dav {
namespace {

// A jump over a skipped spin: the frame limiter yields until the boundary
// after its sleep, which with skipped waits ends in a few steps.
constexpr uint64_t kSkippedYieldMicroseconds = 50;

std::atomic<bool> g_skipWaits{false};
// The time skipped so far; it only grows, so the clock stays monotonic.
std::atomic<uint64_t> g_skippedMicroseconds{0};
std::atomic<bool> g_fixedStep{false};
std::atomic<uint64_t> g_fixedFrame{0};

uint64_t FixedMicroseconds(uint64_t frame) {
  return kFixedStepOrigin + (frame * 100000000u + 2997u) / 5994u;
}

uint64_t NowMicroseconds() {
  if (g_fixedStep.load(std::memory_order_relaxed))
    return FixedMicroseconds(g_fixedFrame.load(std::memory_order_relaxed));
  return native::MonotonicMicroseconds() + g_skippedMicroseconds.load(std::memory_order_relaxed);
}

class FrameClock final : public native::FrameLimiter::Clock {
 public:
  uint64_t Now() override { return NowMicroseconds(); }
  void SleepUntil(uint64_t deadline) override {
    const uint64_t now = NowMicroseconds();
    if (deadline <= now) return;
    if (g_skipWaits.load(std::memory_order_relaxed)) {
      g_skippedMicroseconds.fetch_add(deadline - now, std::memory_order_relaxed);
    } else {
      native::SleepMicroseconds(deadline - now);
    }
  }
  void Yield() override {
    if (g_skipWaits.load(std::memory_order_relaxed)) {
      g_skippedMicroseconds.fetch_add(kSkippedYieldMicroseconds, std::memory_order_relaxed);
    } else {
      sched_yield();
    }
  }
};

}  // namespace

uint64_t GetTimeMilliseconds() {
  return static_cast<uint64_t>(static_cast<uint32_t>(NowMicroseconds() / 1000u));
}

uint64_t GetTimeFrequency() { return 1000; }

native::FrameLimiter::Clock& GetFrameClock() {
  static FrameClock clock;
  return clock;
}

void SetFrameWaitsSkipped(bool skipped) { g_skipWaits.store(skipped, std::memory_order_relaxed); }

bool AreFrameWaitsSkipped() { return g_skipWaits.load(std::memory_order_relaxed); }

void SetFixedStep(bool on) {
  g_fixedFrame.store(0, std::memory_order_relaxed);
  g_fixedStep.store(on, std::memory_order_relaxed);
}

bool IsFixedStep() { return g_fixedStep.load(std::memory_order_relaxed); }

void AdvanceFixedStep() {
  if (g_fixedStep.load(std::memory_order_relaxed))
    g_fixedFrame.fetch_add(1, std::memory_order_relaxed);
}

uint64_t GetFixedStepFrame() { return g_fixedFrame.load(std::memory_order_relaxed); }

int64_t GetFixedStepCalendarSeconds() {
  return kFixedStepEpochSeconds +
         static_cast<int64_t>(FixedMicroseconds(g_fixedFrame.load(std::memory_order_relaxed)) /
                              1000000u);
}

}  // namespace dav
