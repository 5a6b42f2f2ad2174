#include "common/source/module/tmap/core/root/scriptarea.h"

#include <lua.hpp>

#include <string>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/view/background.h"
#include "common/source/module/tmap/view/range/goalarearenderer.h"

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

// IsVisibleArea (name, visible): the current map's first goal area of the
// name is shown or hidden, and so is its renderer while one runs. Other
// kinds of area are not touched.
int IsVisibleArea(lua_State* L) {
  const std::string name = Script::ReadString(L, 1);
  const bool visible = Script::ReadBool(L, 2);
  TaskRegistry* root = GetRoot();
  auto* stage = root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  Map* map = stage != nullptr ? stage->GetCurrentMap() : nullptr;
  if (map == nullptr) return 0;
  for (const auto& area : map->GetInfo().areas) {
    if (area == nullptr || area->kind != NonUnitSettings::kGoal || area->name != name) continue;
    static_cast<NonUnitSettings::GoalAreaInfo&>(*area).visible = visible ? 1 : 0;
    if (GoalAreaRangeRenderer* shown = GoalAreaRangeRenderer::Find(name)) {
      shown->flags = static_cast<uint8_t>(visible ? shown->flags & ~RangeRenderer::kFlagHidden
                                                  : shown->flags | RangeRenderer::kFlagHidden);
    }
    break;
  }
  return 0;
}

constexpr luaL_Reg kAreaFunctions[] = {
    {"IsEnableArea", IsEnableArea},
    {"IsVisibleArea", IsVisibleArea},
};

}  // namespace

Script::Family AreaScriptFunctions() { return kAreaFunctions; }

}  // namespace TMap
