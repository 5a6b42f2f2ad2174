#pragma once
// Jobs handed to the main thread. Any thread posts; the main thread runs
// the queued jobs in posting order after drawing, within a 13 ms frame
// budget, and from the idle frames of synchronous waits. Jobs run outside
// the queue's lock, so a job may post further jobs.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <future>
#include <type_traits>
#include <utility>

namespace MainThreadQueue {

// The part of a frame that RunJobs may fill, in milliseconds after the
// frame start.
constexpr uint64_t kFrameBudgetMs = 13;

using Clock = uint64_t (*)();

// Appends the job (any thread). The poster keeps the job's future, taken
// before posting, to learn when it has run or what it threw.
void Post(std::packaged_task<void()> job);

// Packages a callable as a job, posts it and returns its future.
template <typename F>
requires(!std::same_as<std::decay_t<F>, std::packaged_task<void()>> &&
         std::invocable<F&>) std::future<void> Post(F&& callable) {
  std::packaged_task<void()> job([fn = std::forward<F>(callable)]() mutable { fn(); });
  std::future<void> done = job.get_future();
  Post(std::move(job));
  return done;
}

// Runs the job at the front, if any (main thread). An exception from the
// job is stored in its future and goes no further. True when a job ran.
bool RunOne();

// Runs one job if any is queued, then more while jobs remain and less than
// kFrameBudgetMs have passed since frameStartMs (main thread). `clock`
// gives the current time in the same unit and base as frameStartMs;
// null uses dav::GetTimeMilliseconds. Returns the number of jobs run.
std::size_t RunJobs(uint64_t frameStartMs, Clock clock = nullptr);

// Number of jobs waiting.
std::size_t QueuedCount();

}  // namespace MainThreadQueue
