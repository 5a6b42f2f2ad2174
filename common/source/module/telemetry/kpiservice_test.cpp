#include "common/source/module/telemetry/kpiservice.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/telemetry/kpicatalogue.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/system/telemetry/httprequestdispatcher.h"
#include "common/source/system/telemetry/kpiinterfacetable.h"
#include "common/source/system/telemetry/kpirequest.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/kpiwebapi.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/httpserver.h"
#include "native/client/testsupport/httpsserver.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"

namespace {

namespace client = native::client;
using testsupport::SeenRequest;
using testsupport::ServerReply;
using Clock = std::chrono::steady_clock;

// ---- Bytes on the wire -----------------------------------------------------------

// A msgpack fixstr (texts shorter than 32 bytes).
std::string S(const std::string& text) {
  return std::string(1, static_cast<char>(0xa0 | text.size())) + text;
}

// The header map of every request, keys in byte order.
std::string Header(const std::string& userId) {
  return "\x84" + S("platform") + "\x03" + S("session") + S("") + S("titleCd") + S("817497") +
         S("userId") + S(userId);
}

std::string Text(const Kpi::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// [header, [status]] or [header, [status, text]].
std::string StatusAnswer(int64_t status, const std::string* text = nullptr) {
  msgpack::sbuffer buffer;
  msgpack::packer<msgpack::sbuffer> pk(buffer);
  pk.pack_array(2);
  pk.pack_map(0);
  pk.pack_array(text ? 2 : 1);
  pk.pack(status);
  if (text) pk.pack(*text);
  return std::string(buffer.data(), buffer.size());
}
std::string StatusAnswer(int64_t status, const std::string& text) {
  return StatusAnswer(status, &text);
}

// ---- A telemetry server on 127.0.0.1 ---------------------------------------------------

// Answers the six calls under "/000000/api/" (the environment query) and
// "/env/" (everything else, the environment URL it hands out). Each call
// answers success unless a test sets its reply.
class TelemetryServer {
 public:
  static constexpr const char* kUserId = "U-1234";
  TelemetryServer() {
    Set("sys/get_env", [this] { return testsupport::Reply(200, StatusAnswer(0, Url("/env/"))); });
    Set("user/login", [] { return testsupport::Reply(200, StatusAnswer(0, kUserId)); });
    Set("user/create", [] { return testsupport::Reply(200, StatusAnswer(0, "U-5678")); });
    for (const char* path : {"sys/agree_kpi", "sys/kpi", "sys/offlinekpi"})
      Set(path, [] { return testsupport::Reply(200, StatusAnswer(0)); });
  }
  void Set(const std::string& call, std::function<ServerReply()> reply) {
    std::lock_guard<std::mutex> hold(mutex_);
    replies_[call] = std::move(reply);
  }
  std::string Url(const std::string& path) const { return server_.Url(path); }
  std::vector<SeenRequest> Requests() const { return server_.Requests(); }
  // The calls seen, "sys/get_env" and so on.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const SeenRequest& r : server_.Requests()) calls.push_back(Call(r.path));
    return calls;
  }

 private:
  static std::string Call(const std::string& path) {
    for (const char* prefix : {"/000000/api/", "/env/"}) {
      if (path.rfind(prefix, 0) == 0) return path.substr(std::string(prefix).size());
    }
    return path;
  }
  ServerReply Serve(const SeenRequest& request) {
    std::function<ServerReply()> reply;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      auto it = replies_.find(Call(request.path));
      if (it == replies_.end()) return testsupport::Reply(404);
      reply = it->second;
    }
    return reply();
  }

  std::mutex mutex_;
  std::map<std::string, std::function<ServerReply()>> replies_;
  testsupport::LoopbackHttpServer server_{[this](const SeenRequest& r) { return Serve(r); }};
};

