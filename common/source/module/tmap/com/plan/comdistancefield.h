#pragma once
// Path lengths to one goal cell for one unit: a breadth-first walk over the
// unit's map from the goal through the cells the unit may enter (entry
// state 3 or less: opponents' cells count as open, so a path may lead
// through them), four neighbours per step. Built at once when made; the
// walk visits each cell of the map's bounds at most once. Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

class Unit;

class ComDistanceField {
 public:
  static constexpr int32_t kUnreached = 2147483647;

  // A goal outside the map's bounds is replaced by the nearest cell inside
  // them. A unit off the map gives a field where every cell is unreached.
  ComDistanceField(const Unit* unit, CellPos goal);

  // Steps from the cell to the goal; kUnreached outside the bounds or for
  // a cell the walk never reached.
  int32_t StepsAt(CellPos cell) const;
  CellPos GetGoal() const { return goal_; }

 private:
  std::vector<int32_t> steps_;
  CellPos goal_ = CellPos::None();
  int32_t originX_ = 0;
  int32_t originY_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

}  // namespace TMap
