#include "common/source/system/job/mainthreadqueue.h"

#include <deque>

#include "engine/platform/clock.h"
#include "engine/platform/criticalsection.h"

namespace MainThreadQueue {
namespace {

struct Queue {
  dav::CriticalSection lock;
  std::deque<std::packaged_task<void()>> jobs;
};

// Process-wide and never destroyed, so threads may still post while the
// process exits; jobs left then are dropped unrun.
Queue& TheQueue() {
  static Queue* const queue = new Queue;
  return *queue;
}

}  // namespace

void Post(std::packaged_task<void()> job) {
  Queue& q = TheQueue();
  dav::ScopedCriticalSection hold(q.lock);
  q.jobs.push_back(std::move(job));
}

bool RunOne() {
  Queue& q = TheQueue();
  std::packaged_task<void()> job;
  {
    dav::ScopedCriticalSection hold(q.lock);
    if (q.jobs.empty()) return false;
    job = std::move(q.jobs.front());
    q.jobs.pop_front();
  }
  // A packaged task catches what its callable throws and stores it in the
  // shared state; a moved-from (empty) task has nothing to run.
  if (job.valid()) job();
  return true;
}

std::size_t RunJobs(uint64_t frameStartMs, Clock clock) {
  if (!clock) clock = &dav::GetTimeMilliseconds;
  std::size_t ran = 0;
  for (;;) {
    if (RunOne()) ++ran;
    if (QueuedCount() == 0) break;
    // The millisecond clock is a 32-bit count: take the difference modulo
    // 2^32 so a wrap between frame start and now still reads as a few ms.
    const uint32_t elapsed = static_cast<uint32_t>(clock() - frameStartMs);
    if (elapsed >= kFrameBudgetMs) break;
  }
  return ran;
}

std::size_t QueuedCount() {
  Queue& q = TheQueue();
  dav::ScopedCriticalSection hold(q.lock);
  return q.jobs.size();
}

}  // namespace MainThreadQueue
