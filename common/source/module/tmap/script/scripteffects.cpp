// Effect packages a stage script plays and steers by handle: CreateSSA on
// the cursor's cell and CreateSSAonUnit on a unit's (the script effect
// table's package of the id; the null handle during an event skip), and
// the functions that steer a created effect. A handle that names no live
// effect task is ignored and its queries give their defaults; before its
// package is loaded an effect ignores what needs the loaded effect.
// The stage talk shares the steering functions (its handles are its
// children).

#include <lua.hpp>

#include <cstdint>
#include <string>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/scriptfamilies.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"

namespace TMap::Script {
namespace {

// A move during an event skip takes this long.
constexpr float kSkipMoveSeconds = 0.01f;

EffectPlayer* EffectAt(lua_State* L) {
  const Context* context = GetContext(L);
  return context != nullptr ? dynamic_cast<EffectPlayer*>(context->GetTask(ReadHandle(L, 1)))
                            : nullptr;
}

// Starts the effect of script id `id` on `cell` as a procedure; its
// handle (null during an event skip).
int StartEffect(lua_State* L, int32_t id, CellPos cell, bool paused, bool sound) {
  Context* context = GetContext(L);
  if (context == nullptr || IsSkipping(L)) {
    PushHandle(L, nullptr);
    return 1;
  }
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetSsaEffectName(static_cast<uint32_t>(id)) : "";
  auto* effect = new EffectPlayer(name, cell.x, cell.y, 0);
  effect->flags = static_cast<uint8_t>(
      (effect->flags & ~(EffectPlayer::kFlagStartPaused | EffectPlayer::kFlagSound)) |
      (paused ? EffectPlayer::kFlagStartPaused : 0) | (sound ? EffectPlayer::kFlagSound : 0));
  PushHandle(L, context->StartProcedure(effect));
  return 1;
}

// CreateSSA (effect id, start paused, with sound): on the cursor's cell.
int CreateSSA(lua_State* L) {
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  const Map* map = stage != nullptr ? stage->GetCurrentMap() : nullptr;
  const CellPos cell = map != nullptr ? map->GetCursorCell() : CellPos::None();
  return StartEffect(L, ReadInt32(L, 1), cell, ReadBool(L, 2), ReadBool(L, 3));
}

// CreateSSAonUnit (effect id, unit, start paused, with sound).
int CreateSSAonUnit(lua_State* L) {
  const Unit* unit = ReadUnit(L, 2);
  if (unit == nullptr) {
    PushHandle(L, nullptr);
    return 1;
  }
  return StartEffect(L, ReadInt32(L, 1), unit->cell, ReadBool(L, 3), ReadBool(L, 4));
}

int LoopSSA(lua_State* L) {
  if (EffectPlayer* effect = EffectAt(L)) effect->SetLoop(ReadBool(L, 2));
  return 0;
}

int ScaleSSA(lua_State* L) {
  if (EffectPlayer* effect = EffectAt(L)) effect->SetEngineScale(ReadFloat(L, 2));
  return 0;
}

int PositionSSA(lua_State* L) {
  if (EffectPlayer* effect = EffectAt(L))
    effect->SetPosition({ReadFloat(L, 2), 0.0f, ReadFloat(L, 3)});
  return 0;
}

int AngleSSA(lua_State* L) {
  if (EffectPlayer* effect = EffectAt(L)) effect->SetRotation(ReadFloat(L, 2));
  return 0;
}

int VisibleSSA(lua_State* L) {
  if (EffectPlayer* effect = EffectAt(L)) {
    if (ReadBool(L, 2)) {
      effect->flags |= EffectPlayer::kFlagVisible;
    } else {
      effect->flags &= static_cast<uint8_t>(~EffectPlayer::kFlagVisible);
    }
  }
  return 0;
}

// CanSkipSSA (skippable): once loaded, the effect stops on the player's
// input and takes it.
int CanSkipSSA(lua_State* L) {
  EffectPlayer* effect = EffectAt(L);
  if (effect == nullptr || effect->GetEnginePlayer() == nullptr) return 0;
  const bool skippable = ReadBool(L, 2);
  effect->SetStopOnInput(skippable);
  effect->SetInputEnabled(skippable);
  return 0;
}

// Ready once playing; a handle that names no effect holds no wait.
int IsReadySSA(lua_State* L) {
  const EffectPlayer* effect = EffectAt(L);
  lua_pushboolean(L, effect == nullptr || effect->state == EffectPlayer::kStatePlaying);
  return 1;
}

int IsPlayingSSA(lua_State* L) {
  const EffectPlayer* effect = EffectAt(L);
  const EffectPlayerBase* engine = effect != nullptr ? effect->GetEnginePlayer() : nullptr;
  lua_pushboolean(L, engine != nullptr && engine->IsPlaying());
  return 1;
}

int CurrentTimeSSA(lua_State* L) {
  const EffectPlayer* effect = EffectAt(L);
  lua_pushnumber(L, effect != nullptr ? effect->GetPlayTime() : 0.0f);
  return 1;
}

// MoveSSA (x, z, seconds): from its last position to (x, 0, z).
int MoveSSA(lua_State* L) {
  EffectPlayer* effect = EffectAt(L);
  if (effect == nullptr) return 0;
  const float seconds = IsSkipping(L) ? kSkipMoveSeconds : ReadFloat(L, 4);
  effect->MoveTo({ReadFloat(L, 2), 0.0f, ReadFloat(L, 3)}, seconds);
  return 0;
}

int StopSSA(lua_State* L) {
  if (EffectPlayer* effect = EffectAt(L)) effect->Stop();
  return 0;
}

int PauseSSA(lua_State* L) {
  if (EffectPlayer* effect = EffectAt(L)) effect->SetPaused(ReadBool(L, 2));
  return 0;
}

int PrioritySSA(lua_State* L) {
  if (EffectPlayer* effect = EffectAt(L)) effect->drawPriority = ReadInt32(L, 2);
  return 0;
}

int SetSSAIndex(lua_State* L) {
  if (EffectPlayer* effect = EffectAt(L))
    effect->SetSsaIndex(static_cast<uint8_t>(ReadInt32(L, 2)));
  return 0;
}

// True for a handle that names no effect; false before the effect is
// loaded; during an event skip the effect finishes at once; else the
// loaded effect's own answer.
int RemoveLoopPoint(lua_State* L) {
  EffectPlayer* effect = EffectAt(L);
  bool result = true;
  if (effect != nullptr) {
    if (effect->GetEnginePlayer() == nullptr) {
      result = false;
    } else if (IsSkipping(L)) {
      effect->Stop();
    } else {
      result = effect->RemoveLoopPoint();
    }
  }
  lua_pushboolean(L, result);
  return 1;
}

int FlipVerticalSSA(lua_State* L) {
  if (EffectPlayer* effect = EffectAt(L)) effect->SetFlipVertical(ReadBool(L, 2));
  return 0;
}

int FlipHorizontalSSA(lua_State* L) {
  if (EffectPlayer* effect = EffectAt(L)) effect->SetFlipHorizontal(ReadBool(L, 2));
  return 0;
}

int SetColorSSA(lua_State* L) {
  if (EffectPlayer* effect = EffectAt(L)) {
    for (int i = 0; i < 4; ++i) effect->colour[i] = ReadFloat(L, 2 + i);
  }
  return 0;
}

// IsUnitCenterEffect and PlaySpecialMapWeaponVoice: false, whatever given.
int AlwaysFalse(lua_State* L) {
  lua_pushboolean(L, 0);
  return 1;
}

constexpr luaL_Reg kEffectFunctions[] = {
    {"CreateSSA", CreateSSA},
    {"CreateSSAonUnit", CreateSSAonUnit},
    {"LoopSSA", LoopSSA},
    {"ScaleSSA", ScaleSSA},
    {"PositionSSA", PositionSSA},
    {"AngleSSA", AngleSSA},
    {"VisibleSSA", VisibleSSA},
    {"CanSkipSSA", CanSkipSSA},
    {"IsReadySSA", IsReadySSA},
    {"IsPlayingSSA", IsPlayingSSA},
    {"CurrentTimeSSA", CurrentTimeSSA},
    {"MoveSSA", MoveSSA},
    {"StopSSA", StopSSA},
    {"PauseSSA", PauseSSA},
    {"PrioritySSA", PrioritySSA},
    {"SetSSAIndex", SetSSAIndex},
    {"RemoveLoopPoint", RemoveLoopPoint},
    {"FlipVerticalSSA", FlipVerticalSSA},
    {"FlipHorizontalSSA", FlipHorizontalSSA},
    {"SetColorSSA", SetColorSSA},
    {"IsUnitCenterEffect", AlwaysFalse},
    {"PlaySpecialMapWeaponVoice", AlwaysFalse},
};

}  // namespace

Family EffectFunctions() { return kEffectFunctions; }

}  // namespace TMap::Script
