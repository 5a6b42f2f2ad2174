#pragma once
// Every cell whose walking distance (steps up, down, left or right) from
// the nearest cell of a unit's footprint lies between a minimum and a
// maximum range, clipped to the map; terrain and occupants are ignored.
// The search runs in slices: each Step makes at most `budget` moves of a
// depth-first walk that re-enters a cell whenever it reaches it with more
// left, so a large area is built over several frames. The result lists
// the marked cells row by row, then (with minimum 0) the footprint cells.
// Main thread only.
//
// The start value (range x 10) and the rectangle's width are held in 32
// bits: any range a caller passes gives its full area, never a wrapped one.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

class Map;
class Unit;
struct Cell;

class RangeArea {
 public:
  static constexpr int32_t kDefaultBudget = 1500;
  static constexpr int32_t kNeverReached = -32768;
  // The longest range searched: the largest map fits inside it.
  static constexpr int32_t kMaxRange = 255;

  struct Node {
    int32_t value = kNeverReached;
    Cell* cell = nullptr;
    uint8_t backDirection = 4;  // 0..3 back towards the walk's parent, 4 a footprint cell
    uint8_t mark = 0;           // bit 1: in the result
    uint8_t tried = 0;          // bit d: direction d tried
  };

  // Init (unit, 0, range, budget).
  RangeArea(Unit* unit, int32_t range, int32_t budget = kDefaultBudget);
  // A negative budget means the default; a range is clamped to
  // 0..kMaxRange and a minimum to 0..range.
  void Init(Unit* unit, int32_t minimum, int32_t range, int32_t budget);
  // At most `budget` moves; true once complete (then the result is final
  // and the nodes are gone).
  bool Step();
  bool IsComplete() const { return (flags_ & kFlagComplete) != 0; }
  // Null outside the rectangle or once complete.
  const Node* GetNode(CellPos pos) const;
  const std::vector<CellPos>& GetResults() const { return results_; }

 private:
  static constexpr uint8_t kFlagComplete = 0x01;
  static constexpr uint8_t kFlagFootprintInResult = 0x02;
  static constexpr uint8_t kMarkResult = 0x02;

  Node* NodeAt(int32_t x, int32_t y);
  bool GoBack(Node* node);
  void Complete();

  int32_t budget_ = kDefaultBudget;
  Unit* unit_ = nullptr;
  Map* map_ = nullptr;
  std::vector<Cell*> footprintCells_;
  std::vector<CellPos> results_;
  int32_t threshold_ = 0;
  size_t nextFootprint_ = 0;
  std::vector<Node> nodes_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int16_t originX_ = -1;
  int16_t originY_ = -1;
  int16_t walkerX_ = -1;
  int16_t walkerY_ = -1;
  uint8_t flags_ = 0;
};

}  // namespace TMap
