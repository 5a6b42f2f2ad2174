#pragma once
// The telemetry send operations that read the campaign's stage records:
// the stage events look the stage up when their builder runs (no record:
// nothing is built, without a line) and read its clear count at the
// difficulty then; the ending event names the series of its series word.

#include <cstdint>

#include "common/source/module/telemetry/kpisendpoints.h"

namespace Kpi {

// The stage lookup of the stage events: the record of exactly that id,
// its stage id text, the series text of its series word, and its clear
// count at `difficulty`.
StageLookup LookUpStage(int32_t stageId, int32_t difficulty);

void SendEndingReached(uint32_t seriesWord);
void SendStagePlayCount(int32_t stageId, int32_t difficulty);
void SendStageFirstClearTime(int32_t stageId, int32_t difficulty, int64_t time);
void SendSkillUse(int32_t stageId, int32_t difficulty, int32_t raidFlag, int32_t skillNumber,
                  int32_t count);
void SendBattleAnimePlayCount(int32_t stageId, int32_t chances, int32_t plays);

}  // namespace Kpi
