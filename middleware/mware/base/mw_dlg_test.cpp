#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_crs.h"
#include "middleware/mware/base/mw_dlg.h"
#include "middleware/mware/base/mw_mpvsys.h"

namespace {

// A long bound that only a real hang reaches on a loaded machine.
constexpr auto kHangBound = std::chrono::seconds(60);

// Collects the old-generation hook's texts while alive.
class HookCapture {
 public:
  HookCapture() { mwMpv_SetErrorTextFunc(Collect, this, 0); }
  ~HookCapture() { mwMpv_SetErrorTextFunc(nullptr, nullptr, 0); }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(texts_);
  }

 private:
  static void Collect(void* user, const char* text) {
    auto* self = static_cast<HookCapture*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->texts_.emplace_back(text);
  }
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

TEST(MwMpvSysTest, ProbesRunOnceAndFindTheBaselineSets) {
  const int32_t mmx = mwMpv_HasMmx();
  const int32_t sse = mwMpv_HasSse();
  const int32_t sse2 = mwMpv_HasSse2();
  const int32_t probes = mwMpv_GetProbeCount();
  EXPECT_LE(probes, 3);
  EXPECT_EQ(mwMpv_HasMmx(), mmx);
  EXPECT_EQ(mwMpv_HasSse(), sse);
  EXPECT_EQ(mwMpv_HasSse2(), sse2);
  EXPECT_EQ(mwMpv_GetProbeCount(), probes);
#if defined(__x86_64__)
  // x86-64 processors all execute the three sets.
  EXPECT_EQ(mmx, 1);
  EXPECT_EQ(sse, 1);
  EXPECT_EQ(sse2, 1);
#endif
}

TEST(MwMpvSysTest, ErrorTextHookIsSilentByDefaultAndWhenDisabled) {
  mwMpv_CallErrorTextFunc("ignored");  // the default does nothing
  HookCapture capture;
  mwMpv_CallErrorTextFunc("one");
  mwMpv_SetErrorTextFunc(
      [](void* user, const char* text) {
        static_cast<HookCapture*>(user)->~HookCapture();  // never reached
        (void)text;
      },
      nullptr, -1);
  mwMpv_CallErrorTextFunc("disabled");
  mwMpv_SetErrorTextFunc(nullptr, nullptr, 0);
  mwMpv_CallErrorTextFunc("default again");
  EXPECT_EQ(capture.Take(), std::vector<std::string>{"one"});
}

TEST(MwCrsTest, CreateChecksItsWorkAndNullSectionsAreRefused) {
  HookCapture capture;
  alignas(8) uint8_t work[MWCRS_WORK_SIZE + 8];
  EXPECT_EQ(MWCRS_Create(nullptr, sizeof work), nullptr);
  EXPECT_EQ(MWCRS_Create(work, MWCRS_WORK_SIZE - 1), nullptr);
  EXPECT_EQ(MWCRS_Enter(nullptr), -1);
  EXPECT_EQ(MWCRS_Leave(nullptr), -1);
  EXPECT_EQ(MWCRS_Destroy(nullptr), -1);
  EXPECT_EQ(capture.Take(), (std::vector<std::string>{
                                "MWCRS_Create : Illegal parameter is passed.",
                                "MWCRS_Create : Work area size is too short.",
                                "MWCRS_Enter : NULL pointer is passed.",
                                "MWCRS_Leave : NULL pointer is passed.",
                                "MWCRS_Destroy : NULL pointer is passed.",
                            }));
  MwCrs* section = MWCRS_Create(work + 1, MWCRS_WORK_SIZE);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(MWCRS_Destroy(section), 0);
}

TEST(MwCrsTest, IsRecursiveAndExcludesOtherThreads) {
  alignas(8) uint8_t work[MWCRS_WORK_SIZE];
  MwCrs* section = MWCRS_Create(work, sizeof work);
  ASSERT_NE(section, nullptr);
  int64_t counter = 0;  // plain: only the section guards it
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(MWCRS_Enter(section), 0);
        ASSERT_EQ(MWCRS_Enter(section), 0);  // nested by the owner
        ++counter;
        ASSERT_EQ(MWCRS_Leave(section), 0);
        ++counter;
        ASSERT_EQ(MWCRS_Leave(section), 0);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 3 * 2 * 2000);
  EXPECT_EQ(MWCRS_Destroy(section), 0);
}

class DlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DLG_Initialize();
    worker_ = DLG_Create(work_, sizeof work_);
    ASSERT_NE(worker_, nullptr);
  }
  void TearDown() override {
    if (worker_ != nullptr && worker_->valid) DLG_Destroy(worker_);
    DLG_Finalize();
  }

  alignas(8) uint8_t work_[DLG_WORK_SIZE];
  DlgWorker* worker_ = nullptr;
};

// A request that records where it ran and can be held inside until opened.
struct Job {
  std::mutex mutex;
  std::condition_variable changed;
  bool hold = false;
  bool entered = false;
  int runs = 0;
  std::thread::id ran_on;

