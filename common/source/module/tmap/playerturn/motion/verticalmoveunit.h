#pragma once
// The map move through a same-position link of the map (map-move records
// of kind 1): the unit goes to the stage's other map and stands on the
// cell there that corresponds to its own, where the target map's cursor
// is once the stage has switched. The record's layer kind says who may
// go: 0 everyone, 1 units in the air (layer 1), 2 units under water
// (layer 4), each with aptitude for that layer. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/stage/mapinfo.h"
#include "common/source/module/tmap/playerturn/motion/mapmoveunit.h"

namespace TMap {

class VerticalMoveUnit final : public MapMoveUnit {
 public:
  using Link = MapOtherSettings::SamePositionMoveInfo;
  static constexpr uint16_t kTypeId = 118;
  // The highest entry state the command menu accepts for the target cell.
  static constexpr uint8_t kMenuEntryLimit = 4;

  VerticalMoveUnit(Unit* unit, const Link* link);

  // Refuses when the cell under the target map's cursor is not free for
  // the unit (facing its direction); otherwise the unit stands there.
  bool PlaceOnMap(Map* map) override;

  // Whether `unit` may take `link`: it stands on a cell of its map, the
  // link's target map exists and is enabled, the corresponding cell's
  // entry state for the unit is at most `limit`, and the link's layer kind
  // lets the unit through.
  static bool CanMove(const Unit* unit, const Link* link, uint8_t limit);

  // The vertical move command's task (its data: the link record).
  static Task* Make(Unit* subject, Unit* other, uintptr_t data);
};

}  // namespace TMap
