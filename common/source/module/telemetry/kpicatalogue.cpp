#include "common/source/module/telemetry/kpicatalogue.h"

#include <cstdio>
#include <utility>

#include "common/source/system/telemetry/kpiinterfacetable.h"
#include "native/log.h"

namespace Kpi {
namespace {

constexpr int32_t kTitlePlay = 5;
constexpr int32_t kReached = 7;
constexpr int32_t kCapital = 10;
constexpr int32_t kGameModePlay = 14;
constexpr int32_t kGameLanguage = 22;
constexpr int32_t kHardLanguage = 23;
constexpr int32_t kStagePlayCount = 42;
constexpr int32_t kStageFirstClearTime = 43;
constexpr int32_t kMyCharacter = 46;
constexpr int32_t kDlcProfile = 48;
constexpr int32_t kDispatchCount = 49;
constexpr int32_t kItemHoldings = 51;
constexpr int32_t kItemConsumed = 52;
constexpr int32_t kSkillUse = 53;
constexpr int32_t kBattleAnimePlayCount = 54;
constexpr int32_t kBattleAnimeInfo = 55;

// Quest numbers travel as unsigned 16-bit values.
constexpr uint32_t kQuestNumberModulus = 65536;
// Position of the kind letter in a spec id's text ("G1300U00300").
constexpr size_t kSpecIdKindPosition = 5;

constexpr KpiColumn T(const char* name) { return KpiColumn{name, kColumnText}; }
constexpr KpiColumn N(const char* name) { return KpiColumn{name, kColumnNumeric}; }

KpiNoColumnData MakeEvent(int32_t id, std::vector<KpiColumn> columns,
                          std::vector<std::string> row) {
  KpiNoColumnData event;
  event.interfaceId = id;
  event.columns = std::move(columns);
  event.rows.push_back(std::move(row));
  return event;
}

std::string Decimal(int64_t value) { return std::to_string(value); }

std::string Format(const char* format, int value) {
  char text[32];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

const char* Name(int32_t id) { return GetInterfaceName(id); }

}  // namespace

int GetLevelBand(int32_t level) {
  for (int i = 0; i < kLevelBandCount; ++i) {
    if (level >= kLevelBands[i].low && level <= kLevelBands[i].high) return i;
  }
  return -1;
}

const char* GenderText(int32_t gender) {
  static constexpr const char* kTexts[] = {"male", "female"};
  return gender >= 0 && gender < 2 ? kTexts[gender] : "";
}

const char* BloodTypeText(int32_t bloodType) {
  static constexpr const char* kTexts[] = {"a", "b", "ab", "o", "unknown"};
  return bloodType >= 0 && bloodType < 5 ? kTexts[bloodType] : "";
}

const char* GroupTypeText(int32_t raidFlag) { return raidFlag != 0 ? "raid" : "ws"; }

namespace {
template <size_t N>
const char* Pick(const char* const (&texts)[N], int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(N) ? texts[index] : "";
}
}  // namespace

const char* AptitudeRankText(int32_t rank) {
  static constexpr const char* kTexts[] = {"E", "D", "C", "B", "A", "S"};
  return Pick(kTexts, rank);
}

const char* PositionText(int32_t position) {
  static constexpr const char* kTexts[] = {"ws", "bridge", "master", "team"};
  return Pick(kTexts, position);
}

const char* RoleTypeText(int32_t roleType) {
  static constexpr const char* kTexts[] = {"crew", "char", "unit", "ws", "sfs"};
  return Pick(kTexts, roleType);
}

const char* MachineKindText(int32_t roleType) {
  static constexpr const char* kTexts[] = {"", "char", "unit", "", "sfs"};
  return Pick(kTexts, roleType);
}

const char* CrewRoleText(int32_t slot) {
  static constexpr const char* kTexts[] = {"captain", "dep_cap", "comms", "nav", "maint", "guest"};
  return Pick(kTexts, slot);
}

std::string MasterRoleText(int32_t roleType) {
  if (roleType == kRoleWs) return "ws";
  return std::string("master_") + MachineKindText(roleType);
}

std::string TeamRoleText(int32_t teamNumber, int32_t slotNumber, int32_t roleType) {
  return "team" + Decimal(teamNumber) + "_" + Decimal(slotNumber) + "_" + MachineKindText(roleType);
}

const char* BgmSceneText(int32_t scene) {
  static constexpr const char* kTexts[] = {
      "briefing",           "player", "player_after_event", "enemy1",
      "enemy1_after_event", "enemy2", "enemy2_after_event", "secret"};
  return Pick(kTexts, scene);
}

const char* BgmKindText(uint32_t word) {
  static constexpr const char* kTexts[] = {"default", "original", "special", "user_bgm"};
  return Pick(kTexts, word & 3u);
}

namespace {
constexpr uint32_t kUserBgmKind = 3;
std::string BgmNumber(int64_t number) {
  char text[32];
  std::snprintf(text, sizeof(text), "%03lld", static_cast<long long>(number));
  return text;
}
}  // namespace

std::string BgmNumberText(uint32_t word) {
  if ((word & 3u) == kUserBgmKind) return "000";
  return BgmNumber(word >> 2);
}

std::string CharaBgmNumberText(uint32_t word, int32_t ownBgmNumber) {
  if ((word & 3u) == 0) return BgmNumber(ownBgmNumber);
  return BgmNumberText(word);
}

KpiNoColumnData BuildTitlePlay(bool start) {
  const char* word = start ? "start" : "end";
  KpiNoColumnData event = MakeEvent(kTitlePlay, {T("mode")}, {word});
  native::Log("KPI_IF %d %s : %s : ", kTitlePlay, Name(kTitlePlay), word);
  return event;
}

KpiNoColumnData BuildEndingReached(const std::string& seriesText) {
  KpiNoColumnData event = MakeEvent(kReached, {T("mode"), T("series")}, {"ending", seriesText});
  native::Log("KPI_IF %d %s : ending : %s : ", kReached, Name(kReached), seriesText.c_str());
  return event;
}

KpiNoColumnData BuildQuestReached(int32_t questNumber) {
  const std::string number = Decimal(static_cast<uint32_t>(questNumber) % kQuestNumberModulus);
  KpiNoColumnData event = MakeEvent(kReached, {T("mode"), N("id")}, {"quest", number});
  native::Log("KPI_IF %d %s : quest : %s : ", kReached, Name(kReached), number.c_str());
  return event;
}

KpiNoColumnData BuildLevelBands(const char* name, const LevelBandCounts& counts) {
  KpiNoColumnData event;
  event.interfaceId = kReached;
  event.columns.push_back(T("mode"));
  std::vector<std::string> row{name};
  for (int i = 0; i < kLevelBandCount; ++i) {
    event.columns.push_back(KpiColumn{
        "lv" + Decimal(kLevelBands[i].low) + "_" + Decimal(kLevelBands[i].high), kColumnNumeric});
    row.push_back(Decimal(counts[static_cast<size_t>(i)]));
  }
  event.rows.push_back(std::move(row));
  return event;
}

KpiEventList BuildLevelReached(const LevelBandCounts& units, const LevelBandCounts& warships,
                               const LevelBandCounts& characters) {
  KpiEventList events;
  events.push_back(BuildLevelBands("level_ms", units));
  events.push_back(BuildLevelBands("level_ws", warships));
  events.push_back(BuildLevelBands("level_chara", characters));
  native::Log("KPI_IF %d %s : lv : ", kReached, Name(kReached));
  return events;
}

KpiNoColumnData BuildCapital(int64_t amount) {
  const std::string text = Decimal(amount);
  KpiNoColumnData event = MakeEvent(kCapital, {T("mode"), N("num")}, {"capital", text});
  native::Log("KPI_IF %d %s : %s : ", kCapital, Name(kCapital), text.c_str());
  return event;
}

KpiNoColumnData BuildGameMode(int32_t mode, bool start) {
  const char* word = start ? "start" : "end";
  const char* modeName = GetModeName(mode);
  KpiNoColumnData event = MakeEvent(kGameModePlay, {T("mode"), T("game_mode")}, {word, modeName});
  native::Log("KPI_IF %d %s : %s : %s : ", kGameModePlay, Name(kGameModePlay), modeName, word);
  return event;
}

KpiNoColumnData BuildGameLanguage(const std::string& language) {
  KpiNoColumnData event =
      MakeEvent(kGameLanguage, {T("mode"), T("language")}, {"game_language", language});
  native::Log("KPI_IF %d %s : %s : ", kGameLanguage, Name(kGameLanguage), language.c_str());
  return event;
}

KpiNoColumnData BuildHardLanguage(const std::string& language) {
  KpiNoColumnData event =
      MakeEvent(kHardLanguage, {T("mode"), T("language")}, {"hard_language", language});
  native::Log("KPI_IF %d %s : %s : ", kHardLanguage, Name(kHardLanguage), language.c_str());
  return event;
}

KpiNoColumnData BuildStagePlayCount(const std::string& stageText, const std::string& seriesText,
                                    int32_t difficulty, int32_t clearCount) {
  const std::string count = Decimal(clearCount);
  KpiNoColumnData event = MakeEvent(
      kStagePlayCount,
      {T("mode"), T("stage_id"), T("series_id"), N("difficult_id"), N("stage_totalnumber_clear")},
      {"stage_playnumber", stageText, seriesText, Decimal(difficulty), count});
  native::Log("KPI_IF %d %s : %s : %s :", kStagePlayCount, Name(kStagePlayCount), stageText.c_str(),
              count.c_str());
  return event;
}

KpiNoColumnData BuildStageFirstClearTime(const std::string& stageText,
                                         const std::string& seriesText, int32_t difficulty,
                                         int64_t time) {
  KpiNoColumnData event =
      MakeEvent(kStageFirstClearTime,
                {T("mode"), T("stage_id"), T("series_id"), N("difficult_id"), N("time")},
                {"stage_1st_cleartime", stageText, seriesText, Decimal(difficulty), Decimal(time)});
  native::Log("KPI_IF %d %s : ", kStageFirstClearTime, Name(kStageFirstClearTime));
  return event;
}

namespace {

std::vector<KpiColumn> MyCharacterColumns() {
  return {T("mode"),       N("registered_no"), T("main_id"),  T("gender_type"), N("birthday"),
          T("blood_type"), T("texture_id"),    T("voice_id"), T("bgm_id")};
}

}  // namespace

KpiNoColumnData BuildMyCharacter(int32_t registrationNumber, const std::string& mainIdText,
                                 int32_t gender, int32_t birthdayFirst, int32_t birthdaySecond,
                                 int32_t bloodType, const std::string& textureIdText,
                                 const std::string& voiceIdText, int32_t bgmNumber) {
  char birthday[32];
  std::snprintf(birthday, sizeof(birthday), "%02d-%02d", birthdayFirst, birthdaySecond);
  KpiNoColumnData event = MakeEvent(
      kMyCharacter, MyCharacterColumns(),
      {"mycharacter", Decimal(registrationNumber), mainIdText, GenderText(gender), birthday,
       BloodTypeText(bloodType), textureIdText, voiceIdText, Format("%03d", bgmNumber)});
  native::Log("KPI_IF %d %s : mycharacter : ", kMyCharacter, Name(kMyCharacter));
  return event;
}

KpiNoColumnData BuildMyCharacterDelete(int32_t registrationNumber) {
  KpiNoColumnData event =
      MakeEvent(kMyCharacter, MyCharacterColumns(),
                {"mycharacter", Decimal(registrationNumber), "delete", "", "", "", "", "", ""});
  native::Log("KPI_IF %d %s : delete : ", kMyCharacter, Name(kMyCharacter));
  return event;
}

KpiNoColumnData BuildDlcProfile(int32_t total, int32_t units, int32_t warships,
                                int32_t characters) {
  KpiNoColumnData event = MakeEvent(
      kDlcProfile,
      {T("mode"), N("dlc_total_profile"), N("dlc_unit_profile"), N("dlc_ws_profile"),
       N("dlc_chara_profile")},
      {"dlc_profile_info", Decimal(total), Decimal(units), Decimal(warships), Decimal(characters)});
  native::Log("KPI_IF %d %s : ", kDlcProfile, Name(kDlcProfile));
  return event;
}

KpiNoColumnData BuildDispatchCount(int32_t dispatchNumber, int32_t count) {
  KpiNoColumnData event =
      MakeEvent(kDispatchCount, {T("mode"), T("dispatch_id"), N("dispatch_num")},
                {"dispatch_info", Format("gd%04d", dispatchNumber), Decimal(count)});
  native::Log("KPI_IF %d %s : ", kDispatchCount, Name(kDispatchCount));
  return event;
}

KpiNoColumnData BuildItemHoldings(int32_t count) {
  const std::string text = Decimal(count);
  KpiNoColumnData event =
      MakeEvent(kItemHoldings, {T("mode"), N("totalnum")}, {"current_item", text});
  native::Log("KPI_IF %d %s : %s : ", kItemHoldings, Name(kItemHoldings), text.c_str());
  return event;
}

KpiNoColumnData BuildItemConsumed(int32_t dispatchNumber, int32_t count) {
  const std::string id = Format("gd%04d", dispatchNumber);
  const std::string text = Decimal(count);
  KpiNoColumnData event = MakeEvent(kItemConsumed, {T("mode"), T("dispatch_id"), N("num")},
                                    {"consumed_item", id, text});
  native::Log("KPI_IF %d %s : %s : %s : ", kItemConsumed, Name(kItemConsumed), id.c_str(),
              text.c_str());
  return event;
}

KpiNoColumnData BuildSkillUse(const std::string& stageText, const std::string& seriesText,
                              int32_t difficulty, int32_t raidFlag, int32_t skillNumber,
                              int32_t count) {
  const std::string skill = Format("sk%04d", skillNumber);
  const std::string text = Decimal(count);
  KpiNoColumnData event = MakeEvent(kSkillUse,
                                    {T("mode"), T("stage_id"), T("series_id"), N("difficult_id"),
                                     T("group_type"), T("skill_id"), N("used_num")},
                                    {"skillinfo_used", stageText, seriesText, Decimal(difficulty),
                                     GroupTypeText(raidFlag), skill, text});
  native::Log("KPI_IF %d %s : %s : %s : ", kSkillUse, Name(kSkillUse), skill.c_str(), text.c_str());
  return event;
}

KpiNoColumnData BuildBattleAnimePlayCount(const std::string& stageText,
                                          const std::string& seriesText, int32_t chances,
                                          int32_t plays) {
  const std::string chanceText = Decimal(chances);
  const std::string playText = Decimal(plays);
  KpiNoColumnData event =
      MakeEvent(kBattleAnimePlayCount,
                {T("mode"), T("stage_id"), T("series_id"), N("play_chance"), N("play_num")},
                {"battleanim_playcount", stageText, seriesText, chanceText, playText});
  native::Log("KPI_IF %d %s : %s / %s : ", kBattleAnimePlayCount, Name(kBattleAnimePlayCount),
              playText.c_str(), chanceText.c_str());
  return event;
}

KpiNoColumnData BuildBattleAnimeInfo(bool playerSide, const std::string& unitIdText,
                                     const std::string& characterIdText, int32_t commandType,
                                     int32_t weaponNumber) {
  const bool unit =
      unitIdText.size() > kSpecIdKindPosition && unitIdText[kSpecIdKindPosition] == 'U';
  KpiNoColumnData event =
      MakeEvent(kBattleAnimeInfo,
                {T("mode"), N("side_type"), T("role_type"), T("unit_id"), T("chara_id"),
                 N("command_type"), N("weapon_no")},
                {"battleanim_info", playerSide ? "0" : "1", unit ? "unit" : "ws", unitIdText,
                 characterIdText, Decimal(commandType), Decimal(weaponNumber)});
  native::Log("KPI_IF %d %s : %s : %s : ", kBattleAnimeInfo, Name(kBattleAnimeInfo),
              playerSide ? "player" : " enemy", unitIdText.c_str());
  return event;
}

}  // namespace Kpi
