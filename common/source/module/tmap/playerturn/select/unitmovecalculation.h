#pragma once
// Where one unit can move this turn. For every cell within its reach the
// calculation records the movement points left on arrival (in tenths of
// a move), the terrain layer the unit would take there, how the cell may
// be used (stop, pass through, go aboard) and from where it was reached,
// and it traces a route from any reached cell back to the start.
//
// The search runs a bounded slice per call of Step, so the destination
// selection spreads it over frames and polls until it reports done. It
// reads the map and the unit through pointers and must be made again
// once units move. The grid covers only the unit's reach (move power at
// most 15 in each direction plus the footprint), except for a unit that
// may move anywhere, whose grid is the whole map. Main thread only.
//
// Directions: 0 up (y - 1), 1 right (x + 1), 2 down (y + 1), 3 left
// (x - 1), 4 none. Entry states as the map's (map.h): 0 free, 1 own
// warship (go aboard), 2 pass only, 3 opponent, 4 impassable, 5 invalid.

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "common/source/module/database/machinespec.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

class Map;
class Unit;
struct Cell;

// The cost of entering `cell` in terrain layer 0..4 for a machine of the
// given aptitude, in tenths of a move: the value of the cell attribute's
// terrain table of that layer for the aptitude (GetCellTerrainValue; 0
// stands for the standard 10). 255 (impassable) for a null cell, a cell
// without attribute or without that layer's flag, a layer above 4 and an
// aptitude of 0.
int16_t GetTerrainCost(const Cell* cell, uint8_t layer, uint8_t aptitude);

// A warship's share of the terrain cost, in percent, moving ahead,
// sideways and astern: the machine spec's three bytes. A stored value
// above 200 would make moving pay points back and the search would never
// end; such a value is refused and the standard 100 used.
struct WarshipMovePercents {
  uint8_t front = 100;
  uint8_t side = 100;
  uint8_t back = 100;
  static WarshipMovePercents FromSpec(const Database::MachineSpec& spec);
};

class UnitMoveCalculation {
 public:
  // Open entries removed per Step.
  static constexpr int32_t kStepBudget = 1500;
  static constexpr uint8_t kMaxMovePower = 15;
  static constexpr int16_t kUnreached = -32768;
  // The rest of a start cell after the search: the unit cannot move onto
  // where it started.
  static constexpr int16_t kStartRest = 32767;
  static constexpr int16_t kImpassable = 255;
  // A pilot ability that lengthens the move of a unit that launches.
  static constexpr uint16_t kLaunchMoveAbility = 2880;

  // `flags`.
  static constexpr uint8_t kFlagIrregular = 0x01;  // size class 6
  static constexpr uint8_t kFlagPlayerArmy = 0x02;
  static constexpr uint8_t kFlagDone = 0x04;
  static constexpr uint8_t kFlagWholeMap = 0x08;
  static constexpr uint8_t kFlagWaterMap = 0x10;
  static constexpr uint8_t kFlagOneStepStart = 0x20;

  struct Cell {
    static constexpr uint8_t kEvaluated = 0x01;
    static constexpr uint8_t kOneStep = 0x04;  // reached by the one-step start

    // The most points left on arrival seen so far; kUnreached for never,
    // negative for reached with too little left.
    int16_t rest = kUnreached;
    int16_t x = -1;
    int16_t y = -1;
    int32_t state = 4;
    uint8_t layer = 5;
    // The direction from this cell towards the one it was last entered
    // from; 4 for start cells and cells never entered.
    uint8_t fromDir = 4;
    int16_t baseCost = 32767;
    int16_t stepCost = 32767;
    // A carrier platform standing here that can take the unit (player's
    // army only).
    Unit* platform = nullptr;
    // Units of the unit's raid group that would stand next to it here,
    // and whether that favours HP (1) or EN (2) recovery.
    uint8_t adjacentUnits = 0;
    uint8_t recoveryKind = 0;
    uint8_t flags = 0;

    CellPos GetPos() const { return {x, y}; }
    // The unit can end its move here.
    bool IsStop() const { return rest >= 0 && (state == 0 || state == 1); }
  };

