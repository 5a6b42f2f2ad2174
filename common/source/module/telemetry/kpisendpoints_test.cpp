#include "common/source/module/telemetry/kpisendpoints.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/kpititleplay.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/system/telemetry/httprequestdispatcher.h"
#include "common/source/system/telemetry/kpiinterfacetable.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/kpiwebapi.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/httpserver.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"

namespace Kpi {
namespace {

std::string Answer(const std::string* text = nullptr) {
  msgpack::sbuffer buffer;
  msgpack::packer<msgpack::sbuffer> pk(buffer);
  pk.pack_array(2);
  pk.pack_map(0);
  pk.pack_array(text ? 2 : 1);
  pk.pack(0);
  if (text) pk.pack(*text);
  return std::string(buffer.data(), buffer.size());
}

// Logged in with consent to a telemetry server on 127.0.0.1: every event
// a send operation builds is posted at once.
class KpiSendPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(native::client::Init());
    HttpRequestDispatcher::Initialize();
    ResetServiceState();
    Settings settings;
    settings.baseUrl = server_.Url("/000000/api/");
    settings.allowPlainHttp = true;
    SetSettings(settings);
    Agreement::GetSystemParameter().SetAnalyticsConsent(true);
    Initialize();
    Login();
    ASSERT_TRUE(IsLoggedIn());
  }
  void TearDown() override {
    HttpRequestDispatcher::Stop();
    native::client::Shutdown();
    SetSettings(Settings{});
    ResetServiceState();
    Agreement::GetSystemParameter().Reset();
  }

  std::vector<std::string> Bodies() const {
    std::vector<std::string> bodies;
    for (const testsupport::SeenRequest& r : server_.Requests())
      if (r.path == "/env/sys/kpi") bodies.push_back(r.body);
    return bodies;
  }
  // The events posted by `send`, in one request; none when it posted
  // nothing (a marker event sent after it is the only new request then).
  std::optional<KpiEventList> Posted(const std::function<void()>& send) {
    const size_t before = Bodies().size();
    send();
    SendTitlePlay(1);  // the marker
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      const std::vector<std::string> bodies = Bodies();
      if (bodies.size() > before && EndsWith(bodies.back(), {BuildTitlePlay(true)})) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::vector<std::string> bodies = Bodies();
    EXPECT_GE(bodies.size(), before + 1);
    if (bodies.size() == before + 1) return std::nullopt;
    EXPECT_EQ(bodies.size(), before + 2) << "one request for the operation";
    return KpiEventList{};  // compared through Matches
  }
  bool LastButOneIs(const KpiEventList& events) const {
    const std::vector<std::string> bodies = Bodies();
    return bodies.size() >= 2 && EndsWith(bodies[bodies.size() - 2], events);
  }
  static bool EndsWith(const std::string& body, const KpiEventList& events) {
    const Bytes params = PackKpiParams(events);
    const std::string tail(params.begin(), params.end());
    return body.size() >= tail.size() &&
           body.compare(body.size() - tail.size(), tail.size(), tail) == 0;
  }

  testsupport::TempDataHome home_;
  testsupport::LoopbackHttpServer server_{[this](const testsupport::SeenRequest& r) {
    const std::string env = server_.Url("/env/");
    const std::string user = "U-1";
    if (r.path == "/000000/api/sys/get_env") return testsupport::Reply(200, Answer(&env));
    if (r.path == "/env/user/login") return testsupport::Reply(200, Answer(&user));
    return testsupport::Reply(200, Answer());
  }};
};

StageLookup StageWith(int32_t clearCount) {
  return [clearCount] {
    return std::optional<StageValues>(StageValues{"012_34", "G1300", clearCount});
  };
}
StageLookup NoStage() {
  return [] { return std::optional<StageValues>(); };
}

