#include "common/source/module/tmap/core/root/scriptstageflow.h"

#include <lua.hpp>

#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/window/conditionwindow.h"
#include "common/source/module/tmap/window/menu/announcewindow.h"
#include "common/source/module/tmap/window/menu/informationpanels.h"
#include "common/source/module/tmap/window/menu/turnlimit.h"
#include "common/source/module/tmap/window/score.h"

namespace TMap {

namespace {

// The campaign progress word that keeps the stage level.
constexpr int kStageLevelWord = 2;
constexpr int32_t kUnchanged = -1;

template <typename T>
T* FindOnMap(uint16_t typeId) {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<T*>(root->FindTask(typeId)) : nullptr;
}

int32_t StageNumber() { return GetCurrentStageRecord().stageNumber; }

int GetTurn(lua_State* L) {
  const Script::Context* context = Script::GetContext(L);
  const int32_t turn = context != nullptr ? context->GetTurn() : -1;
  lua_pushinteger(L, turn < 0 ? 0 : turn);
  return 1;
}

int GetPhase(lua_State* L) {
  const Script::Context* context = Script::GetContext(L);
  const int32_t phase = context != nullptr ? context->GetPhase() : -1;
  lua_pushinteger(L, phase < 0 ? 0 : phase);
  return 1;
}

// Hands the panel the limits of a kind 0..3; another kind changes nothing.
int ShowLimits(lua_State* L, int32_t kind, int32_t turns, int32_t count) {
  Script::Context* context = Script::GetContext(L);
  if (context != nullptr && kind >= 0 && kind < TurnLimit::kKinds)
    context->ShowConditionLimits(kind, turns, count);
  return 0;
}

int SetTurnLimit(lua_State* L) {
  return ShowLimits(L, Script::ReadInt32(L, 1), Script::ReadInt32(L, 2), kUnchanged);
}

int SetMachineLimit(lua_State* L) {
  return ShowLimits(L, Script::ReadInt32(L, 1), kUnchanged, Script::ReadInt32(L, 2));
}

int SetTurnMachineLimit(lua_State* L) {
  return ShowLimits(L, Script::ReadInt32(L, 1), Script::ReadInt32(L, 2), Script::ReadInt32(L, 3));
}

// The low byte of the kind's turns (which 0) or machines (1) left.
int PushLimit(lua_State* L, int32_t which) {
  const int32_t kind = Script::ReadInt32(L, 1);
  const auto* panel = FindOnMap<TurnLimit>(TurnLimit::kTypeId);
  lua_pushinteger(L, panel != nullptr ? panel->GetLimitByte(kind, which) : 0);
  return 1;
}
int GetTurnLimit(lua_State* L) { return PushLimit(L, 0); }
int GetMachineLimit(lua_State* L) { return PushLimit(L, 1); }

// ShowAnnounceWindow (stage bonus, value), only while the banner exists:
// with false the banner announces (kind 0, value); with true the stage's
// own bonus (its record's value for an opening event battle or for any
// other stage, 0 without a record) goes to the score panel, when there is
// one, and the banner shows it as a score.
int ShowAnnounceWindow(lua_State* L) {
  const bool stageBonus = Script::ReadBool(L, 1);
  AnnounceWindow* banner = FindOnMap<AnnounceWindow>(AnnounceWindow::kTypeId);
  if (banner == nullptr) return 0;
  if (!stageBonus) {
    banner->Announce(AnnounceWindow::kKindQuest, Script::ReadInt32(L, 2));
    return 0;
  }
  const int32_t number = StageNumber();
  const Database::Stage record = Database::FindStage(number, true);
  const int32_t bonus =
      record ? record.GetAnnounceBonus(StageConditions::IsEventBattleStage(number)) : 0;
  if (auto* score = FindOnMap<Score>(Score::kTypeId)) score->AddScore({bonus, 0, 0, bonus});
  banner->Announce(AnnounceWindow::kKindScore, bonus);
  return 0;
}

template <typename Window>
int ShowConditionWindow(lua_State* L) {
  Script::Context* context = Script::GetContext(L);
  Script::PushHandle(L, context != nullptr ? context->StartProcedure(new Window) : nullptr);
  return 1;
}

int CheckQuestAchieved(lua_State* L) {
  lua_pushboolean(L, QuestList::CheckQuestProgress());
  return 1;
}

int IsEventBattle(lua_State* L) {
  lua_pushboolean(L, StageConditions::IsEventBattleStage(StageNumber()));
  return 1;
}

int IsChallengeStage(lua_State* L) {
  lua_pushboolean(L, IsChallengeStageNumber(StageNumber()));
  return 1;
}

int GetStageLevel(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(GameFlags::GetWord(kStageLevelWord)));
  return 1;
}

int GetClearCount(lua_State* L) {
  const int32_t number = StageNumber();
  lua_pushinteger(L, Briefing::StageClearBuffer::GetStageClearCount(number - number % 10));
  return 1;
}

int GetScore(lua_State* L) {
  const TaskRegistry* root = GetRoot();
  lua_pushinteger(L, root != nullptr ? root->GetScore() : 0);
  return 1;
}

constexpr luaL_Reg kStageFlowFunctions[] = {
    {"GetTurn", GetTurn},
    {"GetPhase", GetPhase},
    {"SetTurnLimit", SetTurnLimit},
    {"GetTurnLimit", GetTurnLimit},
    {"SetMachineLimit", SetMachineLimit},
    {"GetMachineLimit", GetMachineLimit},
    {"SetTurnMachineLimit", SetTurnMachineLimit},
    {"ShowAnnounceWindow", ShowAnnounceWindow},
    {"IsEventBattle", IsEventBattle},
    {"ShowEventCondition", ShowConditionWindow<EventCondition>},
    {"ShowVictoryCondition", ShowConditionWindow<VictoryCondition>},
    {"CheckQuestAchieved", CheckQuestAchieved},
    {"GetStageLevel", GetStageLevel},
    {"IsChallengeStage", IsChallengeStage},
    {"GetClearCount", GetClearCount},
    {"GetScore", GetScore},
};

}  // namespace

bool IsChallengeStageNumber(int32_t stageNumber) {
  const int32_t tenth = stageNumber / 10;
  return tenth >= 99000 && tenth <= 99999;
}

Script::Family StageFlowScriptFunctions() { return kStageFlowFunctions; }

}  // namespace TMap
