#include "common/source/module/tmap/core/stage/areashape.h"

#include <cstdint>

#include "common/source/module/tmap/core/stage/map.h"

namespace TMap {

AreaShape ReadAreaShape(const Database::RangeShape& shape) { return Footprint::FromShape(shape); }

AreaShape RotateAreaShape(const AreaShape& shape, uint8_t direction) {
  return RotateFootprint(shape, direction);
}

std::vector<CellPos> CoveredCells(const AreaShape& shape, CellPos origin, const Map* map) {
  std::vector<CellPos> cells;
  if (map == nullptr) return cells;
  cells.reserve(shape.offsets.size());
  for (const CellPos& o : shape.offsets) {
    const int32_t x = int32_t{origin.x} + o.x;
    const int32_t y = int32_t{origin.y} + o.y;
    if (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX) continue;
    const CellPos at{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    if (map->GetCell(at) != nullptr) cells.push_back(at);
  }
  return cells;
}

}  // namespace TMap