template <typename F>
bool WaitFor(F done) {
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (!done() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return done();
}

Kpi::EventBuilder GameModeBuilder(int* runs = nullptr) {
  return [runs]() -> std::optional<Kpi::KpiNoColumnData> {
    if (runs) ++*runs;
    return Kpi::BuildGameMode(Kpi::kModeGallery, true);
  };
}

constexpr int32_t kGameModeKey = 5;
constexpr int32_t kGameLanguageKey = 7;
constexpr int32_t kEndingKey = 1;

class KpiServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client::Init());
    HttpRequestDispatcher::Initialize();
    Kpi::ResetServiceState();
    Kpi::GetOfflineDataBank().Clear();
    Agreement::GetSystemParameter().Reset();
    UseBase(server_.Url("/000000/api/"), true, 2000);
  }
  void TearDown() override {
    HttpRequestDispatcher::Stop();
    client::Shutdown();
    Kpi::SetSettings(Kpi::Settings{});
    Kpi::ResetServiceState();
    Kpi::GetOfflineDataBank().Clear();
    Agreement::GetSystemParameter().Reset();
    unsetenv("TAVIS_CLIENT_LOGGED_ON");
  }
  static void UseBase(const std::string& url, bool plainHttp, uint32_t budgetMs) {
    Kpi::Settings settings;
    settings.baseUrl = url;
    settings.allowPlainHttp = plainHttp;
    settings.syncBudgetMilliseconds = budgetMs;
    Kpi::SetSettings(settings);
  }
  static void StartWithConsent(bool consent) {
    Agreement::GetSystemParameter().SetAnalyticsConsent(consent);
    Kpi::Initialize();
  }
  static size_t Stored() { return Kpi::GetOfflineDataBank().Count(); }

  testsupport::TempDataHome home_;  // the platform user id lives here
  TelemetryServer server_;
};

TEST_F(KpiServiceTest, WithoutConsentNothingIsAskedSentOrStored) {
  Kpi::OfflineRecord earlier;  // from a save of an earlier run
  earlier.interfaceId = 14;
  earlier.priority = 100;
  Kpi::GetOfflineDataBank().Add(earlier);

  native::testing::LogCapture logged;
  StartWithConsent(false);
  Kpi::Login();
  EXPECT_FALSE(Kpi::IsLoggedIn());
  EXPECT_EQ(Kpi::ChooseDispatchMode(), Kpi::DispatchMode::kDrop);
  int runs = 0;
  Kpi::DispatchKpi(Kpi::ChooseDispatchMode(), kGameModeKey, GameModeBuilder(&runs));
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(Kpi::SendOfflineData());
  EXPECT_EQ(Stored(), 1u);
  Kpi::SyncAgreement();  // the refusal, while logged out
  EXPECT_EQ(Stored(), 0u);
  EXPECT_EQ(logged.Text(),
            "KPIサービス：初期化実行 -> 初期化処理開始\n"
            "KPIサービス：初期化実行 -> OK\n"
            "KPIサービス：ログイン実行 -> ログイン処理開始\n"
            "KPIサービス：ログイン実行 -> データ使用に関する同意が無いためスキップ\n"
            "KPIサービス：オフラインデータ送信実行 -> 蓄積データを送信します。\n"
            "KPIサービス：オフラインデータ送信実行 -> "
            "ログイン状態などの理由から送信できない状況のため送信しませんでした。\n"
            "KPIサービス：ログイン済み NO データ使用に関する同意済み NO オンライン YES\n"
            "KPIサービス：オフライン蓄積データをクリアします。\n"
            "KPIサービス：データ使用に関する同意：OFF\n");

  // Without a base URL telemetry is off even with consent.
  Kpi::ResetServiceState();
  UseBase("", false, 2000);
  StartWithConsent(true);
  logged.Clear();
  Kpi::Login();
  EXPECT_EQ(logged.Text(),
            "KPIサービス：ログイン実行 -> ログイン処理開始\n"
            "KPIサービス：ログイン実行 -> 送信先が設定されていないためスキップ\n");
  EXPECT_EQ(Kpi::ChooseDispatchMode(), Kpi::DispatchMode::kDrop);

  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(KpiServiceTest, WithConsentTheLogInAndEventsSendExactBodies) {
  const std::string platformId = Kpi::GetPlatformUserId();
  ASSERT_FALSE(platformId.empty());
  native::testing::LogCapture logged;
  StartWithConsent(true);
  Kpi::Login();
  EXPECT_TRUE(Kpi::IsLoggedIn());
  ASSERT_EQ(server_.Calls(),
            (std::vector<std::string>{"sys/get_env", "user/login", "sys/agree_kpi"}));
  const std::vector<SeenRequest> seen = server_.Requests();
  for (const SeenRequest& r : seen) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.headers.at("content-type"), "application/x-msgpack");
  }
  EXPECT_EQ(seen[0].path, "/000000/api/sys/get_env");
  EXPECT_EQ(seen[0].body, "\x92" + Header("") + std::string("\x92\xcd\x01\x00", 4) + S(""));
  EXPECT_EQ(seen[1].path, "/env/user/login");
  EXPECT_EQ(seen[1].body,
            "\x92" + Header("") + "\x93" + S(platformId) + S("") + std::string(1, '\0'));
  EXPECT_EQ(seen[2].path, "/env/sys/agree_kpi");
  EXPECT_EQ(seen[2].body, "\x92" + Header(TelemetryServer::kUserId) + "\x91\x01");

  ASSERT_EQ(Kpi::ChooseDispatchMode(), Kpi::DispatchMode::kSend);
  Kpi::DispatchKpi(Kpi::ChooseDispatchMode(), kGameModeKey, GameModeBuilder());
  ASSERT_TRUE(WaitFor([&] { return server_.Requests().size() == 4; }));
  const SeenRequest event = server_.Requests()[3];
  EXPECT_EQ(event.path, "/env/sys/kpi");
  EXPECT_EQ(event.body, "\x92" + Header(TelemetryServer::kUserId) + "\x91\x91\x93\x0e\x92\x92" +
                            S("mode") + "\x02\x92" + S("game_mode") + "\x02\x91\x92" + S("start") +
                            S("gallery"));
  EXPECT_EQ(Stored(), 0u);

  const std::string text = logged.Text();
  EXPECT_NE(text.find("KPIサービス：データ使用に関する同意の同期送信を実行します。\n"
                      "NetHttp::SendPostRequest : "),
            std::string::npos);
  EXPECT_NE(text.find("KPIサービス：データ使用に関する同意：ON\n"
                      "KPIサービス：ログイン実行 -> OK\n"),
            std::string::npos);
  EXPECT_NE(text.find("KPI_IF 14 ゲームモードプレイ : gallery : start : KPIデータ送信\n"),
            std::string::npos);
  // Ids and addresses stay out of the debug output.
  for (const std::string& secret :
       {platformId, std::string(TelemetryServer::kUserId), std::string("127.0.0.1")})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;

  // Logged in already: a second log-in asks nothing.
  Kpi::Login();
  EXPECT_EQ(server_.Requests().size(), 4u);
}