  // `startCells` null or empty: the unit sets out from its own cell;
  // otherwise from those cells (its group warship's, when it launches).
  // `layer` 5 means the unit's current layer. Ordinary units are
  // calculated for their own direction; the destination selection asks
  // for each direction for units with an irregular footprint.
  UnitMoveCalculation(Unit* unit, uint8_t direction, const std::vector<CellPos>* startCells,
                      uint8_t layer);
  UnitMoveCalculation(const UnitMoveCalculation&) = delete;
  UnitMoveCalculation& operator=(const UnitMoveCalculation&) = delete;

  // One slice of the search; true once done (then it does nothing more).
  bool Step();
  bool IsDone() const { return (flags_ & kFlagDone) != 0; }

  // The grid cell of a map position; null outside the grid.
  const Cell* GetCell(int16_t x, int16_t y) const;
  const Cell* GetCell(CellPos pos) const { return GetCell(pos.x, pos.y); }

  // The route to `destination` as corner points from the destination
  // back to a start cell (destination, every corner, start). Empty for a
  // destination outside the grid. Meaningful once done. The trace is
  // bounded by the cell count; a trace that meets no start cell within
  // it ends at the start cell nearest to where it stopped.
  void BuildPath(std::vector<CellPos>* out, CellPos destination) const;
  // The start cell nearest to the position (ties: the earlier one), from
  // those with a grid cell and, unless `includeUnstandable`, a layer; the
  // unit's own cell when none qualifies.
  CellPos FindNearestStart(CellPos position, bool includeUnstandable) const;
  // Every stop cell (state 0 or 1, rest >= 0) in grid order.
  void CollectStopCells(std::vector<CellPos>* out) const;
  // Copies of every cell whose state is neither 3 nor 4, in grid order.
  void CopyCells(std::vector<Cell>* out) const;

  const Unit* GetUnit() const { return unit_; }
  Map* GetMap() const { return map_; }
  uint8_t GetDirection() const { return direction_; }
  uint8_t GetFlags() const { return flags_; }
  int32_t GetMovePower() const { return movePower_; }
  int16_t GetDirectionFactor(uint8_t dir) const { return dir < 4 ? directionFactor_[dir] : 0; }
  uint16_t GetWidth() const { return width_; }
  uint16_t GetHeight() const { return height_; }
  CellPos GetOrigin() const { return {originX_, originY_}; }
  const std::vector<CellPos>& GetStartCells() const { return startCells_; }

 private:
  struct OpenEntry {
    int16_t x = 0;
    int16_t y = 0;
    int32_t rest = 0;
    uint8_t dir = 4;  // from the cell back to the one that pushed it
  };

  Cell* CellAt(int32_t x, int32_t y);
  const Cell* CellAt(int32_t x, int32_t y) const;
  void AllocateGrid(int32_t movePower, int32_t margin, const Unit* launchingWarship);
  void SeedStart(CellPos start, uint8_t startLayer, bool layerPassed);
  void OpenAdjacentCells();
  void SetDirectionFactors();
  void PushNeighbours(const Cell& cell, int32_t rest);
  void EnterCell(Cell& cell, int32_t* rest, uint8_t travel);
  void Finish();
  void MarkRecoveryCells();
  // Whether the neighbour `next` in direction `dir` is the better next
  // trace step (BuildPath).
  bool IsBetterTraceStep(const Cell* next, uint8_t dir, uint8_t previousDir, uint8_t currentLayer,
                         int32_t* best, int32_t* score) const;

  Unit* unit_ = nullptr;
  Database::MachineSpec warshipSpec_;
  Map* map_ = nullptr;
  uint8_t direction_ = 0;
  std::vector<CellPos> startCells_;
  std::vector<Cell> cells_;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  int16_t originX_ = 0;
  int16_t originY_ = 0;
  std::deque<OpenEntry> open_;
  std::array<int16_t, 4> directionFactor_{};
  uint8_t flags_ = 0;
  int32_t movePower_ = 0;
};

// A route with three or more points reduced to its first and last point
// and, when they differ in both x and y, the one corner between them
// (vertical first when the route's first leg is vertical).
void SimplifyPath(std::vector<CellPos>* out, const std::vector<CellPos>& in);
// The route from `from` to `to` with one corner, listed from the target
// back to the source as BuildPath does: `to`, the corner (to.x, from.y)
// when the rows differ, and `from` when the columns differ.
void MakeCornerPath(std::vector<CellPos>* out, CellPos from, CellPos to);

}  // namespace TMap
