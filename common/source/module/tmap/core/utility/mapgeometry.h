#pragma once
// Geometry shared by every map task: Manhattan distances between cells and
// between the footprints of units, range and shape tests for weapons and
// abilities, turning a shape to a direction, the next unit in reading
// order, and the cell under a screen point. No state.
//
// The functions see a unit through UnitPlacement, the little they need of
// it (which map, its cell, its occupied cells, size class, direction), and
// a map's cells through MapOccupancy, so any unit or map record can hand
// them in. A null placement stands for a null unit: every test answers
// false, every distance -1.

#include <cstdint>
#include <span>
#include <vector>

#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/system/input/inputstate.h"
#include "engine/math/vector.h"

namespace TMap {

// Where a unit stands. `unit` is the record's identity (compared, never
// read); `map` is null while the unit is off the map; `occupied` lists
// every cell of its footprint, in the footprint's order.
struct UnitPlacement {
  const void* unit = nullptr;
  const void* map = nullptr;
  CellPos cell = CellPos::None();
  std::span<const CellPos> occupied;
  uint8_t sizeClass = 7;  // 0..5 one cell, 6 turning footprint, 7 no machine
  uint8_t direction = 4;  // 0 up, 1 right, 2 down, 3 left, 4 none
};

// Who stands on the cells of the stage's maps.
class MapOccupancy {
 public:
  virtual ~MapOccupancy() = default;
  // The identity of the unit on `cell` of `map` as its rider when it
  // carries one (else itself); null for an empty cell, a cell outside that
  // map's grid or an unknown map.
  virtual const void* GetRiderOrSelfAt(const void* map, CellPos cell) const = 0;
};

// The row-major index of `cell` in a grid of width x height cells; -1 for
// a cell outside it and for a grid without cells (so a look-up on a map
// whose grid is empty never divides by its width).
int32_t GridCellIndex(int32_t width, int32_t height, CellPos cell);

// |a.x - b.x| + |a.y - b.y| as a signed 16-bit value.
int16_t CellDistance(CellPos a, CellPos b);

// The smallest (nearest) or largest distance over all pairs of A's and
// B's occupied cells; -1 when either is null, off the map, without
// occupied cells, or the two stand on different maps. The first best pair
// in A's, then B's cell order wins; `outCell` (when given) is set to
// (-1, -1) first and receives A's cell of that pair.
int16_t UnitDistance(const UnitPlacement* a, const UnitPlacement* b, bool nearest,
                     CellPos* outCell);
// Whether B lies within lo..hi of A (lo and hi the smaller and larger of
// r1 and r2) by the nearest distance. A large B (size class above 3) also
// counts when any of its cells lies within lo..hi of A's cell of the
// nearest pair, though its nearest cell is closer than lo.
bool IsUnitInRange(const UnitPlacement* a, const UnitPlacement* b, uint8_t r1, uint8_t r2);
// Whether the cell lies within lo..hi of A's nearest occupied cell; false
// for a negative coordinate and for A off the map.
bool IsCellInRange(const UnitPlacement* a, CellPos cell, uint8_t r1, uint8_t r2);
// Whether the cell is A's cell plus one of the shape's offsets; false for
// a negative coordinate, an empty shape and A off the map.
bool IsCellInShape(const UnitPlacement* a, CellPos cell, std::span<const CellPos> shape);
// Whether some cell at A's cell plus an offset of the shape, on A's map,
// holds B (as the unit itself or as the rider of its carrier); false for
// an empty shape, units on different maps or either off the map.
bool IsUnitInShape(const UnitPlacement* a, const UnitPlacement* b, std::span<const CellPos> shape,
                   const MapOccupancy& cells);

// A weapon's reach: its minimum and maximum range and, for weapons that
// strike a pattern, the pattern's offsets as they point up (direction 0).
struct WeaponReach {
  static constexpr uint8_t kShapeUsesRange = 0x2;  // shape flag: test by range anyway