TEST_F(KpiSendPointTest, EachOperationPostsItsEventOrNothingWhenItsConditionFails) {
  LevelBandCounts units{}, warships{}, characters{};
  units[0] = 3;
  warships[11] = 1;
  characters[5] = 2;
  struct Case {
    const char* name;
    std::function<void()> send;
    std::optional<KpiEventList> events;  // none: nothing posted
    const char* line;                    // a line it prints, or ""
  };
  native::testing::LogCapture quiet;
  const std::vector<Case> cases = {
      {"title end", [] { SendTitlePlayEnd(); }, KpiEventList{BuildTitlePlay(false)}, ""},
      {"ending", [] { SendEndingReachedText("G1300"); }, KpiEventList{BuildEndingReached("G1300")},
       ""},
      {"levels", [&] { SendLevelReachedCounts(units, warships, characters); },
       BuildLevelReached(units, warships, characters), ""},
      {"mode start", [] { SendGameModeStart(kModeGallery); },
       KpiEventList{BuildGameMode(kModeGallery, true)}, ""},
      {"mode end", [] { SendGameModeEnd(kModeEditBgm); },
       KpiEventList{BuildGameMode(kModeEditBgm, false)}, ""},
      {"play count", [] { SendStagePlayCount(StageWith(2), 1); },
       KpiEventList{BuildStagePlayCount("012_34", "G1300", 1, 2)}, ""},
      {"play count of an uncleared stage", [] { SendStagePlayCount(StageWith(0), 1); },
       std::nullopt,
       "KPI_IF 42 ステージプレイ回数 : クリアしたステージではないため送信しませんでした。\n"},
      {"play count of no stage", [] { SendStagePlayCount(NoStage(), 1); }, std::nullopt, ""},
      {"first clear time", [] { SendStageFirstClearTime(StageWith(1), 2, 345); },
       KpiEventList{BuildStageFirstClearTime("012_34", "G1300", 2, 345)}, ""},
      {"first clear time of a second clear", [] { SendStageFirstClearTime(StageWith(2), 2, 345); },
       std::nullopt,
       "KPI_IF 43 ステージ初回クリア所要時間 : "
       "初回クリアしたステージではないため送信しませんでした。\n"},
      {"skill use", [] { SendSkillUse(StageWith(0), 3, 1, 12, 4); },
       KpiEventList{BuildSkillUse("012_34", "G1300", 3, 1, 12, 4)}, ""},
      {"skill use without stage", [] { SendSkillUse(NoStage(), 3, 1, 12, 4); }, std::nullopt, ""},
      {"animations", [] { SendBattleAnimePlayCount(StageWith(0), 9, 4); },
       KpiEventList{BuildBattleAnimePlayCount("012_34", "G1300", 9, 4)}, ""},
      {"own character 25 deleted", [] { SendMyCharacterDelete(25); },
       KpiEventList{BuildMyCharacterDelete(25)}, ""},
      {"own character 0", [] { SendMyCharacterDelete(0); }, std::nullopt, ""},
      {"own character 26", [] { SendMyCharacterDelete(26); }, std::nullopt, ""},
      {"dispatch count", [] { SendDispatchCountValue(12, 3); },
       KpiEventList{BuildDispatchCount(12, 3)}, ""},
      {"items used", [] { SendItemConsumed(12, 2); }, KpiEventList{BuildItemConsumed(12, 2)}, ""},
      {"animation", [] { SendBattleAnimeInfo(true, "G1300U00100", "G1300C00100", 1, 2); },
       KpiEventList{BuildBattleAnimeInfo(true, "G1300U00100", "G1300C00100", 1, 2)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::LogCapture logged;
    const std::optional<KpiEventList> posted = Posted(c.send);
    EXPECT_EQ(posted.has_value(), c.events.has_value());
    if (posted && c.events) {
      EXPECT_TRUE(LastButOneIs(*c.events));
    }
    if (*c.line != '\0') {
      EXPECT_TRUE(logged.Contains(c.line)) << logged.Text();
    }
  }
}

// Without consent the builders never run: no lookup, no line.
TEST(KpiSendPointDropTest, WithoutConsentTheStageIsNotLookedUpAndNothingIsPrinted) {
  ResetServiceState();
  Agreement::GetSystemParameter().Reset();
  Initialize();
  int lookups = 0;
  native::testing::LogCapture logged;
  SendStagePlayCount(
      [&] {
        ++lookups;
        return std::optional<StageValues>(StageValues{"012_34", "G1300", 0});
      },
      1);
  EXPECT_EQ(lookups, 0);
  EXPECT_EQ(logged.Text(), "");
  ResetServiceState();
}

}  // namespace
}  // namespace Kpi
