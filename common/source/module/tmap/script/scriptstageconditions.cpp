// The stage's conditions as the script sees them: the setters of the old
// scripts (the conditions come from the stage's condition file, so these
// accept anything and change nothing), opening slots, checking a kind,
// the event and challenge statuses and the triggered-event flag. Kinds: 0
// victory, 1 defeat, 2 event, 3 challenge. Without stage conditions every
// function does nothing and answers 0 (false).

#include <lua.hpp>

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/event/conditiondisplay.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/scriptfamilies.h"

namespace TMap::Script {
namespace {

StageConditions* Conditions(lua_State* L) {
  Context* context = GetContext(L);
  return context != nullptr ? context->GetStageConditions() : nullptr;
}

int32_t Turn(lua_State* L) {
  const Context* context = GetContext(L);
  return context != nullptr ? context->GetTurn() : -1;
}

// SetOpenCondition (kind, slot, open): the turn-limit display is handed
// the slot's limits.
int SetOpenCondition(lua_State* L) {
  const int32_t kind = ReadInt32(L, 1);
  const int32_t slot = ReadInt32(L, 2);
  const bool open = ReadBool(L, 3);
  StageConditions* conditions = Conditions(L);
  if (conditions == nullptr) return 0;
  const StageConditions::Limits limits = conditions->OpenCondition(kind, slot, open, Turn(L));
  if (Context* context = GetContext(L))
    context->ShowConditionLimits(kind, limits.turns, limits.count);
  return 0;
}

// CheckCondition (kind): evaluated now, outside a battle.
int CheckCondition(lua_State* L) {
  const int32_t kind = ReadInt32(L, 1);
  StageConditions* conditions = Conditions(L);
  lua_pushinteger(L, conditions != nullptr ? conditions->Check(kind, false, Turn(L)) : 0);
  return 1;
}

// A status other than pending also decides again whether the conditions
// panel lists the kind.
template <int32_t Kind>
int SetKindStatus(lua_State* L) {
  const auto status = static_cast<uint8_t>(ReadInt32(L, 1));
  StageConditions* conditions = Conditions(L);
  if (conditions == nullptr) return 0;
  conditions->SetStatus(Kind, status);
  TaskRegistry* root = GetRoot();
  auto* display = root != nullptr && status != StageConditions::kPending
                      ? dynamic_cast<ConditionDisplay*>(root->FindTask(ConditionDisplay::kTypeId))
                      : nullptr;
  if (display != nullptr) display->RefreshCondition(Kind);
  return 0;
}

template <int32_t Kind>
int GetKindStatus(lua_State* L) {
  const StageConditions* conditions = Conditions(L);
  lua_pushinteger(
      L, conditions != nullptr ? conditions->GetStatus(Kind, StageConditions::kCurrentSet) : 0);
  return 1;
}

// IsTriggeredEvent ([flag]): without an argument the flag; with one the
// flag is set to it and the answer is false.
int IsTriggeredEvent(lua_State* L) {
  StageConditions* conditions = Conditions(L);
  bool answer = false;
  if (conditions != nullptr) {
    if (lua_gettop(L) >= 1) {
      conditions->SetTriggeredEvent(ReadBool(L, 1));
    } else {
      answer = conditions->IsTriggeredEvent();
    }
  }
  lua_pushboolean(L, answer ? 1 : 0);
  return 1;
}

constexpr luaL_Reg kStageConditions[] = {
    {"SetVictoryCondition", NoEffect},
    {"SetDefeatCondition", NoEffect},
    {"SetEventCondition", NoEffect},
    {"SetChallengeCondition", NoEffect},
    {"SetOpenCondition", SetOpenCondition},
    {"CheckCondition", CheckCondition},
    {"SetEventStatus", SetKindStatus<StageConditions::kEvent>},
    {"SetChallengeStatus", SetKindStatus<StageConditions::kChallenge>},
    {"GetEventStatus", GetKindStatus<StageConditions::kEvent>},
    {"GetChallengeStatus", GetKindStatus<StageConditions::kChallenge>},
    {"IsTriggeredEvent", IsTriggeredEvent},
};

}  // namespace

int NoEffect(lua_State* L) {
  (void)L;
  return 0;
}

Family StageConditionFunctions() { return kStageConditions; }

}  // namespace TMap::Script