TEST_F(KpiServiceTest, AnUnknownUserIsCreatedAndOtherAnswersLeaveItLoggedOut) {
  struct Case {
    const char* name;
    std::string login;
    std::string create;
    bool loggedIn;
    std::vector<std::string> calls;
    const char* agreedAs;  // user id of the consent report, when one is sent
  };
  const Case cases[] = {
      {"known",
       StatusAnswer(0, "U-1"),
       "",
       true,
       {"sys/get_env", "user/login", "sys/agree_kpi"},
       "U-1"},
      {"created",
       StatusAnswer(201),
       StatusAnswer(0, "U-2"),
       true,
       {"sys/get_env", "user/login", "user/create", "sys/agree_kpi"},
       "U-2"},
      {"creation refused",
       StatusAnswer(201),
       StatusAnswer(5, "U-3"),
       false,
       {"sys/get_env", "user/login", "user/create"},
       nullptr},
      {"log-in refused", StatusAnswer(9, "U-4"), "", false, {"sys/get_env", "user/login"}, nullptr},
      {"empty user id", StatusAnswer(0, ""), "", false, {"sys/get_env", "user/login"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelemetryServer server;
    server.Set("user/login", [&] { return testsupport::Reply(200, c.login); });
    server.Set("user/create", [&] { return testsupport::Reply(200, c.create); });
    UseBase(server.Url("/000000/api/"), true, 2000);
    Kpi::ResetServiceState();
    StartWithConsent(true);
    native::testing::LogCapture logged;
    Kpi::Login();
    EXPECT_EQ(Kpi::IsLoggedIn(), c.loggedIn);
    EXPECT_EQ(server.Calls(), c.calls);
    if (c.agreedAs) {
      EXPECT_EQ(server.Requests().back().body, "\x92" + Header(c.agreedAs) + "\x91\x01");
    }
    const std::string last =
        c.loggedIn ? "KPIサービス：ログイン実行 -> OK\n" : "KPIサービス：ログイン実行 -> NG\n";
    const std::string text = logged.Text();
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
  }
}

// Whatever goes wrong with the environment query, the service stays
// logged out and events wait in the offline store.
TEST_F(KpiServiceTest, BadAnswersOversizeBodiesAndTimeOutsStoreEvents) {
  struct Case {
    const char* name;
    std::function<ServerReply()> reply;
  };
  const std::string otherHost = "http://localhost:" + server_.Url("/").substr(17) + "env/";
  const Case cases[] = {
      {"not msgpack", [] { return testsupport::Reply(200, "<html></html>"); }},
      {"nil", [] { return testsupport::Reply(200, "\xc0"); }},
      {"status other than 0",
       [this] { return testsupport::Reply(200, StatusAnswer(3, server_.Url("/env/"))); }},
      {"empty environment URL", [] { return testsupport::Reply(200, StatusAnswer(0)); }},
      {"environment URL on another host",
       [&] { return testsupport::Reply(200, StatusAnswer(0, otherHost)); }},
      {"environment URL without its slash",
       [this] { return testsupport::Reply(200, StatusAnswer(0, server_.Url("/env"))); }},
      {"server error", [] { return testsupport::Reply(503, StatusAnswer(0, "x")); }},
      {"body over 64 KiB",
       [this] {
         return testsupport::Reply(200,
                                   StatusAnswer(0, server_.Url("/env/") + std::string(70000, 'p')));
       }},
      {"no answer", [] { return testsupport::Act(testsupport::ServerAction::kHang); }},
  };
  UseBase(server_.Url("/000000/api/"), true, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Set("sys/get_env", c.reply);
    Kpi::ResetServiceState();
    Kpi::GetOfflineDataBank().Clear();
    StartWithConsent(true);
    const size_t before = server_.Requests().size();
    const auto start = Clock::now();
    native::testing::LogCapture logged;
    Kpi::Login();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));  // the budget is 1 s
    EXPECT_FALSE(Kpi::IsLoggedIn());
    EXPECT_EQ(server_.Requests().size(), before + 1);  // the environment query only
    EXPECT_NE(logged.Text().find("KPIサービス：ログイン実行 -> NG\n"), std::string::npos);

    ASSERT_EQ(Kpi::ChooseDispatchMode(), Kpi::DispatchMode::kStore);
    Kpi::DispatchKpi(Kpi::ChooseDispatchMode(), kGameModeKey, GameModeBuilder());
    EXPECT_EQ(Stored(), 1u);
    int runs = 0;
    logged.Clear();
    Kpi::DispatchKpi(Kpi::ChooseDispatchMode(), kGameLanguageKey,
                     Kpi::EventBuilder([&]() -> std::optional<Kpi::KpiNoColumnData> {
                       ++runs;
                       return Kpi::BuildGameLanguage("ja");
                     }));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(Stored(), 1u);
    EXPECT_EQ(logged.Text(), "KPI_IF 22 ゲーム言語設定 : オフラインデータ蓄積非対応のKPIです。\n");
  }

  // The stored record: the event stamped with the platform time.
  const std::vector<Kpi::OfflineRecord> records = Kpi::GetOfflineDataBank().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].interfaceId, 14);
  EXPECT_EQ(records[0].priority, 100);
  EXPECT_LE(std::abs(records[0].time - static_cast<int64_t>(std::time(nullptr))), 5);
  native::testing::LogCapture quiet;
  Kpi::KpiNoColumnData expected = Kpi::BuildGameMode(Kpi::kModeGallery, true);
  Kpi::StampEvent(expected, Kpi::FormatUtcTime(records[0].time));
  EXPECT_EQ(records[0].payload, Kpi::PackKpiParams({expected}));
}

