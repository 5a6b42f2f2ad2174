#pragma once
// The stage script's stage-flow functions in its "System" table:
// - GetTurn() (0 without a stage) and GetPhase() (0..4; 0 before the
//   first phase);
// - the limits the conditions panel (type 113) shows: SetTurnLimit(kind,
//   turns), SetMachineLimit(kind, count), SetTurnMachineLimit(kind, turns,
//   count) for the kinds 0..3 (others change nothing); GetTurnLimit(kind)
//   and GetMachineLimit(kind): the low byte of what is left (255: no limit)
//   while the panel exists, 0 otherwise or for another kind;
// - ShowAnnounceWindow(false, quest): the announcement banner (type 0)
//   announces the quest as achieved; ShowAnnounceWindow(true): the stage
//   record's announced bonus (the opening event battle's or the other
//   stages') is added to the score panel (type 85) and the banner shows
//   it as a score; nothing at all without the banner;
// - ShowEventCondition() and ShowVictoryCondition(): the condition windows
//   (types 33 and 119) as procedures; their handles;
// - CheckQuestAchieved(): the map's quest check, once;
// - IsEventBattle(), IsChallengeStage(), GetStageLevel(), GetClearCount()
//   and GetScore(): facts of the stage being played.
// Main thread only.

#include <cstdint>

#include "common/source/module/tmap/script/scriptfunctiontable.h"

namespace TMap {

Script::Family StageFlowScriptFunctions();

// A stage number whose tenth lies in 99000..99999 is a challenge stage.
bool IsChallengeStageNumber(int32_t stageNumber);

}  // namespace TMap
