#pragma once
// Keeps a loop at a fixed rate when nothing else (a vertical-sync buffer
// swap) paces it: each Wait returns at the next frame boundary, and a
// loop that fell behind by more than a frame starts counting afresh
// instead of rushing to catch up.
//
// The boundaries lie on one timeline (each is the previous one plus the
// frame period), so time lost in one frame is made up in the next and the
// mean rate is the requested one. A sleep can wake late by a scheduler
// tick or more, so Wait sleeps only until a safety margin before the
// boundary and yields the processor for the rest; the margin follows how
// late the sleeps have woken (a quiet machine spins little, a loaded one
// more, but the boundary is not overshot by a late wake-up).

#include <cstdint>

namespace native {

class FrameLimiter {
 public:
  // The time source Wait reads and sleeps on, in microseconds of a
  // monotonic clock. The default is the system's monotonic clock.
  class Clock {
   public:
    virtual ~Clock() = default;
    virtual uint64_t Now() = 0;
    // Sleeps until at least `deadline` (may wake later).
    virtual void SleepUntil(uint64_t deadline) = 0;
    // Gives the processor to other threads for a moment.
    virtual void Yield() = 0;
  };

  // The margin before a boundary where sleeping ends, in microseconds:
  // twice the recent mean lateness of a wake-up plus kMinimumMargin, at
  // most kMaximumMargin, kInitialMargin before anything was measured.
  static constexpr uint64_t kMinimumMargin = 250;
  static constexpr uint64_t kInitialMargin = 2000;
  static constexpr uint64_t kMaximumMargin = 4000;

  // `clock` is not owned; null selects the system's clock.
  explicit FrameLimiter(double framesPerSecond, Clock* clock = nullptr);
  // Returns at the next frame boundary; returns the microseconds waited.
  uint64_t Wait();
  uint64_t FrameMicroseconds() const { return frameUs_; }
  uint64_t SleepMarginMicroseconds() const { return margin_; }

 private:
  Clock* clock_;
  uint64_t frameUs_;
  uint64_t next_ = 0;
  uint64_t margin_ = kInitialMargin;
  // Mean lateness of the sleeps' wake-ups, in 1/8 microseconds.
  uint64_t lateness8_ = 0;
  bool measured_ = false;
};

}  // namespace native
