#include "engine/effect/workerpool.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <new>

#include "engine/platform/conditionvariable.h"
#include "engine/platform/criticalsection.h"
#include "engine/platform/thread.h"

namespace dav::effect::WorkerPool {
namespace {

struct Pool {
  CriticalSection lock;
  // Idle workers wait on the work condition; the main thread waits on the
  // idle condition. Both are bound to the pool lock.
  ConditionVariable workCondition{lock};
  ConditionVariable idleCondition{lock};
  // Read by any thread that asks whether the pool runs.
  std::atomic<bool> running{false};
  bool go = false;
  bool quit = false;
  Thread* threads[kThreadCount] = {};
  JobFunction job = nullptr;
  float argument = 0.0f;
  std::atomic<int> idle{0};
  std::atomic<int> next{0};
  // Before the first batch no index can be claimed.
  std::atomic<int> count{INT_MIN};
};

// Never destroyed: the workers wait on its conditions, and exit() may run
// the static destructors while they still do (a condition variable with a
// waiter cannot be destroyed: pthread_cond_destroy waits for ever).
Pool& P() {
  static Pool* pool = new Pool;
  return *pool;
}

// Claims indices until the batch is used up.
void RunJobs(Pool& p) {
  int n = p.next.load();
  while (n < p.count.load()) {
    if (p.next.compare_exchange_weak(n, n + 1)) {
      p.job(n, p.argument);
      n = p.next.load();
    }
  }
}

void WorkerMain() {
  Pool& p = P();
  for (;;) {
    {
      std::unique_lock<CriticalSection> hold(p.lock);
      // Whoever comes back first ends the wake-up of the batch: workers
      // still on their way find go clear and keep waiting.
      p.go = false;
      p.idle.fetch_add(1);
      p.idleCondition.NotifyOne();
      // The quit request ends the wait too: a worker that reaches the lock
      // only after a failed start has asked its fellows to quit would
      // otherwise clear go and wait for ever.
      p.workCondition.Wait([&p] { return p.go || p.quit; });
      p.idle.fetch_sub(1);
      if (p.quit) return;
    }
    RunJobs(p);
  }
}

const char* const kThreadNames[kThreadCount] = {"3D effect worker1", "3D effect worker2",
                                                "3D effect worker3"};

// Thread starts allowed before the next one fails (tests); negative: all.
std::atomic<int> g_startsBeforeFailure{-1};

Thread* StartWorker(int index) {
  int allowed = g_startsBeforeFailure.load();
  if (allowed == 0) return nullptr;
  if (allowed > 0) g_startsBeforeFailure.compare_exchange_strong(allowed, allowed - 1);
  try {
    auto* thread = new Thread(
        2, kStackSize, [] { WorkerMain(); }, kThreadNames[index]);
    if (thread->IsJoinable()) return thread;
    delete thread;
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

// Wakes every worker with the quit request and joins the ones that exist.
void EndWorkers(Pool& p) {
  {
    std::lock_guard<CriticalSection> hold(p.lock);
    p.quit = true;
    p.go = true;
  }
  p.workCondition.NotifyAll();
  for (Thread*& thread : p.threads) {
    if (thread == nullptr) continue;
    thread->Join();
    delete thread;
    thread = nullptr;
  }
  p.count = INT_MIN;
  p.idle = 0;
}

}  // namespace

bool Start(void* /*reserved*/) {
  Pool& p = P();
  if (p.running) return true;
  p.quit = false;
  p.go = false;
  p.idle = 0;
  std::unique_lock<CriticalSection> hold(p.lock);
  bool all = true;
  for (int i = 0; i < kThreadCount && all; ++i) {
    p.threads[i] = StartWorker(i);
    all = p.threads[i] != nullptr;
  }
  if (!all) {
    // Waiting for three idle workers would never end: the ones that did
    // start are ended again and the pool stays stopped.
    hold.unlock();
    EndWorkers(p);
    return false;
  }
  p.idleCondition.Wait([&p] { return p.idle.load() == kThreadCount; });
  p.running = true;
  return true;
}

void Stop() {
  Pool& p = P();
  if (!p.running) return;
  EndWorkers(p);
  p.running = false;
}

namespace testing {
void FailThreadStartsAfter(int starts) { g_startsBeforeFailure = starts; }
}  // namespace testing

bool IsRunning() { return P().running; }

void Dispatch(JobFunction job, int count, float argument) {
  Pool& p = P();
  if (count <= 0 || job == nullptr || !p.running) return;
  {
    // The flags are written under the pool lock: every worker is inside
    // its wait (the pool is idle), so none can miss the notification.
    std::lock_guard<CriticalSection> hold(p.lock);
    p.job = job;
    p.argument = argument;
    p.next = 0;
    p.count = count;
    p.go = true;
  }
  p.workCondition.NotifyAll();
}

void WaitIdle() {
  Pool& p = P();
  if (!p.running) return;
  std::unique_lock<CriticalSection> hold(p.lock);
  p.idleCondition.Wait([&p] { return !p.go && p.idle.load() == kThreadCount; });
  p.go = false;
}

int IdleCount() { return P().idle.load(); }

}  // namespace dav::effect::WorkerPool
