#pragma once
// The effect system's worker pool: three threads that run one batch of
// independent jobs per frame. The main thread publishes a batch (a job
// function, a float argument and a job count) and later waits until every
// job has run; the workers hand out job indices among themselves with one
// compare-and-exchange per job, so no queue is involved.
//
// Hand-shake: a worker counts itself idle and waits on the work condition
// while holding the pool lock; Dispatch and Stop set their flags under the
// same lock and wake every worker; WaitIdle waits on the idle condition
// until no batch is pending and all three workers are idle again.
//
// Main thread only: Start, Stop, Dispatch, WaitIdle. Dispatch requires an
// idle pool (after Start or WaitIdle).

#include <cstddef>

namespace dav::effect::WorkerPool {

inline constexpr int kThreadCount = 3;
// Reserved stack of each worker. The jobs need little; twice the 128 KiB
// the simulation was sized for leaves room for instrumented builds.
inline constexpr std::size_t kStackSize = 0x40000;

// One job: its index in the batch and the batch's argument.
using JobFunction = void (*)(int index, float argument);

// Creates the three threads ("3D effect worker1" to "3D effect worker3",
// normal priority) and returns when all three wait for work. Nothing when
// the pool runs already. The argument is not used. When a thread cannot
// be started the ones that did are ended again and the result is false
// (the pool needs all three: the idle wait counts them).
bool Start(void* reserved = nullptr);
// Wakes every worker with the quit request, joins and destroys the three
// threads. Nothing when the pool is not running.
void Stop();
bool IsRunning();

// Publishes jobs 0..count-1 of `job` with the argument and wakes the
// workers. A count of 0 or less publishes nothing.
void Dispatch(JobFunction job, int count, float argument);
// Returns when no published job is pending and all workers are idle.
void WaitIdle();

// Workers waiting for work (3 while the pool is idle).
int IdleCount();

namespace testing {
// The next `starts` worker starts succeed and the one after fails;
// negative: no failure.
void FailThreadStartsAfter(int starts);
}  // namespace testing

}  // namespace dav::effect::WorkerPool
