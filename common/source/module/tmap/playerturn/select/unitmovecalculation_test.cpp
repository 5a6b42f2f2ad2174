#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/select/moverangerender.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"

namespace TMap {
namespace {

using MoveTest::kEnemyShip;
using MoveTest::kEnemyUnit;
using MoveTest::kForestCell;
using MoveTest::kPlainCell;
using MoveTest::kPlayerShip;
using MoveTest::kPlayerUnit;
using MoveTest::kSeaCell;
using MoveTest::MoveUnitRecord;

// Sample machines changed for these tests: a unit of move 20, one of move
// 0, the enemy warship with a share above 200 % ahead, a warship of move 15
// that pays nothing in any direction, a unit that cannot enter the sea,
// and a large warship whose footprint is a five-cell cross; the recovery
// table favours HP for a unit alone and EN beside one other.
constexpr const char* kFastUnit = "G1300U00200";
constexpr const char* kStillUnit = "G1300U00300";
constexpr const char* kFreeShip = "G1400W00200";
constexpr const char* kLandUnit = "G1400U00200";  // space and ground only: not the sea
constexpr uint8_t kGroundLayer = 2;
constexpr const char* kLargeShip = "G1300W00300";  // a five-cell cross
constexpr const char* kMovePatch =
    "unit(src, 'G1300U00200')['move'] = 20\n"
    "unit(src, 'G1300U00300')['move'] = 0\n"
    "unit(src, 'G1300U00300')['aptitudes'] = [4, 4, 3, 2, 1]\n"
    "unit(src, 'G1400W00100')['move_percent'] = [250, 100, 100]\n"
    "free = dict(unit(src, 'G1400W00100'))\n"
    "free.update(id='G1400W00200', move=15, move_percent=[200, 200, 200])\n"
    "src['warships'].append(free)\n"
    "unit(src, 'G1400U00200')['aptitudes'] = [4, 0, 4, 0, 0]\n"
    "big = dict(unit(src, 'G1300W00100'))\n"
    "big.update(id='G1300W00300', size=6, footprint=2, move=4)\n"
    "src['warships'].append(big)\n"
    "src['calc']['12'] = [[0, 10, 5], [1, 5, 10], [255, 20, 20]]\n";

std::vector<std::vector<uint16_t>> FilledGrid(int width, int height, uint16_t id) {
  return std::vector<std::vector<uint16_t>>(static_cast<size_t>(height),
                                            std::vector<uint16_t>(static_cast<size_t>(width), id));
}

// Steps until done; the number of calls, or -1 when it never finishes.
int RunMoveCalculation(UnitMoveCalculation& calc) {
  for (int calls = 1; calls <= 1000; ++calls) {
    if (calc.Step()) return calls;
  }
  return -1;
}

// The sample data is built once for the suite; each test builds its own
// stage on it.
class UnitMoveCalculationTest : public MoveTest::MoveWorldTest {
 protected:
  static void SetUpTestSuite() { PrepareWorld(kMovePatch); }

