// Range shapes laid on a real map of the sample data: read from the
// weapon's record, turned to each facing, clipped to the grid; and the
// weapon areas built on them, for a large unit that several covered cells
// hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/stage/areashape.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/select/mapweaponarea.h"
#include "common/source/module/tmap/playerturn/testsupport/mapweaponworld.h"

namespace TMap {
namespace {

using namespace MoveTest::MapWeapons;

using Cells = std::vector<CellPos>;

// P (the player's unit) at (4, 4) of a 10 x 8 plain; the large warship W
// of an enemy army at (1, 4), covering two cells.
class AreaShapeTest : public MoveTest::MapWeaponWorldTest {
 protected:
  void SetUp() override {
    MapWeaponWorldTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(BuildWithUser({{0, true, false, MoveTest::kPlayerUnit, 4, 4, "P"},
                                           {3, true, false, "G1300W00300", 1, 4, "W"}}));
    map_ = world_->GetMap();
  }
  AreaShape Shape(uint8_t weapon) const {
    return ReadAreaShape(user_->GetWeaponViewById(weapon).getRangeShape());
  }

  Map* map_ = nullptr;
};

// The hook points up, two wide and three high; each facing turns it, and
// a facing past left leaves it as it is.
TEST_F(AreaShapeTest, TheHookTurnsToEveryFacing) {
  const AreaShape up = Shape(kHook);
  ASSERT_EQ(up.offsets, (Cells{{0, -1}, {0, -2}, {0, -3}, {1, -3}}));
  EXPECT_EQ(up.width, 2);
  EXPECT_EQ(up.height, 3);
  struct Case {
    uint8_t direction;
    Cells offsets;
    int16_t width;
    int16_t height;
    CellPos lowCorner;
    CellPos highCorner;
  } cases[] = {
      {0, {{0, -1}, {0, -2}, {0, -3}, {1, -3}}, 2, 3, {0, -3}, {0, -1}},
      {1, {{1, 0}, {2, 0}, {3, 0}, {3, 1}}, 3, 2, {1, 0}, {3, 1}},
      {2, {{0, 1}, {0, 2}, {0, 3}, {1, 3}}, 2, 3, {0, 1}, {1, 3}},
      {3, {{-1, 0}, {-2, 0}, {-3, 0}, {-3, -1}}, 3, 2, {-3, -1}, {-1, 0}},
      {4, {{0, -1}, {0, -2}, {0, -3}, {1, -3}}, 2, 3, {0, -3}, {0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.direction));
    const AreaShape turned = RotateAreaShape(up, c.direction);
    EXPECT_EQ(turned.offsets, c.offsets);
    EXPECT_EQ(turned.width, c.width);
    EXPECT_EQ(turned.height, c.height);
    EXPECT_EQ(turned.lowCorner, c.lowCorner);
    EXPECT_EQ(turned.highCorner, c.highCorner);
  }
}

// A shape as wide as it is high (the plus) keeps its cells in every facing.
TEST_F(AreaShapeTest, ASquareShapeIsNotTurned) {
  const AreaShape plus = ReadAreaShape(user_->GetWeaponViewById(kBarrage).getImpactRangeShape());
  ASSERT_EQ(plus.offsets.size(), 5u);
  for (uint8_t d = 0; d < 5; ++d) EXPECT_EQ(RotateAreaShape(plus, d).offsets, plus.offsets) << +d;
  EXPECT_TRUE(ReadAreaShape(Database::RangeShape()).IsEmpty());
  EXPECT_TRUE(RotateAreaShape(AreaShape(), 1).IsEmpty());
}

// Covered cells keep the shape's order and leave out what lies off the
// grid, however far off (no 16-bit wrap back onto the map).
TEST_F(AreaShapeTest, CoveredCellsAreClippedToTheGrid) {
  const AreaShape hook = Shape(kHook);
  struct Case {
    CellPos origin;
    uint8_t direction;
    Cells cells;
  } cases[] = {
      {{4, 4}, 0, {{4, 3}, {4, 2}, {4, 1}, {5, 1}}},
      {{1, 1}, 0, {{1, 0}}},
      {{8, 6}, 1, {{9, 6}}},
      {{9, 0}, 3, {{8, 0}, {7, 0}, {6, 0}}},
      {{0, 0}, 2, {{0, 1}, {0, 2}, {0, 3}, {1, 3}}},
      {{-5, 2}, 1, {}},
      {{32767, 32767}, 1, {}},
      {{-32768, -32768}, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.origin.x) + "," + std::to_string(c.origin.y) + " facing " +
                 std::to_string(c.direction));
    EXPECT_EQ(CoveredCells(RotateAreaShape(hook, c.direction), c.origin, map_), c.cells);
  }
  EXPECT_TRUE(CoveredCells(hook, {4, 4}, nullptr).empty());
}

// Facing left the hook from P covers both cells of the warship, which is
// hit once; the other facings miss it.
TEST_F(AreaShapeTest, AUnitOnTwoCoveredCellsIsHitOnce) {
  Unit* ship = world_->Labelled("W");
  ASSERT_NE(ship, nullptr);
  ASSERT_EQ(ship->GetSizeClass(), 6);
  const Military::MachineWeapon wave = user_->GetWeaponViewById(kEveryone);
  for (uint8_t d = 0; d < 4; ++d) {
    SCOPED_TRACE(static_cast<int>(d));
    const MapWeaponArea area(user_, wave, d, false);
    const auto onShip = std::count_if(area.cells.begin(), area.cells.end(), [&](CellPos at) {
      return map_->GetCell(at)->occupant == ship;
    });
    if (d == 3) {
      EXPECT_EQ(onShip, 2);
      EXPECT_EQ(area.hitUnits, std::vector<Unit*>{ship});
    } else {
      EXPECT_EQ(onShip, 0);
      EXPECT_TRUE(area.hitUnits.empty());
    }
  }
}

}  // namespace
}  // namespace TMap
