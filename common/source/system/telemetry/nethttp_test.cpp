#include "common/source/system/telemetry/nethttp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/source/system/telemetry/kpisettings.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/httpserver.h"
#include "native/testsupport/logcapture.h"

namespace {

namespace client = native::client;
using testsupport::LoopbackHttpServer;
using Clock = std::chrono::steady_clock;

// [header, [0, text]] with a text of `size` bytes (a str 32): 9 + size bytes.
std::string AnswerWithText(size_t size) {
  std::string body("\x92\x80\x92", 3);
  body.push_back('\0');
  body += "\xdb";
  for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<char>(size >> shift));
  return body + std::string(size, 't');
}

class NetHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client::Init());
    Kpi::Settings settings;
    settings.allowPlainHttp = true;
    Kpi::SetSettings(settings);
  }
  void TearDown() override {
    Kpi::SetSettings(Kpi::Settings{});
    client::Shutdown();
  }
};

TEST_F(NetHttpTest, AnswersAreKeptOnlyWhenWholeSmallAndDecodable) {
  struct Case {
    const char* name;
    testsupport::ServerReply reply;
    bool answered;
  };
  const Case cases[] = {
      {"a small answer", testsupport::Reply(200, AnswerWithText(100)), true},
      {"an answer of 64 KiB", testsupport::Reply(200, AnswerWithText(64 * 1024 - 9)), true},
      {"an answer past 64 KiB", testsupport::Reply(200, AnswerWithText(64 * 1024 - 8), false),
       false},
      {"a server error", testsupport::Reply(500, AnswerWithText(10)), false},
      {"an empty body", testsupport::Reply(200), false},
      {"not msgpack", testsupport::Reply(200, "<html>"), false},
      {"no answer", testsupport::Act(testsupport::ServerAction::kClose), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server([&](const testsupport::SeenRequest&) { return c.reply; });
    Kpi::GetEnv message;
    message.BuildParams();
    Kpi::NetHttp http;
    http.SetHeader("817497", "", "", 3);
    native::testing::LogCapture quiet;
    const Kpi::NetMessage* answer =
        http.SendPostRequest(server.Url("/000000/api/sys/get_env"), message, 5000);
    EXPECT_EQ(answer != nullptr, c.answered);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].headers["content-type"], "application/x-msgpack");
    const std::string body = server.Requests()[0].body;
    const Kpi::Bytes packed = http.PackRequest(message);
    EXPECT_EQ(body, std::string(packed.begin(), packed.end()));
  }
}

TEST_F(NetHttpTest, PlainHttpNeedsTheTestSettingAndWaitsAreBounded) {
  LoopbackHttpServer server([](const testsupport::SeenRequest&) {
    return testsupport::Act(testsupport::ServerAction::kHang);
  });
  Kpi::AgreeKPI message;
  message.BuildParams();
  Kpi::NetHttp http;
  http.SetHeader("817497", "u", "", 3);

  const auto start = Clock::now();
  native::testing::LogCapture logged;
  EXPECT_EQ(http.SendPostRequest(server.Url("/e/sys/agree_kpi"), message, 300), nullptr);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_NE(logged.Text().find("## Kpi::NetHttp::SendPostRequest - no answer within 300 ms\n"),
            std::string::npos);
  // The debug line names the call, not the server.
  EXPECT_NE(logged.Text().find(" (UTC) : http://(redacted)/sys/agree_kpi\n"), std::string::npos);
  EXPECT_EQ(logged.Text().find("127.0.0.1"), std::string::npos);
  ASSERT_EQ(server.Requests().size(), 1u);

  Kpi::SetSettings(Kpi::Settings{});
  logged.Clear();
  EXPECT_EQ(http.SendPostRequest(server.Url("/e/sys/agree_kpi"), message, 300), nullptr);
  http.PostAsync(server.Url("/e/sys/kpi"), message);
  EXPECT_NE(logged.Text().find(
                "## Kpi::NetHttp::SendPostRequest - refused an address that is not https\n"),
            std::string::npos);
  EXPECT_NE(
      logged.Text().find("## Kpi::NetHttp::PostAsync - refused an address that is not https\n"),
      std::string::npos);
  EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
