#include "common/source/module/tmap/core/utility/mapgeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/tengrid.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/layer/defaultlayers.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "engine/scenegraph/camera.h"

namespace TMap {
namespace {

// Two maps of a stage: map A 8 x 6 cells, map B without a grid yet.
int geoMapA = 0;
int geoMapB = 0;
// Unit identities.
int geoUnit1 = 0, geoUnit2 = 0, geoCarrier = 0, geoRider = 0;

class GeoStageCells : public MapOccupancy {
 public:
  struct Grid {
    int32_t width = 0, height = 0;
    std::vector<const void*> riderOrSelf;
  };
  Grid& Add(const void* map, int32_t width, int32_t height) {
    Grid& g = grids_[map];
    g.width = width;
    g.height = height;
    g.riderOrSelf.assign(static_cast<size_t>(width > 0 && height > 0 ? width * height : 0),
                         nullptr);
    return g;
  }
  void Put(const void* map, CellPos cell, const void* unit) {
    Grid& g = grids_.at(map);
    g.riderOrSelf.at(static_cast<size_t>(GridCellIndex(g.width, g.height, cell))) = unit;
  }
  const void* GetRiderOrSelfAt(const void* map, CellPos cell) const override {
    const auto it = grids_.find(map);
    if (it == grids_.end()) return nullptr;
    const int32_t index = GridCellIndex(it->second.width, it->second.height, cell);
    return index < 0 ? nullptr : it->second.riderOrSelf[static_cast<size_t>(index)];
  }

