#include "common/source/module/kpisend/kpiorganization.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <chrono>
#include <thread>

#include <string>
#include <vector>

#include <functional>
#include <map>
#include <optional>

#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/telemetry/kpicatalogue.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/kpititleplay.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/telemetry/httprequestdispatcher.h"
#include "common/source/system/telemetry/kpiinterfacetable.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/kpiwebapi.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/httpserver.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"

namespace Kpi {
namespace {

using Database::SpecId;
using RulesTest::kBig;
using RulesTest::kCrew;
using RulesTest::kPilot;
using RulesTest::kPreset;
using RulesTest::kShip;
using RulesTest::kUnit;

// The rules data set, with room for characters on the character list.
class KpiOrganizationTest : public RulesTest::RulesFixture {
 protected:
  void SetUp() override {
    RulesFixture::SetUp();
    folder_.Write(Briefing::kSystemConstantsPath,
                  std::string(RulesTest::kConstants) + " Chara_ListMax = 800");
    ASSERT_TRUE(BriefingConstants());
    UserBgm::Clear();
  }
  void TearDown() override {
    UserBgm::Clear();
    RulesFixture::TearDown();
  }

  Military::Member* MakeMember(const SpecId& machine, const SpecId& pilot) {
    Military::Member* m = Pool(1)->allocMember();
    if (!machine.IsNone()) m->setMachine(NewMachine(machine, 1), false, nullptr, false);
    if (!pilot.IsNone()) m->setCharacter(NewCharacter(pilot, 1), 0, false);
    return m;
  }

  // Warship with captain and communications officer, a master with its
  // pilot, team 1: a unit in slot 1 with an SFS partner and no pilot, a
  // two-slot machine with pilot in slots 3 and 4.
  Military::Group* FullGroup() {
    Military::Group* g = Pool(1)->allocGroup();
    g->setArmy(Army::get(0));
    Military::Member* ship = MakeMember(kShip, kPilot);
    ship->setCharacter(NewCharacter(kCrew, 1), 2, false);
    EXPECT_TRUE(g->setWarship(ship));
    EXPECT_TRUE(g->setMaster(MakeMember(kUnit, kCrew)));
    EXPECT_TRUE(g->teams[0].setMember(0, MakeMember(kUnit, RulesTest::kNone)));
    EXPECT_TRUE(g->teams[0].setSfsMember(0, MakeMember(kUnit, RulesTest::kNone)));
    EXPECT_TRUE(g->teams[0].setMember(2, MakeMember(kBig, kPilot)));
    return g;
  }

