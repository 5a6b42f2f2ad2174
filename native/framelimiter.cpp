#include "native/framelimiter.h"

#include "native/clock.h"

namespace native {

FrameLimiter::FrameLimiter(double framesPerSecond)
    : frameUs_(static_cast<uint64_t>(1000000.0 / framesPerSecond + 0.5)) {}

uint64_t FrameLimiter::Wait() {
  uint64_t now = MonotonicMicroseconds();
  if (next_ == 0 || now > next_ + frameUs_) {
    // First frame, or more than a frame late: restart the schedule.
    next_ = now + frameUs_;
    return 0;
  }
  uint64_t slept = 0;
  if (now < next_) {
    slept = next_ - now;
    SleepMicroseconds(slept);
  }
  next_ += frameUs_;
  return slept;
}

}  // namespace native
