#pragma once
// Whether loads or jobs begun are still under way (file reads,
// decompressions, worker jobs, jobs handed to the main thread), and the
// wait for them between two frames of a test that runs frames until a
// condition.

#include <cstdint>

#include "common/source/system/core/frameservices.h"

namespace TMapTest {

inline bool WorkUnderWay() { return !Game::CountBegunWork().IsNone(); }

// How long one wait between two frames lasts at most. Work that has not
// ended by then (it may wait for a later frame) gets the next frame.
inline constexpr int64_t kWorkWaitMs = 50;

// Between two frames: waits until the work begun so far has ended, or for
// kWorkWaitMs, instead of drawing frames that only watch it. A frame with
// nothing outstanding waits for nothing.
inline void AwaitWorkUnderWay() {
  if (WorkUnderWay()) Game::AwaitBegunWork(kWorkWaitMs, nullptr);
}

}  // namespace TMapTest
