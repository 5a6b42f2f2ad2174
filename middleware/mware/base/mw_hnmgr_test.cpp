#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_hnmgr.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

struct Pool {
  std::vector<uint8_t> work;
  MwHnMgr* pool = nullptr;
  Pool(int32_t element_size, int32_t count) {
    int32_t size = mwHnMgr_CalculateWorkSize(element_size, count);
    work.assign(static_cast<size_t>(size) + 1, 0xCD);
    // An odd start: the pool aligns itself.
    pool = mwHnMgr_Create(element_size, count, work.data() + 1, size);
  }
  ~Pool() { mwHnMgr_Destroy(pool); }
};

TEST(MwHnMgrTest, WorkSizeFollowsTheFormula) {
  // 3 elements of 20 bytes: elements of 24 bytes, 8 * (3 * 3 + 1) + overhead.
  EXPECT_EQ(mwHnMgr_CalculateWorkSize(20, 3),
            static_cast<int32_t>(8 * (3 * 3 + 1) + MW_HNMGR_WORK_OVERHEAD));
  EXPECT_EQ(mwHnMgr_CalculateWorkSize(24, 8),
            static_cast<int32_t>(8 * (3 * 8 + 1) + MW_HNMGR_WORK_OVERHEAD));
  EXPECT_EQ(mwHnMgr_CalculateWorkSize(1, 9),
            static_cast<int32_t>(8 * (9 + 2) + MW_HNMGR_WORK_OVERHEAD));
  EXPECT_EQ(mwHnMgr_CalculateWorkSize(0, 0), static_cast<int32_t>(MW_HNMGR_WORK_OVERHEAD));
}

TEST(MwHnMgrTest, AllocatesToExhaustionFreesAndReusesTheLowestIndex) {
  mwtest::ErrorCapture capture;
  Pool p(20, 3);
  ASSERT_NE(p.pool, nullptr);
  int32_t size = 0;
  void* e[3];
  for (int i = 0; i < 3; ++i) {
    e[i] = mwHnMgr_Allocate(p.pool, &size);
    ASSERT_NE(e[i], nullptr);
    EXPECT_EQ(size, 24);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e[i]) % 8, 0u);
    EXPECT_EQ(mwHnMgr_GetIndex(p.pool, e[i]), i);
    memset(e[i], 0xAB, 24);  // the whole element is usable
  }
  EXPECT_EQ(mwHnMgr_Allocate(p.pool, &size), nullptr);
  EXPECT_EQ(size, -1);
  EXPECT_EQ(mwHnMgr_GetUsedCount(p.pool), 3);

  EXPECT_EQ(mwHnMgr_Free(p.pool, e[2]), 0);
  EXPECT_EQ(mwHnMgr_Free(p.pool, e[0]), 0);
  EXPECT_EQ(mwHnMgr_GetByIndex(p.pool, 0), nullptr);
  EXPECT_EQ(mwHnMgr_GetByIndex(p.pool, 1), e[1]);
  void* again = mwHnMgr_Allocate(p.pool, &size);
  EXPECT_EQ(again, e[0]);
  const uint8_t zero[24] = {};
  EXPECT_EQ(memcmp(again, zero, 24), 0);  // handed out cleared
  EXPECT_EQ(mwHnMgr_GetUsedCount(p.pool), 2);
  EXPECT_EQ(mwHnMgr_GetPeakCount(p.pool), 3);

  std::vector<void*> seen;
  mwHnMgr_ForEach(p.pool, &seen, [](void* v, void* element) {
    static_cast<std::vector<void*>*>(v)->push_back(element);
  });
  EXPECT_EQ(seen, (std::vector<void*>{e[0], e[1]}));
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
  mwHnMgr_Free(p.pool, e[0]);
  mwHnMgr_Free(p.pool, e[1]);
}

TEST(MwHnMgrTest, BadHandlesAreReportedAndChangeNothing) {
  mwtest::ErrorCapture capture;
  Pool p(16, 4);
  void* a = mwHnMgr_Allocate(p.pool, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(mwHnMgr_Free(p.pool, a), 0);
  EXPECT_EQ(mwHnMgr_Free(p.pool, a), MW_RESULT_NG);
  EXPECT_TRUE(capture.Has("E2008081920:Handle has been freed twice."));
  EXPECT_EQ(mwHnMgr_GetUsedCount(p.pool), 0);

  // Inside an element, before the elements, past the last one, foreign.
  uint8_t* base = static_cast<uint8_t*>(a);
  int outside = 0;
  for (void* bad : {static_cast<void*>(base + 8), static_cast<void*>(base - 8),
                    static_cast<void*>(base + 16 * 4), static_cast<void*>(&outside)}) {
    capture.Clear();
    EXPECT_EQ(mwHnMgr_Free(p.pool, bad), MW_RESULT_INVALID_PARAMETER);
    EXPECT_EQ(capture.Messages().size(), 1u);
  }
  EXPECT_EQ(mwHnMgr_GetUsedCount(p.pool), 0);

  capture.Clear();
  EXPECT_EQ(mwHnMgr_GetByIndex(p.pool, 4), nullptr);
  EXPECT_EQ(mwHnMgr_GetByIndex(p.pool, -1), nullptr);
  EXPECT_EQ(capture.Count("E2008091141:Invalid parameter."), 2);
}

TEST(MwHnMgrTest, CreateRefusesAShortWorkAndDestroyWarnsAboutLiveHandles) {
  mwtest::ErrorCapture capture;
  std::vector<uint8_t> work(mwHnMgr_CalculateWorkSize(32, 4));
  EXPECT_EQ(mwHnMgr_Create(32, 4, work.data(), static_cast<int32_t>(work.size()) - 1), nullptr);
  EXPECT_EQ(mwHnMgr_Create(-1, 4, work.data(), static_cast<int32_t>(work.size())), nullptr);
  EXPECT_EQ(capture.Messages().size(), 2u);
  MwHnMgr* pool = mwHnMgr_Create(32, 4, work.data(), static_cast<int32_t>(work.size()));
  ASSERT_NE(pool, nullptr);
  mwHnMgr_Allocate(pool, nullptr);
  capture.Clear();
  mwHnMgr_Destroy(pool);
  EXPECT_TRUE(
      capture.Has("E2008071801:Handle manager is destroyed though some handles are still used."));
}

TEST(MwHnMgrTest, LockedPoolHandsEachElementToOneThreadAtATime) {
  Pool p(8, 64);
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::atomic<int> clashes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        auto* e = static_cast<uint64_t*>(mwHnMgr_Allocate(p.pool, nullptr));
        if (e == nullptr) continue;
        if (*e != 0) ++clashes;  // someone else wrote into our element
        *e = static_cast<uint64_t>(t + 1);
        if (*e != static_cast<uint64_t>(t + 1)) ++clashes;
        *e = 0;
        mwHnMgr_Free(p.pool, e);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(clashes.load(), 0);
  EXPECT_EQ(mwHnMgr_GetUsedCount(p.pool), 0);
  EXPECT_LE(mwHnMgr_GetPeakCount(p.pool), kThreads);
}

}  // namespace