 private:
  std::map<const void*, Grid> grids_;
};

// A placement whose cells live as long as the test program (the
// placement only views them).
UnitPlacement GeoPlace(const void* unit, const void* map, std::vector<CellPos> cells,
                       uint8_t sizeClass = 0, uint8_t direction = 0) {
  static std::deque<std::vector<CellPos>> kept;
  const std::vector<CellPos>& held = kept.emplace_back(std::move(cells));
  return {unit, map, held.empty() ? CellPos::None() : held[0], held, sizeClass, direction};
}

TEST(MapGeometryTest, GridIndexRefusesCellsOutsideAndGridsWithoutCells) {
  struct Case {
    int32_t width, height;
    CellPos cell;
    int32_t index;
  };
  for (const Case& c : {Case{8, 6, {0, 0}, 0}, Case{8, 6, {7, 5}, 47}, Case{8, 6, {3, 2}, 19},
                        Case{8, 6, {8, 0}, -1}, Case{8, 6, {0, 6}, -1}, Case{8, 6, {-1, 0}, -1},
                        Case{0, 6, {0, 0}, -1}, Case{8, 0, {0, 0}, -1}, Case{-3, 6, {0, 0}, -1}}) {
    EXPECT_EQ(GridCellIndex(c.width, c.height, c.cell), c.index)
        << c.width << "x" << c.height << " " << c.cell.x << "," << c.cell.y;
  }
}

TEST(MapGeometryTest, DistancesAreManhattanOverTheFootprints) {
  struct CellCase {
    CellPos a, b;
    int16_t distance;
  };
  for (const CellCase& c : {CellCase{{0, 0}, {0, 0}, 0}, CellCase{{3, 4}, {1, 7}, 5},
                            CellCase{{-2, 1}, {2, -1}, 6}, CellCase{{32767, 0}, {-1, 0}, -32768}}) {
    EXPECT_EQ(CellDistance(c.a, c.b), c.distance) << c.a.x << "," << c.a.y;
    EXPECT_EQ(CellDistance(c.b, c.a), c.distance);
  }

  const std::vector<CellPos> big{{4, 4}, {5, 4}, {4, 5}, {5, 5}};
  const UnitPlacement large = GeoPlace(&geoUnit1, &geoMapA, big, 4);
  const UnitPlacement small = GeoPlace(&geoUnit2, &geoMapA, {{1, 4}});
  CellPos from{9, 9};
  EXPECT_EQ(UnitDistance(&large, &large, true, &from), 0);
  EXPECT_EQ(from, (CellPos{4, 4}));
  EXPECT_EQ(UnitDistance(&large, &large, false, &from), 2) << "the footprint's span";
  EXPECT_EQ(from, (CellPos{4, 4})) << "the first best pair wins";
  EXPECT_EQ(UnitDistance(&large, &small, true, &from), 3);
  EXPECT_EQ(from, (CellPos{4, 4}));
  EXPECT_EQ(UnitDistance(&large, &small, false, &from), 5);
  EXPECT_EQ(from, (CellPos{5, 5}));

  const UnitPlacement elsewhere = GeoPlace(&geoUnit2, &geoMapB, {{1, 4}});
  const UnitPlacement offMap = GeoPlace(&geoUnit2, nullptr, {{1, 4}});
  const UnitPlacement noCells = GeoPlace(&geoUnit2, &geoMapA, {});
  for (const UnitPlacement* other :
       {&elsewhere, &offMap, &noCells, static_cast<const UnitPlacement*>(nullptr)}) {
    from = {9, 9};
    EXPECT_EQ(UnitDistance(&large, other, true, &from), -1);
    EXPECT_EQ(from, CellPos::None());
    EXPECT_EQ(UnitDistance(other, &large, false, nullptr), -1);
  }
}

TEST(MapGeometryTest, RangeTestsTakeTheBoundsInEitherOrder) {
  const UnitPlacement shooter = GeoPlace(&geoUnit1, &geoMapA, {{2, 2}});
  const std::vector<CellPos> bigCells{{3, 2}, {4, 2}, {3, 3}, {4, 3}};
  const UnitPlacement bigTarget = GeoPlace(&geoUnit2, &geoMapA, bigCells, 4);
  const UnitPlacement smallTarget = GeoPlace(&geoUnit2, &geoMapA, bigCells, 3);
  struct UnitCase {
    const UnitPlacement* target;
    uint8_t r1, r2;
    bool inRange;
  };
  const UnitPlacement at3 = GeoPlace(&geoUnit2, &geoMapA, {{2, 5}});
  const UnitPlacement at4 = GeoPlace(&geoUnit2, &geoMapA, {{4, 4}});
  const UnitPlacement elsewhere = GeoPlace(&geoUnit2, &geoMapB, {{2, 3}});
  for (const UnitCase& c : {
           UnitCase{&at3, 3, 1, true},  // 1..3
           UnitCase{&at3, 1, 3, true},
           UnitCase{&at4, 3, 1, false},
           UnitCase{&at4, 4, 4, true},
           // Nearest cell 1 inside the minimum 2, but the far half is in range.
           UnitCase{&bigTarget, 2, 3, true},
           UnitCase{&smallTarget, 2, 3, false},
           UnitCase{&bigTarget, 4, 5, false},
           UnitCase{&elsewhere, 0, 9, false},
           UnitCase{nullptr, 0, 9, false},
       }) {
    EXPECT_EQ(IsUnitInRange(&shooter, c.target, c.r1, c.r2), c.inRange)
        << (c.target ? c.target->occupied.size() : 0) << " cells, " << int{c.r1} << ".."
        << int{c.r2};
  }

  struct CellCase {
    CellPos cell;
    uint8_t r1, r2;
    bool inRange;
  };
  for (const CellCase& c : {CellCase{{2, 5}, 3, 1, true}, CellCase{{2, 2}, 0, 0, true},
                            CellCase{{2, 2}, 1, 2, false}, CellCase{{6, 2}, 1, 3, false},
                            CellCase{{-1, 2}, 0, 9, false}, CellCase{{2, -1}, 0, 9, false}}) {
    EXPECT_EQ(IsCellInRange(&shooter, c.cell, c.r1, c.r2), c.inRange)
        << c.cell.x << "," << c.cell.y;
  }
  const UnitPlacement offMap = GeoPlace(&geoUnit1, nullptr, {{2, 2}});
  EXPECT_FALSE(IsCellInRange(&offMap, {2, 3}, 0, 9));
  EXPECT_FALSE(IsCellInRange(nullptr, {2, 3}, 0, 9));
  const UnitPlacement noCells = GeoPlace(&geoUnit1, &geoMapA, {});
  EXPECT_FALSE(IsCellInRange(&noCells, {2, 3}, 0, 255)) << "no cell is at 32767";
}

TEST(MapGeometryTest, ShapesFindCellsAndUnitsAndTheirRidersOnTheShootersMap) {
  GeoStageCells cells;
  cells.Add(&geoMapA, 8, 6);
  cells.Add(&geoMapB, 0, 0);  // a map whose grid is not built: never divided by
  cells.Put(&geoMapA, {3, 1}, &geoUnit2);
  cells.Put(&geoMapA, {1, 2}, &geoRider);  // the carrier standing there carries a rider
  const std::vector<CellPos> cross{{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  const UnitPlacement a = GeoPlace(&geoUnit1, &geoMapA, {{2, 1}});
  const UnitPlacement b = GeoPlace(&geoUnit2, &geoMapA, {{3, 1}});
  const UnitPlacement rider = GeoPlace(&geoRider, &geoMapA, {{1, 2}});
  const UnitPlacement carrier = GeoPlace(&geoCarrier, &geoMapA, {{1, 2}});
  const UnitPlacement aOnB = GeoPlace(&geoUnit1, &geoMapB, {{2, 1}});
  const UnitPlacement bOnB = GeoPlace(&geoUnit2, &geoMapB, {{3, 1}});
  const UnitPlacement offMap = GeoPlace(&geoUnit2, nullptr, {{3, 1}});

  EXPECT_TRUE(IsUnitInShape(&a, &b, cross, cells));
  EXPECT_FALSE(IsUnitInShape(&a, &b, std::span<const CellPos>(cross).first(1), cells));
  EXPECT_FALSE(IsUnitInShape(&a, &rider, cross, cells)) << "(1, 2) is not in the cross";
  const std::vector<CellPos> diagonal{{-1, 1}};
  EXPECT_TRUE(IsUnitInShape(&a, &rider, diagonal, cells));
  EXPECT_FALSE(IsUnitInShape(&a, &carrier, diagonal, cells)) << "the cell answers the rider";
  EXPECT_FALSE(IsUnitInShape(&a, &b, {}, cells));
  EXPECT_FALSE(IsUnitInShape(&a, &offMap, cross, cells));
  EXPECT_FALSE(IsUnitInShape(&a, &bOnB, cross, cells));
  EXPECT_FALSE(IsUnitInShape(&aOnB, &bOnB, cross, cells)) << "an empty grid holds nobody";
  EXPECT_FALSE(IsUnitInShape(nullptr, &b, cross, cells));

  struct CellCase {
    CellPos cell;
    bool inShape;
  };
  for (const CellCase& c : {CellCase{{2, 0}, true}, CellCase{{3, 1}, true}, CellCase{{1, 1}, true},
                            CellCase{{2, 1}, false}, CellCase{{3, 2}, false}}) {
    EXPECT_EQ(IsCellInShape(&a, c.cell, cross), c.inShape) << c.cell.x << "," << c.cell.y;
  }
  const UnitPlacement corner = GeoPlace(&geoUnit1, &geoMapA, {{0, 0}});
  EXPECT_FALSE(IsCellInShape(&corner, {-1, 0}, cross)) << "negative cells are never in";
  EXPECT_FALSE(IsCellInShape(&a, {2, 0}, {}));
  EXPECT_FALSE(IsCellInShape(&offMap, {3, 0}, cross));
}

TEST(MapGeometryTest, ShapesTurnToTheDirectionUnlessSquare) {
  struct Case {
    uint8_t direction;
    std::vector<CellPos> shape, turned;
    int16_t width, height;
    CellPos low, high;
  };
  // A line of three cells pointing up from the unit, with a side cell.
  const std::vector<CellPos> up{{0, -1}, {0, -2}, {0, -3}, {1, -2}};
  const std::vector<Case> cases{
      {0, up, up, 2, 3, {0, -3}, {0, -1}},
      {1, up, {{1, 0}, {2, 0}, {3, 0}, {2, 1}}, 3, 2, {1, 0}, {3, 0}},
      {2, up, {{0, 1}, {0, 2}, {0, 3}, {1, 2}}, 2, 3, {0, 1}, {0, 3}},
      {3, up, {{-1, 0}, {-2, 0}, {-3, 0}, {-2, -1}}, 3, 2, {-3, 0}, {-1, 0}},
      {4, up, up, 2, 3, {0, -3}, {0, -1}},
      // As wide as high: left as it is whatever the direction.
      {1, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 2, 2, {0, 0}, {1, 1}},
      {3, {{0, -1}, {1, 0}}, {{0, -1}, {1, 0}}, 2, 2, {0, -1}, {1, 0}},
      {1, {}, {}, 0, 0, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<CellPos> shape = c.shape;
    const ShapeExtents e = RotateShape(shape, c.direction);
    EXPECT_EQ(shape, c.turned) << "direction " << int{c.direction};
    EXPECT_EQ(e.width, c.width);
    EXPECT_EQ(e.height, c.height);
    EXPECT_EQ(e.lowCorner, c.low);
    EXPECT_EQ(e.highCorner, c.high);
  }
}

TEST(MapGeometryTest, WeaponsReachByRangeOrByTheirTurnedShape) {
  GeoStageCells cells;
  cells.Add(&geoMapA, 8, 6);
  cells.Put(&geoMapA, {5, 2}, &geoUnit2);
  const std::vector<CellPos> line{{0, -1}, {0, -2}, {0, -3}};  // pointing up
  const UnitPlacement facingRight = GeoPlace(&geoUnit1, &geoMapA, {{2, 2}}, 0, 1);
  const UnitPlacement facingUp = GeoPlace(&geoUnit1, &geoMapA, {{2, 2}}, 0, 0);
  const UnitPlacement target = GeoPlace(&geoUnit2, &geoMapA, {{5, 2}});
  struct Case {
    const UnitPlacement* shooter;
    WeaponReach weapon;
    bool toCell, reaches;
  };
  for (const Case& c : {
           Case{&facingRight, {1, 3, line, 0}, false, true},
           Case{&facingRight, {1, 3, line, 0}, true, true},
           Case{&facingUp, {1, 3, line, 0}, false, false},
           Case{&facingUp, {1, 3, line, 0}, true, false},
           Case{&facingUp, {1, 3, line, WeaponReach::kShapeUsesRange}, false, true},
           Case{&facingUp, {1, 2, {}, 0}, false, false},
           Case{&facingUp, {3, 1, {}, 0}, true, true},
           Case{nullptr, {1, 3, {}, 0}, true, false},
       }) {
    EXPECT_EQ(IsWeaponInRange(c.shooter, &target, c.weapon, c.toCell, cells), c.reaches)
        << "range " << int{c.weapon.minRange} << ".." << int{c.weapon.maxRange} << " shape "
        << c.weapon.shape.size() << " to cell " << c.toCell;
  }
  EXPECT_FALSE(IsWeaponInRange(&facingUp, nullptr, {1, 3, {}, 0}, true, cells));
}

TEST(MapGeometryTest, NextUnitFollowsReadingOrderAndWraps) {
  int u[5];
  // Reading order: u[3] (1,0), u[0] (4,1), u[2] (0,2), u[1] (2,2), u[4] (5,2).
  const std::vector<OrderedUnit> units{{&u[0], {4, 1}, false},   {&u[1], {2, 2}, true},
                                       {&u[2], {0, 2}, false},   {&u[3], {1, 0}, false},
                                       {nullptr, {0, 0}, false}, {&u[4], {5, 2}, false}};
  struct Case {
    const OrderedUnit* cursor;
    CellPos cell;
    bool forward, skipCarried;
    const void* next;
  };
  const OrderedUnit* onU0 = &units[0];
  const OrderedUnit* onU4 = &units[5];
  const OrderedUnit* onU3 = &units[3];
  const OrderedUnit* onU1 = &units[1];
  for (const Case& c : {
           Case{onU0, {}, true, false, &u[2]}, Case{onU0, {}, false, false, &u[3]},
           Case{onU4, {}, true, false, &u[3]},   // wraps to the first
           Case{onU3, {}, false, false, &u[4]},  // wraps to the last
           Case{onU1, {}, true, true, &u[4]},    // skipped itself: the first beyond its cell
           Case{onU1, {}, false, true, &u[2]}, Case{nullptr, {3, 1}, true, false, &u[0]},
           Case{nullptr, {3, 1}, false, false, &u[3]}, Case{nullptr, {1, 2}, true, true, &u[4]},
           Case{nullptr, {9, 9}, true, false, &u[3]},   // nothing beyond: the first
           Case{nullptr, {9, 9}, false, false, &u[4]},  // nothing beyond: the last
           Case{nullptr, {0, 0}, false, false, &u[4]},  // before the first: the last
       }) {
    EXPECT_EQ(FindNextUnitInOrder(units, c.cursor, c.cell, c.forward, c.skipCarried), c.next)
        << (c.cursor ? "cursor unit" : "cell") << " " << c.cell.x << "," << c.cell.y
        << (c.forward ? " forward" : " backward") << (c.skipCarried ? " skipping carriers" : "");
  }
  EXPECT_EQ(FindNextUnitInOrder({}, nullptr, {0, 0}, true, false), nullptr);
  const std::vector<OrderedUnit> carriersOnly{{&u[1], {2, 2}, true}, {nullptr, {0, 0}, false}};
  EXPECT_EQ(FindNextUnitInOrder(carriersOnly, nullptr, {0, 0}, true, true), nullptr);
}

TEST(MapGeometryTest, GroupNeighboursCountFromTheUnitOrThePlatformItRides) {
  int g[4];
  const UnitPlacement u = GeoPlace(&geoUnit1, &geoMapA, {{3, 3}});
  const UnitPlacement platform =
      GeoPlace(&geoCarrier, &geoMapA, {{3, 3}, {4, 3}, {3, 4}, {4, 4}}, 6);
  const UnitPlacement north = GeoPlace(&g[0], &geoMapA, {{3, 2}});
  const UnitPlacement east = GeoPlace(&g[1], &geoMapA, {{5, 3}});  // 1 from the platform only
  const UnitPlacement diagonal = GeoPlace(&g[2], &geoMapA, {{2, 2}});
  const UnitPlacement otherCarrier = GeoPlace(&g[3], &geoMapA, {{2, 3}});
  const std::vector<GroupUnitPlacement> alone{
      {&u, false}, {&north, false}, {&east, false}, {&diagonal, false}, {&otherCarrier, true}};
  EXPECT_EQ(CountAdjacentGroupUnits(&u, false, false, alone), 1) << "north only";
  std::vector<GroupUnitPlacement> riding = alone;
  riding.push_back({&platform, true});
  EXPECT_EQ(CountAdjacentGroupUnits(&u, false, false, riding), 2) << "north and east";
  EXPECT_EQ(CountAdjacentGroupUnits(&platform, true, false, riding), 0) << "an empty platform";
  EXPECT_EQ(CountAdjacentGroupUnits(&platform, true, true, riding), 2);
  EXPECT_EQ(CountAdjacentGroupUnits(nullptr, false, false, riding), 0);
}

TEST(MapGeometryTest, RankingsAndWeaponListsAreOrdered) {
  struct Plan {
    int32_t score;
  };
  // Scores count in 16 bits: 65541 ranks as 5, below 10.
  Plan low{3}, high{10}, wrapped{65536 + 5};
  std::vector<const Plan*> plans{nullptr, &wrapped, &low, nullptr, &high};
  std::stable_sort(plans.begin(), plans.end(), CompareByScoreDescending<Plan>);
  EXPECT_EQ(plans, (std::vector<const Plan*>{&high, &wrapped, &low, nullptr, nullptr}));

  int w[6];
  std::vector<WeaponSlotRange> slots{{&w[0], 1, 3, false}, {&w[1], 2, 6, true},
                                     {&w[2], 1, 1, false}, {&w[3], 3, 5, true},
                                     {&w[4], 1, 3, false}, {&w[5], 0, 9, false}};
  OrderWeaponSlots(&slots);
  std::vector<const void*> order;
  for (const WeaponSlotRange& s : slots) order.push_back(s.weapon);
  EXPECT_EQ(order, (std::vector<const void*>{&w[5], &w[2], &w[0], &w[4], &w[1], &w[3]}));
}

Input::MouseState GeoPointer(float x, float y) {
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  mouse.x = x;
  mouse.y = y;
  return mouse;
}

TEST(MapGeometryTest, WithoutACameraThePointersXIsTheGroundX) {
  ScriptTest::DataFolder folder;
  ASSERT_NO_FATAL_FAILURE(TMapTest::LoadTenUnitGrid(&folder));
  struct Case {
    float x, y;
    CellPos cell;
  };
  for (const Case& c :
       {Case{25.0f, 300.0f, {2, 0}}, Case{9.9f, 0.0f, {0, 0}}, Case{-15.0f, 0.0f, {-1, 0}},
        Case{-5.0f, 0.0f, {0, 0}}, Case{400000.0f, 0.0f, CellPos::None()},
        Case{Input::kNoPointer, Input::kNoPointer, CellPos::None()}}) {
    EXPECT_EQ(ScreenToCell(GeoPointer(c.x, c.y)), c.cell) << c.x;
  }
  ResetMapConstants();
  EXPECT_EQ(ScreenToCell(GeoPointer(25.0f, 0.0f)), CellPos::None()) << "no GridSize: no cell";
}

// Screen points through the real renderer's 3-D default camera, looking
// down on the map at an angle.
class MapGeometryScreenTest : public dav::testing::DrawManagerWindowTest {
 protected:
  MapGeometryScreenTest() : DrawManagerWindowTest(480, 270, "map geometry") {}
};

TEST_F(MapGeometryScreenTest, CellsOnScreenTurnBackIntoTheirCells) {
  ScriptTest::DataFolder folder;
  ASSERT_NO_FATAL_FAILURE(TMapTest::LoadTenUnitGrid(&folder));
  dav::Camera* camera = dav::DrawManager::Get3dLayers().defaultLayer->view->camera;
  ASSERT_NE(camera, nullptr);
  camera->SetPosition({20.0f, 80.0f, 90.0f});
  camera->LookAt({20.0f, 0.0f, 20.0f});

  const dav::math::Size2 size = dav::DrawManager::GetScreenSize();
  dav::math::Vector3 ground;
  ASSERT_TRUE(ScreenToGround({size.width / 2, size.height / 2}, &ground));
  EXPECT_NEAR(ground.x, 20.0f, 0.01f);
  EXPECT_NEAR(ground.z, 20.0f, 0.01f);

  for (const CellPos cell :
       {CellPos{2, 2}, CellPos{0, 0}, CellPos{4, 1}, CellPos{1, 4}, CellPos{3, 3}}) {
    const dav::math::Vector2 screen = cell.ToScreen(true);
    EXPECT_EQ(ScreenToCell(GeoPointer(screen.x, screen.y)), cell) << cell.x << "," << cell.y;
  }
  // Truncated towards zero: the centre of column -1 lies in column 0.
  const dav::math::Vector2 left = (CellPos{-1, 2}).ToScreen(true);
  EXPECT_EQ(ScreenToCell(GeoPointer(left.x, left.y)), (CellPos{0, 2}));
  // Above the horizon the line of sight never meets the ground.
  camera->SetPosition({20.0f, 10.0f, 90.0f});
  camera->LookAt({20.0f, 10.0f, 0.0f});
  EXPECT_FALSE(ScreenToGround({size.width / 2, 0.0f}, &ground));
  EXPECT_EQ(ScreenToCell(GeoPointer(size.width / 2, 0.0f)), CellPos::None());
  ResetMapConstants();
}

}  // namespace
}  // namespace TMap
