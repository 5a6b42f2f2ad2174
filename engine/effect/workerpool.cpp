#include "engine/effect/workerpool.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>

#include "engine/platform/criticalsection.h"
#include "engine/platform/thread.h"

namespace dav::effect::WorkerPool {
namespace {

struct Pool {
  CriticalSection lock;
  // Idle workers wait on `wake`; the main thread waits on `ready`.
  std::condition_variable_any wake;
  std::condition_variable_any ready;
  bool running = false;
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
      p.ready.notify_one();
      p.wake.wait(hold, [&p] { return p.go; });
      p.idle.fetch_sub(1);
      if (p.quit) return;
    }
    RunJobs(p);
  }
}

const char* const kThreadNames[kThreadCount] = {"3D effect worker1", "3D effect worker2",
                                                "3D effect worker3"};

}  // namespace

void Start(void* /*reserved*/) {
  Pool& p = P();
  if (p.running) return;
  p.quit = false;
  p.go = false;
  p.idle = 0;
  std::unique_lock<CriticalSection> hold(p.lock);
  for (int i = 0; i < kThreadCount; ++i)
    p.threads[i] = new Thread(
        2, kStackSize, [] { WorkerMain(); }, kThreadNames[i]);
  p.ready.wait(hold, [&p] { return p.idle.load() == kThreadCount; });
  p.running = true;
}

void Stop() {
  Pool& p = P();
  if (!p.running) return;
  {
    std::lock_guard<CriticalSection> hold(p.lock);
    p.quit = true;
    p.go = true;
  }
  p.wake.notify_all();
  for (Thread*& thread : p.threads) {
    if (thread == nullptr) continue;
    thread->Join();
    delete thread;
    thread = nullptr;
  }
  p.count = INT_MIN;
  p.running = false;
}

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
  p.wake.notify_all();
}

void WaitIdle() {
  Pool& p = P();
  if (!p.running) return;
  std::unique_lock<CriticalSection> hold(p.lock);
  p.ready.wait(hold, [&p] { return !p.go && p.idle.load() == kThreadCount; });
  p.go = false;
}

int IdleCount() { return P().idle.load(); }

}  // namespace dav::effect::WorkerPool
