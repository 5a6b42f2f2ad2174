#include "native/client/clienthttp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "native/client/clientpayload.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/httpserver.h"

namespace client = native::client;
using testsupport::LoopbackHttpServer;
using testsupport::ServerAction;
using testsupport::ServerReply;

namespace {

using Clock = std::chrono::steady_clock;

struct CompletionRecorder : client::CallbackBase {
  void Run(const void* data, size_t size, bool ioFailure) override {
    ++runs;
    thread = std::this_thread::get_id();
    ok = client::FromPayload(data, size, &completion) && !ioFailure;
  }
  int runs = 0;
  bool ok = false;
  std::thread::id thread;
  client::HTTPRequestCompleted completion{};
};

class ClientHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client::Init());
    http = client::HTTP();
    ASSERT_NE(http, nullptr);
  }
  void TearDown() override { client::Shutdown(); }

  client::HTTPRequestHandle Post(const std::string& url, const std::string& body,
                                 uint32_t timeoutSeconds = 10) {
    client::HTTPRequestHandle h = http->CreateHTTPRequest(client::HTTPMethod::kPost, url.c_str());
    EXPECT_NE(h, client::kInvalidHTTPRequestHandle);
    EXPECT_TRUE(http->SetHTTPRequestNetworkActivityTimeout(h, timeoutSeconds));
    EXPECT_TRUE(http->SetHTTPRequestRawPostBody(h, "application/x-msgpack",
                                                reinterpret_cast<const uint8_t*>(body.data()),
                                                static_cast<uint32_t>(body.size())));
    return h;
  }

  // Sends and pumps RunCallbacks on this thread until the completion ran
  // (at most a minute).
  CompletionRecorder SendAndPump(client::HTTPRequestHandle h) {
    CompletionRecorder recorder;
    client::CallHandle call = client::kInvalidCallHandle;
    EXPECT_TRUE(http->SendHTTPRequest(h, &call));
    client::RegisterCallResult(&recorder, call);
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (recorder.runs == 0 && Clock::now() < limit) {
      client::RunCallbacks();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    client::UnregisterCallResult(&recorder, call);
    return recorder;
  }

  client::HTTPInterface* http = nullptr;
};

TEST_F(ClientHttpTest,
       PostSendsBodyAndHeadersAndCompletesOnlyInsideRunCallbacksOfTheCallbackThread) {
  LoopbackHttpServer server(
      [](const testsupport::SeenRequest&) { return testsupport::Reply(200, "pong"); });
  const std::string body("\x93\x01\x00\xa2hi", 6);  // binary, with a zero byte
  client::HTTPRequestHandle h = Post(server.Url("/000000/api/sys/kpi"), body);
  ASSERT_TRUE(http->SetHTTPRequestUserAgentInfo(h, "TestAgent/2"));
  ASSERT_TRUE(http->SetHTTPRequestContextValue(h, 0x1122334455667788ull));

  CompletionRecorder recorder;
  client::CallHandle call = client::kInvalidCallHandle;
  ASSERT_TRUE(http->SendHTTPRequest(h, &call));
  ASSERT_NE(call, client::kInvalidCallHandle);
  client::RegisterCallResult(&recorder, call);
  // Sent requests take no more settings.
  EXPECT_FALSE(http->SetHTTPRequestUserAgentInfo(h, "late"));

  client::HTTPRequestCompleted waited{};
  ASSERT_TRUE(http->WaitForHTTPRequest(h, 10000, &waited));
  // Done on the worker, but the handler runs only in RunCallbacks, and only
  // on the thread that initialised the client.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(recorder.runs, 0);
  std::thread other([] { client::RunCallbacks(); });
  other.join();
  EXPECT_EQ(recorder.runs, 0);
  client::RunCallbacks();
  ASSERT_EQ(recorder.runs, 1);
  EXPECT_EQ(recorder.thread, std::this_thread::get_id());
  ASSERT_TRUE(recorder.ok);
  EXPECT_EQ(recorder.completion.request, h);
  EXPECT_EQ(recorder.completion.contextValue, 0x1122334455667788ull);
  EXPECT_TRUE(recorder.completion.requestSuccessful);
  EXPECT_EQ(recorder.completion.statusCode, 200);
  EXPECT_EQ(recorder.completion.bodySize, 4u);
  EXPECT_EQ(waited.statusCode, 200);

  uint8_t small[3];
  EXPECT_FALSE(http->GetHTTPResponseBodyData(h, small, sizeof(small)));
  uint8_t reply[4];
  ASSERT_TRUE(http->GetHTTPResponseBodyData(h, reply, sizeof(reply)));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), 4), "pong");
  EXPECT_TRUE(http->ReleaseHTTPRequest(h));
  EXPECT_FALSE(http->ReleaseHTTPRequest(h));

  auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/000000/api/sys/kpi");
  EXPECT_EQ(seen[0].headers["content-type"], "application/x-msgpack");
  EXPECT_EQ(seen[0].headers["user-agent"], std::string(client::kHTTPUserAgent) + " TestAgent/2");
  EXPECT_EQ(seen[0].headers.count("expect"), 0u);
  EXPECT_EQ(seen[0].body, body);
}

