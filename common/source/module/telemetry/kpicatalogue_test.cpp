#include "common/source/module/telemetry/kpicatalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/source/system/telemetry/kpiinterfacetable.h"
#include "native/testsupport/logcapture.h"

namespace {

// "name:t name:n ..." of an event's columns.
std::string Columns(const Kpi::KpiNoColumnData& event) {
  std::string text;
  for (const Kpi::KpiColumn& c : event.columns) {
    if (!text.empty()) text += ' ';
    text += c.name + (c.type == Kpi::kColumnNumeric ? ":n"
                      : c.type == Kpi::kColumnText  ? ":t"
                                                    : ":?");
  }
  return text;
}

// "a|b|..." of one row.
std::string Row(const std::vector<std::string>& row) {
  std::string text;
  for (size_t i = 0; i < row.size(); ++i) text += (i ? "|" : "") + row[i];
  return text;
}

TEST(KpiCatalogue, EveryBuilderMakesItsTableAndPrintsItsLinePrefix) {
  struct Case {
    const char* name;
    std::function<Kpi::KpiNoColumnData()> build;
    int32_t interfaceId;
    const char* columns;
    const char* row;
    const char* printed;
  };
  const Case cases[] = {
      {"title start", [] { return Kpi::BuildTitlePlay(true); }, 5, "mode:t", "start",
       "KPI_IF 5 ゲームタイトルプレイ : start : "},
      {"title end", [] { return Kpi::BuildTitlePlay(false); }, 5, "mode:t", "end",
       "KPI_IF 5 ゲームタイトルプレイ : end : "},
      {"ending", [] { return Kpi::BuildEndingReached("G1300"); }, 7, "mode:t series:t",
       "ending|G1300", "KPI_IF 7 到達 : ending : G1300 : "},
      {"quest modulo 65536", [] { return Kpi::BuildQuestReached(65536 + 12); }, 7, "mode:t id:n",
       "quest|12", "KPI_IF 7 到達 : quest : 12 : "},
      {"capital", [] { return Kpi::BuildCapital(-250); }, 10, "mode:t num:n", "capital|-250",
       "KPI_IF 10 ゲーム内通貨 : -250 : "},
      {"game mode", [] { return Kpi::BuildGameMode(Kpi::kModeGroupDispatch, true); }, 14,
       "mode:t game_mode:t", "start|group_dispatch",
       "KPI_IF 14 ゲームモードプレイ : group_dispatch : start : "},
      {"game mode out of range", [] { return Kpi::BuildGameMode(5, false); }, 14,
       "mode:t game_mode:t", "end|", "KPI_IF 14 ゲームモードプレイ :  : end : "},
      {"game language", [] { return Kpi::BuildGameLanguage("ja"); }, 22, "mode:t language:t",
       "game_language|ja", "KPI_IF 22 ゲーム言語設定 : ja : "},
      {"hard language", [] { return Kpi::BuildHardLanguage("pt-BR"); }, 23, "mode:t language:t",
       "hard_language|pt-BR", "KPI_IF 23 ハード言語設定 : pt-BR : "},
      {"stage play count (no blank at the end)",
       [] { return Kpi::BuildStagePlayCount("012_34", "G1300", 2, 3); }, 42,
       "mode:t stage_id:t series_id:t difficult_id:n stage_totalnumber_clear:n",
       "stage_playnumber|012_34|G1300|2|3", "KPI_IF 42 ステージプレイ回数 : 012_34 : 3 :"},
      {"first clear time", [] { return Kpi::BuildStageFirstClearTime("001_01", "G0880", 0, 5400); },
       43, "mode:t stage_id:t series_id:t difficult_id:n time:n",
       "stage_1st_cleartime|001_01|G0880|0|5400", "KPI_IF 43 ステージ初回クリア所要時間 : "},
      {"my character",
       [] { return Kpi::BuildMyCharacter(3, "main", 1, 4, 7, 2, "tex", "voice", 5); }, 46,
       "mode:t registered_no:n main_id:t gender_type:t birthday:n blood_type:t texture_id:t "
       "voice_id:t bgm_id:t",
       "mycharacter|3|main|female|04-07|ab|tex|voice|005",
       "KPI_IF 46 マイキャラクター情報 : mycharacter : "},
      {"my character with codes out of range",
       [] { return Kpi::BuildMyCharacter(1, "m", 2, 12, 31, 5, "t", "v", 120); }, 46,
       "mode:t registered_no:n main_id:t gender_type:t birthday:n blood_type:t texture_id:t "
       "voice_id:t bgm_id:t",
       "mycharacter|1|m||12-31||t|v|120", "KPI_IF 46 マイキャラクター情報 : mycharacter : "},
      {"my character deleted", [] { return Kpi::BuildMyCharacterDelete(25); }, 46,
       "mode:t registered_no:n main_id:t gender_type:t birthday:n blood_type:t texture_id:t "
       "voice_id:t bgm_id:t",
       "mycharacter|25|delete||||||", "KPI_IF 46 マイキャラクター情報 : delete : "},
      {"content profile", [] { return Kpi::BuildDlcProfile(50, 1, 2, 3); }, 48,
       "mode:t dlc_total_profile:n dlc_unit_profile:n dlc_ws_profile:n dlc_chara_profile:n",
       "dlc_profile_info|50|1|2|3", "KPI_IF 48 DLCプロフィール情報 : "},
      {"dispatch count", [] { return Kpi::BuildDispatchCount(12, 4); }, 49,
       "mode:t dispatch_id:t dispatch_num:n", "dispatch_info|gd0012|4", "KPI_IF 49 派遣回数 : "},
      {"items held", [] { return Kpi::BuildItemHoldings(9); }, 51, "mode:t totalnum:n",
       "current_item|9", "KPI_IF 51 時短アイテム所持数 : 9 : "},
      {"items used", [] { return Kpi::BuildItemConsumed(7, 2); }, 52, "mode:t dispatch_id:t num:n",
       "consumed_item|gd0007|2", "KPI_IF 52 時短アイテム累計消費数 : gd0007 : 2 : "},
      {"skill use", [] { return Kpi::BuildSkillUse("012_34", "G1300", 1, 1, 42, 6); }, 53,
       "mode:t stage_id:t series_id:t difficult_id:n group_type:t skill_id:t used_num:n",
       "skillinfo_used|012_34|G1300|1|raid|sk0042|6", "KPI_IF 53 スキル使用回数 : sk0042 : 6 : "},
      {"battle animation counts", [] { return Kpi::BuildBattleAnimePlayCount("a", "b", 10, 4); },
       54, "mode:t stage_id:t series_id:t play_chance:n play_num:n",
       "battleanim_playcount|a|b|10|4", "KPI_IF 54 戦闘アニメーション再生数 : 4 / 10 : "},
      {"battle animation of the player's unit",
       [] { return Kpi::BuildBattleAnimeInfo(true, "G1300U00300", "G1300C00100", 1, 3); }, 55,
       "mode:t side_type:n role_type:t unit_id:t chara_id:t command_type:n weapon_no:n",
       "battleanim_info|0|unit|G1300U00300|G1300C00100|1|3",
       "KPI_IF 55 戦闘アニメーション情報 : player : G1300U00300 : "},
      {"battle animation of an enemy warship",
       [] { return Kpi::BuildBattleAnimeInfo(false, "G1300W00200", "", 0, 0); }, 55,
       "mode:t side_type:n role_type:t unit_id:t chara_id:t command_type:n weapon_no:n",
       "battleanim_info|1|ws|G1300W00200||0|0",
       "KPI_IF 55 戦闘アニメーション情報 :  enemy : G1300W00200 : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::LogCapture logged;
    const Kpi::KpiNoColumnData event = c.build();
    EXPECT_EQ(event.interfaceId, c.interfaceId);
    EXPECT_EQ(Columns(event), c.columns);
    ASSERT_EQ(event.rows.size(), 1u);
    EXPECT_EQ(Row(event.rows[0]), c.row);
    EXPECT_EQ(event.rows[0].size(), event.columns.size());
    EXPECT_EQ(logged.Text(), c.printed);
  }
}

TEST(KpiCatalogue, LevelEventsCarryTwelveBandsPerArray) {
  Kpi::LevelBandCounts units{}, warships{}, characters{};
  units[0] = 4;
  units[11] = 1;
  warships[5] = 2;
  characters[10] = 7;
  native::testing::LogCapture logged;
  const Kpi::KpiEventList events = Kpi::BuildLevelReached(units, warships, characters);
  EXPECT_EQ(logged.Text(), "KPI_IF 7 到達 : lv : ");
  ASSERT_EQ(events.size(), 3u);
  const std::string columns =
      "mode:t lv1_1:n lv2_10:n lv11_20:n lv21_30:n lv31_40:n lv41_50:n lv51_60:n lv61_70:n "
      "lv71_80:n lv81_90:n lv91_98:n lv99_99:n";
  const char* rows[] = {"level_ms|4|0|0|0|0|0|0|0|0|0|0|1", "level_ws|0|0|0|0|0|2|0|0|0|0|0|0",
                        "level_chara|0|0|0|0|0|0|0|0|0|0|7|0"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].interfaceId, 7);
    EXPECT_EQ(Columns(events[i]), columns);
    ASSERT_EQ(events[i].rows.size(), 1u);
    EXPECT_EQ(Row(events[i].rows[0]), rows[i]);
  }