  uint8_t minRange = 0;
  uint8_t maxRange = 0;
  std::span<const CellPos> shape;
  uint8_t shapeFlags = 0;
};
// Whether the weapon of A reaches B: by range (B's cell with `toCell`,
// else B's footprint) when the weapon has no shape or its flag
// kShapeUsesRange is set, else by its shape turned to A's direction.
bool IsWeaponInRange(const UnitPlacement* a, const UnitPlacement* b, const WeaponReach& weapon,
                     bool toCell, const MapOccupancy& cells);

// The extents of a list of offsets.
struct ShapeExtents {
  int16_t width = 0;   // max dx - min dx + 1
  int16_t height = 0;  // max dy - min dy + 1
  CellPos lowCorner;   // the first offset with the smallest dx + dy
  CellPos highCorner;  // the first offset with the largest dx + dy
};
// Extents of `offsets`; all zero for an empty list.
ShapeExtents MeasureShape(std::span<const CellPos> offsets);
// Turns offsets that point up to `direction`: 1 maps (dx, dy) to
// (-dy, dx), 2 to (dx, -dy), 3 to (dy, -dx). Nothing happens for an empty
// list, direction 0 or 4 and above, or a shape as wide as it is high.
// Answers the extents after the turn.
ShapeExtents RotateShape(std::span<CellPos> offsets, uint8_t direction);

// One unit of a list that is stepped through in reading order.
struct OrderedUnit {
  const void* unit = nullptr;
  CellPos cell = CellPos::None();
  bool carriesRider = false;
};
// The unit after (forward) or before the reference in reading order (rows,
// then columns): the reference is `cursorUnit` (the unit under the map
// cursor, or its rider) when given, else `cell`. The reference unit steps
// to its neighbour in the list, wrapping round; a cell steps to the first
// unit beyond it (forward) or the one before that. Without a unit beyond
// it: the first unit (forward) or the last. With skipCarried, units that
// carry a rider are left out. Null when nothing is left to choose.
const void* FindNextUnitInOrder(std::span<const OrderedUnit> units, const OrderedUnit* cursorUnit,
                                CellPos cell, bool forward, bool skipCarried);

// The ordering predicate of ranked lists (the computer players' plans):
// higher 16-bit unsigned scores first, null entries last.
template <typename Entry>
bool CompareByScoreDescending(const Entry* a, const Entry* b) {
  if (a == nullptr) return false;
  if (b == nullptr) return true;
  return static_cast<uint16_t>(a->score) > static_cast<uint16_t>(b->score);
}

// One unit of a group as CountAdjacentGroupUnits sees it.
struct GroupUnitPlacement {
  const UnitPlacement* placement = nullptr;
  bool isCarrier = false;  // a carrier platform
};
// How many units of U's group (`group`, U may be among them) other than U
// and other than carrier platforms stand at distance exactly 1 from U, or
// from the carrier platform of the group standing on U's cell (the last
// one listed) while U rides it. 0 for a null U and for a carrier platform
// without a rider.
int CountAdjacentGroupUnits(const UnitPlacement* u, bool uIsCarrier, bool uCarriesRider,
                            std::span<const GroupUnitPlacement> group);

// One weapon slot as the weapon lists order it.
struct WeaponSlotRange {
  const void* weapon = nullptr;
  uint8_t minRange = 0;
  uint8_t maxRange = 0;
  bool mapWeapon = false;
};
// Puts normal weapons first, by minimum range, then maximum range, both
// ascending (equal ones keep their slot order), and map weapons after them
// in slot order.
void OrderWeaponSlots(std::vector<WeaponSlotRange>* slots);

// The point of the ground (height 0) under a screen position (design
// resolution, y down), through the camera of the 3-D default layer.
// Without that camera: (screen x, 0, 0). False when the line of sight
// misses the ground (parallel to it, or the ground lies behind the eye).
bool ScreenToGround(dav::math::Vector2 screen, dav::math::Vector3* ground);
// The cell under the pointer: the ground point's x and z divided by the
// map constant GridSize, truncated towards zero. (-1, -1) when the
// pointer has no position, the ground is missed, GridSize is not above 0
// or the cell lies beyond the 16-bit range.
CellPos ScreenToCell(const Input::MouseState& mouse);

}  // namespace TMap
