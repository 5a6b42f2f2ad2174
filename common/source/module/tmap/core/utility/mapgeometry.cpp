#include "common/source/module/tmap/core/utility/mapgeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/source/module/tmap/mapconstants.h"
#include "engine/layer/defaultlayers.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/camera.h"

namespace TMap {

namespace {

constexpr int16_t kGeometryFarthest = 32767;
constexpr int16_t kGeometryNearest = -32768;

bool GeometryOnMap(const UnitPlacement* u) { return u != nullptr && u->map != nullptr; }

bool GeometryWithin(int32_t distance, uint8_t r1, uint8_t r2) {
  const uint8_t lo = std::min(r1, r2);
  const uint8_t hi = std::max(r1, r2);
  return distance >= lo && distance <= hi;
}

// (x, y, z, 1) x m with the perspective divide; false when w is 0.
bool GeometryProject(const dav::math::Matrix4x4& m, float x, float y, float z,
                     dav::math::Vector3* out) {
  const float w = x * m(0, 3) + y * m(1, 3) + z * m(2, 3) + m(3, 3);
  if (w == 0.0f || !std::isfinite(w)) return false;
  *out = {(x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0)) / w,
          (x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1)) / w,
          (x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2)) / w};
  return true;
}

}  // namespace

int32_t GridCellIndex(int32_t width, int32_t height, CellPos cell) {
  if (width <= 0 || height <= 0) return -1;
  if (cell.x < 0 || cell.y < 0 || cell.x >= width || cell.y >= height) return -1;
  return cell.y * width + cell.x;
}

int16_t CellDistance(CellPos a, CellPos b) {
  return static_cast<int16_t>(std::abs(a.x - b.x) + std::abs(a.y - b.y));
}

int16_t UnitDistance(const UnitPlacement* a, const UnitPlacement* b, bool nearest,
                     CellPos* outCell) {
  if (outCell != nullptr) *outCell = CellPos::None();
  if (!GeometryOnMap(a) || !GeometryOnMap(b) || a->map != b->map) return -1;
  if (a->occupied.empty() || b->occupied.empty()) return -1;
  int16_t best = nearest ? kGeometryFarthest : kGeometryNearest;
  CellPos bestCell = CellPos::None();
  for (const CellPos& ca : a->occupied) {
    for (const CellPos& cb : b->occupied) {
      const int16_t d = CellDistance(ca, cb);
      if (nearest ? d < best : d > best) {
        best = d;
        bestCell = ca;
      }
    }
  }
  if (outCell != nullptr) *outCell = bestCell;
  return best;
}

bool IsUnitInRange(const UnitPlacement* a, const UnitPlacement* b, uint8_t r1, uint8_t r2) {
  CellPos from = CellPos::None();
  const int16_t d = UnitDistance(a, b, true, &from);
  if (d < 0) return false;
  if (GeometryWithin(d, r1, r2)) return true;
  // A large target is in range when part of it is, even though its nearest
  // cell stands inside the minimum range.
  if (b->sizeClass <= 3) return false;
  return std::any_of(b->occupied.begin(), b->occupied.end(), [&](const CellPos& c) {
    return GeometryWithin(CellDistance(from, c), r1, r2);
  });
}

bool IsCellInRange(const UnitPlacement* a, CellPos cell, uint8_t r1, uint8_t r2) {
  if (cell.x < 0 || cell.y < 0 || !GeometryOnMap(a)) return false;
  int16_t best = kGeometryFarthest;
  for (const CellPos& c : a->occupied) best = std::min(best, CellDistance(c, cell));
  return GeometryWithin(best, r1, r2);
}

bool IsCellInShape(const UnitPlacement* a, CellPos cell, std::span<const CellPos> shape) {
  if (cell.x < 0 || cell.y < 0 || shape.empty() || !GeometryOnMap(a)) return false;
  return std::any_of(shape.begin(), shape.end(),
                     [&](const CellPos& offset) { return a->cell + offset == cell; });
}