  struct Band {
    int32_t level;
    int band;
  };
  const Band bands[] = {{0, -1},  {1, 0},   {2, 1},    {10, 1}, {11, 2},
                        {98, 10}, {99, 11}, {100, -1}, {-5, -1}};
  for (const Band& b : bands) EXPECT_EQ(Kpi::GetLevelBand(b.level), b.band) << b.level;
}

TEST(KpiCatalogue, StampPutsTheDateColumnInFront) {
  Kpi::KpiNoColumnData event = Kpi::BuildGameMode(Kpi::kModeGallery, false);
  event.rows.push_back({"start", "gallery"});
  Kpi::StampEvent(event, "2024-05-01 10:00:00.000");
  EXPECT_EQ(Columns(event), "date:t mode:t game_mode:t");
  EXPECT_EQ(Row(event.rows[0]), "2024-05-01 10:00:00.000|end|gallery");
  EXPECT_EQ(Row(event.rows[1]), "2024-05-01 10:00:00.000|start|gallery");
}

}  // namespace

namespace {

// Each enumeration text at its first and last value and just outside.
TEST(KpiCatalogue, EnumerationTextsNameTheirValuesAndNothingOutside) {
  struct Case {
    std::function<std::string(int32_t)> text;
    int32_t value;
    const char* expected;
  };
  const auto s = [](const char* t) { return std::string(t); };
  const std::function<std::string(int32_t)> rank = [&](int32_t v) {
    return s(Kpi::AptitudeRankText(v));
  };
  const std::function<std::string(int32_t)> position = [&](int32_t v) {
    return s(Kpi::PositionText(v));
  };
  const std::function<std::string(int32_t)> roleType = [&](int32_t v) {
    return s(Kpi::RoleTypeText(v));
  };
  const std::function<std::string(int32_t)> crew = [&](int32_t v) {
    return s(Kpi::CrewRoleText(v));
  };
  const std::function<std::string(int32_t)> scene = [&](int32_t v) {
    return s(Kpi::BgmSceneText(v));
  };
  const std::function<std::string(int32_t)> master = [](int32_t v) {
    return Kpi::MasterRoleText(v);
  };
  const std::function<std::string(int32_t)> team = [](int32_t v) {
    return Kpi::TeamRoleText(2, 4, v);
  };
  const std::function<std::string(int32_t)> kind = [&](int32_t v) {
    return s(Kpi::BgmKindText(static_cast<uint32_t>(v)));
  };
  const std::function<std::string(int32_t)> number = [](int32_t v) {
    return Kpi::BgmNumberText(static_cast<uint32_t>(v));
  };
  const std::function<std::string(int32_t)> charaNumber = [](int32_t v) {
    return Kpi::CharaBgmNumberText(static_cast<uint32_t>(v), 42);
  };
  const Case cases[] = {
      {rank, 0, "E"},
      {rank, 5, "S"},
      {rank, 6, ""},
      {rank, -1, ""},
      {position, 1, "bridge"},
      {position, 3, "team"},
      {position, 4, ""},
      {roleType, 0, "crew"},
      {roleType, 4, "sfs"},
      {roleType, 5, ""},
      {crew, 0, "captain"},
      {crew, 5, "guest"},
      {crew, 6, ""},
      {scene, 0, "briefing"},
      {scene, 2, "player_after_event"},
      {scene, 7, "secret"},
      {scene, 8, ""},
      {master, Kpi::kRoleWs, "ws"},
      {master, Kpi::kRoleUnit, "master_unit"},
      {master, Kpi::kRoleSfs, "master_sfs"},
      {master, Kpi::kRoleChar, "master_char"},
      {team, Kpi::kRoleChar, "team2_4_char"},
      {team, Kpi::kRoleSfs, "team2_4_sfs"},
      {kind, 7 * 4 + 0, "default"},
      {kind, 7 * 4 + 3, "user_bgm"},
      {number, 7 * 4 + 1, "007"},
      {number, 1234 * 4 + 2, "1234"},
      {number, 9 * 4 + 3, "000"},
      {charaNumber, 9 * 4 + 0, "042"},
      {charaNumber, 9 * 4 + 1, "009"},
      {charaNumber, 9 * 4 + 3, "000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text(c.value), c.expected) << c.value << " " << c.expected;
}

}  // namespace
