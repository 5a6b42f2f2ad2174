#pragma once
// A range shape laid on a map: the offsets of a weapon's range or impact
// shape (or any other range shape record) as they point up, turned to a
// facing, and the cells they cover from an origin cell. The map weapon
// areas, the aiming of map weapons and the range displays all read their
// shapes through here, so every caller turns and clips a shape alike.
//
// Facings: 0 up, 1 right, 2 down, 3 left. Turning maps an offset (dx, dy)
// to (-dy, dx) for 1, (dx, -dy) for 2 and (dy, -dx) for 3; facing 0, 4 and
// above, an empty shape and a shape as wide as it is high stay as they are.

#include <cstdint>
#include <vector>

#include "common/source/module/database/machinespec.h"
#include "common/source/module/tmap/core/unit/footprint.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

class Map;

// Offsets from the origin cell with their extents; the same form as a
// unit's footprint.
using AreaShape = Footprint;

// The cells of `shape` in record order, pointing up; empty for a null view.
AreaShape ReadAreaShape(const Database::RangeShape& shape);

// `shape` turned from pointing up to `direction`, its extents measured
// again.
AreaShape RotateAreaShape(const AreaShape& shape, uint8_t direction);

// The cells origin + offset, in shape order, that `map` has a cell for;
// cells off the grid (or beyond the 16-bit range) are left out. Empty for
// a null map.
std::vector<CellPos> CoveredCells(const AreaShape& shape, CellPos origin, const Map* map);

}  // namespace TMap
