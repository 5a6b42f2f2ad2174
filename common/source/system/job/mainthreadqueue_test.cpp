#include "common/source/system/job/mainthreadqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/clock.h"

namespace {

// A clock the jobs advance, so frame budgets are exact.
std::atomic<uint64_t> gNow{0};
uint64_t FakeClock() { return gNow.load(); }

class MainThreadQueueTest : public testing::Test {
 protected:
  void SetUp() override {
    while (MainThreadQueue::RunOne()) {
    }
  }
  void TearDown() override {
    while (MainThreadQueue::RunOne()) {
    }
  }
};

TEST_F(MainThreadQueueTest, RunJobsKeepsToTheFrameBudgetButAlwaysRunsOne) {
  struct Case {
    const char* what;
    int jobs;
    uint64_t frameStart;
    uint64_t now;
    uint64_t jobCost;
    std::vector<size_t> runPerPump;  // jobs run by successive RunJobs calls
  };
  const Case cases[] = {
      {"5 ms in, 5 ms jobs", 3, 1000, 1005, 5, {2, 1}},
      {"20 ms in", 3, 1000, 1020, 0, {1, 1, 1}},
      {"13 ms in", 2, 1000, 1013, 0, {1, 1}},
      {"12 ms in, free jobs", 4, 1000, 1012, 0, {4}},
      {"clock wrapped since the frame start", 3, 0xFFFFFFFCull, 1, 5, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> ran;
    for (int i = 0; i < c.jobs; ++i) {
      MainThreadQueue::Post([&ran, i, cost = c.jobCost] {
        ran.push_back(i);
        gNow += cost;
      });
    }
    size_t left = c.jobs;
    for (size_t expected : c.runPerPump) {
      gNow = c.now;  // every pump in a frame of the same age
      EXPECT_EQ(MainThreadQueue::RunJobs(c.frameStart, &FakeClock), expected);
      left -= std::min(left, expected);
      EXPECT_EQ(MainThreadQueue::QueuedCount(), left);
    }
    std::vector<int> all(c.jobs);
    for (int i = 0; i < c.jobs; ++i) all[i] = i;
    EXPECT_EQ(ran, all);
  }
  EXPECT_EQ(MainThreadQueue::RunJobs(0, &FakeClock), 0u) << "nothing queued";
}

TEST_F(MainThreadQueueTest, RunOneRunsExactlyOneWhateverTheTime) {
  int count = 0;
  for (int i = 0; i < 3; ++i) MainThreadQueue::Post([&count] { ++count; });
  EXPECT_TRUE(MainThreadQueue::RunOne());
  EXPECT_EQ(count, 1);
  EXPECT_EQ(MainThreadQueue::QueuedCount(), 2u);
  EXPECT_TRUE(MainThreadQueue::RunOne());
  EXPECT_TRUE(MainThreadQueue::RunOne());
  EXPECT_FALSE(MainThreadQueue::RunOne());
  EXPECT_EQ(count, 3);
}

TEST_F(MainThreadQueueTest, AJobMayPostAJobThatRunsWhenTheBudgetAllows) {
  std::vector<std::string> ran;
  auto postChain = [&ran](uint64_t cost) {
    MainThreadQueue::Post([&ran, cost] {
      ran.push_back("outer");
      gNow += cost;
      MainThreadQueue::Post([&ran] { ran.push_back("inner"); });
    });
  };
  // Within budget: the new job runs in the same RunJobs.
  gNow = 100;
  postChain(2);
  EXPECT_EQ(MainThreadQueue::RunJobs(100, &FakeClock), 2u);
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));

  // The outer job uses up the budget: the new job waits for the next pump.
  ran.clear();
  gNow = 100;
  postChain(20);
  EXPECT_EQ(MainThreadQueue::RunJobs(100, &FakeClock), 1u);
  EXPECT_EQ(ran, (std::vector<std::string>{"outer"}));
  EXPECT_EQ(MainThreadQueue::QueuedCount(), 1u);
  EXPECT_TRUE(MainThreadQueue::RunOne());
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(MainThreadQueueTest, AnExceptionIsStoredInTheFutureAndLaterJobsStillRun) {
  std::future<void> failing = MainThreadQueue::Post([] { throw std::runtime_error("bad job"); });
  std::packaged_task<void()> plain([] {});
  std::future<void> plainDone = plain.get_future();
  MainThreadQueue::Post(std::move(plain));

  gNow = 0;
  EXPECT_NO_THROW(MainThreadQueue::RunJobs(0, &FakeClock));
  EXPECT_EQ(MainThreadQueue::QueuedCount(), 0u);
  ASSERT_EQ(failing.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  try {
    failing.get();
    ADD_FAILURE() << "no exception stored";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "bad job");
  }
  EXPECT_EQ(plainDone.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST_F(MainThreadQueueTest, RealClockBudget) {
  int count = 0;
  for (int i = 0; i < 3; ++i) MainThreadQueue::Post([&count] { ++count; });
  EXPECT_EQ(MainThreadQueue::RunJobs(dav::GetTimeMilliseconds() - 20), 1u);
  EXPECT_EQ(MainThreadQueue::RunJobs(dav::GetTimeMilliseconds()), 2u);
  EXPECT_EQ(count, 3);
}

// Jobs posted from several threads while the main thread pumps all run
// exactly once, on the pumping thread, each poster's jobs in its order.
TEST_F(MainThreadQueueTest, PostsFromManyThreadsRunOnceInPerThreadOrder) {
  constexpr int kPosters = 4;
  constexpr int kJobsEach = 300;
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::vector<int>> seen(kPosters);  // touched by jobs only
  std::atomic<int> offThread{0};
  std::vector<std::future<void>> futures[kPosters];
  std::atomic<int> postersDone{0};

  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kJobsEach; ++i) {
        futures[p].push_back(MainThreadQueue::Post([&, p, i] {
          if (std::this_thread::get_id() != mainThread) ++offThread;
          seen[p].push_back(i);
        }));
      }
      ++postersDone;
    });
  }
  while (postersDone.load() < kPosters) MainThreadQueue::RunJobs(dav::GetTimeMilliseconds());
  for (auto& t : posters) t.join();
  while (MainThreadQueue::RunOne()) {
  }

  EXPECT_EQ(offThread.load(), 0);
  std::vector<int> expected(kJobsEach);
  for (int i = 0; i < kJobsEach; ++i) expected[i] = i;
  for (int p = 0; p < kPosters; ++p) {
    EXPECT_EQ(seen[p], expected) << "poster " << p;
    for (auto& f : futures[p])
      EXPECT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  }
}

}  // namespace
