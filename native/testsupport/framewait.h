#pragma once
// The bound of a wait that steps frames itself. The game's clocks move a
// fixed step per frame, so a state that needs a few hundred frames (a window
// sliding in, a key held for a second) needs them however long each frame
// takes: a minute of wall time alone is too short on a loaded machine whose
// sanitized, software-drawn frames take a quarter of a second. The wait ends
// once both a minute (or the wall time given) has passed and at least
// kMinFrames frames were stepped (twenty seconds of game time at 60 frames a
// second), so a state that never comes still fails, and a frame that never
// returns is left to the test runner's own timeout.

#include <chrono>
#include <cstdint>

namespace native::testsupport {

class FrameWait {
 public:
  static constexpr std::chrono::seconds kWall{60};
  static constexpr uint32_t kMinFrames = 1200;

  explicit FrameWait(std::chrono::seconds wall = kWall)
      : until_(std::chrono::steady_clock::now() + wall) {}

  // Counts a frame about to be stepped; true once the wait is over.
  bool Expired() {
    if (frames_ < kMinFrames) {
      ++frames_;
      return false;
    }
    return std::chrono::steady_clock::now() >= until_;
  }

 private:
  std::chrono::steady_clock::time_point until_;
  uint32_t frames_ = 0;
};

}  // namespace native::testsupport