// The main-data save job uploads the store from its worker thread while
// the main thread goes on; a failed post keeps its record for the next
// save, a damaged record is dropped.
TEST_F(KpiServiceTest, StoredEventsAreUploadedFromTheSaveWorker) {
  server_.Set("sys/get_env", [] { return testsupport::Reply(200, StatusAnswer(1)); });
  StartWithConsent(true);
  Kpi::Login();
  ASSERT_FALSE(Kpi::IsLoggedIn());
  Kpi::DispatchKpi(Kpi::ChooseDispatchMode(), kGameModeKey, GameModeBuilder());
  Kpi::DispatchKpi(Kpi::ChooseDispatchMode(), kEndingKey,
                   Kpi::EventBuilder([] { return Kpi::BuildEndingReached("G1300"); }));
  Kpi::OfflineRecord damaged;
  damaged.interfaceId = 53;
  damaged.priority = 100;
  damaged.payload = {0x91, 0xc1};
  Kpi::GetOfflineDataBank().Add(damaged);
  const std::vector<Kpi::OfflineRecord> stored = Kpi::GetOfflineDataBank().Records();
  ASSERT_EQ(stored.size(), 3u);
  // Priority 200 first, then by interface id: taking them out goes 7, 14, 53.
  ASSERT_EQ(stored[0].interfaceId, 7);
  ASSERT_EQ(stored[2].interfaceId, 14);

  server_.Set("sys/get_env",
              [this] { return testsupport::Reply(200, StatusAnswer(0, server_.Url("/env/"))); });
  Kpi::Login();
  ASSERT_TRUE(Kpi::IsLoggedIn());

  auto uploadOnAWorker = [] {
    bool ran = false;
    std::thread worker([&] { ran = Kpi::SendOfflineData(); });
    // Meanwhile the main thread goes on sending events.
    for (int i = 0; i < 5; ++i)
      Kpi::DispatchKpi(Kpi::ChooseDispatchMode(), kGameModeKey, GameModeBuilder());
    worker.join();
    return ran;
  };

  server_.Set("sys/offlinekpi", [] { return testsupport::Reply(500); });
  native::testing::LogCapture logged;
  EXPECT_TRUE(uploadOnAWorker());
  {
    // The worker's two lines in order; the main thread's own sends may be
    // logged between them.
    const std::string text = logged.Text();
    const size_t failed = text.find(
        "KPIサービス：オフライン蓄積データの送信に失敗したため、残りは次回に送信します。\n");
    const size_t counts = text.find(
        "KPIサービス：オフラインデータ送信実行 -> オフライン蓄積データ数 : "
        "送信前 3 送信後 3 送信完了 0\n");
    ASSERT_NE(failed, std::string::npos);
    ASSERT_NE(counts, std::string::npos);
    EXPECT_LT(failed, counts);
  }
  EXPECT_EQ(Stored(), 3u);

  server_.Set("sys/offlinekpi", [] { return testsupport::Reply(200, StatusAnswer(0)); });
  logged.Clear();
  const size_t before = server_.Requests().size();
  EXPECT_TRUE(uploadOnAWorker());
  EXPECT_EQ(Stored(), 0u);
  const std::string text = logged.Text();
  EXPECT_NE(text.find("## Kpi::SendOfflineData - a stored record of interface 53 is not a valid "
                      "event batch; it is dropped\n"),
            std::string::npos);
  EXPECT_NE(text.find("送信前 3 送信後 0 送信完了 3\n"), std::string::npos);
  std::vector<std::string> uploaded;
  const std::vector<SeenRequest> seen = server_.Requests();
  for (size_t i = before; i < seen.size(); ++i) {
    if (seen[i].path == "/env/sys/offlinekpi") uploaded.push_back(seen[i].body);
  }
  ASSERT_EQ(uploaded.size(), 2u);
  EXPECT_EQ(uploaded[0], "\x92" + Header(TelemetryServer::kUserId) + Text(stored[0].payload));
  EXPECT_EQ(uploaded[1], "\x92" + Header(TelemetryServer::kUserId) + Text(stored[2].payload));

  // The platform user logged off: events wait, and nothing is uploaded.
  setenv("TAVIS_CLIENT_LOGGED_ON", "0", 1);
  EXPECT_EQ(Kpi::ChooseDispatchMode(), Kpi::DispatchMode::kStore);
  Kpi::DispatchKpi(Kpi::ChooseDispatchMode(), kGameModeKey, GameModeBuilder());
  logged.Clear();
  EXPECT_FALSE(Kpi::SendOfflineData());
  EXPECT_NE(logged.Text().find(
                "KPIサービス：ログイン済み YES データ使用に関する同意済み YES オンライン NO\n"),
            std::string::npos);
  EXPECT_EQ(Stored(), 1u);
}

