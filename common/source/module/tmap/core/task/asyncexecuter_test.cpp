#include "common/source/module/tmap/core/task/asyncexecuter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "native/thread.h"

namespace TMap {
namespace {

// Waits (polling) until `done`, at most 30 s: long enough for an idle
// priority thread on a loaded two-core machine to be scheduled.
bool WaitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Work that records where it ran and holds until it is released or asked
// to stop.
class HeldEntry final : public AsyncExecuter::Entry {
 public:
  void Run() override {
    threadId = std::this_thread::get_id();
    name = native::CurrentThreadName();
    nice = native::CurrentThreadNice();
    idle = native::IsCurrentThreadIdle();
    started.store(true);
    while (!released.load() && !stop.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runs.fetch_add(1);
  }
  void Cancel() override {
    cancels.fetch_add(1);
    stop.store(true);
  }

  std::atomic<bool> started{false};
  std::atomic<bool> released{false};
  std::atomic<bool> stop{false};
  std::atomic<int> runs{0};
  std::atomic<int> cancels{0};
  // Written by Run before `started`, read after it.
  std::thread::id threadId;
  std::string name;
  int nice = 0;
  bool idle = false;
};

TEST(AsyncExecuter, TheFirstPollRunsTheEntryOnALowestPriorityWorkerAndALaterOneJoinsIt) {
  AsyncExecuter executer;
  HeldEntry entry;
  executer.SetEntry(&entry);
  EXPECT_EQ(executer.GetState(), AsyncExecuter::kIdle);
  EXPECT_FALSE(executer.HasThread());

  ASSERT_EQ(executer.Poll(), AsyncExecuter::kRunning);
  ASSERT_TRUE(WaitFor([&] { return entry.started.load(); }));
  EXPECT_NE(entry.threadId, std::this_thread::get_id());
  EXPECT_EQ(entry.name, "TMap::AsyncExec");
  EXPECT_EQ(entry.nice, 19);
  EXPECT_TRUE(entry.idle);
  // While the work runs, a poll changes nothing and a second entry is not
  // taken: one job at a time.
  HeldEntry other;
  executer.SetEntry(&other);
  EXPECT_EQ(executer.GetEntry(), &entry);
  EXPECT_EQ(executer.Poll(), AsyncExecuter::kRunning);
  EXPECT_TRUE(executer.HasThread());

  entry.released.store(true);
  ASSERT_TRUE(WaitFor([&] { return executer.Poll() == AsyncExecuter::kDone; }));
  EXPECT_FALSE(executer.HasThread());
  EXPECT_EQ(entry.runs.load(), 1);
  EXPECT_EQ(entry.cancels.load(), 0);
  EXPECT_EQ(other.runs.load(), 0);
  // A finished executer takes the next job. The starting poll reports it
  // running even though it is free to end at once.
  other.released.store(true);
  executer.SetEntry(&other);
  ASSERT_EQ(executer.Poll(), AsyncExecuter::kRunning);
  ASSERT_TRUE(WaitFor([&] { return executer.Poll() == AsyncExecuter::kDone; }));
  EXPECT_EQ(other.runs.load(), 1);
}

TEST(AsyncExecuter, ACancelBeforeTheStartRunsNothingAndOneWhileRunningReportsCancelled) {
  {
    AsyncExecuter executer;
    HeldEntry entry;
    executer.SetEntry(&entry);
    executer.Cancel();
    EXPECT_EQ(executer.GetState(), AsyncExecuter::kCancelled);
    EXPECT_EQ(executer.Poll(), AsyncExecuter::kCancelled);
    EXPECT_FALSE(executer.HasThread());
    EXPECT_EQ(entry.runs.load(), 0);
    EXPECT_EQ(entry.cancels.load(), 0);
  }
  AsyncExecuter executer;
  HeldEntry entry;
  executer.SetEntry(&entry);
  ASSERT_EQ(executer.Poll(), AsyncExecuter::kRunning);
  ASSERT_TRUE(WaitFor([&] { return entry.started.load(); }));
  executer.Cancel();
  EXPECT_TRUE(executer.IsCancelRequested());
  // The work stopped early (it was never released), and the end is a
  // cancel, not a completion; a second cancel asks nothing more.
  ASSERT_TRUE(WaitFor([&] { return executer.GetState() != AsyncExecuter::kRunning; }));
  executer.Cancel();
  EXPECT_EQ(executer.Poll(), AsyncExecuter::kCancelled);
  EXPECT_FALSE(executer.HasThread());
  EXPECT_EQ(entry.cancels.load(), 1);
  EXPECT_EQ(entry.runs.load(), 1);
}

TEST(AsyncExecuter, RunNowStopsAndJoinsTheWorkerThenRunsTheNewEntryOnTheCaller) {
  AsyncExecuter executer;
  HeldEntry running;
  executer.SetEntry(&running);
  ASSERT_EQ(executer.Poll(), AsyncExecuter::kRunning);
  ASSERT_TRUE(WaitFor([&] { return running.started.load(); }));

  HeldEntry now;
  now.released.store(true);
  EXPECT_EQ(executer.RunNow(&now), &running);
  EXPECT_EQ(running.cancels.load(), 1);
  EXPECT_EQ(running.runs.load(), 1);
  EXPECT_FALSE(executer.HasThread());
  EXPECT_EQ(now.threadId, std::this_thread::get_id());
  EXPECT_EQ(now.runs.load(), 1);
  EXPECT_EQ(executer.GetState(), AsyncExecuter::kDone);
  EXPECT_EQ(executer.GetEntry(), &now);
}

// The owner may drop an executer whose work still runs: the destructor
// stops and joins it, so the entry is not used after it is gone.
TEST(AsyncExecuter, DestroyingARunningExecuterStopsAndJoinsItsWorker) {
  HeldEntry entry;
  {
    AsyncExecuter executer;
    executer.SetEntry(&entry);
    ASSERT_EQ(executer.Poll(), AsyncExecuter::kRunning);
    ASSERT_TRUE(WaitFor([&] { return entry.started.load(); }));
  }
  EXPECT_EQ(entry.cancels.load(), 1);
  EXPECT_EQ(entry.runs.load(), 1);
}

}  // namespace
}  // namespace TMap
