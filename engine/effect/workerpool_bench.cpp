// Cost of one frame's dispatch on the effect worker pool (publish, run,
// wait idle) for 0, 1 and 500 jobs, against OpenMP's parallel loop over
// the same three threads with dynamic hand-out of one index at a time,
// the nearest ready-made tool for the same work.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <atomic>
#include <cstdint>

#include "engine/effect/workerpool.h"

namespace {

std::atomic<uint64_t> g_sink{0};

// As small as the step of an idle effect: what is measured is the hand-out.
void Job(int index, float argument) {
  g_sink.fetch_add(static_cast<uint64_t>(index) + static_cast<uint64_t>(argument),
                   std::memory_order_relaxed);
}

void BM_WorkerPoolDispatch(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  if (!dav::effect::WorkerPool::Start()) {
    state.SkipWithError("the worker threads could not be started");
    return;
  }
  for (auto _ : state) {
    dav::effect::WorkerPool::Dispatch(Job, jobs, 1.0f);
    dav::effect::WorkerPool::WaitIdle();
  }
  dav::effect::WorkerPool::Stop();
  state.SetItemsProcessed(state.iterations() * jobs);
}
BENCHMARK(BM_WorkerPoolDispatch)->Arg(0)->Arg(1)->Arg(500)->UseRealTime();

void BM_OpenMpParallelFor(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  // The pool publishes nothing for an empty frame; neither does this.
  for (auto _ : state) {
#pragma omp parallel for num_threads(dav::effect::WorkerPool::kThreadCount) \
    schedule(dynamic, 1) if (jobs > 0)
    for (int i = 0; i < jobs; ++i) Job(i, 1.0f);
  }
  state.SetItemsProcessed(state.iterations() * jobs);
}
BENCHMARK(BM_OpenMpParallelFor)->Arg(0)->Arg(1)->Arg(500)->UseRealTime();

}  // namespace
