#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_allocator.h"
#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_event.h"
#include "middleware/mware/base/mw_runtime.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

TEST(MwCsTest, NestedEntriesTrackOwnerAndAnExtraLeaveIsReported) {
  mwtest::ErrorCapture capture;
  alignas(8) unsigned char memory[MW_CS_WORK_SIZE + 1];
  MwCs* cs = mwCs_Create(memory + 1, MW_CS_WORK_SIZE);  // odd start: aligned inside
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(cs) % 8, 0u);
  EXPECT_EQ(mwCs_Enter(cs), 0);
  EXPECT_EQ(mwCs_Enter(cs), 0);
  EXPECT_EQ(cs->owner, mwThread_GetCurrentThreadId());
  EXPECT_EQ(cs->count, 2);
  EXPECT_EQ(mwCs_Leave(cs), 0);
  EXPECT_EQ(cs->owner, mwThread_GetCurrentThreadId());
  EXPECT_EQ(mwCs_Leave(cs), 0);
  EXPECT_EQ(cs->owner, 0u);
  EXPECT_TRUE(capture.Messages().empty());
  EXPECT_EQ(mwCs_Leave(cs), MW_RESULT_NG);
  EXPECT_EQ(capture.Messages(),
            std::vector<std::string>{
                "E2010062901:Mismatch of the number of entering and leaving to critical section."});
  EXPECT_EQ(cs->count, 0);
  // The section still works after the refused leave.
  EXPECT_EQ(mwCs_Enter(cs), 0);
  EXPECT_EQ(mwCs_Leave(cs), 0);
  mwCs_Destroy(cs);
}

TEST(MwCsTest, NullSectionsDestroyWhileEnteredAndLeaveByAnotherThreadAreReported) {
  mwtest::ErrorCapture capture;
  EXPECT_EQ(mwCs_Enter(nullptr), MW_RESULT_INVALID_PARAMETER);
  EXPECT_EQ(mwCs_Leave(nullptr), MW_RESULT_INVALID_PARAMETER);
  EXPECT_TRUE(capture.Has("E2008070304:Invalid parameter."));
  EXPECT_TRUE(capture.Has("E2008070305:Invalid parameter."));

  alignas(8) unsigned char memory[MW_CS_WORK_SIZE];
  MwCs* cs = mwCs_Create(memory, sizeof memory);
  ASSERT_NE(cs, nullptr);
  mwCs_Enter(cs);
  capture.Clear();
  std::thread([cs] { EXPECT_EQ(mwCs_Leave(cs), MW_RESULT_NG); }).join();
  EXPECT_TRUE(capture.Has("E2006081805"));
  EXPECT_EQ(cs->count, 1);  // still ours

  capture.Clear();
  mwCs_Destroy(cs);  // entered once by this thread
  EXPECT_TRUE(capture.Has("E2010062902:Critical section object will be deleted"));
  EXPECT_FALSE(capture.Has("E2006081803"));

  capture.Clear();
  unsigned char small[16];
  EXPECT_EQ(mwCs_Create(small, sizeof small), nullptr);
  EXPECT_EQ(capture.Messages().size(), 1u);
}

TEST(MwCsTest, GuardsAPlainCounterAcrossThreads) {
  alignas(8) unsigned char memory[MW_CS_WORK_SIZE];
  MwCs* cs = mwCs_Create(memory, sizeof memory);
  ASSERT_NE(cs, nullptr);
  int64_t counter = 0;
  constexpr int kThreads = 4, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        mwCs_Enter(cs);
        mwCs_Enter(cs);  // recursive for the owner
        int64_t v = counter;
        counter = v + 1;
        mwCs_Leave(cs);
        mwCs_Leave(cs);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(counter, int64_t{kThreads} * kRounds);
  EXPECT_EQ(cs->owner, 0u);
  mwCs_Destroy(cs);
}

