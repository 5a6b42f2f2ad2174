#pragma once
// Searches over a map that the stage script and the stage conditions
// share: the first free cell around a position, and whether a goal area
// holds a unit. Main thread only.

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/source/module/tmap/core/stage/mapinfo.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

class Map;
class Unit;

// The widest ring the free-cell search walks, whatever a caller asks.
inline constexpr int32_t kMaxFreeCellRadius = 255;

// The first cell for which `isFree` holds, visiting the start cell, then
// each diamond ring r = 1 .. radius (cells at city-block distance r)
// clockwise from its top cell (x, y - r): down-right to the start's row,
// down-left to its column, up-left to its row, up-right until just before
// the top cell. None() when no visited cell is free; a negative radius
// visits the start cell only, a radius above kMaxFreeCellRadius is taken
// as that.
CellPos FindFreeCellAround(CellPos start, int32_t radius,
                           const std::function<bool(CellPos)>& isFree);
// The same over the map: a free cell exists on the map and no unit covers
// it.
CellPos FindFreeCellAround(CellPos start, int32_t radius, const Map& map);

// The first goal area of the map, in the map's area order, that is
// enabled and named `name` exactly; null when none.
const NonUnitSettings::GoalAreaInfo* FindEnabledGoalArea(const Map& map, std::string_view name);
// A goal area's unit filter: -2 any unit, -1 a unit whose force acts in
// phase 0 or 1, any other tag the units of that admiral id.
bool GoalAreaAccepts(int16_t tag, uint8_t phase, uint16_t admiral);
// Whether one of the area's cells lies in the rectangle (left..right,
// top..bottom, bounds included).
bool GoalAreaTouches(const NonUnitSettings::GoalAreaInfo& area, int32_t left, int32_t top,
                     int32_t right, int32_t bottom);
// The area holds the unit: its filter accepts it, the unit stands placed
// on `map` and is not aboard, and a cell of the area lies in the rectangle
// of its footprint.
bool GoalAreaHoldsUnit(const NonUnitSettings::GoalAreaInfo& area, const Map& map, const Unit& unit);

}  // namespace TMap
