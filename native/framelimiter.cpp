#include "native/framelimiter.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "native/clock.h"

namespace native {
namespace {

class SystemClock final : public FrameLimiter::Clock {
 public:
  uint64_t Now() override { return MonotonicMicroseconds(); }
  void SleepUntil(uint64_t deadline) override {
    // An absolute wake-up time: being preempted between reading the clock
    // and going to sleep does not lengthen the sleep.
    timespec ts{static_cast<time_t>(deadline / 1000000u),
                static_cast<long>((deadline % 1000000u) * 1000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
  void Yield() override { sched_yield(); }
};

FrameLimiter::Clock& DefaultClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace

FrameLimiter::FrameLimiter(double framesPerSecond, Clock* clock)
    : clock_(clock ? clock : &DefaultClock()),
      frameUs_(static_cast<uint64_t>(1000000.0 / framesPerSecond + 0.5)) {}

uint64_t FrameLimiter::Wait() {
  const uint64_t start = clock_->Now();
  if (next_ == 0 || start > next_ + frameUs_) {
    // First frame, or more than a frame late: restart the schedule.
    next_ = start + frameUs_;
    return 0;
  }
  const uint64_t deadline = next_;
  next_ += frameUs_;
  if (start >= deadline) return 0;  // late by less than a frame: catch up
  if (deadline - start > margin_) {
    const uint64_t wake = deadline - margin_;
    clock_->SleepUntil(wake);
    const uint64_t woke = clock_->Now();
    const uint64_t late = woke > wake ? woke - wake : 0;
    // A running mean (weight 1/8) of how late the sleeps wake up.
    lateness8_ = measured_ ? lateness8_ - lateness8_ / 8 + late : late * 8;
    measured_ = true;
    margin_ = std::min(kMaximumMargin, lateness8_ / 4 + kMinimumMargin);
  }
  uint64_t now = clock_->Now();
  while (now < deadline) {
    clock_->Yield();
    now = clock_->Now();
  }
  return now - start;
}

}  // namespace native
