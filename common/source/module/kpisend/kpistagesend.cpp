#include "common/source/module/kpisend/kpistagesend.h"

#include "common/source/module/database/specid.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/system/telemetry/kpiinterfacetable.h"

namespace Kpi {

StageLookup LookUpStage(int32_t stageId, int32_t difficulty) {
  return [stageId, difficulty]() -> std::optional<StageValues> {
    const Database::Stage stage = Database::FindStage(stageId, false);
    if (!stage) return std::nullopt;
    // The series word is the record's second word.
    return StageValues{FormatStageIdText(stage.GetId()),
                       Database::formatSeriesCode(static_cast<uint32_t>(stage.GetField4())),
                       Briefing::StageClearBuffer::GetStageClearCountLevel(stageId, difficulty)};
  };
}

void SendEndingReached(uint32_t seriesWord) {
  SendEndingReachedText(Database::formatSeriesCode(seriesWord));
}

void SendStagePlayCount(int32_t stageId, int32_t difficulty) {
  SendStagePlayCount(LookUpStage(stageId, difficulty), difficulty);
}

void SendStageFirstClearTime(int32_t stageId, int32_t difficulty, int64_t time) {
  SendStageFirstClearTime(LookUpStage(stageId, difficulty), difficulty, time);
}

void SendSkillUse(int32_t stageId, int32_t difficulty, int32_t raidFlag, int32_t skillNumber,
                  int32_t count) {
  SendSkillUse(LookUpStage(stageId, difficulty), difficulty, raidFlag, skillNumber, count);
}

void SendBattleAnimePlayCount(int32_t stageId, int32_t chances, int32_t plays) {
  // The animation counts have no difficulty: the lookup reads none.
  SendBattleAnimePlayCount(LookUpStage(stageId, 0), chances, plays);
}

}  // namespace Kpi
