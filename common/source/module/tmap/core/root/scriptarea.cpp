#include "common/source/module/tmap/core/root/scriptarea.h"

#include <lua.hpp>

#include <cstdio>
#include <string>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/view/background.h"
#include "common/source/module/tmap/view/range/goalarearenderer.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"

namespace TMap {
namespace {

int IsEnableArea(lua_State* L) {
  const std::string name = Script::ReadString(L, 1);
  const bool on = Script::ReadBool(L, 2);
  TaskRegistry* root = GetRoot();
  auto* stage = root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (stage == nullptr) return 0;
  const int32_t index =
      lua_isnoneornil(L, 3) ? stage->GetCurrentMapIndex() : Script::ReadInt32(L, 3);
  Map* map = stage->GetMap(index);
  if (map == nullptr) return 0;
  bool hiddenChanged = false;
  for (const auto& area : map->GetInfo().areas) {
    if (area == nullptr || area->name != name) continue;
    area->enabled = on ? 1 : 0;
    if (area->kind == NonUnitSettings::kGoal) {
      const auto& goal = static_cast<const NonUnitSettings::GoalAreaInfo&>(*area);
      GoalAreaRangeRenderer* shown = GoalAreaRangeRenderer::Find(goal.name);
      if (on && shown == nullptr) {
        GoalAreaRangeRenderer::Create(index, goal.name, goal.cells, goal.color, goal.visible == 0);
      } else if (!on && shown != nullptr) {
        shown->StartFadeOut();
      }
    } else if (area->kind == NonUnitSettings::kHidden) {
      hiddenChanged = true;
    }
  }
  if (hiddenChanged) {
    map->ComputeVisibleBounds();
    Background* background = stage->GetBackground();
    if (background != nullptr && stage->GetCurrentMap() == map) background->BuildGrid();
  }
  return 0;
}

Background* CurrentBackground() {
  TaskRegistry* root = GetRoot();
  auto* stage = root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  return stage != nullptr ? stage->GetBackground() : nullptr;
}

// A part named by its text, or by its number n as "a" and n in two digits.
std::string PartName(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TNUMBER) {
    char name[16];
    std::snprintf(name, sizeof name, "a%02ld", static_cast<long>(Script::ReadInt32(L, index)));
    return name;
  }
  return Script::ReadString(L, index);
}

int PauseMapAnimation(lua_State* L) {
  if (Background* background = CurrentBackground())
    background->PauseModelAnimation(Script::ReadBool(L, 1));
  return 0;
}

int PauseNodeAnimation(lua_State* L) {
  if (Background* background = CurrentBackground())
    background->PausePart(PartName(L, 1).c_str(), Script::ReadBool(L, 2));
  return 0;
}

int SetVisibleNode(lua_State* L) {
  if (Background* background = CurrentBackground())
    background->SetPartVisible(PartName(L, 1).c_str(), Script::ReadBool(L, 2));
  return 0;
}

int IsVisibleGridAndSquare(lua_State* L) {
  const bool on = Script::ReadBool(L, 1);
  GetMapDisplaySwitches().gridLinesVisible = on;
  GetOccupiedSquareSwitches().squaresVisible = on;
  return 0;
}

constexpr luaL_Reg kAreaFunctions[] = {
    {"PauseMapAnimation", PauseMapAnimation}, {"PauseNodeAnimation", PauseNodeAnimation},
    {"SetVisibleNode", SetVisibleNode},       {"IsVisibleGridAndSquare", IsVisibleGridAndSquare},
    {"IsEnableArea", IsEnableArea},
};

}  // namespace

Script::Family AreaScriptFunctions() { return kAreaFunctions; }

}  // namespace TMap
