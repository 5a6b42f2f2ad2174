#include "common/source/system/thread/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "native/testsupport/logcapture.h"

namespace {

int NiceOfCallingThread() {
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

std::string NameOfCallingThread() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

size_t DefaultStackSize() {
  pthread_attr_t attr;
  pthread_getattr_default_np(&attr);
  size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

// What the entry sees as its very first action.
struct Observed {
  void* userData = nullptr;
  std::string name;
  int nice = -100;
  size_t stackSize = 0;
  int runs = 0;
};

void ObservingEntry(void* userData) {
  auto* seen = static_cast<Observed*>(userData);
  seen->nice = NiceOfCallingThread();
  seen->userData = userData;
  seen->name = NameOfCallingThread();
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  pthread_attr_getstacksize(&attr, &seen->stackSize);
  pthread_attr_destroy(&attr);
  ++seen->runs;
}

struct ThreadCase {
  const char* name;
  int priorityClass;
  size_t stackSize;
  const char* expectedName;  // null: the creator's name is kept
  int niceIncrement;
  size_t expectedStack;  // 0: the system default
};

// Name, priority and stack are in place when the entry starts: the entry
// reads them first thing, so a thread that ran before its priority was
// applied would see the creator's nice value.
TEST(PlatformThread, NamePriorityAndStackAreAppliedBeforeTheEntryRuns) {
  const ThreadCase cases[] = {
      {"File Manager", 2, 0, "File Manager", 0, 0},
      {"QZ-A_DecompThread", 4, 16384, "QZ-A_DecompThre", 10, 256 * 1024},
      {"TMap::AsyncExecuter Thread", 3, 1024 * 1024, "TMap::AsyncExec", 5, 1024 * 1024},
      {"highest", 0, 0, "highest", 0, 0},
      {"above normal", 1, 0, "above normal", 0, 0},
      {"class seven", 7, 0, "class seven", 0, 0},
      {nullptr, 2, 0, nullptr, 0, 0},
  };
  const int creatorNice = NiceOfCallingThread();
  const std::string creatorName = NameOfCallingThread();
  for (const ThreadCase& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(no name)");
    Observed seen;
    Platform::ThreadDesc desc;
    desc.name = c.name;
    desc.priorityClass = c.priorityClass;
    desc.stackSize = c.stackSize;
    desc.entry = &ObservingEntry;
    desc.userData = &seen;
    dav::Thread* thread = Platform::Thread::Create(desc);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(Platform::Thread::Join(thread));
    EXPECT_TRUE(Platform::Thread::Destroy(thread));

    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.userData, &seen);
    EXPECT_EQ(seen.name, c.expectedName ? std::string(c.expectedName) : creatorName);
    EXPECT_EQ(seen.nice, std::min(creatorNice + c.niceIncrement, 19));
    const size_t expectedStack = c.expectedStack ? c.expectedStack : DefaultStackSize();
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's thread creation enlarges a stack smaller than the
    // thread-local storage plus 128 KiB: the size given is a lower bound.
    EXPECT_GE(seen.stackSize, expectedStack);
#else
    EXPECT_EQ(seen.stackSize, expectedStack);
#endif
  }
}

TEST(PlatformThread, LowerClassesRunBelowTheCreator) {
  if (NiceOfCallingThread() > 14) GTEST_SKIP() << "creator already at the lowest priority";
  int nice[5] = {};
  for (int cls = 0; cls < 5; ++cls) {
    Observed seen;
    Platform::ThreadDesc desc{"prio", cls, 0, &ObservingEntry, &seen};
    dav::Thread* thread = Platform::Thread::Create(desc);
    Platform::Thread::Join(thread);
    Platform::Thread::Destroy(thread);
    nice[cls] = seen.nice;
  }
  EXPECT_EQ(nice[0], nice[2]);
  EXPECT_EQ(nice[1], nice[2]);
  EXPECT_GT(nice[3], nice[2]);
  EXPECT_GT(nice[4], nice[3]);
}

TEST(PlatformThread, FunctionFormRunsTheFunctionWithTheDescSettings) {
  std::string name;
  int nice = -100;
  Platform::ThreadDesc desc;
  desc.name = "Battle Loader";
  desc.priorityClass = 3;
  dav::Thread* thread = Platform::Thread::Create(desc, [&] {
    name = NameOfCallingThread();
    nice = NiceOfCallingThread();
  });
  EXPECT_TRUE(Platform::Thread::Join(thread));
  Platform::Thread::Destroy(thread);
  EXPECT_EQ(name, "Battle Loader");
  EXPECT_EQ(nice, std::min(NiceOfCallingThread() + 5, 19));
}

TEST(PlatformThread, JoinReportsAThreadThatIsNotJoinable) {
  constexpr const char* kError = "## error - the thread is not joinable\n";

  // Joined once already.
  Observed seen;
  dav::Thread* thread = Platform::Thread::Create({"twice", 2, 0, &ObservingEntry, &seen});
  EXPECT_TRUE(Platform::Thread::Join(thread));
  native::testing::LogCapture logged;
  EXPECT_FALSE(Platform::Thread::Join(thread));
  EXPECT_EQ(logged.Text(), kError);
  Platform::Thread::Destroy(thread);

  // The system refuses a stack larger than the address space: the object
  // exists without a handle and the entry never runs.
  Observed never;
  dav::Thread* failed =
      Platform::Thread::Create({"too big", 2, size_t{1} << 50, &ObservingEntry, &never});
  ASSERT_NE(failed, nullptr);
  EXPECT_FALSE(failed->IsJoinable());
  logged.Clear();
  EXPECT_FALSE(Platform::Thread::Join(failed));
  EXPECT_EQ(logged.Text(), kError);
  EXPECT_TRUE(Platform::Thread::Destroy(failed));
  EXPECT_EQ(never.runs, 0);

  EXPECT_TRUE(Platform::Thread::Destroy(nullptr));
}

}  // namespace
