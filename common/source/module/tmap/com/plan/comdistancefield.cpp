#include "common/source/module/tmap/com/plan/comdistancefield.h"

#include <algorithm>
#include <deque>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"

namespace TMap {
namespace {

// Entry states up to this one are open for the walk.
constexpr uint8_t kOpenEntryState = Map::kEntryOpponent;
// Units of this size class turn their footprint: a cell is open when it
// takes the unit in any of the four directions.
constexpr uint8_t kTurningSizeClass = 6;
constexpr uint8_t kDirectionCount = 4;

bool IsOpen(const Map& map, const Cell* cell, const Unit& unit) {
  if (unit.GetSizeClass() != kTurningSizeClass) {
    return map.GetCellEntryState(cell, &unit, unit.direction) <= kOpenEntryState;
  }
  for (uint8_t dir = 0; dir < kDirectionCount; ++dir) {
    if (map.GetCellEntryState(cell, &unit, dir) <= kOpenEntryState) return true;
  }
  return false;
}

}  // namespace

ComDistanceField::ComDistanceField(const Unit* unit, CellPos goal) {
  const Map* map = unit != nullptr ? unit->map : nullptr;
  if (map == nullptr || map->GetXMax() < map->GetXMin() || map->GetYMax() < map->GetYMin()) return;
  originX_ = map->GetXMin();
  originY_ = map->GetYMin();
  width_ = map->GetXMax() - map->GetXMin() + 1;
  height_ = map->GetYMax() - map->GetYMin() + 1;
  goal_ = CellPos{static_cast<int16_t>(std::clamp<int32_t>(goal.x, originX_, originX_ + width_ - 1)),
                  static_cast<int16_t>(std::clamp<int32_t>(goal.y, originY_, originY_ + height_ - 1))};
  steps_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), kUnreached);
  // Closed cells count as visited from the start; the goal is the walk's
  // root whatever stands on it.
  std::vector<uint8_t> visited(steps_.size(), 0);
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      const Cell* cell = map->GetCellAt(originX_ + x, originY_ + y);
      visited[static_cast<size_t>(y * width_ + x)] = IsOpen(*map, cell, *unit) ? 0 : 1;
    }
  }
  std::deque<CellPos> open;
  const size_t root = static_cast<size_t>((goal_.y - originY_) * width_ + (goal_.x - originX_));
  visited[root] = 1;
  steps_[root] = 0;
  open.push_back(goal_);
  constexpr CellPos kSteps[kDirectionCount] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  while (!open.empty()) {
    const CellPos at = open.front();
    open.pop_front();
    const int32_t next = steps_[static_cast<size_t>((at.y - originY_) * width_ + (at.x - originX_))] + 1;
    for (const CellPos step : kSteps) {
      const int32_t x = at.x + step.x - originX_;
      const int32_t y = at.y + step.y - originY_;
      if (x < 0 || y < 0 || x >= width_ || y >= height_) continue;
      const size_t i = static_cast<size_t>(y * width_ + x);
      if (visited[i] != 0) continue;
      visited[i] = 1;
      steps_[i] = next;
      open.push_back(CellPos{static_cast<int16_t>(x + originX_), static_cast<int16_t>(y + originY_)});
    }
  }
}

int32_t ComDistanceField::StepsAt(CellPos cell) const {
  const int32_t x = cell.x - originX_;
  const int32_t y = cell.y - originY_;
  if (steps_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return kUnreached;
  return steps_[static_cast<size_t>(y * width_ + x)];
}

}  // namespace TMap