// Every way a request can go wrong ends in one completion that says so;
// a reply over the size limit is a failure, never a cut-short success.
TEST_F(ClientHttpTest, OutcomesOfRepliesAndBrokenExchanges) {
  const std::string atLimit(client::kMaxHTTPResponseBodySize, 'a');
  const std::string overLimit(client::kMaxHTTPResponseBodySize + 1, 'b');
  struct Case {
    const char* name;
    ServerReply reply;
    bool successful;
    int status;
    size_t bodySize;
  } cases[] = {
      {"ok with a large body at the limit", testsupport::Reply(200, atLimit), true, 200,
       atLimit.size()},
      {"server error with a body", testsupport::Reply(500, "broken"), true, 500, 6},
      {"not found", testsupport::Reply(404), true, 404, 0},
      {"closed without a reply", testsupport::Act(ServerAction::kClose), false, 0, 0},
      {"body cut short",
       testsupport::Act(ServerAction::kShortBodyThenClose, std::string(1000, 'c')), false, 0, 0},
      {"announced body over the limit", testsupport::Reply(200, overLimit), false, 0, 0},
      {"unannounced body over the limit", testsupport::Reply(200, overLimit, false), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server([&](const testsupport::SeenRequest&) { return c.reply; });
    client::HTTPRequestHandle h = Post(server.Url(), "x");
    CompletionRecorder recorder = SendAndPump(h);
    ASSERT_EQ(recorder.runs, 1);
    EXPECT_EQ(recorder.completion.requestSuccessful, c.successful);
    EXPECT_EQ(recorder.completion.statusCode, c.status);
    EXPECT_EQ(recorder.completion.bodySize, c.bodySize);
    uint32_t size = 0;
    EXPECT_EQ(http->GetHTTPResponseBodySize(h, &size), c.successful);
    if (c.successful && c.bodySize > 0) {
      std::vector<uint8_t> body(size);
      ASSERT_TRUE(http->GetHTTPResponseBodyData(h, body.data(), size));
      EXPECT_EQ(std::string(body.begin(), body.end()), c.reply.body);
    }
    http->ReleaseHTTPRequest(h);
  }
}

// A request's own, smaller reply limit fails a longer reply the same way.
TEST_F(ClientHttpTest, ARequestsOwnReplyLimitFailsLongerReplies) {
  constexpr uint32_t kLimit = 64 * 1024;
  for (size_t size : {size_t{kLimit}, size_t{kLimit} + 1}) {
    SCOPED_TRACE(size);
    LoopbackHttpServer server([&](const testsupport::SeenRequest&) {
      return testsupport::Reply(200, std::string(size, 'r'), false);
    });
    client::HTTPRequestHandle h = Post(server.Url(), "x");
    ASSERT_TRUE(http->SetHTTPRequestMaxResponseBodySize(h, kLimit));
    CompletionRecorder recorder = SendAndPump(h);
    ASSERT_EQ(recorder.runs, 1);
    EXPECT_EQ(recorder.completion.requestSuccessful, size <= kLimit);
    EXPECT_EQ(recorder.completion.bodySize, size <= kLimit ? size : 0u);
    http->ReleaseHTTPRequest(h);
  }
}

TEST_F(ClientHttpTest, RefusedConnectionFails) {
  testsupport::RefusingPort port;
  CompletionRecorder recorder = SendAndPump(Post(port.Url(), "x"));
  ASSERT_EQ(recorder.runs, 1);
  EXPECT_FALSE(recorder.completion.requestSuccessful);
  EXPECT_EQ(recorder.completion.statusCode, 0);
}

TEST_F(ClientHttpTest, SilentServerFailsWithinTheNetworkActivityTimeout) {
  LoopbackHttpServer server(
      [](const testsupport::SeenRequest&) { return testsupport::Act(ServerAction::kHang); });
  client::HTTPRequestHandle h = Post(server.Url(), "x", 1);
  const auto start = Clock::now();
  CompletionRecorder recorder = SendAndPump(h);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_EQ(recorder.runs, 1);
  EXPECT_FALSE(recorder.completion.requestSuccessful);
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 4.0);
  EXPECT_EQ(server.Requests().size(), 1u);  // it was sent, then timed out
}

