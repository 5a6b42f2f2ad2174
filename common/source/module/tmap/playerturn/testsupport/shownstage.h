#pragma once
// Test support for the player-turn tests: a stage of the test's units
// built on the sample world with its first map shown, and the destination
// selection started on it as the unit's move command starts it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/playerturn/testsupport/moveworld.h"

namespace MoveTest {

// Map cells of a plain `width` x `height`.
inline std::vector<std::vector<uint16_t>> PlainCells(int width, int height) {
  return std::vector<std::vector<uint16_t>>(
      static_cast<size_t>(height), std::vector<uint16_t>(static_cast<size_t>(width), kPlainCell));
}

// The stage of `records` on `cells`, its first map shown: that map, or null
// when the stage does not build.
inline TMap::Map* BuildShownStage(MoveWorld& world, const std::vector<std::vector<uint16_t>>& cells,
                                  const std::vector<MoveUnitRecord>& records) {
  if (world.Build(2, cells, records) == nullptr) return nullptr;
  TMap::Map* map = world.GetMap();
  world.GetStage()->SwitchMap(0);
  return map;
}

// `unit`'s destination selection on the world's stage, joined to
// `registry`'s live tasks.
inline TMap::SelectUnitDestination* StartDestinationSelection(TMap::TaskRegistry& registry,
                                                              const MoveWorld& world,
                                                              TMap::Unit* unit) {
  auto* selection = new TMap::SelectUnitDestination(unit, TMap::SelectUnitDestination::kTypeId);
  selection->SetStage(world.GetStage());
  registry.AddTask(selection, TMap::Task::kPriorityLast);
  registry.MergeNewTasks();
  return selection;
}

}  // namespace MoveTest
