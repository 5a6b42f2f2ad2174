#include "common/source/module/tmap/core/root/scriptmapeffects.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/root/mapweapontask.h"
#include "common/source/module/tmap/core/root/scriptbattlequeries.h"
#include "common/source/module/tmap/core/root/showweaponrange.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/animatehpbar.h"
#include "common/source/module/tmap/effect/mapbackgroundeffects.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/effect/newdamageeffect.h"
#include "common/source/module/tmap/playerturn/command/mapweaponbattle.h"
#include "common/source/module/tmap/playerturn/command/mapweaponeffect.h"
#include "common/source/module/tmap/script/multieffectaround.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/warninghp.h"

namespace TMap {

namespace {

Stage* RunningStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

// The live effect behind the handle at `index`; null for any other value.
EffectPlayer* LiveEffect(lua_State* L, int index) {
  const Script::Context* context = Script::GetContext(L);
  const void* handle = Script::ReadHandle(L, index);
  return context != nullptr && handle != nullptr
             ? dynamic_cast<EffectPlayer*>(context->GetTask(handle))
             : nullptr;
}

int SetVisibleDonpachi(lua_State* L) {
  if (Stage* stage = RunningStage()) stage->GetAmbientEffects().SetVisible(Script::ReadBool(L, 1));
  return 0;
}

int PositionMapSSA(lua_State* L) {
  if (Stage* stage = RunningStage()) {
    stage->GetPlacedEffects().Position(Script::ReadString(L, 1),
                                       {Script::ReadCell(L, 2), Script::ReadCell(L, 3)});
  }
  return 0;
}

int VisibleMapSSA(lua_State* L) {
  if (Stage* stage = RunningStage())
    stage->GetPlacedEffects().SetShown(Script::ReadString(L, 1), Script::ReadBool(L, 2));
  return 0;
}

int CreateMapWeaponEffect(lua_State* L) {
  Script::Context* context = Script::GetContext(L);
  Unit* unit = Script::ReadUnit(L, 1);
  const void* handle = nullptr;
  if (unit != nullptr && !context->IsEventSkipping()) {
    auto* effect = new MapWeaponEffect(unit, {Script::ReadCell(L, 2), Script::ReadCell(L, 3)},
                                       Script::ReadInt32(L, 4));
    effect->flags |= EffectPlayer::kFlagStartPaused;
    handle = context->StartProcedure(effect);
  }
  Script::PushHandle(L, handle);
  return 1;
}

// Starts the task `make` builds for the unit of the first argument (and
// the script's second, an integer) and pushes its handle; the null handle
// for an id outside the unit list (an empty entry's task shows no unit).
template <class Make>
int StartOverUnit(lua_State* L, Make make) {
  Script::Context* context = Script::GetContext(L);
  Unit* unit = nullptr;
  const void* handle = nullptr;
  if (Script::ReadListedUnit(L, 1, &unit))
    handle = context->StartProcedure(make(unit, Script::ReadInt32(L, 2)));
  Script::PushHandle(L, handle);
  return 1;
}

// AnimateHpBar (unit, amount): the unit's HP bar slides down by the amount
// (a negative amount up).
int AnimateHpBarFunction(lua_State* L) {
  return StartOverUnit(L, [](Unit* unit, int32_t amount) -> Task* {
    return new AnimateHpBar(AnimateHpBar::kHp, unit, amount, 1.0f);
  });
}

// PlayDamageValueEffect (unit, damage): the damage number pops up over the
// unit, with no hits and no ability changes.
int PlayDamageValueEffect(lua_State* L) {
  return StartOverUnit(L, [](Unit* unit, int32_t damage) -> Task* {
    return new NewDamageEffect(unit, 0, damage, {}, {}, 1.0f, false);
  });
}

// The unit of the id at `index` when its entry stands on the map; null
// otherwise.
Unit* UnitOnMap(lua_State* L, const Script::Context* context, int index) {
  const int32_t id = Script::ReadInt32(L, index);
  Script::UnitFacts facts;
  if (context == nullptr || id < 0 || !context->GetUnitFacts(id, &facts) ||
      facts.mapState != Script::UnitFacts::kOnMap) {
    return nullptr;
  }
  return context->GetUnitObject(id);
}

// ShowWarningHp (unit): the warning flashes over the unit, which keeps the
// mark that it was warned; the null handle during an event skip and for
// an id without a unit.
int ShowWarningHp(lua_State* L) {
  Script::Context* context = Script::GetContext(L);
  Unit* unit = Script::ReadUnit(L, 1);
  const void* handle = nullptr;
  if (unit != nullptr && !context->IsEventSkipping()) {
    unit->state |= Unit::kStateWarningHp;
    handle = context->StartProcedure(new WarningHp(unit));
  }
  Script::PushHandle(L, handle);
  return 1;
}

static_assert(ShowWeaponRange::kTypeId == kScriptMapWeaponType,
              "one hide ends the range display and the scripted map weapon alike");

// ShowWeaponRange (unit, flag): the area of the unit's first map weapon
// shows until HideWeaponRange; the null handle during an event skip and
// for a unit that is not on the map.
int ShowWeaponRangeFunction(lua_State* L) {
  Script::Context* context = Script::GetContext(L);
  Unit* unit = UnitOnMap(L, context, 1);
  const void* handle = nullptr;
  if (unit != nullptr && !context->IsEventSkipping())
    handle = context->StartProcedure(new ShowWeaponRange(unit, Script::ReadBool(L, 2)));
  Script::PushHandle(L, handle);
  return 1;
}

// UseMapWeapon (unit, fire without targets): the unit fires its map
// weapon, during an event skip as well; the null handle for a unit that is
// not on the map.
int UseMapWeapon(lua_State* L) {
  Script::Context* context = Script::GetContext(L);
  Unit* unit = UnitOnMap(L, context, 1);
  const void* handle = nullptr;
  if (unit != nullptr)
    handle = context->StartProcedure(new MapWeaponTask(unit, Script::ReadBool(L, 2)));
  Script::PushHandle(L, handle);
  return 1;
}

// HideWeaponRange (): ends the first live range display or scripted map
// weapon the map finds.
int HideWeaponRange(lua_State* L) {
  if (Script::Context* context = Script::GetContext(L))
    context->EndTaskOfType(kScriptMapWeaponType);
  return 0;
}

// The map-weapon table's key of the unit's machine (its spec id as text);
// empty for an id outside the list or an empty entry.
std::string MachineKeyOf(lua_State* L, int index) {
  Unit* unit = nullptr;
  if (!Script::ReadListedUnit(L, index, &unit) || unit == nullptr) return std::string();
  const Military::Member* member = unit->GetMember();
  return member != nullptr ? Database::formatSpecId(member->getMachineSpecId()) : std::string();
}

// GetKomaAnimeMapEffect (unit): whether the unit's machine's map weapon
// animates the piece.
int GetKomaAnimeMapEffect(lua_State* L) {
  const std::string key = MachineKeyOf(L, 1);
  const EffectList* list = GetMapEffectList();
  lua_pushboolean(L, !key.empty() && list != nullptr && list->IsMapWeaponKomaAnime(key));
  return 1;
}

// IsBoloMapWeapon (unit): whether the unit's machine's map weapon is the
// effect "mw088".
int IsBoloMapWeapon(lua_State* L) {
  const std::string key = MachineKeyOf(L, 1);
  const EffectList* list = GetMapEffectList();
  char bolo[8];
  std::snprintf(bolo, sizeof(bolo), "mw%03d", 88);
  lua_pushboolean(L, !key.empty() && list != nullptr && list->GetMapWeaponEffectName(key) == bolo);
  return 1;
}

// GetMoveRangeWithMapWeapon (): the running map-weapon battle's cells as
// one flat list x1, y1, x2, y2, ...; empty without such a battle.
int GetMoveRangeWithMapWeapon(lua_State* L) {
  TaskRegistry* root = GetRoot();
  const auto* battle =
      root != nullptr
          ? dynamic_cast<const MapWeaponBattle*>(root->FindTask(MapWeaponBattle::kTypeId))
          : nullptr;
  const size_t count = battle != nullptr ? battle->GetCells().size() : 0;
  lua_createtable(L, static_cast<int>(count * 2 < 0x40000000 ? count * 2 : 0), 0);
  lua_Integer key = 1;
  for (size_t i = 0; i < count; ++i) {
    lua_pushinteger(L, battle->GetCells()[i].x);
    lua_rawseti(L, -2, key++);
    lua_pushinteger(L, battle->GetCells()[i].y);
    lua_rawseti(L, -2, key++);
  }
  return 1;
}

// GetDisappearTime (effect): how long the map weapon's targets take to
// vanish under its effect "mw%03d": 0.8 s for number 15, 2.0 s for number
// 28, 0 for any other effect and for a handle that is no live map-weapon
// effect.
int GetDisappearTime(lua_State* L) {
  const auto* effect = dynamic_cast<const MapWeaponEffect*>(LiveEffect(L, 1));
  int number = -1;
  char rest = 0;
  float seconds = 0.0f;
  if (effect != nullptr && std::sscanf(effect->GetName().c_str(), "mw%3d%c", &number, &rest) == 1) {
    seconds = number == 15 ? 0.8f : number == 28 ? 2.0f : 0.0f;
  }
  lua_pushnumber(L, seconds);
  return 1;
}

int SetTerrainOffsetSSA(lua_State* L) {
  auto* effect = dynamic_cast<MapWeaponEffect*>(LiveEffect(L, 1));
  if (effect != nullptr && Script::ReadInt32(L, 2) >= 0)
    effect->SetTerrainOffset(Script::ReadUnit(L, 2));
  return 0;
}

// KomaPrioritySSA (effect, unit): the effect draws one step above the
// unit's piece; nothing for an id outside the list or an empty entry.
int KomaPrioritySSA(lua_State* L) {
  EffectPlayer* effect = LiveEffect(L, 1);
  Unit* unit = nullptr;
  if (effect != nullptr && Script::ReadListedUnit(L, 2, &unit) && unit != nullptr)
    effect->drawPriority = unit->GetDrawKey(nullptr) + 1;
  return 0;
}

// MultiEffectAroundUnit (effect id, unit, radius, count, interval): the
// script effect's package played count times around the unit, one after
// another; the null handle during an event skip and without the unit.
int MultiEffectAroundUnitFunction(lua_State* L) {
  Script::Context* context = Script::GetContext(L);
  Unit* unit = Script::ReadUnit(L, 2);
  const EffectList* list = GetMapEffectList();
  const void* handle = nullptr;
  if (unit != nullptr && !context->IsEventSkipping()) {
    const std::string name =
        list != nullptr ? list->GetSsaEffectName(static_cast<uint32_t>(Script::ReadInt32(L, 1)))
                        : std::string();
    handle = context->StartProcedure(new MultiEffectAroundUnit(
        unit, name, Script::ReadInt32(L, 3), Script::ReadInt32(L, 4), Script::ReadFloat(L, 5)));
  }
  Script::PushHandle(L, handle);
  return 1;
}

constexpr luaL_Reg kMapEffectFunctions[] = {
    {"SetVisibleDonpachi", SetVisibleDonpachi},
    {"PositionMapSSA", PositionMapSSA},
    {"VisibleMapSSA", VisibleMapSSA},
    {"CreateMapWeaponEffect", CreateMapWeaponEffect},
    {"SetTerrainOffsetSSA", SetTerrainOffsetSSA},
    {"KomaPrioritySSA", KomaPrioritySSA},
    {"MultiEffectAroundUnit", MultiEffectAroundUnitFunction},
    {"AnimateHpBar", AnimateHpBarFunction},
    {"PlayDamageValueEffect", PlayDamageValueEffect},
    {"GetKomaAnimeMapEffect", GetKomaAnimeMapEffect},
    {"GetDisappearTime", GetDisappearTime},
    {"IsBoloMapWeapon", IsBoloMapWeapon},
    {"GetMoveRangeWithMapWeapon", GetMoveRangeWithMapWeapon},
    {"ShowWarningHp", ShowWarningHp},
    {"ShowWeaponRange", ShowWeaponRangeFunction},
    {"HideWeaponRange", HideWeaponRange},
    {"UseMapWeapon", UseMapWeapon},
};

}  // namespace

Script::Family MapEffectScriptFunctions() { return kMapEffectFunctions; }

}  // namespace TMap
