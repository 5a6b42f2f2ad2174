#pragma once
// Something that stands on a map's grid: the cursor (kind 0) or a unit
// (kind 1). The map keeps its objects in a list, updates and draws them
// in list order, and tells each one which map it is on and where. The
// map never owns a unit (the stage and the root task do). Main thread
// only.

#include <cstdint>

#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

class Map;
struct TaskParam;

class MapObject {
 public:
  enum Kind : uint8_t { kCursor = 0, kUnit = 1, kNoKind = 255 };

  MapObject() = default;
  MapObject(const MapObject&) = delete;
  MapObject& operator=(const MapObject&) = delete;
  virtual ~MapObject() = default;

  // One frame; the map calls it for the objects of the current map.
  virtual void Update(const TaskParam& param) { (void)param; }
  virtual void Draw(const TaskParam& param) { (void)param; }
  // After `cell` changed.
  virtual void OnCellChanged() {}
  virtual bool IsReady() const { return true; }
  // The map the object now belongs to (null: none).
  virtual void SetMap(Map* newMap) { map = newMap; }

  // Stores the cell; OnCellChanged runs when it differs.
  void SetCell(CellPos newCell) {
    if (newCell == cell) return;
    cell = newCell;
    OnCellChanged();
  }
  bool IsUnit() const { return kind == kUnit; }

  uint8_t kind = kNoKind;
  Map* map = nullptr;
  CellPos cell = CellPos::None();
};

}  // namespace TMap
