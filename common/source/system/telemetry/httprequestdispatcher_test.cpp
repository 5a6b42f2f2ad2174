#include "common/source/system/telemetry/httprequestdispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/telemetry/kpisettings.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/httpserver.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/threadcount.h"

namespace client = native::client;
using Clock = std::chrono::steady_clock;

namespace {

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(client::Init()); }
  void TearDown() override {
    HttpRequestDispatcher::Stop();
    client::Shutdown();
    Kpi::SetSettings(Kpi::Settings());
  }
  // Waits for a condition: on a loaded machine the sender thread's 16 ms
  // passes can stretch to seconds, so the bound only ends a real hang.
  template <typename F>
  static bool WaitFor(F done, int seconds = 60) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (!done() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
  }
};

// Posts leave one per pass, in order, at least 16 ms apart, with their
// content type and body; after Stop the thread is gone and posts are
// dropped.
TEST_F(DispatcherTest, SendsQueuedPostsInOrderAndStopsCleanly) {
  std::mutex lock;
  std::vector<std::pair<std::string, Clock::time_point>> seen;
  testsupport::LoopbackHttpServer server([&](const testsupport::SeenRequest& r) {
    std::lock_guard<std::mutex> hold(lock);
    seen.emplace_back(r.path + "|" + r.headers.at("content-type") + "|" + r.body, Clock::now());
    return testsupport::Reply(200, "ok");
  });

  HttpRequestDispatcher::Post(server.Url("/early").c_str(), nullptr, "x", "b",
                              1);  // not running: dropped
  HttpRequestDispatcher::Initialize();
  ASSERT_TRUE(HttpRequestDispatcher::IsRunning());
  EXPECT_EQ(native::testsupport::CountThreads("HttpRequestDisp"), 1);
  for (int i = 0; i < 5; ++i) {
    const std::string body = "\x92\x01" + std::to_string(i);
    HttpRequestDispatcher::Post(server.Url("/000000/api/sys/kpi").c_str(), nullptr,
                                "application/x-msgpack", body.data(),
                                static_cast<uint32_t>(body.size()));
  }
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> hold(lock);
    return seen.size() == 5;
  }));
  EXPECT_EQ(HttpRequestDispatcher::QueuedCount(), 0u);
  {
    std::lock_guard<std::mutex> hold(lock);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(seen[i].first,
                "/000000/api/sys/kpi|application/x-msgpack|\x92\x01" + std::to_string(i));
      if (i > 0) {
        EXPECT_GE(seen[i].second - seen[i - 1].second, std::chrono::milliseconds(15));
      }
    }
  }

  HttpRequestDispatcher::Stop();
  EXPECT_FALSE(HttpRequestDispatcher::IsRunning());
  EXPECT_EQ(native::testsupport::ThreadsLeft("HttpRequestDisp"), 0);
  HttpRequestDispatcher::Post(server.Url("/late").c_str(), nullptr, "x", "b", 1);
  EXPECT_EQ(HttpRequestDispatcher::QueuedCount(), 0u);
  HttpRequestDispatcher::Stop();  // a second stop does nothing harmful
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_EQ(seen.size(), 5u);
}

// Stop aborts the post in flight at once; requests still queued are not
// sent.
TEST_F(DispatcherTest, StopAbortsThePostInFlight) {
  testsupport::LoopbackHttpServer server([&](const testsupport::SeenRequest&) {
    return testsupport::Act(testsupport::ServerAction::kHang);
  });
  HttpRequestDispatcher::Initialize();
  HttpRequestDispatcher::Post(server.Url("/a").c_str(), nullptr, "application/x-msgpack", "1", 1);
  HttpRequestDispatcher::Post(server.Url("/b").c_str(), nullptr, "application/x-msgpack", "2", 1);
  ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }));
  const auto start = Clock::now();
  HttpRequestDispatcher::Stop();
  // Without the abort, Stop would wait for the hanging server, which holds
  // a connection for 30 s; a loaded machine needs seconds, not tens.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(native::testsupport::ThreadsLeft("HttpRequestDisp"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].path, "/a");
}

// While the server does not answer, the queue stops growing at its cap.
TEST_F(DispatcherTest, TheQueueIsCapped) {
  testsupport::LoopbackHttpServer server([&](const testsupport::SeenRequest&) {
    return testsupport::Act(testsupport::ServerAction::kHang);
  });
  HttpRequestDispatcher::Initialize();
  HttpRequestDispatcher::Post(server.Url("/first").c_str(), nullptr, "x", "1", 1);
  ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }));
  native::testing::LogCapture logged;
  const size_t extra = 3;
  for (size_t i = 0; i < HttpRequestDispatcher::kMaxQueuedRequests + extra; ++i)
    HttpRequestDispatcher::Post(server.Url("/more").c_str(), nullptr, "x", "2", 1);
  EXPECT_EQ(HttpRequestDispatcher::QueuedCount(), HttpRequestDispatcher::kMaxQueuedRequests);
  const std::vector<std::string> lines = logged.Messages();
  ASSERT_EQ(lines.size(), extra);
  EXPECT_EQ(lines[0],
            "## HttpRequestDispatcher::Post - the queue is full (256); the request is dropped\n");
}

// A server that answers a few bytes at a time holds a post only until the
// request limit; the posts queued behind it go out.
TEST_F(DispatcherTest, ASlowAnswerHoldsThePostOnlyUntilTheRequestLimit) {
  Kpi::Settings settings;
  settings.requestLimitMilliseconds = 1000;
  Kpi::SetSettings(settings);
  testsupport::LoopbackHttpServer server([&](const testsupport::SeenRequest& r) {
    if (r.path == "/slow")
      return testsupport::Trickle(std::string(400, 'x'), 2, std::chrono::milliseconds(200));
    return testsupport::Reply(200, "ok");
  });
  HttpRequestDispatcher::Initialize();
  const auto start = Clock::now();
  HttpRequestDispatcher::Post(server.Url("/slow").c_str(), nullptr, "x", "1", 1);
  HttpRequestDispatcher::Post(server.Url("/next").c_str(), nullptr, "x", "2", 1);
  // The slow answer alone would take 40 s.
  ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 2; }, 20));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(server.Requests()[1].path, "/next");
  ASSERT_TRUE(WaitFor([] { return HttpRequestDispatcher::QueuedCount() == 0; }));
}

}  // namespace