TEST_F(KpiServiceTest, ARefusalWhileLoggedInIsReportedAndEmptiesTheStore) {
  StartWithConsent(true);
  Kpi::Login();
  ASSERT_TRUE(Kpi::IsLoggedIn());
  Kpi::StoreOffline(Kpi::BuildGameMode(Kpi::kModeSituation, false), 100);
  ASSERT_EQ(Stored(), 1u);

  Agreement::GetSystemParameter().SetAnalyticsConsent(false);
  native::testing::LogCapture logged;
  Kpi::SyncAgreement();
  EXPECT_EQ(Stored(), 0u);
  EXPECT_FALSE(Kpi::HasConsent());
  EXPECT_EQ(Kpi::ChooseDispatchMode(), Kpi::DispatchMode::kDrop);
  EXPECT_EQ(server_.Requests().back().path, "/env/sys/agree_kpi");
  EXPECT_EQ(server_.Requests().back().body,
            "\x92" + Header(TelemetryServer::kUserId) + std::string("\x91\x00", 2));
  EXPECT_NE(logged.Text().find("KPIサービス：オフライン蓄積データをクリアします。\n"
                               "KPIサービス：データ使用に関する同意：OFF\n"),
            std::string::npos);

  Agreement::GetSystemParameter().SetAnalyticsConsent(true);
  Kpi::SyncAgreement();
  EXPECT_EQ(server_.Requests().back().body, "\x92" + Header(TelemetryServer::kUserId) + "\x91\x01");
  EXPECT_EQ(Kpi::ChooseDispatchMode(), Kpi::DispatchMode::kSend);
}