  // Group values of every record: group type, position, role type, role.
  static std::vector<std::string> Places(const KpiEventList& events, size_t prefixLength) {
    std::vector<std::string> places;
    for (const KpiNoColumnData& e : events) {
      EXPECT_EQ(e.rows.size(), 1u);
      const std::vector<std::string>& row = e.rows[0];
      EXPECT_EQ(row.size(), e.columns.size());
      places.push_back(row[prefixLength + 1] + " " + row[prefixLength + 2] + " " +
                       row[prefixLength + 3] + " " + row[prefixLength + 4]);
    }
    return places;
  }
};

TEST_F(KpiOrganizationTest, TheWalkReportsEveryRecordInGroupOrderAndARaidGroupOnlyItsTeams) {
  Military::Group* group = FullGroup();
  const std::vector<std::string> full = {
      "ws ws ws ws",
      "ws bridge crew captain",
      "ws bridge crew comms",
      "ws master unit master_unit",
      "ws master char master_char",
      "ws team unit team1_1_unit",
      "ws team sfs team1_1_sfs",
      "ws team unit team1_3_unit",
      "ws team char team1_3_char",
      "ws team unit team1_4_unit",
      "ws team char team1_4_char",
  };
  native::testing::LogCapture logged;
  const KpiEventList stage = BuildStageClearOrganization("012_34", "G1300", 2, 3, 4, *group);
  EXPECT_EQ(Places(stage, 5), full);
  EXPECT_EQ(logged.Text(), "KPI_IF 45 ステージクリア時の編成情報 : No. 4 : ");
  for (const KpiNoColumnData& e : stage) {
    EXPECT_EQ(e.interfaceId, 45);
    const std::vector<std::string> lead(e.rows[0].begin(), e.rows[0].begin() + 6);
    EXPECT_EQ(lead, (std::vector<std::string>{"stage_clear_organization", "012_34", "G1300", "2",
                                              "3", "4"}));
    EXPECT_EQ(e.columns[5].name, "group_no");
  }
  // 5 own + 5 group + 16 unit or 19 character values.
  EXPECT_EQ(stage[0].columns.size(), 26u);
  EXPECT_EQ(stage[1].columns.size(), 29u);

  const KpiEventList first = BuildStageFirstClearOrganization("012_34", "G1300", 2, 1, 4, *group);
  ASSERT_EQ(first.size(), full.size());
  EXPECT_EQ(first[0].interfaceId, 44);
  EXPECT_EQ(first[0].rows[0][0], "stage_1st_clear_organization");

  const KpiEventList dispatch = BuildDispatchOrganization(7, 12, *group);
  EXPECT_EQ(Places(dispatch, 3), full);
  ASSERT_FALSE(dispatch.empty());
  EXPECT_EQ(dispatch[0].interfaceId, 50);
  EXPECT_EQ(std::vector<std::string>(dispatch[0].rows[0].begin(), dispatch[0].rows[0].begin() + 4),
            (std::vector<std::string>{"dispatch_organization", "gd0007", "12", "0"}));

  group->setRaid(true);
  EXPECT_EQ(
      Places(BuildDispatchOrganization(7, 12, *group), 3),
      (std::vector<std::string>{"raid team unit team1_1_unit", "raid team sfs team1_1_sfs",
                                "raid team unit team1_3_unit", "raid team char team1_3_char",
                                "raid team unit team1_4_unit", "raid team char team1_4_char"}));
}

TEST_F(KpiOrganizationTest, UnitAndCharacterValuesFollowTheirColumns) {
  Military::Machine* machine = NewMachine(kUnit);
  machine->level = 12;
  Military::OptionPart* plate = NewPart(100);
  machine->fitOptionPart(plate, 1);
  ASSERT_EQ(machine->getOptionPart(1), plate);
  ASSERT_TRUE(plate->isActive());
  std::vector<std::string> unit;
  AddUnitValues(&unit, *machine);
  ASSERT_EQ(unit.size(), 16u);
  EXPECT_EQ(unit[0], "G1300U00100");
  EXPECT_EQ(unit[1], "12");
  EXPECT_EQ(unit[2], std::to_string(machine->getMaxHp()));
  EXPECT_EQ(unit[12], std::to_string(machine->spec.GetPrice()));
  EXPECT_EQ(unit[13], "");
  EXPECT_EQ(unit[14], "op0100");
  EXPECT_EQ(unit[15], "");

  Military::Character* character = NewCharacter(kPilot);
  character->level = 30;
  std::vector<std::string> chara;
  AddCharacterValues(&chara, *character);
  ASSERT_EQ(chara.size(), 19u);
  EXPECT_EQ(chara[0], "G1300C00100");
  EXPECT_EQ(chara[1], "30");
  EXPECT_EQ(chara[2], std::to_string(character->getStat(Military::Character::kShot)));
  EXPECT_EQ(chara[12], std::to_string(character->getStat(Military::Character::kCharm)));
  for (int i = 13; i < 19; ++i) EXPECT_EQ(chara[i], "") << i;
}

TEST_F(KpiOrganizationTest, MusicSettingsReportCountingCharactersSeriesAndScenes) {
  // Own character 0 with BGM number 42; record 0 holds its six slots.
  Database::BBMyCharacterParam own = Database::GetMyCharacterParam(0);
  own.SetSpecId(kPreset);
  own.SetValueC(42);
  UserBgm::CharacterMusicRecord* records = UserBgm::GetCharacterRecords();
  const uint32_t ownWords[6] = {0 * 4 + 0, 7 * 4 + 1, 8 * 4 + 2, 9 * 4 + 3, 5 * 4 + 0, 0};
  for (int s = 0; s < 6; ++s) records[0].slots[s].source = ownWords[s];
  // Own record 1 without own character; records 25 (listed) and 26 (not).
  auto setId = [](UserBgm::CharacterMusicRecord* r, const SpecId& id) {
    for (int i = 0; i < 4; ++i) {
      r->specId[i] = static_cast<uint8_t>(id.series >> (8 * i));
      r->specId[4 + i] = static_cast<uint8_t>(id.second >> (8 * i));
    }
  };
  setId(&records[0], kPreset);
  setId(&records[1], kCrew);  // counts only while own character 1 exists
  setId(&records[25], kPilot);
  setId(&records[26], kCrew);
  records[25].slots[0].source = 5 * 4 + 0;
  Military::Character* listed = NewCharacter(kPilot);
  ASSERT_GE(Briefing::BBCharaList::AddList(listed->getIndex(), -1, false), 0);
  UserBgm::GetMenuSlots()[12].source = 300 * 4 + 3;
  UserBgm::GetSceneSlot(7)->source = 25 * 4 + 1;

  native::testing::LogCapture logged;
  const KpiEventList events = BuildEditBgm();
  EXPECT_EQ(logged.Text(), "KPI_IF 47 エディットBGM情報 : ");
  std::vector<std::vector<std::string>> rows;
  for (const KpiNoColumnData& e : events) {
    EXPECT_EQ(e.interfaceId, 47);
    EXPECT_EQ(e.columns.size(), 6u);
    ASSERT_EQ(e.rows.size(), 1u);
    rows.push_back(e.rows[0]);
  }
  ASSERT_EQ(rows.size(), 6u + 6u + 13u + 8u);
  using Row = std::vector<std::string>;
  const Row expected[] = {
      {"bgminfo_edit", "chara_list", "G1300C00300", "1", "default", "042"},
      {"bgminfo_edit", "chara_list", "G1300C00300", "2", "original", "007"},
      {"bgminfo_edit", "chara_list", "G1300C00300", "3", "special", "008"},
      {"bgminfo_edit", "chara_list", "G1300C00300", "4", "user_bgm", "000"},
      {"bgminfo_edit", "chara_list", "G1300C00300", "5", "default", "042"},
      {"bgminfo_edit", "chara_list", "G1300C00300", "6", "default", "042"},
      {"bgminfo_edit", "chara_list", "G1300C00100", "1", "default", "005"},
  };
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(rows[i], expected[i]) << i;
  EXPECT_EQ(rows[12], (Row{"bgminfo_edit", "series_list", "G0880", "0", "default", "000"}));
  EXPECT_EQ(rows[24], (Row{"bgminfo_edit", "series_list", "G1310", "0", "user_bgm", "000"}));
  EXPECT_EQ(rows[25], (Row{"bgminfo_edit", "briefing", "", "0", "default", "000"}));
  EXPECT_EQ(rows[32], (Row{"bgminfo_edit", "secret", "", "0", "original", "025"}));
}

constexpr int32_t kStage = 12345;

// The rules data set with one stage, 12345 of the series "G1300"; the
// telemetry service waits offline with consent, so what a send operation
// builds is stored (the organisations at stage clears keep for later).
class KpiOrganizationSendTest : public KpiOrganizationTest {
 protected:
  std::map<Database::Table, std::string> Data() override {
    std::map<Database::Table, std::string> tables = RulesTest::Tables();
    DatabaseTest::Image stages = DatabaseTest::TableHeader(Database::kStageList, 12 + 104);
    stages.S32(8, 1).S32(12, kStage).U32(16, Database::parseSeriesCode("G1300", false));
    tables[Database::kStageList] = stages.Bytes();
    return tables;
  }
  void SetUp() override {
    KpiOrganizationTest::SetUp();
    Settings settings;
    settings.baseUrl = "https://telemetry.invalid/000000/api/";
    SetSettings(settings);
    ResetServiceState();
    GetOfflineDataBank().Clear();
    Agreement::GetSystemParameter().SetAnalyticsConsent(true);
    Initialize();
  }
  void TearDown() override {
    SetSettings(Settings{});
    ResetServiceState();
    GetOfflineDataBank().Clear();
    Agreement::GetSystemParameter().Reset();
    KpiOrganizationTest::TearDown();
  }
};

TEST_F(KpiOrganizationSendTest, StageClearOrganizationsAreStoredOnlyForTheirClears) {
  Military::Group* group = FullGroup();
  Briefing::StageClearBuffer::AddStage(kStage);
  Briefing::StageClearBuffer::StageClearCountIncrement(kStage, 1);
  Briefing::StageClearBuffer::StageClearCountIncrement(kStage, 2);
  Briefing::StageClearBuffer::StageClearCountIncrement(kStage, 2);

  struct Case {
    const char* name;
    std::function<void()> send;
    std::function<KpiEventList()> events;  // null: nothing stored
    const char* line;                      // a line it prints, or ""
  };
  const std::vector<Case> cases = {
      {"first clear", [&] { SendStageFirstClearOrganization(kStage, 1, 3, *group); },
       [&] { return BuildStageFirstClearOrganization("012_34", "G1300", 1, 1, 3, *group); }, ""},
      {"first clear of a second clear",
       [&] { SendStageFirstClearOrganization(kStage, 2, 3, *group); }, nullptr,
       "KPI_IF 44 ステージ初回クリア時の編成 : "
       "初回クリアしたステージではないため送信しませんでした。\n"},
      {"clear", [&] { SendStageClearOrganization(kStage, 2, 1, *group); },
       [&] { return BuildStageClearOrganization("012_34", "G1300", 2, 2, 1, *group); }, ""},
      {"clear of an uncleared stage", [&] { SendStageClearOrganization(kStage, 0, 1, *group); },
       nullptr,
       "KPI_IF 45 ステージクリア時の編成情報 : "
       "クリアしたステージではないため送信しませんでした。\n"},
      {"clear of no stage", [&] { SendStageClearOrganization(kStage + 1, 2, 1, *group); }, nullptr,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetOfflineDataBank().Clear();
    native::testing::LogCapture logged;
    c.send();
    const std::vector<OfflineRecord> records = GetOfflineDataBank().Records();
    if (!c.events) {
      EXPECT_TRUE(records.empty());
    } else {
      ASSERT_EQ(records.size(), 1u);
      KpiEventList expected = c.events();
      ASSERT_FALSE(expected.empty());
      for (KpiNoColumnData& e : expected) StampEvent(e, FormatUtcTime(records[0].time));
      EXPECT_EQ(records[0].payload, PackKpiParams(expected));
    }
    if (*c.line != '\0') {
      EXPECT_TRUE(logged.Contains(c.line)) << logged.Text();
    }
  }
}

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

// Logged in with consent to a telemetry server on 127.0.0.1: what a send
// operation builds is posted at once.
class KpiOrganizationOnlineTest : public KpiOrganizationTest {
 protected:
  void SetUp() override {
    KpiOrganizationTest::SetUp();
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
    KpiOrganizationTest::TearDown();
  }

  std::vector<std::string> Bodies() const {
    std::vector<std::string> bodies;
    for (const testsupport::SeenRequest& r : server_.Requests())
      if (r.path == "/env/sys/kpi") bodies.push_back(r.body);
    return bodies;
  }
  static bool EndsWith(const std::string& body, const KpiEventList& events) {
    const Bytes params = PackKpiParams(events);
    const std::string tail(params.begin(), params.end());
    return body.size() >= tail.size() &&
           body.compare(body.size() - tail.size(), tail.size(), tail) == 0;
  }
  // The request bodies `send` posted (a marker event posted after it
  // shows when the sender is through).
  std::vector<std::string> Posted(const std::function<void()>& send) {
    const size_t before = Bodies().size();
    send();
    SendTitlePlay(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<std::string> bodies = Bodies();
    while (std::chrono::steady_clock::now() < until &&
           !(bodies.size() > before && EndsWith(bodies.back(), {BuildTitlePlay(true)}))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      bodies = Bodies();
    }
    EXPECT_GE(bodies.size(), before + 1);
    if (bodies.size() <= before + 1) return {};
    return std::vector<std::string>(bodies.begin() + static_cast<std::ptrdiff_t>(before),
                                    bodies.end() - 1);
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

TEST_F(KpiOrganizationOnlineTest, DispatchMusicAndOwnCharacterEventsArePostedWhole) {
  Military::Group* group = FullGroup();
  Database::BBMyCharacterParam own = Database::GetMyCharacterParam(4);
  own.SetSpecId(kPreset);
  own.SetBirthMonth(11);
  own.SetBirthDay(3);
  own.SetValueC(77);
  uint8_t* record = own.Data();
  record[Database::BBMyCharacterParam::kVariantOffset] = 1;
  record[Database::BBMyCharacterParam::kTypeOffset] = 2;
  const SpecId voice = Database::MakeSpecId("G1300C00200");
  for (int i = 0; i < 4; ++i) {
    record[8 + i] = static_cast<uint8_t>(kPilot.series >> (8 * i));
    record[12 + i] = static_cast<uint8_t>(kPilot.second >> (8 * i));
    record[16 + i] = static_cast<uint8_t>(voice.series >> (8 * i));
    record[20 + i] = static_cast<uint8_t>(voice.second >> (8 * i));
  }
  UserBgm::GetMenuSlots()[0].source = 12 * 4 + 1;
  Briefing::OperationsStatusBuffer::Open(31);
  Briefing::OperationsStatusBuffer::SetFirstCounter(31, 1);
  Briefing::OperationsStatusBuffer::SetSecondCounter(31, 4);

  struct Case {
    const char* name;
    std::function<void()> send;
    std::function<KpiEventList()> events;  // null: nothing posted
  };
  const std::vector<Case> cases = {
      {"dispatch", [&] { SendDispatchOrganizationList(7, 3, *group); },
       [&] { return BuildDispatchOrganization(7, 3, *group); }},
      {"dispatch of a mission with a status entry", [&] { SendDispatchOrganization(31, *group); },
       [&] { return BuildDispatchOrganization(31, 4, *group); }},
      {"dispatch of a mission without a status entry",
       [&] { SendDispatchOrganization(32, *group); }, nullptr},
      {"dispatch count of a mission with a status entry", [] { SendDispatchCount(31); },
       [] { return KpiEventList{BuildDispatchCount(31, 4)}; }},
      {"dispatch count of a mission without a status entry", [] { SendDispatchCount(32); },
       nullptr},
      {"dispatch count of an id past 16 bits", [] { SendDispatchCount(65536 + 31); }, nullptr},
      {"music", [] { SendEditBgmInfo(); }, [] { return BuildEditBgm(); }},
      {"own character 5", [] { SendMyCharacter(5); },
       [] {
         return KpiEventList{
             BuildMyCharacter(5, "G1300C00300", 1, 11, 3, 2, "G1300C00100", "G1300C00200", 77)};
       }},
      {"own character 0", [] { SendMyCharacter(0); }, nullptr},
      {"own character 26", [] { SendMyCharacter(26); }, nullptr},
  };
  native::testing::LogCapture quiet;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> posted = Posted(c.send);
    if (!c.events) {
      EXPECT_TRUE(posted.empty());
      continue;
    }
    ASSERT_EQ(posted.size(), 1u) << "one request for the whole list";
    const KpiEventList expected = c.events();
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(EndsWith(posted[0], expected));
  }
}

}  // namespace
}  // namespace Kpi
