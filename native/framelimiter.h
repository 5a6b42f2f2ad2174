#pragma once
// Keeps a loop at a fixed rate when nothing else (a vertical-sync buffer
// swap) paces it: each Wait sleeps until the next frame boundary, and a
// loop that fell behind by more than a frame starts counting afresh
// instead of rushing to catch up.

#include <cstdint>

namespace native {

class FrameLimiter {
 public:
  explicit FrameLimiter(double framesPerSecond);
  // Sleeps until the next frame boundary; returns the microseconds slept.
  uint64_t Wait();
  uint64_t FrameMicroseconds() const { return frameUs_; }

 private:
  uint64_t frameUs_;
  uint64_t next_ = 0;
};

}  // namespace native