  Unit* Place(const std::vector<std::vector<uint16_t>>& cells,
              const std::vector<MoveUnitRecord>& units, const std::string& label) {
    if (world_->Build(2, cells, units) == nullptr) return nullptr;
    return world_->Labelled(label);
  }
};

TEST_F(UnitMoveCalculationTest, OpenGroundGivesADiamondWithTenPointsPerStep) {
  Unit* unit =
      Place(FilledGrid(13, 13, kPlainCell), {{0, true, false, kPlayerUnit, 6, 6, "P"}}, "P");
  ASSERT_NE(unit, nullptr);
  ASSERT_EQ(unit->cell, (CellPos{6, 6}));
  UnitMoveCalculation calc(unit, unit->direction, nullptr, Unit::kLayerNone);
  EXPECT_EQ(calc.GetMovePower(), 5);
  EXPECT_EQ(calc.GetFlags() & UnitMoveCalculation::kFlagPlayerArmy,
            UnitMoveCalculation::kFlagPlayerArmy);
  EXPECT_EQ(RunMoveCalculation(calc), 1);
  // The grid is the reach and the unit's own cell.
  EXPECT_EQ(calc.GetWidth(), 11);
  EXPECT_EQ(calc.GetOrigin(), (CellPos{1, 1}));
  EXPECT_EQ(calc.GetCell(0, 6), nullptr);

  std::vector<CellPos> stops;
  calc.CollectStopCells(&stops);
  EXPECT_EQ(stops.size(), 60u) << "the diamond of radius 5 without its centre";
  EXPECT_TRUE(std::is_sorted(stops.begin(), stops.end())) << "grid order";
  for (int16_t y = 1; y <= 11; ++y) {
    for (int16_t x = 1; x <= 11; ++x) {
      const UnitMoveCalculation::Cell* c = calc.GetCell(x, y);
      ASSERT_NE(c, nullptr);
      const int d = CellDistance({x, y}, {6, 6});
      if (d == 0) {
        EXPECT_EQ(c->state, Map::kEntryTerrain);
        EXPECT_EQ(c->rest, UnitMoveCalculation::kStartRest);
      } else if (d <= 5) {
        EXPECT_EQ(c->rest, 50 - 10 * d) << x << "," << y;
        EXPECT_TRUE(c->IsStop()) << x << "," << y;
        EXPECT_EQ(c->layer, unit->terrainLayer) << "the layer the stage placed it on";
      } else {
        EXPECT_FALSE(c->IsStop()) << x << "," << y;
      }
    }
  }
  // Done is final.
  EXPECT_TRUE(calc.Step());
  std::vector<CellPos> again;
  calc.CollectStopCells(&again);
  EXPECT_EQ(again, stops);
}

TEST_F(UnitMoveCalculationTest, TerrainCostsChargeEachEntry) {
  // Column 7 is forest (20 per entry on the ground), the rest plain; the
  // range is calculated on the ground layer.
  auto cells = FilledGrid(13, 13, kPlainCell);
  for (auto& row : cells) row[7] = kForestCell;
  Unit* unit = Place(cells, {{0, true, false, kPlayerUnit, 6, 6, "P"}}, "P");
  ASSERT_NE(unit, nullptr);
  UnitMoveCalculation calc(unit, unit->direction, nullptr, kGroundLayer);
  ASSERT_EQ(RunMoveCalculation(calc), 1);
  struct Case {
    CellPos cell;
    int16_t rest;
  };
  for (const Case& c : {Case{{7, 6}, 30}, Case{{8, 6}, 20}, Case{{9, 6}, 10}, Case{{10, 6}, 0},
                        Case{{7, 4}, 10}, Case{{5, 6}, 40}, Case{{1, 6}, 0}}) {
    const UnitMoveCalculation::Cell* cell = calc.GetCell(c.cell);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->rest, c.rest) << c.cell.x << "," << c.cell.y;
    EXPECT_EQ(cell->baseCost, c.cell.x == 7 ? 20 : 10) << c.cell.x << "," << c.cell.y;
  }
  EXPECT_FALSE(calc.GetCell(11, 6)->IsStop()) << "past the forest the points run out earlier";
  EXPECT_EQ(calc.GetCell(11, 6)->state, Map::kEntryTerrain);
}

TEST_F(UnitMoveCalculationTest, MovePowerIsCappedAndHalved) {
  struct Case {
    const char* machine;
    bool half;
    int32_t power;
  };
  for (const Case& c : {Case{kFastUnit, false, 15}, Case{kFastUnit, true, 7},
                        Case{kPlayerUnit, true, 2}, Case{kStillUnit, false, 0}}) {
    Unit* unit = Place(FilledGrid(9, 9, kPlainCell), {{0, true, false, c.machine, 4, 4, "P"}}, "P");
    ASSERT_NE(unit, nullptr);
    unit->com.halfMove = c.half;
    UnitMoveCalculation calc(unit, unit->direction, nullptr, Unit::kLayerNone);
    EXPECT_EQ(calc.GetMovePower(), c.power) << c.machine << " " << c.half;
    ASSERT_GT(RunMoveCalculation(calc), 0);
    std::vector<CellPos> stops;
    calc.CollectStopCells(&stops);
    if (c.power == 0) {
      // The grid is the start cell alone: no destination.
      EXPECT_TRUE(stops.empty());
      EXPECT_EQ(calc.GetCell(4, 3), nullptr);
      EXPECT_EQ(calc.GetCell(4, 4)->state, Map::kEntryTerrain);
      EXPECT_EQ(calc.GetCell(4, 4)->rest, UnitMoveCalculation::kStartRest);
    } else {
      EXPECT_FALSE(stops.empty());
      for (const CellPos& s : stops) EXPECT_LE(CellDistance(s, {4, 4}), c.power);
    }
  }
}

TEST_F(UnitMoveCalculationTest, WarshipsPayByTheirHeading) {
  struct Case {
    const char* machine;
    uint8_t facing;
    int16_t up, right, down, left;
  };
  // The player's warship pays 80 % ahead and 120 % astern (move 4); the
  // enemy's stores 250 % ahead, which is refused for the standard 100
  // (move 3). A factor below zero would pay points back and never end.
  for (const Case& c : {Case{kPlayerShip, 1, 30, 32, 30, 28}, Case{kPlayerShip, 0, 32, 30, 28, 30},
                        Case{kEnemyShip, 2, 20, 20, 20, 20}}) {
    Unit* ship =
        Place(FilledGrid(11, 11, kPlainCell), {{3, true, false, c.machine, 5, 5, "S"}}, "S");
    ASSERT_NE(ship, nullptr);
    ship->direction = c.facing;
    UnitMoveCalculation calc(ship, c.facing, nullptr, Unit::kLayerNone);
    ASSERT_GT(RunMoveCalculation(calc), 0) << c.machine;
    EXPECT_EQ(calc.GetCell(5, 4)->rest, c.up) << c.machine << " facing " << int{c.facing};
    EXPECT_EQ(calc.GetCell(6, 5)->rest, c.right) << c.machine << " facing " << int{c.facing};
    EXPECT_EQ(calc.GetCell(5, 6)->rest, c.down) << c.machine << " facing " << int{c.facing};
    EXPECT_EQ(calc.GetCell(4, 5)->rest, c.left) << c.machine << " facing " << int{c.facing};
  }
  const WarshipMovePercents plain = WarshipMovePercents::FromSpec(Database::MachineSpec());
  EXPECT_EQ(plain.front + plain.side + plain.back, 300) << "no spec: the standard shares";
}

TEST_F(UnitMoveCalculationTest, OtherUnitsBlockOrOnlyLetPass) {
  // The player's unit at (4, 4) with an enemy above it; two enemies side
  // by side at (2, 7) and (3, 7), the second calculated.
  Unit* player = Place(FilledGrid(9, 9, kPlainCell),
                       {{0, true, false, kPlayerUnit, 4, 4, "P"},
                        {3, true, false, kEnemyUnit, 4, 3, "E1"},
                        {3, true, false, kEnemyUnit, 2, 7, "E2"},
                        {3, true, false, kEnemyUnit, 3, 7, "E3"}},
                       "P");
  ASSERT_NE(player, nullptr);
  {
    UnitMoveCalculation calc(player, player->direction, nullptr, Unit::kLayerNone);
    ASSERT_GT(RunMoveCalculation(calc), 0);
    EXPECT_FALSE(calc.GetCell(4, 3)->IsStop()) << "the opponent's cell";
    // Straight through would leave 30; around the opponent leaves 10.
    EXPECT_EQ(calc.GetCell(4, 2)->rest, 10);
  }
  Unit* e2 = world_->Labelled("E2");
  Unit* e3 = world_->Labelled("E3");
  for (bool shares : {false, true}) {
    e2->drawFlags = static_cast<uint8_t>(shares ? e2->drawFlags | Unit::kDrawMoving
                                                : e2->drawFlags & ~Unit::kDrawMoving);
    UnitMoveCalculation calc(e3, e3->direction, nullptr, Unit::kLayerNone);
    ASSERT_GT(RunMoveCalculation(calc), 0);
    const UnitMoveCalculation::Cell* held = calc.GetCell(2, 7);
    EXPECT_EQ(held->rest, 40) << shares;
    EXPECT_EQ(held->IsStop(), shares) << "a unit of its side holds the cell";
    EXPECT_EQ(calc.GetCell(1, 7)->rest, 30) << "passing through it goes on";
  }
}

TEST_F(UnitMoveCalculationTest, RoutesRunBackToTheStartCornerByCorner) {
  Unit* unit =
      Place(FilledGrid(13, 13, kPlainCell), {{0, true, false, kPlayerUnit, 6, 6, "P"}}, "P");
  ASSERT_NE(unit, nullptr);
  UnitMoveCalculation calc(unit, unit->direction, nullptr, Unit::kLayerNone);
  ASSERT_GT(RunMoveCalculation(calc), 0);
  struct Case {
    CellPos destination;
    std::vector<CellPos> route;
  };
  for (const Case& c : std::vector<Case>{{{6, 3}, {{6, 3}, {6, 6}}},
                                         {{8, 4}, {{8, 4}, {8, 6}, {6, 6}}},
                                         {{3, 6}, {{3, 6}, {6, 6}}},
                                         {{0, 0}, {}}}) {
    std::vector<CellPos> route;
    calc.BuildPath(&route, c.destination);
    EXPECT_EQ(route, c.route) << c.destination.x << "," << c.destination.y;
  }
  // Every stop cell's route ends on the start, each leg straight.
  std::vector<CellPos> stops;
  calc.CollectStopCells(&stops);
  for (const CellPos& s : stops) {
    std::vector<CellPos> route;
    calc.BuildPath(&route, s);
    ASSERT_GE(route.size(), 2u);
    EXPECT_EQ(route.back(), (CellPos{6, 6}));
    for (size_t i = 1; i < route.size(); ++i) {
      EXPECT_TRUE(route[i].x == route[i - 1].x || route[i].y == route[i - 1].y);
    }
  }
}

TEST_F(UnitMoveCalculationTest, EqualCostRoutesOnTheSeaStillEnd) {
  // A warship that pays nothing: every cell of its reach is reached with
  // the same points, so the trace only follows the layer scores and could
  // circle the sea for ever.
  Unit* ship = Place(FilledGrid(12, 12, kSeaCell), {{3, true, false, kFreeShip, 6, 6, "S"}}, "S");
  ASSERT_NE(ship, nullptr);
  UnitMoveCalculation calc(ship, ship->direction, nullptr, Unit::kLayerNone);
  for (uint8_t d = 0; d < 4; ++d) EXPECT_EQ(calc.GetDirectionFactor(d), 0);
  ASSERT_GT(RunMoveCalculation(calc), 0);
  std::vector<CellPos> stops;
  calc.CollectStopCells(&stops);
  ASSERT_FALSE(stops.empty());
  const size_t cellCount = static_cast<size_t>(calc.GetWidth()) * calc.GetHeight();
  for (const CellPos& s : stops) {
    EXPECT_EQ(calc.GetCell(s)->rest, 150);
    std::vector<CellPos> route;
    calc.BuildPath(&route, s);
    ASSERT_GE(route.size(), 2u);
    EXPECT_LE(route.size(), cellCount + 2);
    EXPECT_EQ(route.back(), (CellPos{6, 6})) << s.x << "," << s.y;
  }
}

TEST_F(UnitMoveCalculationTest, LaunchingSetsOutFromTheGivenCells) {
  Unit* unit = Place(
      FilledGrid(13, 9, kPlainCell),
      {{0, true, false, kPlayerShip, 6, 4, "S"}, {0, false, true, kPlayerUnit, 6, 5, "U"}}, "U");
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(unit->GetGroupWarship(), nullptr);
  const std::vector<CellPos> starts = {{3, 4}, {9, 4}};
  UnitMoveCalculation calc(unit, unit->direction, &starts, Unit::kLayerNone);
  ASSERT_GT(RunMoveCalculation(calc), 0);
  struct Case {
    CellPos position;
    CellPos nearest;
  };
  for (const Case& c : {Case{{6, 4}, {3, 4}}, Case{{7, 4}, {9, 4}}, Case{{2, 8}, {3, 4}}}) {
    EXPECT_EQ(calc.FindNearestStart(c.position, true), c.nearest) << c.position.x;
  }
  for (const CellPos& s : starts) {
    EXPECT_EQ(calc.GetCell(s)->rest, UnitMoveCalculation::kStartRest);
    EXPECT_FALSE(calc.GetCell(s)->IsStop());
  }
  EXPECT_EQ(calc.GetCell(3, 2)->rest, 30) << "two steps from the first start";
  EXPECT_EQ(calc.GetCell(11, 4)->rest, 30) << "two steps from the second";
  std::vector<CellPos> route;
  calc.BuildPath(&route, {11, 4});
  EXPECT_EQ(route, (std::vector<CellPos>{{11, 4}, {9, 4}}));
}

TEST_F(UnitMoveCalculationTest, AUnitThatMovesAnywhereCoversTheWholeMapAtOnce) {
  Unit* unit = Place(
      FilledGrid(20, 16, kPlainCell),
      {{0, true, false, kPlayerUnit, 2, 2, "P"}, {3, true, false, kEnemyUnit, 18, 14, "E"}}, "P");
  ASSERT_NE(unit, nullptr);
  unit->com.aiFlags |= ComSettings::kAiBerserk;
  UnitMoveCalculation calc(unit, unit->direction, nullptr, Unit::kLayerNone);
  EXPECT_EQ(calc.GetFlags() & UnitMoveCalculation::kFlagWholeMap,
            UnitMoveCalculation::kFlagWholeMap);
  EXPECT_TRUE(calc.Step());
  EXPECT_EQ(calc.GetWidth(), 20);
  EXPECT_EQ(calc.GetHeight(), 16);
  EXPECT_EQ(calc.GetCell(19, 15)->rest, 0);
  EXPECT_EQ(calc.GetCell(18, 14)->rest, UnitMoveCalculation::kUnreached) << "the enemy's cell";
  std::vector<CellPos> stops;
  calc.CollectStopCells(&stops);
  EXPECT_EQ(stops.size(), 20u * 16u - 1u) << "every cell but the enemy's";
}

TEST_F(UnitMoveCalculationTest, AUnitWhereNoLayerFitsMayStepOntoItsNeighbours) {
  // Forced onto a sea cell it cannot take: the four plain cells around it
  // are open with nothing left, and nothing beyond them.
  auto cells = FilledGrid(9, 9, kPlainCell);
  cells[4][4] = kSeaCell;
  Unit* unit = Place(cells, {{3, true, false, kLandUnit, 1, 1, "L"}}, "L");
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(world_->GetMap()->MoveUnitTo(unit, 4, 4, true, 5, false));
  UnitMoveCalculation calc(unit, unit->direction, nullptr, Unit::kLayerNone);
  EXPECT_EQ(calc.GetFlags() & UnitMoveCalculation::kFlagOneStepStart,
            UnitMoveCalculation::kFlagOneStepStart);
  ASSERT_GT(RunMoveCalculation(calc), 0);
  std::vector<CellPos> stops;
  calc.CollectStopCells(&stops);
  EXPECT_EQ(stops, (std::vector<CellPos>{{4, 3}, {3, 4}, {5, 4}, {4, 5}}));
  for (const CellPos& s : stops) {
    EXPECT_EQ(calc.GetCell(s)->rest, 0);
    EXPECT_EQ(calc.GetCell(s)->flags & UnitMoveCalculation::Cell::kOneStep,
              UnitMoveCalculation::Cell::kOneStep);
    EXPECT_EQ(calc.GetCell(s)->layer, kGroundLayer) << "the plain's own layer";
  }
}

TEST_F(UnitMoveCalculationTest, ALargeShipMayTurnInPlaceAndPassesOpponents) {
  Unit* ship = Place(
      FilledGrid(15, 15, kPlainCell),
      {{0, true, false, kLargeShip, 7, 7, "S"}, {3, true, false, kEnemyUnit, 7, 3, "E"}}, "S");
  ASSERT_NE(ship, nullptr);
  ASSERT_EQ(ship->GetSizeClass(), 6);
  ASSERT_EQ(ship->cell, (CellPos{7, 7}));
  ship->direction = 0;
  ship->terrainLayer = kGroundLayer;  // on the ground of the plain
  for (uint8_t facing : {uint8_t{0}, uint8_t{1}}) {
    UnitMoveCalculation calc(ship, facing, nullptr, Unit::kLayerNone);
    EXPECT_EQ(calc.GetFlags() & UnitMoveCalculation::kFlagIrregular,
              UnitMoveCalculation::kFlagIrregular);
    ASSERT_GT(RunMoveCalculation(calc), 0);
    const UnitMoveCalculation::Cell* start = calc.GetCell(7, 7);
    ASSERT_NE(start, nullptr);
    if (facing == ship->direction) {
      EXPECT_FALSE(start->IsStop()) << "the cell it stands on as it stands";
      EXPECT_EQ(start->rest, UnitMoveCalculation::kStartRest);
    } else {
      EXPECT_TRUE(start->IsStop()) << "turned where it stands";
      EXPECT_EQ(start->rest, 0);
    }
    // The cross cannot stand where an arm would cover the opponent, but
    // the search goes on past it.
    EXPECT_FALSE(calc.GetCell(7, 4)->IsStop());
    EXPECT_TRUE(calc.GetCell(7, 3)->rest < 0 || !calc.GetCell(7, 3)->IsStop());
  }
}

TEST_F(UnitMoveCalculationTest, RaidGroupStopsShowWhichRecoveryTheirNeighboursFavour) {
  // A and B, crewed, form the player's raid group (no warship).
  Unit* a = Place(FilledGrid(11, 9, kPlainCell),
                  {{0, true, false, kPlayerUnit, 3, 4, "A", "G1300C00100"},
                   {0, false, false, kPlayerUnit, 6, 4, "B", "G1300C00200"}},
                  "A");
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->IsRaidGroupMember());
  UnitMoveCalculation calc(a, a->direction, nullptr, Unit::kLayerNone);
  ASSERT_GT(RunMoveCalculation(calc), 0);
  EXPECT_EQ(a->cell, (CellPos{3, 4})) << "back on its cell";
  struct Case {
    CellPos cell;
    uint8_t adjacent;
    uint8_t kind;
  };
  for (const Case& c :
       {Case{{5, 4}, 1, 2}, Case{{6, 3}, 1, 2}, Case{{3, 2}, 0, 1}, Case{{1, 4}, 0, 1}}) {
    const UnitMoveCalculation::Cell* cell = calc.GetCell(c.cell);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->adjacentUnits, c.adjacent) << c.cell.x << "," << c.cell.y;
    EXPECT_EQ(cell->recoveryKind, c.kind) << c.cell.x << "," << c.cell.y;
  }
  MoveRangeRenderTask squares(calc);
  EXPECT_FALSE(squares.GetRuns(MoveRangeRenderTask::kHp).empty());
  EXPECT_FALSE(squares.GetRuns(MoveRangeRenderTask::kEn).empty());
  EXPECT_TRUE(squares.GetRuns(MoveRangeRenderTask::kNormal).empty());
}

