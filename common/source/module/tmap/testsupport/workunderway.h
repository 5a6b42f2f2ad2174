#pragma once
// Whether loads or jobs begun are still under way (file reads,
// decompressions, worker jobs, jobs handed to the main thread): a test
// that runs frames until a condition gives their threads a moment only
// then, and a frame with nothing outstanding waits for nothing.

#include "common/source/system/core/frameservices.h"

namespace TMapTest {

inline bool WorkUnderWay() { return !Game::CountBegunWork().IsNone(); }

}  // namespace TMapTest
