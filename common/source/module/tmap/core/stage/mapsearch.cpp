#include "common/source/module/tmap/core/stage/mapsearch.h"

#include <algorithm>
#include <limits>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"

namespace TMap {

namespace {

bool FitsCell(int32_t x, int32_t y) {
  constexpr int32_t kLow = std::numeric_limits<int16_t>::min();
  constexpr int32_t kHigh = std::numeric_limits<int16_t>::max();
  return x >= kLow && x <= kHigh && y >= kLow && y <= kHigh;
}

}  // namespace

CellPos FindFreeCellAround(CellPos start, int32_t radius,
                           const std::function<bool(CellPos)>& isFree) {
  if (isFree(start)) return start;
  const int32_t rings = std::min(radius, kMaxFreeCellRadius);
  // Down-right, down-left, up-left, up-right: a clockwise walk with y
  // growing downwards.
  constexpr int32_t kSteps[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  for (int32_t r = 1; r <= rings; ++r) {
    int32_t x = start.x;
    int32_t y = start.y - r;
    for (const auto& step : kSteps) {
      for (int32_t i = 0; i < r; ++i) {
        if (FitsCell(x, y)) {
          const CellPos cell{static_cast<int16_t>(x), static_cast<int16_t>(y)};
          if (isFree(cell)) return cell;
        }
        x += step[0];
        y += step[1];
      }
    }
  }
  return CellPos::None();
}

CellPos FindFreeCellAround(CellPos start, int32_t radius, const Map& map) {
  return FindFreeCellAround(start, radius, [&map](CellPos cell) {
    const Cell* found = map.GetCell(cell);
    return found != nullptr && found->occupant == nullptr;
  });
}

const NonUnitSettings::GoalAreaInfo* FindEnabledGoalArea(const Map& map, std::string_view name) {
  for (const auto& area : map.GetInfo().areas) {
    if (area != nullptr && area->kind == NonUnitSettings::kGoal && area->enabled != 0 &&
        area->name == name) {
      return static_cast<const NonUnitSettings::GoalAreaInfo*>(area.get());
    }
  }
  return nullptr;
}

bool GoalAreaAccepts(int16_t tag, uint8_t phase, uint16_t admiral) {
  if (tag == -2) return true;
  if (tag == -1) return phase == 0 || phase == 1;
  return static_cast<int32_t>(admiral) == tag;
}

bool GoalAreaTouches(const NonUnitSettings::GoalAreaInfo& area, int32_t left, int32_t top,
                     int32_t right, int32_t bottom) {
  return std::any_of(area.cells.begin(), area.cells.end(), [&](const auto& cell) {
    return cell.first >= left && cell.first <= right && cell.second >= top && cell.second <= bottom;
  });
}

bool GoalAreaHoldsUnit(const NonUnitSettings::GoalAreaInfo& area, const Map& map,
                       const Unit& unit) {
  if (!GoalAreaAccepts(area.tag, unit.GetPhase(), unit.settings.tag)) return false;
  if (unit.map != &map || unit.IsAboard() || !unit.IsPlaced()) return false;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  for (const CellPos& offset : unit.GetFootprint().offsets) {
    left = std::min<int32_t>(left, offset.x);
    top = std::min<int32_t>(top, offset.y);
    right = std::max<int32_t>(right, offset.x);
    bottom = std::max<int32_t>(bottom, offset.y);
  }
  return GoalAreaTouches(area, unit.cell.x + left, unit.cell.y + top, unit.cell.x + right,
                         unit.cell.y + bottom);
}

}  // namespace TMap