TEST_F(UnitMoveCalculationTest, ALongReachIsSpreadOverSeveralSteps) {
  // The warship that pays nothing reaches every cell of its grid.
  Unit* ship = Place(FilledGrid(41, 41, kSeaCell), {{3, true, false, kFreeShip, 20, 20, "S"}}, "S");
  ASSERT_NE(ship, nullptr);
  UnitMoveCalculation calc(ship, ship->direction, nullptr, Unit::kLayerNone);
  EXPECT_EQ(calc.GetMovePower(), 15);
  EXPECT_FALSE(calc.Step()) << "more than one slice of open entries";
  EXPECT_FALSE(calc.IsDone());
  ASSERT_GT(RunMoveCalculation(calc), 0);
  std::vector<CellPos> stops;
  calc.CollectStopCells(&stops);
  EXPECT_EQ(stops.size(), static_cast<size_t>(calc.GetWidth()) * calc.GetHeight() - 1u);
}

TEST_F(UnitMoveCalculationTest, TheSquaresAreRowRunsOfStopAndPassCells) {
  Unit* unit = Place(
      FilledGrid(9, 9, kPlainCell),
      {{3, true, false, kEnemyUnit, 2, 7, "E2"}, {3, true, false, kEnemyUnit, 3, 7, "E3"}}, "E3");
  ASSERT_NE(unit, nullptr);
  Unit* other = world_->Labelled("E2");
  for (bool shares : {false, true}) {
    other->drawFlags = static_cast<uint8_t>(shares ? other->drawFlags | Unit::kDrawMoving
                                                   : other->drawFlags & ~Unit::kDrawMoving);
    UnitMoveCalculation calc(unit, unit->direction, nullptr, Unit::kLayerNone);
    ASSERT_GT(RunMoveCalculation(calc), 0);
    MoveRangeRenderTask squares(calc);
    EXPECT_EQ(squares.GetTypeId(), MoveRangeRenderTask::kTypeId);
    EXPECT_FALSE(squares.IsInputEnabled());
    using Run = MoveRangeRenderTask::Run;
    // A cell another unit holds is drawn apart unless that unit shares it.
    const std::vector<Run> passOnly = shares ? std::vector<Run>{} : std::vector<Run>{{{2, 7}, 1}};
    EXPECT_EQ(squares.GetRuns(MoveRangeRenderTask::kPassOnly), passOnly);
    std::vector<CellPos> stops;
    calc.CollectStopCells(&stops);
    size_t covered = 0;
    for (const Run& r : squares.GetRuns(MoveRangeRenderTask::kNormal)) {
      covered += static_cast<size_t>(r.length);
      for (int16_t i = 0; i < r.length; ++i) {
        const CellPos c{static_cast<int16_t>(r.first.x + i), r.first.y};
        EXPECT_TRUE(std::find(stops.begin(), stops.end(), c) != stops.end() ||
                    (shares && c == CellPos{2, 7}));
      }
    }
    EXPECT_EQ(covered, stops.size()) << shares;
    // Row 7 runs from the left edge to the start, then on after it.
    const auto& normal = squares.GetRuns(MoveRangeRenderTask::kNormal);
    const std::vector<Run> row7 = [&] {
      std::vector<Run> out;
      for (const Run& r : normal) {
        if (r.first.y == 7) out.push_back(r);
      }
      return out;
    }();
    EXPECT_EQ(row7, shares ? (std::vector<Run>{{{0, 7}, 3}, {{4, 7}, 5}})
                           : (std::vector<Run>{{{0, 7}, 2}, {{4, 7}, 5}}));
    EXPECT_TRUE(squares.GetRuns(MoveRangeRenderTask::kHp).empty());
  }
}

