#include "common/source/module/tmap/core/root/scriptunitmotion.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/piece/komainstance.h"
#include "common/source/module/tmap/core/piece/komaplayer.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/changeunit.h"
#include "common/source/module/tmap/playerturn/command/mapweaponbattle.h"
#include "common/source/module/tmap/playerturn/motion/appearunit.h"
#include "common/source/module/tmap/playerturn/motion/disappearunit.h"
#include "common/source/module/tmap/playerturn/motion/moveunit.h"
#include "common/source/module/tmap/playerturn/motion/unitlayeraction.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"

namespace TMap {
namespace {

using Script::Context;
using Script::ReadBool;
using Script::ReadFloat;
using Script::ReadInt32;

// Option bits a script's removal passes: always no defeat form and no
// escape; withdrawn instead of destroyed; the hooks told "not in battle"
// inverted; the extra abilities kept.
constexpr uint8_t kRemovalBase = DisappearUnit::kFlagNoDefeatForm | DisappearUnit::kFlagNoEscape;
constexpr uint8_t kRemovalWithdraw = DisappearUnit::kFlagKeepPlacement;
constexpr uint8_t kRemovalInBattle = DisappearUnit::kFlagInBattle;
constexpr uint8_t kRemovalKeepAbilities = DisappearUnit::kFlagKeepAbilities;
constexpr int32_t kExplosion = DisappearUnit::kKindDestroyed;
// The form change a script asks for, and a move's speed when it gives
// none (or during a skip).
constexpr uint8_t kScriptForm = 16;
constexpr float kFastSpeed = 100.0f;
// The route search of a script's move runs within the call; a search that
// never reports its end stops here.
constexpr int kMaxSearchSteps = 100000;

// A style byte: 0 during a skip.
uint8_t Style(lua_State* L, int index) {
  return Script::IsSkipping(L) ? 0 : static_cast<uint8_t>(ReadInt32(L, index));
}

// Starts the task as a procedure and pushes its handle (null for none).
int StartMotion(lua_State* L, Task* task) {
  Context* context = Script::GetContext(L);
  const void* handle = nullptr;
  if (task != nullptr && context != nullptr) {
    handle = context->StartProcedure(task);
  } else {
    delete task;
  }
  Script::PushHandle(L, handle);
  return 1;
}

AppearUnit* MakeAppear(Unit* unit, CellPos cell, uint8_t style, int32_t mapIndex) {
  return unit != nullptr ? new AppearUnit(unit, cell, style, mapIndex) : nullptr;
}

// Appear (unit, style): at the unit's own cell on its placement map.
int Appear(lua_State* L) {
  Unit* unit = Script::ReadUnit(L, 1);
  return StartMotion(L,
                     MakeAppear(unit, unit != nullptr ? unit->cell : CellPos{}, Style(L, 2), -1));
}

// AppearWithEffectId (unit, style, effect id).
int AppearWithEffectId(lua_State* L) {
  Unit* unit = Script::ReadUnit(L, 1);
  AppearUnit* appear = MakeAppear(unit, unit != nullptr ? unit->cell : CellPos{}, Style(L, 2), -1);
  if (appear != nullptr) appear->effectId = ReadInt32(L, 3);
  return StartMotion(L, appear);
}

// AppearJump (unit, map index, x, y, direction, style): facing the
// direction (with the master carrier platform it rides), on the cell kept
// inside that map's bounds.
int AppearJump(lua_State* L) {
  Unit* unit = Script::ReadUnit(L, 1);
  if (unit == nullptr) return StartMotion(L, nullptr);
  const int32_t mapIndex = ReadInt32(L, 2);
  const int32_t direction = ReadInt32(L, 5);
  if (direction >= 0 && direction <= 3) {
    const auto facing = static_cast<uint8_t>(direction);
    unit->SetDirection(facing, true);
    // A unit that rides the group's master platform (ride slot 0) turns
    // it along; any other slot names no platform here.
    if (Unit* platform = unit->GetMasterCarrierUnitUnlessFlag(unit->settings.carrierSlot != 0);
        platform != nullptr && platform != unit)
      platform->SetDirection(facing, true);
  }
  CellPos cell{Script::ReadCell(L, 3), Script::ReadCell(L, 4)};
  const TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (const Map* map = stage != nullptr ? stage->GetMap(mapIndex) : nullptr;
      map != nullptr && map->GetXMin() <= map->GetXMax() && map->GetYMin() <= map->GetYMax()) {
    cell.x = std::clamp(cell.x, map->GetXMin(), map->GetXMax());
    cell.y = std::clamp(cell.y, map->GetYMin(), map->GetYMax());
  }
  return StartMotion(L, MakeAppear(unit, cell, Style(L, 6), mapIndex));
}

// A removal of the unit of the id at 1 with the kind (0 during a skip) and
// the extra option bits; null without the unit.
DisappearUnit* MakeRemoval(lua_State* L, int32_t kind, uint8_t options) {
  Unit* unit = Script::ReadUnit(L, 1);
  if (unit == nullptr) return nullptr;
  auto* removal = new DisappearUnit(unit, Script::IsSkipping(L) ? 0 : kind, true, true);
  removal->disappearFlags = static_cast<uint8_t>(kRemovalBase | options);
  return removal;
}

// Disappear (unit, style, withdraw, option): the hooks hear "in battle"
// unless the style is 2 (or the fourth argument says so).
int Disappear(lua_State* L) {
  const uint8_t style = static_cast<uint8_t>(ReadInt32(L, 2));
  const bool inBattle = style != 2 || (lua_gettop(L) >= 4 && ReadBool(L, 4));
  const uint8_t options = static_cast<uint8_t>((ReadBool(L, 3) ? kRemovalWithdraw : 0) |
                                               (inBattle ? kRemovalInBattle : 0));
  return StartMotion(L, MakeRemoval(L, style, options));
}

// DisappearWithEffectId (unit, effect id): destroyed with the explosion of
// the effect id.
int DisappearWithEffectId(lua_State* L) {
  DisappearUnit* removal = MakeRemoval(L, kExplosion, 0);
  if (removal != nullptr) removal->scriptValue = ReadInt32(L, 2);
  return StartMotion(L, removal);
}

// DisappearWithoutClearSKill (unit, style): withdrawn, its extra
// abilities kept.
int DisappearWithoutClearSKill(lua_State* L) {
  return StartMotion(L, MakeRemoval(L, static_cast<uint8_t>(ReadInt32(L, 2)),
                                    kRemovalWithdraw | kRemovalKeepAbilities));
}

// KillUnit (unit, option): destroyed with the explosion.
int KillUnit(lua_State* L) {
  return StartMotion(L, MakeRemoval(L, kExplosion, ReadBool(L, 2) ? kRemovalInBattle : 0));
}

// Where a scripted route enters or leaves the water, by the layers the
// unit's move search gives its cells from the layer it is on now.
std::vector<NormalMoveUnit::Crossing> RouteCrossings(Unit* unit, const std::vector<CellPos>& path) {
  UnitMoveCalculation calculation(unit, unit->direction, nullptr, 5);
  for (int step = 0; step < kMaxSearchSteps && !calculation.Step(); ++step) {
  }
  return NormalMoveUnit::FindLayerCrossings(unit, path, calculation);
}

// MoveUnit (unit, x, y, speed, option 5, option 6, straight).
int MoveUnitFunction(lua_State* L) {
  Unit* unit = Script::ReadUnit(L, 1);
  if (unit == nullptr) return StartMotion(L, nullptr);
  // A rider goes where its platform takes it.
  Unit* mover = unit->mount != nullptr ? unit->mount : unit;
  const CellPos target{Script::ReadCell(L, 2), Script::ReadCell(L, 3)};
  if (target == mover->cell) return StartMotion(L, nullptr);
  const bool skipping = Script::IsSkipping(L);
  // A speed of 0 (or one that is no speed at all) is the fastest.
  const float given = ReadFloat(L, 4);
  const float speed = skipping || !std::isfinite(given) || !(given > 0.0f) ? kFastSpeed : given;
  const bool option5 = !skipping && ReadBool(L, 5);
  const bool option6 = !skipping && ReadBool(L, 6);
  if (ReadBool(L, 7) || !mover->HasRegularFootprint())
    return StartMotion(L, new StraightMoveUnit(mover, target, speed, option5, option6));
  // An L-shaped route, along x first, then along y, listed from the end.
  std::vector<CellPos> path;
  MakeCornerPath(&path, mover->cell, target);
  std::vector<NormalMoveUnit::Crossing> crossings = RouteCrossings(mover, path);
  return StartMotion(
      L, new NormalMoveUnit(mover, std::move(path), std::move(crossings), speed, option5, option6));
}

// A move along a moving map weapon takes a quarter of a second a cell.
constexpr float kMapWeaponMoveSpeed = 0.3f;

// Puts the unit on the first of the layers 0..4 that `cell` allows and its
// machine can use, when the cell forbids the layer it is on.
void FitLayerToCell(Unit* unit, const Cell* cell) {
  if (cell == nullptr || cell->HasLayerFlag(static_cast<uint8_t>(1u << unit->terrainLayer))) return;
  const bool water = unit->map->IsWaterMap();
  for (uint8_t layer = 0; layer <= 4; ++layer) {
    if (cell->HasLayerFlag(static_cast<uint8_t>(1u << layer)) &&
        unit->GetTerrainAptitude(layer, water) != 0) {
      unit->ChangeTerrainLayer(layer, false);
      return;
    }
  }
}

// MoveUnitWithMapWeapon (unit, animate): the unit runs along the running
// map-weapon battle's cells to the last of them, a quarter of a second a
// cell, turning to each step and splashing where it crosses the water's
// surface; the null handle without such a battle or
// without the unit.
int MoveUnitWithMapWeapon(lua_State* L) {
  const TaskRegistry* root = GetRoot();
  const auto* battle =
      root != nullptr
          ? dynamic_cast<const MapWeaponBattle*>(root->FindTask(MapWeaponBattle::kTypeId))
          : nullptr;
  Unit* unit = battle != nullptr ? Script::ReadUnit(L, 1) : nullptr;
  if (unit == nullptr) return StartMotion(L, nullptr);
  // The route lists its destination first.
  std::vector<CellPos> path(battle->GetCells().rbegin(), battle->GetCells().rend());
  if (!path.empty() && unit->map != nullptr) FitLayerToCell(unit, unit->map->GetCell(path.front()));
  // The splashes where the route crosses the water's surface, from the
  // layer the unit has now.
  std::vector<NormalMoveUnit::Crossing> crossings =
      unit->map != nullptr ? RouteCrossings(unit, path) : std::vector<NormalMoveUnit::Crossing>{};
  auto* move = new NormalMoveUnit(unit, std::move(path), std::move(crossings), kMapWeaponMoveSpeed,
                                  ReadBool(L, 2), true);
  move->SetTurning(true);
  return StartMotion(L, move);
}

// TransformMachine (unit, at once): the script's form change, at once
// (no handle) when asked or during a skip.
int TransformMachine(lua_State* L) {
  Unit* unit = Script::ReadUnit(L, 1);
  if (unit == nullptr) return StartMotion(L, nullptr);
  if (ReadBool(L, 2) || Script::IsSkipping(L)) {
    unit->ChangeForm(kScriptForm, true);
    return StartMotion(L, nullptr);
  }
  return StartMotion(L, new ChangeUnit(unit, kScriptForm));
}

// TurnAroundUnit (unit, direction): a warship's piece turns to it.
int TurnAroundUnit(lua_State* L) {
  Unit* unit = Script::ReadUnit(L, 1);
  const int32_t direction = ReadInt32(L, 2);
  if (unit != nullptr && unit->IsWarship() && unit->mainPiece != nullptr && direction >= 0 &&
      direction <= 3 && unit->direction != direction)
    unit->mainPiece->StartTurn(unit->direction, static_cast<uint8_t>(direction), true);
  return 0;
}

// FloatingEffect (unit, up): takes off, or lands.
int FloatingEffect(lua_State* L) {
  Unit* unit = nullptr;
  if (!Script::ReadListedUnit(L, 1, &unit)) return StartMotion(L, nullptr);
  return StartMotion(L, ReadBool(L, 2) ? static_cast<Task*>(new UnitActionFlotation(unit))
                                       : new UnitActionLanding(unit));
}

// WaterEffect (unit, up): surfaces, or dives.
int WaterEffect(lua_State* L) {
  Unit* unit = nullptr;
  if (!Script::ReadListedUnit(L, 1, &unit)) return StartMotion(L, nullptr);
  return StartMotion(L, ReadBool(L, 2) ? static_cast<Task*>(new UnitActionSurfacing(unit))
                                       : new UnitActionSplashdown(unit, false));
}

// SetKomaAnimation (unit, animation number, repeat): 0 goes back to the
// plain piece.
int SetKomaAnimation(lua_State* L) {
  if (Unit* unit = Script::ReadUnit(L, 1))
    unit->LoadPiece(static_cast<uint8_t>(ReadInt32(L, 2)), ReadBool(L, 3));
  return 0;
}

// RemoveLoopPointKomaAnimation (unit): whether the piece's own animation
// left its loop section (or has none); true without a unit, without such
// an animation (a still picture has no loop) and during a skip, so that a
// script waiting for it goes on.
int RemoveLoopPointKomaAnimation(lua_State* L) {
  const Unit* unit = Script::ReadUnit(L, 1);
  KomaPlayer* player = unit != nullptr ? unit->variantPiece.get() : nullptr;
  KomaInstance* instance = player != nullptr ? player->GetInstance() : nullptr;
  bool answer = true;
  if (instance != nullptr && !Script::IsSkipping(L))
    answer = instance->ExitLoop() || player->GetLoopPoints().empty();
  lua_pushboolean(L, answer);
  return 1;
}

constexpr luaL_Reg kUnitMotionFunctions[] = {
    {"Appear", Appear},
    {"AppearWithEffectId", AppearWithEffectId},
    {"AppearJump", AppearJump},
    {"Disappear", Disappear},
    {"DisappearWithEffectId", DisappearWithEffectId},
    {"DisappearWithoutClearSKill", DisappearWithoutClearSKill},
    {"KillUnit", KillUnit},
    {"MoveUnit", MoveUnitFunction},
    {"MoveUnitWithMapWeapon", MoveUnitWithMapWeapon},
    {"TransformMachine", TransformMachine},
    {"TurnAroundUnit", TurnAroundUnit},
    {"FloatingEffect", FloatingEffect},
    {"WaterEffect", WaterEffect},
    {"SetKomaAnimation", SetKomaAnimation},
    {"RemoveLoopPointKomaAnimation", RemoveLoopPointKomaAnimation},
};

}  // namespace

Script::Family UnitMotionScriptFunctions() { return kUnitMotionFunctions; }

}  // namespace TMap
