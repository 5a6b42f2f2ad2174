#pragma once
// For a fixture whose frames end through the draw manager: while one of
// these lives, the frame limiter's wait for the next boundary sleeps no
// time (dav::SetFrameWaitsSkipped). Each frame keeps its full length on
// the engine's clock, so what the game times by that clock sees the same
// frames, but a frame that renders in a few milliseconds no longer idles
// the rest of its 1/59.94 s. The setting found is put back at the end.

#include "engine/platform/clock.h"

namespace dav::testing {

class SkippedFrameWaits {
 public:
  SkippedFrameWaits() : found_(AreFrameWaitsSkipped()) { SetFrameWaitsSkipped(true); }
  ~SkippedFrameWaits() { SetFrameWaitsSkipped(found_); }
  SkippedFrameWaits(const SkippedFrameWaits&) = delete;
  SkippedFrameWaits& operator=(const SkippedFrameWaits&) = delete;

 private:
  bool found_;
};

}  // namespace dav::testing