TEST_F(UnitMoveCalculationTest, TheSquaresPulseOncePerSecond) {
  {
    std::ofstream constants(kMapConstantPath);
    constants << "GridSize = 10\nMoveAreaColor = {255, 255, 255, 51, 255}\n";
  }
  ResetMapConstants();
  ASSERT_TRUE(LoadMapConstants());
  Unit* unit = Place(FilledGrid(5, 5, kPlainCell), {{0, true, false, kPlayerUnit, 2, 2, "P"}}, "P");
  ASSERT_NE(unit, nullptr);
  UnitMoveCalculation calc(unit, unit->direction, nullptr, Unit::kLayerNone);
  ASSERT_GT(RunMoveCalculation(calc), 0);
  MoveRangeRenderTask squares(calc);
  Input::ButtonState buttons{};
  Input::MouseState mouse{};
  struct Case {
    float phase;
    float intensity;
  };
  for (const Case& c : {Case{0.25f, 0.6f}, Case{0.5f, 0.2f}, Case{0.75f, 0.6f}, Case{1.0f, 1.0f},
                        Case{0.25f, 0.6f}}) {
    squares.Update(TaskParam{&buttons, &mouse, 0.25f, 0});
    EXPECT_NEAR(squares.GetPhase(), c.phase, 1e-5f);
    EXPECT_NEAR(squares.GetIntensity(), c.intensity, 1e-5f);
  }
  // Without the 3-D layer nothing is drawn, and nothing fails.
  squares.Draw(TaskParam{});
  ResetMapConstants();
}