TEST(MwAtomicTest, OperationsReturnPreviousValuesAndCountAcrossThreads) {
  int32_t w = 5;
  EXPECT_EQ(mwAtomic_FetchAdd(&w, 3), 5);
  EXPECT_EQ(mwAtomic_FetchSub(&w, 10), 8);
  EXPECT_EQ(mwAtomic_Exchange(&w, 7), -2);
  EXPECT_EQ(mwAtomic_ExchangeGetAddress(&w, 9), &w);
  EXPECT_EQ(mwAtomic_Load(&w), 9);
  int x = 0, y = 0;
  void* p = &x;
  EXPECT_EQ(mwAtomic_ExchangePointer(&p, &y), &x);
  EXPECT_EQ(p, &y);

  int32_t counter = 0;
  int32_t lock = 0;
  int64_t guarded = 0;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> busy{0};
  constexpr int kThreads = 4, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        mwAtomic_FetchAdd(&counter, 1);
        // The try-lock never waits: a taken word is a "busy" result.
        if (mwAtomic_TryLock(&lock)) {
          if (inside.fetch_add(1) != 0) ++overlaps;
          ++guarded;
          inside.fetch_sub(1);
          mwAtomic_Unlock(&lock);
        } else {
          ++busy;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(counter, kThreads * kRounds);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(guarded + busy.load(), int64_t{kThreads} * kRounds);
  EXPECT_EQ(lock, 0);
}

TEST(MwEventTest, SignalsBeforeAWaitCountOnceAndASecondWaitBlocks) {
  alignas(8) unsigned char memory[MW_EVENT_WORK_SIZE];
  MwEvent* ev = mwEvent_Create(memory, sizeof memory);
  ASSERT_NE(ev, nullptr);
  mwEvent_Signal(ev);
  mwEvent_Signal(ev);
  mwEvent_Wait(ev);  // returns at once
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    mwEvent_Wait(ev);
    woke = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(woke.load());
  mwEvent_Signal(ev);
  waiter.join();
  EXPECT_TRUE(woke.load());
  EXPECT_EQ(mwEvent_WaitTimeout(ev, 20), 0);
  mwEvent_Signal(ev);
  EXPECT_EQ(mwEvent_WaitTimeout(ev, 20), 1);
  mwEvent_Destroy(ev);
}

struct ThreadProbe {
  std::atomic<int> runs{0};
  std::atomic<uint32_t> tid{0};
  std::atomic<int> nice{-100};
};

void ProbeEntry(void* arg) {
  auto* probe = static_cast<ThreadProbe*>(arg);
  probe->tid = mwThread_GetCurrentThreadId();
  probe->nice = getpriority(PRIO_PROCESS, 0);  // this thread's nice value
  // Use a good part of the reserved stack: 64-bit frames need more than the
  // 16 KiB a 32-bit build reserved.
  volatile char buffer[64 * 1024];
  for (size_t i = 0; i < sizeof buffer; i += 512) buffer[i] = static_cast<char>(i);
  probe->runs++;
}

TEST(MwThreadTest, CreateRunsTheEntryAppliesSettingsAndDestroyJoins) {
  mwtest::ErrorCapture capture;
  ThreadProbe probe;
  alignas(8) unsigned char memory[MW_THREAD_WORK_SIZE + 3];
  MwThreadSettings settings{0, -1};  // lower priority: always allowed
  MwThread* t =
      mwThread_Create(memory + 3, MW_THREAD_WORK_SIZE, ProbeEntry, &probe, "MW Probe", &settings);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->started, 1);
  EXPECT_STREQ(t->name, "MW Probe");
  EXPECT_EQ(mwThread_GetPriority(t), -1);
  EXPECT_NE(t->thread_id, 0u);
  EXPECT_NE(t->thread_id, mwThread_GetCurrentThreadId());
  mwThread_Destroy(t);
  EXPECT_EQ(probe.runs.load(), 1);
  EXPECT_EQ(probe.nice.load(), 2);  // the entry already ran at the lower priority
  EXPECT_NE(probe.tid.load(), mwThread_GetCurrentThreadId());
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();

  unsigned char small[8];
  EXPECT_EQ(mwThread_Create(small, sizeof small, ProbeEntry, &probe, "x", nullptr), nullptr);
  EXPECT_TRUE(capture.Has("E2008073001:Failed to create thread."));
}

