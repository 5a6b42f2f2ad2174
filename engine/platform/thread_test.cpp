#include "engine/platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

// An object destroyed before its thread ends detaches the thread; the
// thread's start record (here the function and what it captured) stays
// alive until the thread is done with it, and is freed then.
TEST(DavThread, DestroyingWithoutJoinLeavesTheThreadRunning) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto payload = std::make_shared<int>(41);
  std::weak_ptr<int> record = payload;
  {
    dav::Thread thread(2, 0, [released, finished, payload] {
      released.wait();
      ++*payload;
      finished->store(true);
    });
    EXPECT_TRUE(thread.IsJoinable());
  }
  payload.reset();  // only the thread's record holds it now
  EXPECT_FALSE(record.expired());
  release.set_value();
  for (int i = 0; i < 500 && !record.expired(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(finished->load());
  EXPECT_TRUE(record.expired()) << "the record goes with the thread";
}

TEST(DavThread, JoinWaitsForTheEntryAndCanOnlyBeDoneOnce) {
  struct Data {
    std::atomic<int> value{0};
  } data;
  dav::Thread thread(
      4, 16384,
      [](void* user) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        static_cast<Data*>(user)->value = 7;
      },
      &data);
  EXPECT_TRUE(thread.Join());
  EXPECT_EQ(data.value.load(), 7);
  EXPECT_FALSE(thread.IsJoinable());
  EXPECT_FALSE(thread.Join());
}

TEST(DavThread, AThreadCannotJoinItself) {
  std::promise<dav::Thread*> self;
  std::shared_future<dav::Thread*> selfReady = self.get_future().share();
  std::atomic<int> selfJoin{-1};
  dav::Thread thread(2, 0, [&] { selfJoin = selfReady.get()->Join() ? 1 : 0; });
  self.set_value(&thread);
  EXPECT_TRUE(thread.Join());
  EXPECT_EQ(selfJoin.load(), 0);
}

}  // namespace