TEST(UnitMoveRouteTest, SquareRunsFollowRowsInOrder) {
  using Run = MoveRangeRenderTask::Run;
  struct Case {
    std::vector<CellPos> cells;
    std::vector<Run> runs;
  };
  for (const Case& c :
       std::vector<Case>{{{}, {}},
                         {{{3, 1}, {1, 1}, {2, 1}}, {{{1, 1}, 3}}},
                         {{{1, 2}, {1, 1}, {3, 1}}, {{{1, 1}, 1}, {{3, 1}, 1}, {{1, 2}, 1}}},
                         {{{4, 0}, {5, 0}, {0, 1}}, {{{4, 0}, 2}, {{0, 1}, 1}}}}) {
    EXPECT_EQ(MoveRangeRenderTask::MakeRuns(c.cells), c.runs);
  }
}

TEST(UnitMoveRouteTest, CornerPathsListTheTargetFirst) {
  struct Case {
    std::vector<CellPos> in;
    std::vector<CellPos> simple;
  };
  for (const Case& c :
       std::vector<Case>{{{{1, 1}, {5, 1}}, {{1, 1}, {5, 1}}},
                         {{{1, 1}, {1, 4}, {3, 4}, {3, 6}}, {{1, 1}, {1, 6}, {3, 6}}},
                         {{{1, 1}, {4, 1}, {4, 3}, {6, 3}}, {{1, 1}, {6, 1}, {6, 3}}},
                         {{{1, 1}, {4, 1}, {4, 3}, {1, 3}, {1, 1}}, {{1, 1}, {1, 1}}}}) {
    std::vector<CellPos> out{{9, 9}};
    SimplifyPath(&out, c.in);
    EXPECT_EQ(out, c.simple);
  }
  struct Corner {
    CellPos from, to;
    std::vector<CellPos> path;
  };
  for (const Corner& c : std::vector<Corner>{{{2, 2}, {5, 7}, {{5, 7}, {5, 2}, {2, 2}}},
                                             {{2, 2}, {2, 7}, {{2, 7}, {2, 2}}},
                                             {{2, 2}, {6, 2}, {{6, 2}, {2, 2}}},
                                             {{2, 2}, {2, 2}, {{2, 2}}}}) {
    std::vector<CellPos> out{{9, 9}};
    MakeCornerPath(&out, c.from, c.to);
    EXPECT_EQ(out, c.path);
  }
}

}  // namespace
}  // namespace TMap
