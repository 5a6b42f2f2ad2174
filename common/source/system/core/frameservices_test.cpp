#include "common/source/system/core/frameservices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "common/source/system/job/mainthreadqueue.h"
#include "engine/platform/asyncwork.h"

namespace {

using Clock = std::chrono::steady_clock;

// A worker job that hands a job to the main thread and waits for it before
// it ends: the wait between frames runs the handed job (else the two would
// wait for each other until the limit) and returns only once the worker
// has ended, with its result there for the next frame.
TEST(AwaitBegunWorkTest, RunsTheJobsHandedToTheMainThreadAndReturnsOnceTheWorkerHasEnded) {
  ASSERT_EQ(dav::GetAsyncWorkCount(), 0);
  ASSERT_EQ(MainThreadQueue::QueuedCount(), 0u);
  const std::thread::id main = std::this_thread::get_id();
  std::atomic<bool> handedRanOnMain{false};
  std::atomic<int> result{0};
  dav::BeginAsyncWork();
  std::thread worker([&] {
    std::future<void> handed =
        MainThreadQueue::Post([&] { handedRanOnMain = std::this_thread::get_id() == main; });
    handed.wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    result = 7;
    dav::EndAsyncWork();
  });
  Game::BegunWork left;
  left.jobs = -1;
  const bool ended = Game::AwaitBegunWork(60000, &left);
  const int seen = result.load();
  worker.join();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(left.IsNone());
  EXPECT_EQ(left.jobs, 0);
  EXPECT_TRUE(handedRanOnMain);
  EXPECT_EQ(seen, 7) << "the wait returned before the worker had handed over its result";
}

// Work that does not end within the limit ends the wait with false after
// the limit, and says what is left; once it has ended the wait returns at
// once.
TEST(AwaitBegunWorkTest, WorkThatOutlastsTheLimitEndsTheWaitAndIsReported) {
  ASSERT_EQ(dav::GetAsyncWorkCount(), 0);
  dav::BeginAsyncWork();
  Game::BegunWork left;
  const auto start = Clock::now();
  const bool ended = Game::AwaitBegunWork(40, &left);
  const auto waited = Clock::now() - start;
  dav::EndAsyncWork();
  EXPECT_FALSE(ended);
  EXPECT_GE(waited, std::chrono::milliseconds(40));
  EXPECT_EQ(left.jobs, 1);
  EXPECT_FALSE(left.IsNone());
  EXPECT_TRUE(Game::AwaitBegunWork(0, &left));
  EXPECT_TRUE(left.IsNone());
}

}  // namespace
