#include "common/source/module/tmap/core/unit/footprint.h"

#include "common/source/module/tmap/core/utility/mapgeometry.h"

namespace TMap {

namespace {

void ApplyFootprintExtents(Footprint* footprint, const ShapeExtents& extents) {
  footprint->width = extents.width;
  footprint->height = extents.height;
  footprint->lowCorner = extents.lowCorner;
  footprint->highCorner = extents.highCorner;
}

}  // namespace

Footprint Footprint::FromShape(const Database::RangeShape& shape) {
  Footprint footprint;
  if (!shape) return footprint;
  const int count = shape.GetCellCount();
  footprint.offsets.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto [dx, dy] = shape.GetCell(i);
    footprint.offsets.push_back({dx, dy});
  }
  ApplyFootprintExtents(&footprint, MeasureShape(footprint.offsets));
  return footprint;
}

Footprint RotateFootprint(const Footprint& footprint, uint8_t direction) {
  Footprint turned = footprint;
  ApplyFootprintExtents(&turned, RotateShape(turned.offsets, direction));
  return turned;
}

}  // namespace TMap