TEST(MwThreadTest, AffinityIsSetOnlyWhenItSharesACpuWithTheProcess) {
  std::atomic<bool> stop{false};
  alignas(8) unsigned char memory[MW_THREAD_WORK_SIZE];
  MwThread* t = mwThread_Create(
      memory, sizeof memory,
      [](void* arg) {
        while (!static_cast<std::atomic<bool>*>(arg)->load()) mwThread_Sleep(1);
      },
      &stop, "MW Affinity", nullptr);
  ASSERT_NE(t, nullptr);
  const uint64_t process = mwThread_GetAffinityMask(t);
  ASSERT_NE(process, 0u);
  const uint64_t lowest = process & (~process + 1);
  EXPECT_EQ(mwThread_SetAffinityMask(t, lowest), 0);
  EXPECT_EQ(mwThread_GetAffinityMask(t), lowest);
  if (~process != 0) {
    EXPECT_EQ(mwThread_SetAffinityMask(t, ~process), MW_RESULT_NG);  // no shared CPU
    EXPECT_EQ(mwThread_GetAffinityMask(t), lowest);
  }
  stop = true;
  mwThread_Destroy(t);
}

struct CountingHeap {
  int allocs = 0, frees = 0;
  static void* Alloc(void* user, size_t size) {
    ++static_cast<CountingHeap*>(user)->allocs;
    return ::operator new(size);
  }
  static void Free(void* user, void* p) {
    ++static_cast<CountingHeap*>(user)->frees;
    ::operator delete(p);
  }
};

TEST(MwAllocatorTest, RoutesCountsAndRefusesChangesWhileBlocksLive) {
  mwtest::ErrorCapture capture;
  MwAllocator a{};
  EXPECT_EQ(mwAllocator_Allocate(&a, 16), nullptr);
  EXPECT_TRUE(capture.Has("E2009081901:Memory allocator is not registered."));
  mwAllocator_Free(&a, &a);
  EXPECT_TRUE(capture.Has("E2009081902:Memory allocator is not registered."));

  CountingHeap heap;
  ASSERT_EQ(mwAllocator_SetAllocate(&a, CountingHeap::Alloc, &heap), 0);
  EXPECT_EQ(mwAllocator_IsSet(&a), 0);
  ASSERT_EQ(mwAllocator_SetFree(&a, CountingHeap::Free, &heap), 0);
  EXPECT_EQ(mwAllocator_IsSet(&a), 1);

  capture.Clear();
  EXPECT_EQ(mwAllocator_Allocate(&a, -1), nullptr);
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"E2010052660:Invalid allocation size."});
  void* block = mwAllocator_Allocate(&a, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(mwAllocator_GetLiveCount(&a), 1);
  EXPECT_EQ(mwAllocator_SetAllocate(&a, nullptr, nullptr), MW_RESULT_NG);
  EXPECT_EQ(mwAllocator_SetFree(&a, nullptr, nullptr), MW_RESULT_NG);
  EXPECT_TRUE(
      capture.Has("E2009072402:Can not change allocator. Allocated memory is still active."));
  EXPECT_TRUE(
      capture.Has("E2009072404:Can not change allocator. Allocated memory is still active."));
  EXPECT_EQ(mwAllocator_IsSet(&a), 1);
  mwAllocator_Free(&a, block);
  EXPECT_EQ(mwAllocator_GetLiveCount(&a), 0);
  EXPECT_EQ(heap.allocs, 1);
  EXPECT_EQ(heap.frees, 1);
  EXPECT_EQ(mwAllocator_SetAllocate(&a, nullptr, nullptr), 0);
  mwAllocator_Clear(&a);
  EXPECT_EQ(mwAllocator_IsSet(&a), 0);
}

int g_invalid_parameter_code = 0;

