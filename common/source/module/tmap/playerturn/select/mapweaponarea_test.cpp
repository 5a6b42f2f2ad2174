// The cells and targets of map weapons on a real stage of the sample data:
// shapes turned to each facing and clipped to the map, the target kinds,
// the areas without cells (whole map, the user's own cells), aim points
// and the L-shaped paths of charge and line weapons. Expected cells are
// worked out by hand from the shapes below.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/select/mapweaponarea.h"
#include "common/source/module/tmap/playerturn/select/mapweapontargetarea.h"
#include "common/source/module/tmap/playerturn/testsupport/mapweaponworld.h"

namespace TMap {
namespace {

using MoveTest::MoveUnitRecord;
using namespace MoveTest::MapWeapons;

using Cells = std::vector<CellPos>;

class MapWeaponAreaTest : public MoveTest::MapWeaponWorldTest {
 protected:
  // P (the player's unit) at (4, 4) of a 10 x 8 plain; enemies E1 (4, 1),
  // E2 (7, 5), E3 (1, 3); a friend F (4, 6) and a guest G (8, 0).
  void SetUp() override {
    MapWeaponWorldTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(BuildWithUser(Units()));
  }
  virtual std::vector<MoveUnitRecord> Units() const {
    return {{0, true, false, MoveTest::kPlayerUnit, 4, 4, "P"},
            {3, true, false, MoveTest::kEnemyUnit, 4, 1, "E1"},
            {3, true, false, MoveTest::kEnemyUnit, 7, 5, "E2"},
            {3, true, false, MoveTest::kEnemyUnit, 1, 3, "E3"},
            {2, true, false, MoveTest::kEnemyUnit, 4, 6, "F"},
            {1, true, false, MoveTest::kEnemyUnit, 8, 0, "G"}};
  }
  Military::MachineWeapon Weapon(uint8_t number) const { return user_->GetWeaponViewById(number); }
  std::vector<Unit*> Labels(std::initializer_list<const char*> labels) const {
    std::vector<Unit*> out;
    for (const char* label : labels) out.push_back(world_->Labelled(label));
    return out;
  }
};

// The hook in each facing, by both area classes; hostile only.
TEST_F(MapWeaponAreaTest, TheHookTurnsToEachFacingAndHitsTheHostileUnitsOnIt) {
  const Military::MachineWeapon hook = Weapon(kHook);
  ASSERT_TRUE(hook.isMapWeapon());
  ASSERT_TRUE(hook.isDirectional());
  struct Case {
    uint8_t direction;
    Cells cells;
    std::vector<const char*> hit;
  } cases[] = {
      {0, {{4, 3}, {4, 2}, {4, 1}, {5, 1}}, {"E1"}},
      {1, {{5, 4}, {6, 4}, {7, 4}, {7, 5}}, {"E2"}},
      {2, {{4, 5}, {4, 6}, {4, 7}, {5, 7}}, {}},  // only the friend there
      {3, {{3, 4}, {2, 4}, {1, 4}, {1, 3}}, {"E3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.direction));
    std::vector<Unit*> hit;
    for (const char* label : c.hit) hit.push_back(world_->Labelled(label));
    const MapWeaponArea area(user_, hook, c.direction, false);
    EXPECT_EQ(area.cells, c.cells);
    EXPECT_EQ(area.hitUnits, hit);
    const MapWeaponTargetArea target(user_, hook, c.direction, false);
    EXPECT_EQ(target.cells, c.cells);
    EXPECT_EQ(target.targets, hit);
  }
  // The short form takes the unit's own facing.
  user_->SetDirection(1, true);
  EXPECT_EQ(MapWeaponArea(user_, hook).cells, (Cells{{5, 4}, {6, 4}, {7, 4}, {7, 5}}));
}

TEST_F(MapWeaponAreaTest, CellsOffTheMapAreLeftOut) {
  ASSERT_TRUE(world_->GetMap()->MoveUnitTo(user_, 1, 1, true, 0, false));
  const Military::MachineWeapon hook = Weapon(kHook);
  EXPECT_EQ(MapWeaponArea(user_, hook, 0, false).cells, (Cells{{1, 0}}));
  EXPECT_EQ(MapWeaponTargetArea(user_, hook, 3, false).cells, (Cells{{0, 1}}));
  MapWeaponTargetArea target(user_, hook, 0, false);
  target.SetCells({{0, 0}, {-1, 0}, {9, 7}, {10, 7}, {4, 1}});
  EXPECT_EQ(target.cells, (Cells{{0, 0}, {9, 7}, {4, 1}}));
  EXPECT_EQ(target.targets, Labels({"E1"}));
}

// Who the same cells hit, by target kind (facing down covers the friend,
// facing up the enemy E1).
TEST_F(MapWeaponAreaTest, TheTargetKindChoosesTheSideHit) {
  struct Case {
    uint8_t weapon;
    uint8_t direction;
    std::vector<const char*> hit;
  } cases[] = {
      {kHook, 0, {"E1"}},   {kHook, 2, {}},         {kFriends, 0, {}},
      {kFriends, 2, {"F"}}, {kEveryone, 0, {"E1"}}, {kEveryone, 2, {"F"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.weapon) + " facing " + std::to_string(c.direction));
    const Military::MachineWeapon weapon = Weapon(c.weapon);
    std::vector<Unit*> hit;
    for (const char* label : c.hit) hit.push_back(world_->Labelled(label));
    EXPECT_EQ(MapWeaponArea(user_, weapon, c.direction, false).hitUnits, hit);
    EXPECT_EQ(MapWeaponTargetArea(user_, weapon, c.direction, false).targets, hit);
  }
}

TEST_F(MapWeaponAreaTest, AWeaponThatCannotFireFromTheUsersLayerHitsNobody) {
  // The void fires from space only; the user stands on the plain.
  const Military::MachineWeapon voidGun = Weapon(kVoid);
  ASSERT_FALSE(voidGun.hasTerrainFlag(user_->GetTerrainLayer()));
  const MapWeaponArea area(user_, voidGun, 0, false);
  EXPECT_EQ(area.cells, (Cells{{4, 3}, {4, 2}, {4, 1}, {5, 1}}));
  EXPECT_TRUE(area.hitUnits.empty());
}

// Shapes without cells: the whole map (every unit not aboard, each once,
// the user included for a weapon that hits every unit), or the user's own
// cells.
TEST_F(MapWeaponAreaTest, AnAreaWithoutCellsIsTheWholeMapOrTheUser) {
  const std::vector<Unit*> everyone = Labels({"P", "E1", "E2", "E3", "F", "G"});
  const auto sorted = [](std::vector<Unit*> units) {
    std::sort(units.begin(), units.end());
    return units;
  };
  const MapWeaponTargetArea storm(user_, Weapon(kStorm), 0, false);
  EXPECT_TRUE(storm.IsWholeMap());
  EXPECT_TRUE(storm.cells.empty());
  EXPECT_EQ(sorted(storm.targets), sorted(everyone));
  EXPECT_EQ(sorted(MapWeaponArea(user_, Weapon(kStorm), 0, false).hitUnits), sorted(everyone));

  const MapWeaponTargetArea aura(user_, Weapon(kAura), 0, false);
  EXPECT_FALSE(aura.IsWholeMap());
  EXPECT_EQ(aura.cells, (Cells{{4, 4}}));
  EXPECT_EQ(aura.targets, Labels({"P"}));
  EXPECT_EQ(MapWeaponArea(user_, Weapon(kAura), 0, false).hitUnits, Labels({"P"}));
}

TEST_F(MapWeaponAreaTest, AnAimPointPlacesTheImpactShapeOnTheChosenCell) {
  const Military::MachineWeapon barrage = Weapon(kBarrage);
  ASSERT_EQ(barrage.getAimMode(), 1);
  MapWeaponTargetArea reach(user_, barrage, 0, false);
  // 84 cells within six steps, 18 of them off the 10 x 8 map.
  EXPECT_EQ(reach.cells.size(), 66u);
  EXPECT_FALSE(reach.HasCell({4, 4}));
  MapWeaponTargetArea impact(user_, barrage, 0, true);
  EXPECT_EQ(impact.cells, (Cells{{4, 3}, {3, 4}, {4, 4}, {5, 4}, {4, 5}}));
  impact.Compute({7, 5});
  EXPECT_EQ(impact.cells, (Cells{{7, 4}, {6, 5}, {7, 5}, {8, 5}, {7, 6}}));
  EXPECT_EQ(impact.targets, Labels({"E2"}));
  impact.Compute({8, 0});
  EXPECT_EQ(impact.cells, (Cells{{7, 0}, {8, 0}, {9, 0}, {8, 1}}));
  EXPECT_TRUE(impact.targets.empty()) << "the guest is no opponent";
}

TEST_F(MapWeaponAreaTest, LinePathsRunAlongXThenYAndAlongYThenX) {
  struct Case {
    CellPos target;
    Cells first;
    Cells second;
  } cases[] = {
      {{4, 1}, {{4, 4}, {4, 3}, {4, 2}, {4, 1}}, {}},
      {{6, 4}, {{4, 4}, {5, 4}, {6, 4}}, {}},
      {{6, 2}, {{4, 4}, {5, 4}, {6, 4}, {6, 3}, {6, 2}}, {{4, 4}, {4, 3}, {4, 2}, {5, 2}, {6, 2}}},
      {{2, 6}, {{4, 4}, {3, 4}, {2, 4}, {2, 5}, {2, 6}}, {{4, 4}, {4, 5}, {4, 6}, {3, 6}, {2, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.target.x) + "," + std::to_string(c.target.y));
    Cells first{{0, 0}};
    Cells second{{0, 0}};
    ComputeLinePaths(user_, c.target, &first, &second, false);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
  // A charge ends on its target: one that stands on an enemy is dropped.
  Cells first;
  Cells second;
  ComputeLinePaths(user_, {4, 1}, &first, &second, true);
  EXPECT_TRUE(first.empty());
  ComputeLinePaths(user_, {6, 2}, &first, &second, true);
  EXPECT_EQ(first.size(), 5u);
  EXPECT_EQ(second.size(), 5u);
}

// The large warship W (two cells wide facing up or down, two high facing
// left or right) charges to (5, 5) with a block at (6, 5): facing down
// (the x-then-y path's last leg) it would cover the block, facing right it
// fits, so only the y-then-x path is left and it becomes the first.
class MapWeaponChargeTest : public MapWeaponAreaTest {
 protected:
  std::vector<MoveUnitRecord> Units() const override {
    return {{0, true, false, MoveTest::kPlayerUnit, 4, 4, "P"},
            {0, true, false, "G1300W00300", 2, 2, "W"},
            {3, true, false, MoveTest::kEnemyUnit, 6, 5, "Block"}};
  }
};

TEST_F(MapWeaponChargeTest, AChargeEndThatDoesNotFitTheLastLegDropsThatPath) {
  Unit* ship = world_->Labelled("W");
  ASSERT_NE(ship, nullptr);
  ASSERT_EQ(ship->GetSizeClass(), 6);
  EXPECT_FALSE(CanStandFacing(ship, {5, 5}, 2));
  EXPECT_TRUE(CanStandFacing(ship, {5, 5}, 1));
  Cells first;
  Cells second;
  ComputeLinePaths(ship, {5, 5}, &first, &second, false);
  ASSERT_EQ(first.size(), 7u);
  ASSERT_EQ(second.size(), 7u);
  const Cells yThenX = second;
  ComputeLinePaths(ship, {5, 5}, &first, &second, true);
  EXPECT_EQ(first, yThenX);
  EXPECT_TRUE(second.empty());
}

}  // namespace
}  // namespace TMap
