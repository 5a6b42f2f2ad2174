#include "common/source/system/network/httpimpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "native/client/platformclient.h"
#include "native/client/testsupport/httpserver.h"
#include "native/testsupport/logcapture.h"

namespace client = native::client;
using Network::HttpImpl;
using testsupport::LoopbackHttpServer;
using testsupport::ServerAction;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kMsgpack = "application/x-msgpack";

struct Counter : client::CallbackBase {
  void Run(const void*, size_t, bool) override {
    ++runs;
    thread = std::this_thread::get_id();
  }
  std::atomic<int> runs{0};
  std::thread::id thread;
};

class HttpImplTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client::Init());
    ASSERT_TRUE(HttpImpl::CreateGlobal());
  }
  void TearDown() override {
    HttpImpl::ReleaseGlobal();
    client::Shutdown();
  }
};

// On the main thread the blocking send pumps the platform callbacks while
// it waits, so other handlers go on running.
TEST_F(HttpImplTest, ReplyOnTheMainThreadWhilePumpingCallbacks) {
  LoopbackHttpServer server([](const testsupport::SeenRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return testsupport::Reply(200, std::string("\x81\xa1k\x01", 4));
  });
  Counter other;
  client::RegisterCallback(&other, 9001);
  client::PostCallback(9001, {});

  std::vector<uint8_t> reply{1, 2, 3};
  const std::string body = "\x92\x01\x02";
  native::testing::LogCapture logged;
  ASSERT_TRUE(HttpImpl::SendPostRequestForReply(server.Url("/000000/api/user/login").c_str(),
                                                nullptr, kMsgpack, body.data(),
                                                static_cast<uint32_t>(body.size()), &reply));
  const std::string out = logged.Text();
  EXPECT_EQ(reply, (std::vector<uint8_t>{0x81, 0xa1, 'k', 0x01}));
  EXPECT_EQ(out, "RequestSuccessful = YES\nresponse code = 200\nContent-Length = 4\n");
  EXPECT_EQ(other.runs, 1);
  EXPECT_EQ(other.thread, std::this_thread::get_id());
  EXPECT_FALSE(HttpImpl::Global()->IsInFlight());

  auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/000000/api/user/login");
  EXPECT_EQ(seen[0].headers["content-type"], kMsgpack);
  EXPECT_EQ(seen[0].headers["user-agent"], client::kHTTPUserAgent);
  EXPECT_EQ(seen[0].body, body);
  client::UnregisterCallback(&other);
}