TEST(MwRuntimeTest, CheckedCopyAndReads) {
  char dst[8];
  EXPECT_EQ(mwRt_StrcpyS(dst, sizeof dst, "abc"), 0);
  EXPECT_STREQ(dst, "abc");
  mwRt_SetInvalidParameterHandler([](int32_t code) { g_invalid_parameter_code = code; });
  EXPECT_EQ(mwRt_StrcpyS(dst, sizeof dst, "12345678"), 34);  // needs 9 bytes
  EXPECT_EQ(dst[0], '\0');
  EXPECT_EQ(errno, 34);
  EXPECT_EQ(g_invalid_parameter_code, 34);
  EXPECT_EQ(mwRt_StrcpyS(dst, sizeof dst, nullptr), 22);
  EXPECT_EQ(g_invalid_parameter_code, 22);
  mwRt_SetInvalidParameterHandler(nullptr);

  mwRt_Strncpy(dst, sizeof dst, "abcdefghij");
  EXPECT_STREQ(dst, "abcdefg");
  EXPECT_EQ(mwRt_Snprintf(dst, 4, "%d", 12345), 5);
  EXPECT_STREQ(dst, "123");
  EXPECT_EQ(mwRt_Strlen(nullptr), 0u);

  const uint8_t bytes[] = {0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(mwRt_ReadUint32BE(bytes + 1), 0x01020304u);
  EXPECT_EQ(mwRt_ReadUint32Unaligned(bytes + 1), 0x04030201u);
  EXPECT_EQ(mwRt_ReadUint32LE(bytes + 1), 0x04030201u);
  EXPECT_EQ(mwRt_ReadUint16BE(bytes + 1), 0x0102u);
  EXPECT_EQ(mwRt_ReadUint64BE(bytes + 1), 0x0102030405060708ull);
  EXPECT_EQ(mwRt_ReadUint64LE(bytes + 1), 0x0807060504030201ull);
}

TEST(MwRuntimeTest, MemoryHelpersStayInsideTheDestination) {
  uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  mwCrw_MemSet(buffer + 1, 0x1AB, 3);  // the low byte
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8),
            (std::vector<uint8_t>{1, 0xAB, 0xAB, 0xAB, 5, 6, 7, 8}));
  mwCrw_ClearMemory(buffer + 6, 2);
  EXPECT_EQ(buffer[5], 6);
  EXPECT_EQ(buffer[6], 0);
  EXPECT_EQ(buffer[7], 0);
  // The destination size limits the copy; overlapping regions copy whole.
  const uint8_t source[6] = {9, 9, 9, 9, 9, 9};
  uint8_t guarded[6] = {0, 0, 0, 0, 0x55, 0x55};
  EXPECT_EQ(mwCrw_MemCpy(guarded, 4, source, sizeof source), guarded);
  EXPECT_EQ(std::vector<uint8_t>(guarded, guarded + 6),
            (std::vector<uint8_t>{9, 9, 9, 9, 0x55, 0x55}));
  uint8_t run[6] = {1, 2, 3, 4, 5, 6};
  mwCrw_MemCpy(run + 2, 4, run, 4);
  EXPECT_EQ(std::vector<uint8_t>(run, run + 6), (std::vector<uint8_t>{1, 2, 1, 2, 3, 4}));
  EXPECT_EQ(mwCrw_MemCpy(run, 6, nullptr, 6), run);
  EXPECT_EQ(mwCrw_MemCpy(nullptr, 6, run, 6), nullptr);
}

}  // namespace

void RecordStackSize(void* argument) {
  pthread_attr_t attr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  *static_cast<size_t*>(argument) = size;
}

TEST(MwThreadTest, StackSizeComesFromTheSetting) {
  struct Case {
    size_t setting;
    size_t at_least;
  };
  const Case cases[] = {{0, MW_THREAD_STACK_SIZE},
                        {2 * 1024 * 1024, 2 * 1024 * 1024},
                        {1, static_cast<size_t>(PTHREAD_STACK_MIN)}};
  for (const Case& c : cases) {
    mwThread_SetStackSize(c.setting);
    size_t seen = 0;
    alignas(8) unsigned char memory[MW_THREAD_WORK_SIZE];
    MwThread* t = mwThread_Create(memory, sizeof memory, RecordStackSize, &seen, "stack", nullptr);
    ASSERT_NE(t, nullptr);
    mwThread_Destroy(t);
    EXPECT_GE(seen, c.at_least) << "setting " << c.setting;
  }
  mwThread_SetStackSize(1);
  EXPECT_EQ(mwThread_GetStackSize(), static_cast<size_t>(PTHREAD_STACK_MIN));
  mwThread_SetStackSize(0);
  EXPECT_EQ(mwThread_GetStackSize(), MW_THREAD_STACK_SIZE);
}
