#pragma once
// A window whose cursor the map's unit status window follows instead of
// the map cursor while it is open (the unit sortie window): the status
// window finds it by its type id and asks it through this interface, so
// the status window's library needs none of the window's own.

namespace TMap {

class Unit;

class UnitStatusCursor {
 public:
  virtual ~UnitStatusCursor() = default;
  // True while the status window should show the unit under this window's
  // cursor, written to `*unit` (null on an empty row); false while a
  // panel of the window's own covers it.
  virtual bool FollowsUnitStatus(Unit** unit) const = 0;
};

}  // namespace TMap