bool IsUnitInShape(const UnitPlacement* a, const UnitPlacement* b, std::span<const CellPos> shape,
                   const MapOccupancy& cells) {
  if (shape.empty() || !GeometryOnMap(a) || !GeometryOnMap(b) || a->map != b->map) return false;
  if (b->unit == nullptr) return false;
  return std::any_of(shape.begin(), shape.end(), [&](const CellPos& offset) {
    return cells.GetRiderOrSelfAt(a->map, a->cell + offset) == b->unit;
  });
}

bool IsWeaponInRange(const UnitPlacement* a, const UnitPlacement* b, const WeaponReach& weapon,
                     bool toCell, const MapOccupancy& cells) {
  if (a == nullptr || b == nullptr) return false;
  if (weapon.shape.empty() || (weapon.shapeFlags & WeaponReach::kShapeUsesRange) != 0) {
    return toCell ? IsCellInRange(a, b->cell, weapon.minRange, weapon.maxRange)
                  : IsUnitInRange(a, b, weapon.minRange, weapon.maxRange);
  }
  std::vector<CellPos> turned(weapon.shape.begin(), weapon.shape.end());
  RotateShape(turned, a->direction);
  return toCell ? IsCellInShape(a, b->cell, turned) : IsUnitInShape(a, b, turned, cells);
}

ShapeExtents MeasureShape(std::span<const CellPos> offsets) {
  ShapeExtents extents;
  if (offsets.empty()) return extents;
  int16_t minX = offsets[0].x, maxX = offsets[0].x, minY = offsets[0].y, maxY = offsets[0].y;
  extents.lowCorner = extents.highCorner = offsets[0];
  for (const CellPos& o : offsets) {
    minX = std::min(minX, o.x);
    maxX = std::max(maxX, o.x);
    minY = std::min(minY, o.y);
    maxY = std::max(maxY, o.y);
    if (o.x + o.y < extents.lowCorner.x + extents.lowCorner.y) extents.lowCorner = o;
    if (o.x + o.y > extents.highCorner.x + extents.highCorner.y) extents.highCorner = o;
  }
  extents.width = static_cast<int16_t>(maxX - minX + 1);
  extents.height = static_cast<int16_t>(maxY - minY + 1);
  return extents;
}

ShapeExtents RotateShape(std::span<CellPos> offsets, uint8_t direction) {
  const ShapeExtents before = MeasureShape(offsets);
  if (offsets.empty() || direction == 0 || direction > 3 || before.width == before.height) {
    return before;
  }
  for (CellPos& o : offsets) {
    const int16_t dx = o.x;
    const int16_t dy = o.y;
    switch (direction) {
      case 1:
        o = {static_cast<int16_t>(-dy), dx};
        break;
      case 2:
        o = {dx, static_cast<int16_t>(-dy)};
        break;
      default:
        o = {dy, static_cast<int16_t>(-dx)};
        break;
    }
  }
  return MeasureShape(offsets);
}

const void* FindNextUnitInOrder(std::span<const OrderedUnit> units, const OrderedUnit* cursorUnit,
                                CellPos cell, bool forward, bool skipCarried) {
  // Null entries would sort last and could be chosen by a step past the
  // last unit; they are left out instead, so a step always finds a unit.
  std::vector<OrderedUnit> order;
  order.reserve(units.size());
  for (const OrderedUnit& u : units) {
    if (u.unit != nullptr && !(skipCarried && u.carriesRider)) order.push_back(u);
  }
  if (order.empty()) return nullptr;
  std::stable_sort(order.begin(), order.end(), [](const OrderedUnit& l, const OrderedUnit& r) {
    return l.cell.y != r.cell.y ? l.cell.y < r.cell.y : l.cell.x < r.cell.x;
  });
  const int count = static_cast<int>(order.size());
  const CellPos reference = cursorUnit != nullptr ? cursorUnit->cell : cell;
  const int32_t referenceKey = reference.y * 256 + reference.x;
  int index = forward ? 0 : count - 1;
  for (int i = 0; i < count; ++i) {
    if (cursorUnit != nullptr && order[i].unit == cursorUnit->unit) {
      index = forward ? (i + 1) % count : i - 1;
      break;
    }
    if (order[i].cell.y * 256 + order[i].cell.x > referenceKey) {
      index = forward ? i : i - 1;
      break;
    }
  }
  if (index < 0) index = count - 1;
  return order[static_cast<size_t>(index)].unit;
}