// Only a 200 reply hands a body back; every completed send returns true.
TEST_F(HttpImplTest, RepliesOtherThanOkGiveAnEmptyBody) {
  struct Case {
    const char* name;
    testsupport::ServerReply reply;
    const char* printed;
  } cases[] = {
      {"not found", testsupport::Reply(404, "missing"),
       "RequestSuccessful = YES\nresponse code = 404\nContent-Length = 7\n"},
      // The body of an error answer may echo what was sent: only its
      // length is logged.
      {"server error", testsupport::Reply(503, "user=4711 session=s3cr3t"),
       "RequestSuccessful = YES\nresponse code = 503\nContent-Length = 24\nError Response Body: "
       "24 bytes (redacted)\n"},
      {"no reply", testsupport::Act(ServerAction::kClose),
       "RequestSuccessful = NO (due to timeout, internal error or client side network "
       "failure)\nresponse code = "
       "0\nContent-Length = 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server([&](const testsupport::SeenRequest&) { return c.reply; });
    std::vector<uint8_t> reply{9};
    native::testing::LogCapture logged;
    EXPECT_TRUE(
        HttpImpl::SendPostRequestForReply(server.Url().c_str(), "agent", kMsgpack, "x", 1, &reply));
    EXPECT_EQ(logged.Text(), c.printed);
    EXPECT_TRUE(reply.empty());
  }
}

// A server that answers a few bytes at a time keeps the network active
// but cannot hold a request past its total limit, on the main thread or
// any other, whichever wait is used.
TEST_F(HttpImplTest, EveryRequestEndsAtItsTimeLimitHoweverSlowlyTheAnswerComes) {
  LoopbackHttpServer server([](const testsupport::SeenRequest&) {
    return testsupport::Trickle(std::string(400, 'x'), 2, std::chrono::milliseconds(200));
  });
  const auto limit = std::chrono::seconds(15);  // the answer itself takes 40 s
  {
    HttpImpl::Global()->SetRequestLimit(1000);
    std::vector<uint8_t> reply{1};
    const auto start = Clock::now();
    EXPECT_TRUE(
        HttpImpl::SendPostRequestForReply(server.Url().c_str(), nullptr, kMsgpack, "x", 1, &reply));
    EXPECT_LT(Clock::now() - start, limit);
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(HttpImpl::Global()->LastStatusCode(), 0);
  }
  std::thread worker([&] {
    HttpImpl request;
    EXPECT_EQ(request.GetRequestLimit(), HttpImpl::kDefaultRequestLimit);
    request.SetRequestLimit(1000);
    const auto start = Clock::now();
    ASSERT_TRUE(request.SendPostRequest(server.Url().c_str(), nullptr, kMsgpack, "y", 1, false));
    request.WaitForCompletion();
    EXPECT_LT(Clock::now() - start, limit);
    EXPECT_FALSE(request.IsInFlight());
    EXPECT_EQ(request.LastStatusCode(), 0);
  });
  worker.join();
}

// Every reply body is capped at 64 KiB, whether it is kept or not.
TEST_F(HttpImplTest, EveryReplyIsCappedAt64KiB) {
  struct Case {
    size_t size;
    int32_t status;
  } cases[] = {{HttpImpl::kMaxReplyBytes, 200}, {HttpImpl::kMaxReplyBytes + 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    LoopbackHttpServer server([&](const testsupport::SeenRequest&) {
      return testsupport::Reply(200, std::string(c.size, 'r'), false);
    });
    std::vector<uint8_t> reply;
    EXPECT_TRUE(
        HttpImpl::SendPostRequestForReply(server.Url().c_str(), nullptr, kMsgpack, "x", 1, &reply));
    EXPECT_EQ(reply.size(), c.status == 200 ? c.size : 0u);
    HttpImpl discarding;
    discarding.SetReplyLimit(1u << 30);  // asks for more: still the cap
    ASSERT_TRUE(discarding.SendPostRequest(server.Url().c_str(), nullptr, kMsgpack, "x", 1, false));
    discarding.WaitForCompletion();
    EXPECT_EQ(discarding.LastStatusCode(), c.status);
  }
}

TEST_F(HttpImplTest, SecondRequestOnABusyObjectAndRefusedSendsReturnFalse) {
  LoopbackHttpServer server(
      [](const testsupport::SeenRequest&) { return testsupport::Act(ServerAction::kHang); });
  {
    HttpImpl request;
    ASSERT_TRUE(request.SendPostRequest(server.Url().c_str(), nullptr, kMsgpack, "a", 1, false));
    native::testing::LogCapture logged;
    EXPECT_FALSE(request.SendPostRequest(server.Url().c_str(), nullptr, kMsgpack, "b", 1, false));
    EXPECT_EQ(logged.Text(), "SendPostRequest() failed. Request has already sent.\n");
    EXPECT_TRUE(request.IsInFlight());
  }  // abandoned in flight: aborted, nothing delivered later
  client::RunCallbacks();

  native::testing::LogCapture logged;
  EXPECT_FALSE(HttpImpl::SendPostRequestForReply("", nullptr, kMsgpack, "x", 1, nullptr));
  EXPECT_EQ(logged.Text(), "CreateHTTPRequest() failed.\n");
  HttpImpl::ReleaseGlobal();
  std::vector<uint8_t> reply{1};
  logged.Clear();
  EXPECT_FALSE(
      HttpImpl::SendPostRequestForReply(server.Url().c_str(), nullptr, kMsgpack, "x", 1, &reply));
  EXPECT_TRUE(reply.empty());
}

// A telemetry-like thread sends and waits on its own: it never runs the
// main thread's callbacks, and needs no pumping from the main thread.
TEST_F(HttpImplTest, BlockingSendsOnAnotherThreadDispatchNoCallbacks) {
  LoopbackHttpServer server(
      [](const testsupport::SeenRequest& r) { return testsupport::Reply(200, "re:" + r.body); });
  Counter mainOnly;
  client::RegisterCallback(&mainOnly, 9002);
  client::PostCallback(9002, {});

  std::atomic<bool> done{false};
  std::vector<uint8_t> reply;
  bool forReply = false;
  std::thread telemetry([&] {
    HttpImpl::SendPostRequestSync(server.Url("/sync").c_str(), "TAVIS", kMsgpack, "one", 3);
    forReply = HttpImpl::SendPostRequestForReply(server.Url("/reply").c_str(), nullptr, kMsgpack,
                                                 "two", 3, &reply);
    done = true;
  });
  // The main thread does not pump meanwhile.
  const auto limit = Clock::now() + std::chrono::seconds(60);
  while (!done && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  telemetry.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(forReply);
  EXPECT_EQ(std::string(reply.begin(), reply.end()), "re:two");
  auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].body, "one");
  EXPECT_EQ(seen[0].headers["user-agent"], std::string(client::kHTTPUserAgent) + " TAVIS");
  EXPECT_EQ(mainOnly.runs, 0);
  client::RunCallbacks();
  EXPECT_EQ(mainOnly.runs, 1);
  client::UnregisterCallback(&mainOnly);
}

// A server that never answers ends the blocking send after the
// network-activity time-out (10 seconds unless set; shortened here).
TEST_F(HttpImplTest, SilentServerEndsTheBlockingSendAfterItsTimeout) {
  EXPECT_EQ(HttpImpl::Global()->GetNetworkActivityTimeout(),
            HttpImpl::kNetworkActivityTimeoutSeconds);
  constexpr uint32_t kTimeout = 1;
  HttpImpl::Global()->SetNetworkActivityTimeout(kTimeout);
  LoopbackHttpServer server(
      [](const testsupport::SeenRequest&) { return testsupport::Act(ServerAction::kHang); });
  std::vector<uint8_t> reply{1};
  const auto start = Clock::now();
  native::testing::LogCapture logged;
  EXPECT_TRUE(
      HttpImpl::SendPostRequestForReply(server.Url().c_str(), nullptr, kMsgpack, "x", 1, &reply));
  const std::string out = logged.Text();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GE(seconds, kTimeout - 0.5);
  EXPECT_LT(seconds, kTimeout + 5.0);
  EXPECT_NE(out.find("RequestSuccessful = NO"), std::string::npos);
  EXPECT_TRUE(reply.empty());
}

// A bounded wait cancels a stalled request, on the main thread and on
// any other; a request cancelled from another thread ends its waiter at
// once, and the object sends nothing more.
TEST_F(HttpImplTest, BoundedWaitsAndCancellingEndAStalledRequest) {
  LoopbackHttpServer server(
      [](const testsupport::SeenRequest&) { return testsupport::Act(ServerAction::kHang); });
  for (bool otherThread : {false, true}) {
    SCOPED_TRACE(otherThread ? "other thread" : "main thread");
    bool completed = true;
    double seconds = 0;
    auto run = [&] {
      HttpImpl request;
      ASSERT_TRUE(request.SendPostRequest(server.Url().c_str(), nullptr, kMsgpack, "x", 1, true));
      const auto start = Clock::now();
      completed = request.WaitForCompletion(300);
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      EXPECT_FALSE(request.IsInFlight());
      EXPECT_EQ(request.LastStatusCode(), 0);
      EXPECT_FALSE(request.SendPostRequest(server.Url().c_str(), nullptr, kMsgpack, "y", 1, true));
    };
    if (otherThread)
      std::thread(run).join();
    else
      run();
    EXPECT_FALSE(completed);
    EXPECT_GE(seconds, 0.25);
    EXPECT_LT(seconds, 2.0);
  }

  HttpImpl request;
  ASSERT_TRUE(request.SendPostRequest(server.Url().c_str(), nullptr, kMsgpack, "z", 1, false));
  std::atomic<bool> waited{false};
  std::thread waiter([&] {
    request.WaitForCompletion();
    waited = true;
  });
  const auto limit = Clock::now() + std::chrono::seconds(60);
  while (server.Requests().size() < 3 && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto start = Clock::now();
  request.Cancel();
  waiter.join();
  EXPECT_TRUE(waited);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
  client::RunCallbacks();  // nothing is delivered for the cancelled request
  EXPECT_FALSE(request.IsInFlight());
}

}  // namespace
