#pragma once
// The send operations of the telemetry events that the game reports with
// values its caller has at hand. Each chooses the dispatch mode of the
// telemetry service (kpiservice.h) and hands it a builder; the builder
// checks the event's condition when it runs (never in the drop mode) and
// builds the event of the catalogue (kpicatalogue.h). Callers use no
// result. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/source/module/telemetry/kpicatalogue.h"

namespace Kpi {

inline constexpr int32_t kEndingEventKey = 1;
inline constexpr int32_t kLevelEventKey = 3;
inline constexpr int32_t kGameModeEventKey = 5;
inline constexpr int32_t kStagePlayCountEventKey = 9;
inline constexpr int32_t kStageFirstClearTimeEventKey = 10;
inline constexpr int32_t kMyCharacterDeleteEventKey = 14;
inline constexpr int32_t kDispatchCountEventKey = 17;
inline constexpr int32_t kItemConsumedEventKey = 20;
inline constexpr int32_t kSkillUseEventKey = 21;
inline constexpr int32_t kBattleAnimePlayCountEventKey = 22;
inline constexpr int32_t kBattleAnimeInfoEventKey = 23;

// Own-character slots are 1..25.
inline constexpr int32_t kMyCharacterSlots = 25;

// The end of a play session (the start is SendTitlePlay(1)).
void SendTitlePlayEnd();
// An ending reached in the series of that text.
void SendEndingReachedText(const std::string& seriesText);
// The level bands of the units, warships and characters.
void SendLevelReachedCounts(const LevelBandCounts& units, const LevelBandCounts& warships,
                            const LevelBandCounts& characters);
// Start (true) or end of a game mode (GameMode of kpiinterfacetable.h).
void SendGameModePlay(int32_t mode, bool start);
void SendGameModeStart(int32_t mode);
void SendGameModeEnd(int32_t mode);

// What the stage events read of a stage when their builder runs.
struct StageValues {
  std::string stageText;   // FormatStageIdText of the stage id
  std::string seriesText;  // the series code text of the stage's series
  int32_t clearCount = 0;  // clears of the stage at the difficulty
};
// Looks a stage up when the builder runs; none when the stage id has no
// record (the event is then not built, without a line).
using StageLookup = std::function<std::optional<StageValues>()>;

// How often a stage was cleared: only a cleared stage (clear count at
// least 1), else the line "... クリアしたステージではないため送信しませんでした。".
void SendStagePlayCount(const StageLookup& stage, int32_t difficulty);
// The time of a stage's first clear: only at its first clear (clear count
// exactly 1), else the first-clear line.
void SendStageFirstClearTime(const StageLookup& stage, int32_t difficulty, int64_t time);
// How often a skill was used on a found stage.
void SendSkillUse(const StageLookup& stage, int32_t difficulty, int32_t raidFlag,
                  int32_t skillNumber, int32_t count);
// Battle animations offered and played on a found stage.
void SendBattleAnimePlayCount(const StageLookup& stage, int32_t chances, int32_t plays);

// The deletion of own character `slot` (1..25; any other slot sends
// nothing).
void SendMyCharacterDelete(int32_t slot);
// How often a dispatch mission was run (the mission record's count).
void SendDispatchCountValue(int32_t missionId, int32_t count);
// Time-shortening items used on a mission.
void SendItemConsumed(int32_t missionId, int32_t count);
// One battle animation played.
void SendBattleAnimeInfo(bool playerSide, const std::string& unitIdText,
                         const std::string& characterIdText, int32_t commandType,
                         int32_t weaponNumber);

}  // namespace Kpi
