#pragma once
// The catalogue of telemetry events: one builder per event kind. Each
// builder takes its values as arguments (texts already formed by the
// caller where a value is a text), returns the finished event (or a list
// of events) and prints the start of the event's debug line, without a
// line end: "KPI_IF <interface id> <interface name> : ...". The builders
// neither send nor store anything; the telemetry service decides that.

#include <array>
#include <cstdint>
#include <string>

#include "common/source/system/telemetry/kpievent.h"

namespace Kpi {

// Level bands of the level events: twelve inclusive ranges 1-1, 2-10,
// 11-20, ..., 81-90, 91-98, 99-99.
inline constexpr int kLevelBandCount = 12;
using LevelBandCounts = std::array<int32_t, kLevelBandCount>;
struct LevelBand {
  int32_t low;
  int32_t high;
};
inline constexpr LevelBand kLevelBands[kLevelBandCount] = {{1, 1},   {2, 10},  {11, 20}, {21, 30},
                                                           {31, 40}, {41, 50}, {51, 60}, {61, 70},
                                                           {71, 80}, {81, 90}, {91, 98}, {99, 99}};
// The band of a level (first matching), -1 for a level in none.
int GetLevelBand(int32_t level);

// Enumeration texts; "" for any value outside the list.
const char* GenderText(int32_t gender);        // "male", "female"
const char* BloodTypeText(int32_t bloodType);  // "a", "b", "ab", "o", "unknown"
const char* GroupTypeText(int32_t raidFlag);   // "ws" for 0, "raid" otherwise
// Terrain aptitude ranks 0..5: "E", "D", "C", "B", "A", "S".
const char* AptitudeRankText(int32_t rank);
// Organisation records.
enum OrganizationPosition : int32_t {
  kPositionWs,
  kPositionBridge,
  kPositionMaster,
  kPositionTeam
};
enum OrganizationRoleType : int32_t { kRoleCrew, kRoleChar, kRoleUnit, kRoleWs, kRoleSfs };
const char* PositionText(int32_t position);  // "ws", "bridge", "master", "team"
const char* RoleTypeText(int32_t roleType);  // "crew", "char", "unit", "ws", "sfs"
// The kind word inside role texts: "char" (1), "unit" (2), "sfs" (4).
const char* MachineKindText(int32_t roleType);
// Crew slots 0..5: "captain", "dep_cap", "comms", "nav", "maint", "guest".
const char* CrewRoleText(int32_t slot);
// "ws" for the warship kind, else "master_" and the kind word.
std::string MasterRoleText(int32_t roleType);
// "team<team>_<slot>_<kind word>" (team and slot counted from 1).
std::string TeamRoleText(int32_t teamNumber, int32_t slotNumber, int32_t roleType);

// Music settings: scene kinds 0..7 and the kind in bits 0-1 of a setting
// word (the BGM number in bits 2-31).
const char* BgmSceneText(int32_t scene);
const char* BgmKindText(uint32_t word);  // "default", "original", "special", "user_bgm"
// "%03d" of the word's number; "000" for user music (kind 3).
std::string BgmNumberText(uint32_t word);
// As BgmNumberText, but kind 0 writes the own character's number.
std::string CharaBgmNumberText(uint32_t word, int32_t ownBgmNumber);

// Interface 5: "start" or "end" of a play session.
KpiNoColumnData BuildTitlePlay(bool start);
// Interface 7: an ending reached in a series.
KpiNoColumnData BuildEndingReached(const std::string& seriesText);
// Interface 7: a quest reached; the number is written modulo 65,536.
KpiNoColumnData BuildQuestReached(int32_t questNumber);
// Interface 7: one event per array, "level_ms" (units), "level_ws"
// (warships), "level_chara" (characters), each with its 12 band counts.
KpiEventList BuildLevelReached(const LevelBandCounts& units, const LevelBandCounts& warships,
                               const LevelBandCounts& characters);
// One event of the three above (prints nothing).
KpiNoColumnData BuildLevelBands(const char* name, const LevelBandCounts& counts);
// Interface 10: the capital.
KpiNoColumnData BuildCapital(int64_t amount);
// Interface 14: start or end of a game mode (GameMode of
// kpiinterfacetable.h; another index gives an empty mode name).
KpiNoColumnData BuildGameMode(int32_t mode, bool start);
// Interfaces 22 and 23: the game's and the platform's language tags.
KpiNoColumnData BuildGameLanguage(const std::string& language);
KpiNoColumnData BuildHardLanguage(const std::string& language);
// Interface 42: how often a stage was cleared.
KpiNoColumnData BuildStagePlayCount(const std::string& stageText, const std::string& seriesText,
                                    int32_t difficulty, int32_t clearCount);
// Interface 43: the time of a stage's first clear.
KpiNoColumnData BuildStageFirstClearTime(const std::string& stageText,
                                         const std::string& seriesText, int32_t difficulty,
                                         int64_t time);
// Interface 46: an own character's profile, and its deletion.
KpiNoColumnData BuildMyCharacter(int32_t registrationNumber, const std::string& mainIdText,
                                 int32_t gender, int32_t birthdayFirst, int32_t birthdaySecond,
                                 int32_t bloodType, const std::string& textureIdText,
                                 const std::string& voiceIdText, int32_t bgmNumber);
KpiNoColumnData BuildMyCharacterDelete(int32_t registrationNumber);
// Interface 48: content-pack profile counts.
KpiNoColumnData BuildDlcProfile(int32_t total, int32_t units, int32_t warships, int32_t characters);
// Interface 49: how often a dispatch mission was run.
KpiNoColumnData BuildDispatchCount(int32_t dispatchNumber, int32_t count);
// Interfaces 51 and 52: time-shortening items held, and used on a mission.
KpiNoColumnData BuildItemHoldings(int32_t count);
KpiNoColumnData BuildItemConsumed(int32_t dispatchNumber, int32_t count);
// Interface 53: how often a skill was used on a stage.
KpiNoColumnData BuildSkillUse(const std::string& stageText, const std::string& seriesText,
                              int32_t difficulty, int32_t raidFlag, int32_t skillNumber,
                              int32_t count);
// Interface 54: battle animations offered and played on a stage.
KpiNoColumnData BuildBattleAnimePlayCount(const std::string& stageText,
                                          const std::string& seriesText, int32_t chances,
                                          int32_t plays);
// Interface 55: one played battle animation; the role is "unit" when the
// unit id's kind letter is 'U', else "ws".
KpiNoColumnData BuildBattleAnimeInfo(bool playerSide, const std::string& unitIdText,
                                     const std::string& characterIdText, int32_t commandType,
                                     int32_t weaponNumber);

}  // namespace Kpi
