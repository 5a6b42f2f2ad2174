// The executer when the system gives it no worker thread: the test runs
// in a child process that may create no further process or thread (an
// unprivileged user with a process limit of zero), so every thread
// creation there is refused by the system itself.

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "common/source/module/tmap/core/task/asyncexecuter.h"

namespace TMap {
namespace {

class CountingEntry final : public AsyncExecuter::Entry {
 public:
  void Run() override { ++runs; }
  void Cancel() override { ++cancels; }
  int runs = 0;
  int cancels = 0;
};

// Reports a failed expectation of the child on its error output and ends
// it with status 1.
#define CHILD_EXPECT(condition)                                                  \
  do {                                                                           \
    if (!(condition)) {                                                          \
      std::fprintf(stderr, "line %d: %s does not hold\n", __LINE__, #condition); \
      std::fflush(stderr);                                                       \
      _exit(1);                                                                  \
    }                                                                            \
  } while (false)

void RunWithoutThreads() {
  // Root is exempt from the process limit: become nobody first.
  if (geteuid() == 0) {
    CHILD_EXPECT(setgid(65534) == 0);
    CHILD_EXPECT(setuid(65534) == 0);
    // The change of user hides /proc/self from the process; the sanitizers
    // read it.
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  }
  const rlimit none{0, 0};
  CHILD_EXPECT(setrlimit(RLIMIT_NPROC, &none) == 0);

  AsyncExecuter executer;
  CountingEntry entry;
  executer.SetEntry(&entry);
  CHILD_EXPECT(executer.GetState() == AsyncExecuter::kIdle);
  // The start is refused: state 4, no thread kept, the work not done.
  CHILD_EXPECT(executer.Poll() == AsyncExecuter::kNoThread);
  CHILD_EXPECT(!executer.HasThread());
  CHILD_EXPECT(entry.runs == 0);
  // Later polls, a cancel and a join keep that answer and ask nothing of
  // the entry.
  CHILD_EXPECT(executer.Poll() == AsyncExecuter::kNoThread);
  executer.Cancel();
  CHILD_EXPECT(executer.GetState() == AsyncExecuter::kNoThread);
  CHILD_EXPECT(!executer.IsCancelRequested());
  executer.Join();
  CHILD_EXPECT(executer.GetState() == AsyncExecuter::kNoThread);
  CHILD_EXPECT(entry.cancels == 0 && entry.runs == 0);

  // The owner can still do the work on its own thread.
  CountingEntry now;
  CHILD_EXPECT(executer.RunNow(&now) == &entry);
  CHILD_EXPECT(now.runs == 1 && now.cancels == 0);
  CHILD_EXPECT(executer.GetState() == AsyncExecuter::kDone);
  CHILD_EXPECT(entry.runs == 0);

  // A new entry is tried again on its first poll, and refused again.
  executer.SetEntry(&entry);
  CHILD_EXPECT(executer.Poll() == AsyncExecuter::kNoThread);
  CHILD_EXPECT(entry.runs == 0 && !executer.HasThread());
  // Leave without exit handlers: a leak check would need a thread too.
  std::fflush(stderr);
  _exit(0);
}

TEST(AsyncExecuterDeathTest, WithoutAWorkerThreadTheWorkIsNotDoneAndTheCallerCanStillRunIt) {
  EXPECT_EXIT(RunWithoutThreads(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace TMap
