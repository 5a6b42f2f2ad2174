#include "common/source/module/tmap/core/utility/rangearea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/moveworld.h"
#include "native/testsupport/sourcedir.h"

namespace TMap {
namespace {

// The area a plain breadth-first search gives: every cell of the map's
// bounds whose distance to the nearest footprint cell lies in
// minimum..range, in row order, then (minimum 0) the footprint cells.
std::vector<CellPos> ExpectedArea(const Map& map, const std::vector<Cell*>& footprint,
                                  int32_t minimum, int32_t range) {
  std::vector<CellPos> out;
  for (int32_t y = map.GetYMin(); y <= map.GetYMax(); ++y) {
    for (int32_t x = map.GetXMin(); x <= map.GetXMax(); ++x) {
      int32_t d = INT32_MAX;
      for (const Cell* c : footprint) d = std::min(d, std::abs(c->x - x) + std::abs(c->y - y));
      if (d > 0 && d >= minimum && d <= range) {
        out.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
      }
    }
  }
  if (minimum == 0) {
    for (const Cell* c : footprint) out.push_back(c->GetPos());
  }
  return out;
}

class RangeAreaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world_ = new MoveTest::MoveWorld();
    if (!world_->Prepare(native::testing::SourceDir(), "", &error_)) {
      delete world_;
      world_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(world_, nullptr) << error_; }

  static MoveTest::MoveWorld* world_;
  static std::string error_;
};
MoveTest::MoveWorld* RangeAreaTest::world_ = nullptr;
std::string RangeAreaTest::error_;

TEST_F(RangeAreaTest, EqualsABreadthFirstSearchForEveryRangeAndFootprint) {
  struct Case {
    const char* machine;
    CellPos at;
    int32_t minimum;
    int32_t range;
    int32_t budget;
  } cases[] = {
      {MoveTest::kPlayerUnit, {20, 20}, 0, 0, -1},  // the footprint alone
      {MoveTest::kPlayerUnit, {20, 20}, 0, 1, -1},
      {MoveTest::kPlayerUnit, {20, 20}, 0, 5, 1},  // one move per call
      {MoveTest::kPlayerUnit, {0, 0}, 0, 5, -1},   // the map's corner clips it
      {MoveTest::kPlayerUnit, {20, 20}, 2, 4, -1},
      {MoveTest::kPlayerUnit, {20, 20}, 0, 25, -1},
      // Beyond 25 a start value formed in 8 bits would wrap to a tiny area.
      {MoveTest::kPlayerUnit, {20, 20}, 0, 26, -1},
      {MoveTest::kPlayerUnit, {3, 37}, 0, 60, -1},
      {MoveTest::kPlayerShip, {20, 20}, 0, 3, -1},  // a footprint of several cells
      {MoveTest::kPlayerShip, {39, 0}, 1, 30, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + " range " + std::to_string(c.range));
    const std::vector<std::vector<uint16_t>> cells(41,
                                                   std::vector<uint16_t>(41, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells,
                            {{0, true, false, c.machine, static_cast<uint8_t>(c.at.x),
                              static_cast<uint8_t>(c.at.y), "U"}}),
              nullptr);
    Unit* unit = world_->Labelled("U");
    ASSERT_NE(unit, nullptr);
    std::vector<Cell*> footprint;
    unit->CollectOccupiedCells(&footprint);
    ASSERT_FALSE(footprint.empty());

    RangeArea area(unit, 0, c.budget);
    area.Init(unit, c.minimum, c.range, c.budget);
    int calls = 1;
    while (!area.Step()) {
      ASSERT_LT(++calls, 1000000) << "the search never completes";
    }
    EXPECT_TRUE(area.Step()) << "complete stays complete";
    EXPECT_EQ(area.GetNode(c.at), nullptr) << "the nodes are gone";
    const std::vector<CellPos> expected =
        ExpectedArea(*world_->GetMap(), footprint, c.minimum, c.range);
    EXPECT_EQ(area.GetResults(), expected);
    std::vector<CellPos> sorted = area.GetResults();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "no cell twice";
  }
}

TEST_F(RangeAreaTest, AUnitOffTheMapGivesAnEmptyArea) {
  ASSERT_NE(world_->Build(2, {{MoveTest::kPlainCell}}, {}), nullptr);
  Unit loose;
  RangeArea area(&loose, 5);
  EXPECT_TRUE(area.Step());
  EXPECT_TRUE(area.GetResults().empty());
  RangeArea none(nullptr, 5);
  EXPECT_TRUE(none.Step());
}

}  // namespace
}  // namespace TMap
