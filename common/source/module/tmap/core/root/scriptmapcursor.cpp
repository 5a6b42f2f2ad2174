#include "common/source/module/tmap/core/root/scriptmapcursor.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <string>

#include "common/source/module/database/misctables.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/scriptfamilies.h"
#include "common/source/module/tmap/view/background.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"
#include "common/source/module/tmap/view/torchlight.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"

namespace TMap {
namespace {

Stage* FindStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

Map* CurrentMap() {
  Stage* stage = FindStage();
  return stage != nullptr ? stage->GetCurrentMap() : nullptr;
}

// The background once it shows its model (its script operations need it).
Background* ReadyBackground() {
  Stage* stage = FindStage();
  Background* background = stage != nullptr ? stage->GetBackground() : nullptr;
  return background != nullptr && background->GetState() == Background::kShown ? background
                                                                               : nullptr;
}

// A background part named by the argument: a number n is "a%02d" of n,
// a text the part's own name.
std::string PartName(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TNUMBER) {
    char name[24];
    std::snprintf(name, sizeof(name), "a%02ld", static_cast<long>(Script::ReadInt32(L, index)));
    return name;
  }
  const char* text = Script::ReadString(L, index);
  return text != nullptr ? text : "";
}

int GetMapIndex(lua_State* L) {
  const Stage* stage = FindStage();
  lua_pushinteger(L, stage != nullptr ? stage->GetCurrentMapIndex() : 0);
  return 1;
}

int SetMapIndex(lua_State* L) {
  if (Stage* stage = FindStage()) stage->SwitchMap(Script::ReadInt32(L, 1));
  return 0;
}

// SetEnableMap (index, enable): the map's enabled flag (enabling reloads
// its units' resources, disabling releases them); the stage's links
// between maps are rebuilt also when there is no such map.
int SetEnableMap(lua_State* L) {
  Stage* stage = FindStage();
  if (stage == nullptr) return 0;
  if (Map* map = stage->GetMap(Script::ReadInt32(L, 1))) map->SetEnabled(Script::ReadBool(L, 2));
  stage->UpdateMapLinks();
  return 0;
}

// SetCellAttribute (map index, x, y, attribute id): the cell takes the
// attribute record of the id when the map, the cell and the record exist.
int SetCellAttribute(lua_State* L) {
  Stage* stage = FindStage();
  Map* map = stage != nullptr ? stage->GetMap(Script::ReadInt32(L, 1)) : nullptr;
  Cell* cell =
      map != nullptr ? map->GetCellAt(Script::ReadInt32(L, 2), Script::ReadInt32(L, 3)) : nullptr;
  const int32_t id = Script::ReadInt32(L, 4);
  if (cell == nullptr || id < 0 || id > 0xFFFF) return 0;
  if (const Database::CellAttribute attribute =
          Database::FindCellAttribute(static_cast<uint16_t>(id)))
    cell->attribute = attribute;
  return 0;
}

int IsReadyMap(lua_State* L) {
  const Stage* stage = FindStage();
  const Background* background = stage != nullptr ? stage->GetBackground() : nullptr;
  lua_pushboolean(L, stage == nullptr ||
                         (background != nullptr && background->GetState() == Background::kShown));
  return 1;
}

int PauseMapAnimation(lua_State* L) {
  if (Background* background = ReadyBackground())
    background->PauseModelAnimation(Script::ReadBool(L, 1));
  return 0;
}

int PauseNodeAnimation(lua_State* L) {
  const std::string name = PartName(L, 1);
  if (Background* background = ReadyBackground())
    background->PausePart(name.c_str(), Script::ReadBool(L, 2));
  return 0;
}

int SetVisibleNode(lua_State* L) {
  const std::string name = PartName(L, 1);
  Stage* stage = FindStage();
  if (Background* background = stage != nullptr ? stage->GetBackground() : nullptr)
    background->SetPartVisible(name.c_str(), Script::ReadBool(L, 2));
  return 0;
}

// SetVisibleFloatingObject (map index, shown): that map's floating object
// shows or not (a map index the stage lacks changes nothing).
int SetVisibleFloatingObject(lua_State* L) {
  Stage* stage = FindStage();
  if (Map* map = stage != nullptr ? stage->GetMap(Script::ReadInt32(L, 1)) : nullptr)
    map->GetInfo().floatingShown = Script::ReadBool(L, 2) ? 1 : 0;
  return 0;
}

int GetIrregularPosition(lua_State* L) {
  const char* name = Script::ReadString(L, 1);
  int32_t x = -1;
  int32_t y = -1;
  if (const Map* map = CurrentMap(); map != nullptr && name != nullptr) {
    for (const IrregularPosition& position : map->GetInfo().irregularPositions) {
      if (position.name != name) continue;
      x = position.x;
      y = position.y;
      break;
    }
  }
  Script::PushXY(L, x, y);
  return 1;
}

// ---- the cursor ----

int SetCursorVisible(lua_State* L) {
  GetCursorDisplayState().visible = Script::ReadBool(L, 1);
  return 0;
}

// On: the cursor takes (red, green, blue) at full alpha; off keeps the
// colour for the next time.
int SetScriptCursorColor(lua_State* L) {
  ScriptCursorColor& colour = GetScriptCursorColor();
  colour.enabled = Script::ReadBool(L, 1);
  if (colour.enabled) {
    for (int i = 0; i < 3; ++i) colour.rgba[i] = Script::ReadFloat(L, 2 + i);
    colour.rgba[3] = 1.0f;
  }
  return 0;
}

int SetCursorOffset(lua_State* L) {
  CursorDisplayState& state = GetCursorDisplayState();
  state.groundLift = Script::ReadBool(L, 1);
  state.flyingLift = Script::ReadBool(L, 2);
  return 0;
}

int GetCursorPosition(lua_State* L) {
  const Map* map = CurrentMap();
  const CellPos cell =
      map != nullptr && map->GetCursor() != nullptr ? map->GetCursorCell() : CellPos::None();
  Script::PushXY(L, map != nullptr && map->GetCursor() != nullptr ? cell.x : -1,
                 map != nullptr && map->GetCursor() != nullptr ? cell.y : -1);
  return 1;
}

// The cell a cursor move to the unit ends on: its warship's while it is
// aboard.
CellPos UnitCell(const Unit* unit) {
  const Unit* warship = unit->IsAboard() ? unit->GetGroupWarship() : nullptr;
  return warship != nullptr ? warship->cell : unit->cell;
}

// The move's seconds: `given` arguments decide whether a speed was given
// (else `fallback`); none during an event skip or for speed 0; else the
// straight distance from the cursor in cells over the speed.
float MoveSeconds(lua_State* L, CellPos target, int speedIndex, bool given, float fallback) {
  if (!given) return fallback;
  const float speed = Script::ReadFloat(L, speedIndex);
  const Map* map = CurrentMap();
  if (Script::IsSkipping(L) || speed == 0.0f || map == nullptr) return 0.0f;
  const CellPos from = map->GetCursorCell();
  const float dx = static_cast<float>(target.x - from.x);
  const float dy = static_cast<float>(target.y - from.y);
  return std::sqrt(dx * dx + dy * dy) / speed;
}

// Hands the move to the map as a procedure the script waits for.
int StartMove(lua_State* L, MoveCursor* move) {
  move->SetTypeId(Script::kAsyncProcedureType);
  Script::Context* context = Script::GetContext(L);
  const void* handle = nullptr;
  if (context != nullptr) {
    handle = context->StartProcedure(move);
  } else {
    delete move;
  }
  Script::PushHandle(L, handle);
  return 1;
}

// SetCursorPosition (x, y [, speed [, camera]]).
int SetCursorPosition(lua_State* L) {
  const CellPos target{Script::ReadCell(L, 1), Script::ReadCell(L, 2)};
  const float seconds = MoveSeconds(L, target, 3, lua_gettop(L) >= 3, 0.0f);
  return StartMove(L, new MoveCursor(target, seconds, Script::ReadBool(L, 4), false));
}

// MoveCursorToUnit (unit [, speed [, camera [, (not read) [, standard speed]]]]).
int MoveCursorToUnit(lua_State* L) {
  const Unit* unit = Script::ReadUnit(L, 1);
  if (unit == nullptr) {
    Script::PushHandle(L, nullptr);
    return 1;
  }
  const float seconds = MoveSeconds(L, UnitCell(unit), 2, lua_gettop(L) >= 2, 0.5f);
  return StartMove(L, new MoveCursor(unit, seconds, Script::ReadBool(L, 3), Script::ReadBool(L, 5),
                                     false, 0.0f));
}

// MoveCursorToBetweenUnit (unit 1, unit 2, speed [, camera]).
int MoveCursorToBetweenUnit(lua_State* L) {
  const Unit* first = Script::ReadUnit(L, 1);
  const Unit* second = Script::ReadUnit(L, 2);
  if (first == nullptr || second == nullptr) {
    Script::PushHandle(L, nullptr);
    return 1;
  }
  const CellPos a = UnitCell(first);
  const CellPos b = UnitCell(second);
  const CellPos target{static_cast<int16_t>((a.x + b.x) / 2),
                       static_cast<int16_t>((a.y + b.y) / 2)};
  const float seconds = MoveSeconds(L, target, 3, lua_gettop(L) >= 3, 0.5f);
  return StartMove(L, new MoveCursor(target, seconds, Script::ReadBool(L, 4), false));
}

int GridSize(lua_State* L) {
  lua_pushnumber(L, GetMapConstants().gridSize);
  return 1;
}

int IsVisibleGridAndSquare(lua_State* L) {
  const bool visible = Script::ReadBool(L, 1);
  GetMapDisplaySwitches().gridLinesVisible = visible;
  GetOccupiedSquareSwitches().squaresVisible = visible;
  return 0;
}

// SetTorchLight (unit, on) or (x, y, on): with on, a new torch over the
// cell or following the unit (several may live; an empty or unknown unit
// entry starts none); off ends the first live torch.
int SetTorchLight(lua_State* L) {
  Script::Context* context = Script::GetContext(L);
  TaskRegistry* root = GetRoot();
  if (context == nullptr || root == nullptr) return 0;
  const bool atCell = lua_gettop(L) >= 3;
  if (!Script::ReadBool(L, atCell ? 3 : 2)) {
    context->EndTaskOfType(TorchLight::kTypeId);
    return 0;
  }
  if (atCell) {
    const CellPos cell{Script::ReadCell(L, 1), Script::ReadCell(L, 2)};
    root->AddTask(new TorchLight(cell), 0);
    return 0;
  }
  if (Unit* unit = Script::ReadUnit(L, 1)) root->AddTask(new TorchLight(unit), 0);
  return 0;
}

// SetNegativeColorCorrection (on): the map's 2-D and 3-D images composite
// through a neutral colour correction, inverted while on (the monochrome
// switch is left as it is); the map's end takes it off again. Answers its
// argument.
int SetNegativeColorCorrection(lua_State* L) {
  const bool negative = Script::ReadBool(L, 1);
  for (dav::Layer* layer :
       {dav::DrawManager::Get2dLayer().layer, dav::DrawManager::Get3dLayers().defaultLayer}) {
    if (layer == nullptr) continue;
    dav::ColorCorrectionParameter& correction = layer->colorAdjust;
    correction.enable = true;
    correction.negative = negative;
    correction.brightness = 1.0f;
    correction.contrast = 1.0f;
    correction.hue = 0.0f;
    correction.color = {1.0f, 1.0f, 1.0f};
  }
  lua_settop(L, 1);
  return 1;
}

constexpr luaL_Reg kMapCursorFunctions[] = {
    {"GetMapIndex", GetMapIndex},
    {"SetMapIndex", SetMapIndex},
    {"IsReadyMap", IsReadyMap},
    {"SetEnableMap", SetEnableMap},
    {"SetCellAttribute", SetCellAttribute},
    {"PauseMapAnimation", PauseMapAnimation},
    {"PauseNodeAnimation", PauseNodeAnimation},
    {"SetVisibleNode", SetVisibleNode},
    {"SetVisibleFloatingObject", SetVisibleFloatingObject},
    {"GetIrregularPosition", GetIrregularPosition},
    {"SetCursorVisible", SetCursorVisible},
    {"SetScriptCursorColor", SetScriptCursorColor},
    {"SetCursorOffset", SetCursorOffset},
    {"GetCursorPosition", GetCursorPosition},
    {"SetCursorPosition", SetCursorPosition},
    {"MoveCursorToUnit", MoveCursorToUnit},
    {"MoveCursorToBetweenUnit", MoveCursorToBetweenUnit},
    {"GridSize", GridSize},
    {"IsVisibleGridAndSquare", IsVisibleGridAndSquare},
    {"SetTorchLight", SetTorchLight},
    {"SetNegativeColorCorrection", SetNegativeColorCorrection},
};

}  // namespace

Script::Family MapCursorScriptFunctions() { return kMapCursorFunctions; }

}  // namespace TMap
