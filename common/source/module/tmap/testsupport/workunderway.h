#pragma once
// Whether loads or jobs begun are still under way (file reads,
// decompressions, worker jobs, jobs handed to the main thread): a test
// that runs frames until a condition gives their threads a moment only
// then, and a frame with nothing outstanding waits for nothing.

#include <cstddef>

#include "common/source/system/file/file.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "engine/platform/asyncwork.h"

namespace TMapTest {

inline bool WorkUnderWay() {
  return File::Manager::GetOutstandingCount() + DecompressionPool::GetOutstandingCount() +
             static_cast<size_t>(dav::GetAsyncWorkCount()) + MainThreadQueue::QueuedCount() >
         0;
}

}  // namespace TMapTest
