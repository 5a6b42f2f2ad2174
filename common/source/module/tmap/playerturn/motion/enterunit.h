#pragma once
// The map move through an any-position move area (map-move records of
// kind 2): a unit whose cells reach into such an area may board; on the
// target map it is placed on the first free cell, nearest the middle, of
// the area there whose name the record gives as its destination (the
// whole target map for an area marked so). Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/stage/mapinfo.h"
#include "common/source/module/tmap/playerturn/motion/mapmoveunit.h"

namespace TMap {

struct Cell;

class EnterUnit final : public MapMoveUnit {
 public:
  using Area = MapOtherSettings::AnyPositionMoveInfo;

  // The input states pass MapMoveUnit::kTypeId, or kSecondTypeId while a
  // move runs.
  EnterUnit(uint16_t typeId, Unit* unit, const Area* area);

  bool PlaceOnMap(Map* map) override;

  // The board command's task (its data: the area record); the input
  // state gives it its type id.
  static Task* Make(Unit* subject, Unit* other, uintptr_t data);

  // The cell where the command starts: the unit's own cell for a
  // whole-map area; else, when the area's target map exists and is
  // enabled, the unit's occupied cell inside the area nearest its own
  // cell. Null when there is none (the command is then not offered).
  static const Cell* FindAreaCell(const Unit* unit, const Area* area);
  // The destination on the target map: false when there is no target map,
  // no area there named as the record's destination, or no free cell in
  // it within its radius.
  static bool FindEntryCell(const Unit* unit, const Area* area, CellPos* out);
  // The first cell of the diamond spiral of radius `radius` round
  // `centre` that lies in `area` with the footprint's two corners and is
  // free for the unit; (-1, -1) when none.
  static CellPos FindFreeCellAround(CellPos centre, int32_t radius, const Map& map,
                                    const Unit& unit, const Area& area, CellPos lowCorner,
                                    CellPos highCorner);
};

// The record's rectangle (x, y, width, height) and its whole-map mark.
bool IsInMoveArea(const MapOtherSettings::AnyPositionMoveInfo& area, CellPos cell);
bool IsWholeMapArea(const MapOtherSettings::AnyPositionMoveInfo& area);

}  // namespace TMap
