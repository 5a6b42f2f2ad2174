#include "middleware/mware/fs/mwfs_wait.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "middleware/mware/base/mw_event.h"

namespace {

std::atomic<uint32_t> g_limit{MWFS_WAIT_DEFAULT_LIMIT_MS};
std::atomic<uint64_t> g_generation{0};
// Threads inside mwFsWait_ForChange: a change wakes the condition only
// when there are any.
std::atomic<int32_t> g_sleepers{0};

// The condition, on the monotonic clock, made on first use.
struct Condition {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t cond;
  Condition() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond, &attr);
    pthread_condattr_destroy(&attr);
  }
};

Condition& Shared() {
  static Condition condition;
  return condition;
}

}  // namespace

uint32_t mwFsWait_SetLimit(uint32_t milliseconds) {
  return g_limit.exchange(milliseconds != 0 ? milliseconds : MWFS_WAIT_DEFAULT_LIMIT_MS);
}

uint32_t mwFsWait_GetLimit() { return g_limit.load(); }

void mwFsWait_Changed() {
  g_generation.fetch_add(1);
  // A sleeper counted itself before it looked at the count under the
  // mutex, so it either sees the new count or is woken here.
  if (g_sleepers.load() == 0) return;
  Condition& c = Shared();
  pthread_mutex_lock(&c.mutex);
  pthread_cond_broadcast(&c.cond);
  pthread_mutex_unlock(&c.mutex);
}

uint64_t mwFsWait_Generation() { return g_generation.load(); }

uint64_t mwFsWait_Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void mwFsWait_ForChange(uint64_t seen, uint32_t milliseconds) {
  Condition& c = Shared();
  const timespec deadline = mwEvent_DeadlineAfter(milliseconds);
  g_sleepers.fetch_add(1);
  pthread_mutex_lock(&c.mutex);
  while (g_generation.load() == seen) {
    if (pthread_cond_timedwait(&c.cond, &c.mutex, &deadline) == ETIMEDOUT) break;
  }
  pthread_mutex_unlock(&c.mutex);
  g_sleepers.fetch_sub(1);
}