// Releasing a running request, or shutting the client down, stops it at
// once and nothing is delivered afterwards.
TEST_F(ClientHttpTest, ReleaseAndShutdownAbortRunningRequestsPromptly) {
  LoopbackHttpServer server(
      [](const testsupport::SeenRequest&) { return testsupport::Act(ServerAction::kHang); });
  for (bool viaShutdown : {false, true}) {
    SCOPED_TRACE(viaShutdown ? "shutdown" : "release");
    client::HTTPRequestHandle h = Post(server.Url(), "x", 60);
    CompletionRecorder recorder;
    client::CallHandle call = client::kInvalidCallHandle;
    ASSERT_TRUE(http->SendHTTPRequest(h, &call));
    client::RegisterCallResult(&recorder, call);
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (server.Requests().size() < (viaShutdown ? 2u : 1u) && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = Clock::now();
    if (viaShutdown) {
      client::Shutdown();
      ASSERT_TRUE(client::Init());
      http = client::HTTP();
    } else {
      EXPECT_TRUE(http->ReleaseHTTPRequest(h));
    }
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
    client::RunCallbacks();
    EXPECT_EQ(recorder.runs, 0);
    // Gone: a waiter is told at once that it failed.
    client::HTTPRequestCompleted gone{};
    EXPECT_TRUE(http->WaitForHTTPRequest(h, 0, &gone));
    EXPECT_FALSE(gone.requestSuccessful);
    client::UnregisterCallResult(&recorder, call);
  }
}

TEST_F(ClientHttpTest, RefusesBadArgumentsAndUnknownRequests) {
  EXPECT_EQ(http->CreateHTTPRequest(client::HTTPMethod::kPost, nullptr),
            client::kInvalidHTTPRequestHandle);
  EXPECT_EQ(http->CreateHTTPRequest(client::HTTPMethod::kPost, ""),
            client::kInvalidHTTPRequestHandle);
  EXPECT_FALSE(http->SetHTTPRequestNetworkActivityTimeout(9999, 5));
  EXPECT_FALSE(http->SendHTTPRequest(9999, nullptr));
  client::HTTPRequestHandle get =
      http->CreateHTTPRequest(client::HTTPMethod::kGet, "http://127.0.0.1:1/");
  const uint8_t byte = 1;
  EXPECT_FALSE(http->SetHTTPRequestRawPostBody(get, "text/plain", &byte, 1));
  client::HTTPRequestHandle post =
      http->CreateHTTPRequest(client::HTTPMethod::kPost, "http://127.0.0.1:1/");
  EXPECT_FALSE(http->SetHTTPRequestRawPostBody(post, "text/plain", nullptr, 1));
  // Not sent: waiting ends at once without success; no body.
  client::HTTPRequestCompleted unsent{};
  unsent.requestSuccessful = true;
  EXPECT_TRUE(http->WaitForHTTPRequest(post, 0, &unsent));
  EXPECT_FALSE(unsent.requestSuccessful);
  EXPECT_FALSE(http->GetHTTPResponseBodySize(post, nullptr));
  client::Shutdown();
  EXPECT_EQ(client::HTTP(), nullptr);
  ASSERT_TRUE(client::Init());
}

}  // namespace
