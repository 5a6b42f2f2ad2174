#pragma once
// The cells a unit covers, as offsets from its own cell. Units of size
// classes 0..5 cover their cell alone; the largest machines (size class 6)
// cover the range shape their machine spec names, turned with the unit's
// direction. Every unit has one, read from its spec and turned to the
// direction it faces.

#include <cstdint>
#include <vector>

#include "common/source/module/database/machinespec.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

struct Footprint {
  // Offsets (dx, dy) from the unit's cell, each within -128..127.
  std::vector<CellPos> offsets;
  // The spans of dx and dy plus one (0 for no offsets).
  int16_t width = 0;
  int16_t height = 0;
  // The offset with the smallest and the largest dx + dy (the earlier one
  // on ties); (0, 0) for no offsets.
  CellPos lowCorner{0, 0};
  CellPos highCorner{0, 0};

  bool IsEmpty() const { return offsets.empty(); }
  // The shape's cells as they point up (direction 0), with their extents.
  static Footprint FromShape(const Database::RangeShape& shape);
};

// `footprint` turned from pointing up to `direction` (0..3), its extents
// measured again; directions 0 and 4 and above give it unchanged.
Footprint RotateFootprint(const Footprint& footprint, uint8_t direction);

}  // namespace TMap