// Events of one record share one interface id.
TEST_F(KpiServiceTest, MixedBatchesAreNotStored) {
  native::testing::LogCapture logged;
  Kpi::KpiEventList mixed;
  mixed.push_back(Kpi::BuildGameMode(0, true));
  mixed.push_back(Kpi::BuildEndingReached("G0880"));
  Kpi::StoreOffline(mixed, 100);
  Kpi::StoreOffline(Kpi::KpiEventList{}, 100);
  Kpi::KpiNoColumnData none;
  Kpi::StoreOffline(none, 100);
  EXPECT_EQ(Stored(), 0u);
}

// Only a server whose certificate verifies is spoken to, and plain http
// only through the test setting.
TEST_F(KpiServiceTest, ASelfSignedHttpsServerAndPlainHttpAreRefused) {
  testsupport::SelfSignedHttpsServer https;
  // The server works for a client that trusts anything.
  EXPECT_NE(testsupport::PostWithoutVerifying(https.Port(), "x").find("200 OK"), std::string::npos);
  ASSERT_EQ(https.RequestsServed(), 1);

  UseBase(https.Url("/000000/api/"), false, 3000);
  StartWithConsent(true);
  native::testing::LogCapture logged;
  Kpi::Login();
  EXPECT_FALSE(Kpi::IsLoggedIn());
  EXPECT_GE(https.Connections(), 2);     // the client did connect,
  EXPECT_EQ(https.RequestsServed(), 1);  // but sent nothing over the unverified channel
  EXPECT_NE(logged.Text().find("RequestSuccessful = NO"), std::string::npos);
  EXPECT_EQ(Kpi::ChooseDispatchMode(), Kpi::DispatchMode::kStore);

  UseBase(server_.Url("/000000/api/"), false, 3000);
  logged.Clear();
  Kpi::Login();
  EXPECT_FALSE(Kpi::IsLoggedIn());
  EXPECT_NE(logged.Text().find(
                "## Kpi::NetHttp::SendPostRequest - refused an address that is not https\n"),
            std::string::npos);
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