int CountAdjacentGroupUnits(const UnitPlacement* u, bool uIsCarrier, bool uCarriesRider,
                            std::span<const GroupUnitPlacement> group) {
  if (u == nullptr || (uIsCarrier && !uCarriesRider)) return 0;
  // A rider is measured from the platform it rides.
  const UnitPlacement* reference = u;
  for (const GroupUnitPlacement& g : group) {
    if (g.isCarrier && g.placement != nullptr && g.placement->unit != u->unit &&
        g.placement->map == u->map && g.placement->cell == u->cell) {
      reference = g.placement;
    }
  }
  int count = 0;
  for (const GroupUnitPlacement& g : group) {
    if (g.placement == nullptr || g.isCarrier || g.placement->unit == u->unit) continue;
    if (UnitDistance(reference, g.placement, true, nullptr) == 1) ++count;
  }
  return count;
}

void OrderWeaponSlots(std::vector<WeaponSlotRange>* slots) {
  if (slots == nullptr) return;
  const auto mapWeapons = std::stable_partition(
      slots->begin(), slots->end(), [](const WeaponSlotRange& w) { return !w.mapWeapon; });
  std::stable_sort(
      slots->begin(), mapWeapons, [](const WeaponSlotRange& l, const WeaponSlotRange& r) {
        return l.minRange != r.minRange ? l.minRange < r.minRange : l.maxRange < r.maxRange;
      });
}

bool ScreenToGround(dav::math::Vector2 screen, dav::math::Vector3* ground) {
  if (ground == nullptr) return false;
  const dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  dav::Camera* camera = layer != nullptr && layer->view != nullptr ? layer->view->camera : nullptr;
  if (camera == nullptr) {
    *ground = {screen.x, 0.0f, 0.0f};
    return true;
  }
  const dav::math::Size2 size = dav::DrawManager::GetScreenSize();
  if (!(size.width > 0.0f) || !(size.height > 0.0f)) return false;
  camera->Refresh();
  const dav::math::Matrix4x4 inverse = dav::math::Matrix4x4::Inverse(camera->viewProjection);
  // The line of sight through the point, from the near to the far plane.
  const float nx = screen.x / size.width * 2.0f - 1.0f;
  const float ny = 1.0f - screen.y / size.height * 2.0f;
  dav::math::Vector3 nearPoint, farPoint;
  if (!GeometryProject(inverse, nx, ny, -1.0f, &nearPoint) ||
      !GeometryProject(inverse, nx, ny, 1.0f, &farPoint)) {
    return false;
  }
  const dav::math::Vector3 along = farPoint - nearPoint;
  if (along.y == 0.0f) return false;
  const float t = -nearPoint.y / along.y;
  if (!(t >= 0.0f) || !std::isfinite(t)) return false;
  *ground = nearPoint + along * t;
  ground->y = 0.0f;
  return true;
}

CellPos ScreenToCell(const Input::MouseState& mouse) {
  if (mouse.x == Input::kNoPointer || mouse.y == Input::kNoPointer) return CellPos::None();
  const float grid = GetMapConstants().gridSize;
  if (!(grid > 0.0f)) return CellPos::None();
  dav::math::Vector3 ground;
  if (!ScreenToGround({mouse.x, mouse.y}, &ground)) return CellPos::None();
  const float x = std::trunc(ground.x / grid);
  const float y = std::trunc(ground.z / grid);
  if (!(x >= -32768.0f && x <= 32767.0f && y >= -32768.0f && y <= 32767.0f)) {
    return CellPos::None();
  }
  return {static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

}  // namespace TMap
