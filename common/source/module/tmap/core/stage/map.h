#pragma once
// One map of a stage: the description read from the stage file (MapInfo),
// the playable bounds and the enabled bit. The stage owns its maps and
// switches between the enabled ones. The grid's cells, the objects on it
// and the cursor grow here; until the cursor object exists the map keeps
// the cursor's cell. Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/stage/mapinfo.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

class Map {
 public:
  static constexpr uint8_t kStateEnabled = 1u << 0;

  // Takes the record read from the stage file; bounds (0, 0) to
  // (width, height) until ComputeVisibleBounds, cursor at (0, 0), enabled.
  explicit Map(MapInfo info);

  const MapInfo& GetInfo() const { return info_; }
  MapInfo& GetInfo() { return info_; }
  int32_t GetWidth() const { return info_.width; }
  int32_t GetHeight() const { return info_.height; }
  // The file's cell record at (x, y); null outside the grid.
  const MapCellRecord* GetCellRecord(int32_t x, int32_t y) const;

  bool IsEnabled() const { return (stateFlags_ & kStateEnabled) != 0; }
  void SetEnabled(bool on);

  // Playable bounds, inclusive on both ends.
  int16_t GetXMin() const { return xMin_; }
  int16_t GetYMin() const { return yMin_; }
  int16_t GetXMax() const { return xMax_; }
  int16_t GetYMax() const { return yMax_; }
  void SetBounds(int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax);
  // (x, y) lies inside the bounds.
  bool HasCell(int32_t x, int32_t y) const;
  // The bounds without the enabled hidden areas: the first free cell
  // along the anti-diagonals from (0, 0), down its column and along the
  // last free row to the first hidden cell. Every cell hidden: all -1.
  // The cursor is clamped into the new bounds.
  void ComputeVisibleBounds();

  CellPos GetCursorCell() const { return cursorCell_; }
  // Moves the cursor to the cell clamped into the bounds.
  void SetCursorCell(CellPos cell);

  // The other-settings records of a kind, in file order (emptied first).
  void CollectOtherSettings(uint8_t kind, std::vector<const MapOtherSettings*>* out) const;

 private:
  MapInfo info_;
  int16_t xMin_ = 0, yMin_ = 0, xMax_ = 0, yMax_ = 0;
  uint8_t stateFlags_ = kStateEnabled;
  CellPos cursorCell_{0, 0};
};

// The cell of map `a` that corresponds to cell `c` of map `b`, scaling
// b's bounds onto a's; (-1, -1) when a map is null or c is negative. A
// map one cell wide (or high) maps every coordinate onto its one column
// (or row).
CellPos MapCellOnOtherMap(const Map* a, const Map* b, CellPos c);

}  // namespace TMap