  static void Run(void* user) {
    auto* job = static_cast<Job*>(user);
    std::unique_lock<std::mutex> lock(job->mutex);
    job->entered = true;
    job->changed.notify_all();
    job->changed.wait_for(lock, kHangBound, [job] { return !job->hold; });
    ++job->runs;
    job->ran_on = std::this_thread::get_id();
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kHangBound, [this] { return entered; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    changed.notify_all();
  }
  int Runs() {
    std::lock_guard<std::mutex> lock(mutex);
    return runs;
  }
};

TEST_F(DlgTest, TheWorkerRunsARequestOnItsOwnThread) {
  Job job;
  const int32_t id = DLG_Request(worker_, Job::Run, &job);
  EXPECT_EQ(id, 1);
  ASSERT_TRUE(job.WaitEntered());
  DLG_Execute(worker_, id);  // waits for the worker's run, runs nothing again
  EXPECT_EQ(job.Runs(), 1);
  EXPECT_NE(job.ran_on, std::this_thread::get_id());
  EXPECT_EQ(DLG_IsPending(worker_), 0);
}

TEST_F(DlgTest, ExecuteReturnsOnlyAfterTheRequestRanExactlyOnce) {
  std::atomic<int> runs{0};
  for (int i = 0; i < 500; ++i) {
    const int32_t id = DLG_Request(
        worker_, [](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }, &runs);
    ASSERT_EQ(id, i + 1);
    DLG_Execute(worker_, id);
    ASSERT_EQ(runs.load(), i + 1);
    DLG_Execute(worker_, id);  // already run: nothing happens
  }
  EXPECT_EQ(runs.load(), 500);
}

TEST_F(DlgTest, ASecondRequestWhileOneIsPendingIsRefused) {
  std::atomic<int> runs{0};
  auto count = [](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); };
  // Holding the worker's lock keeps the first request pending and unrun.
  ASSERT_EQ(mwCs_Enter(worker_->lock), MW_RESULT_OK);
  const int32_t first = DLG_Request(worker_, count, &runs);
  EXPECT_EQ(DLG_Request(worker_, count, &runs), -1);
  EXPECT_EQ(DLG_IsPending(worker_), 1);
  EXPECT_EQ(runs.load(), 0);
  ASSERT_EQ(mwCs_Leave(worker_->lock), MW_RESULT_OK);
  DLG_Execute(worker_, first);
  EXPECT_EQ(runs.load(), 1);
  const int32_t second = DLG_Request(worker_, count, &runs);
  EXPECT_EQ(second, first + 1);
  DLG_Execute(worker_, second);
  EXPECT_EQ(runs.load(), 2);
}

// While the worker runs a request, the requester's execute waits for it
// instead of running it a second time.
TEST_F(DlgTest, ExecuteWaitsForARequestTheWorkerIsRunning) {
  Job job;
  job.hold = true;
  const int32_t id = DLG_Request(worker_, Job::Run, &job);
  ASSERT_TRUE(job.WaitEntered());
  std::atomic<bool> returned{false};
  std::thread::id executor_id;
  std::thread executor([&] {
    executor_id = std::this_thread::get_id();
    DLG_Execute(worker_, id);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load());
  job.Open();
  executor.join();
  EXPECT_EQ(job.Runs(), 1);
  EXPECT_NE(job.ran_on, executor_id);  // the worker ran it
}

TEST_F(DlgTest, IdsAfterTheLastStartAgainAtOne) {
  worker_->counter = 2147483645;
  std::atomic<int> runs{0};
  auto count = [](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); };
  const int32_t last = DLG_Request(worker_, count, &runs);
  EXPECT_EQ(last, 2147483646);
  DLG_Execute(worker_, last);
  const int32_t wrapped = DLG_Request(worker_, count, &runs);
  EXPECT_EQ(wrapped, 1);
  DLG_Execute(worker_, wrapped);
  EXPECT_EQ(runs.load(), 2);
}

TEST_F(DlgTest, DestroyRunsThePendingRequestAndJoins) {
  std::atomic<int> runs{0};
  DLG_Request(
      worker_, [](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }, &runs);
  DLG_Destroy(worker_);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(worker_->valid, 0);
}

TEST_F(DlgTest, BadHandlesAndShortWorkAreReportedAndDoNothing) {
  HookCapture capture;
  std::atomic<int> runs{0};
  auto count = [](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); };
  EXPECT_EQ(DLG_Request(nullptr, count, &runs), -1);
  EXPECT_EQ(DLG_IsPending(nullptr), -1);
  alignas(8) uint8_t never_made[DLG_WORK_SIZE] = {};
  auto* invalid = reinterpret_cast<DlgWorker*>(never_made);
  EXPECT_EQ(DLG_Request(invalid, count, &runs), -1);
  DLG_Execute(invalid, 1);
  DLG_Destroy(invalid);
  EXPECT_EQ(DLG_Create(nullptr, DLG_WORK_SIZE), nullptr);
  EXPECT_EQ(DLG_Create(never_made, DLG_WORK_SIZE - 1), nullptr);
  EXPECT_EQ(capture.Take(),
            (std::vector<std::string>{"NULL pointer is passed.", "NULL pointer is passed.",
                                      "Invalid handle is passed.", "Invalid handle is passed.",
                                      "Invalid handle is passed.", "NULL pointer is passed.",
                                      "Work area size is too short."}));
  EXPECT_EQ(runs.load(), 0);
}

TEST_F(DlgTest, PriorityIsRecordedWhenTheSystemAcceptsIt) {
  DLG_SetPriority(worker_, -1);  // lowering is always allowed
  EXPECT_EQ(DLG_GetPriority(worker_), -1);
  std::atomic<int> runs{0};
  const int32_t id = DLG_Request(
      worker_, [](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }, &runs);
  DLG_Execute(worker_, id);
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
