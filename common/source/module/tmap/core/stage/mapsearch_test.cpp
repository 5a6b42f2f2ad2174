// The free-cell walk and the goal areas' unit filter and touch test.

#include "common/source/module/tmap/core/stage/mapsearch.h"

#include <gtest/gtest.h>

#include <vector>

namespace TMap {
namespace {

std::vector<CellPos> Visits(CellPos start, int32_t radius) {
  std::vector<CellPos> visited;
  FindFreeCellAround(start, radius, [&visited](CellPos cell) {
    visited.push_back(cell);
    return false;
  });
  return visited;
}

TEST(MapSearchTest, TheFreeCellWalkGoesRingByRingClockwiseFromTheTop) {
  EXPECT_EQ(Visits({5, 5}, 0), (std::vector<CellPos>{{5, 5}}));
  EXPECT_EQ(Visits({5, 5}, -3), (std::vector<CellPos>{{5, 5}}));
  EXPECT_EQ(Visits({5, 5}, 1), (std::vector<CellPos>{{5, 5}, {5, 4}, {6, 5}, {5, 6}, {4, 5}}));
  const std::vector<CellPos> two = Visits({5, 5}, 2);
  ASSERT_EQ(two.size(), 13u) << "1 + 2 r (r + 1) cells";
  EXPECT_EQ(std::vector<CellPos>(two.begin() + 5, two.end()),
            (std::vector<CellPos>{{5, 3}, {6, 4}, {7, 5}, {6, 6}, {5, 7}, {4, 6}, {3, 5}, {4, 4}}));
  EXPECT_EQ(Visits({0, 0}, 1000).size(), 1u + 2u * 255u * 256u) << "the walk is bounded";

  // The first free cell in that order wins; none gives (-1, -1).
  const auto freeAt = [](std::vector<CellPos> cells) {
    return [cells](CellPos cell) {
      for (const CellPos& c : cells)
        if (c == cell) return true;
      return false;
    };
  };
  EXPECT_EQ(FindFreeCellAround({5, 5}, 2, freeAt({{4, 5}, {6, 5}})), (CellPos{6, 5}));
  EXPECT_EQ(FindFreeCellAround({5, 5}, 1, freeAt({{5, 3}})), CellPos::None());
  EXPECT_EQ(FindFreeCellAround({5, 5}, 2, freeAt({{5, 3}})), (CellPos{5, 3}));
  EXPECT_EQ(FindFreeCellAround({32767, 0}, 1, freeAt({{32767, 1}})), (CellPos{32767, 1}))
      << "cells past the coordinate range are stepped over";
}

TEST(MapSearchTest, AGoalAreaCountsTheUnitsItsFilterAcceptsWhereTheyTouchIt) {
  const struct {
    int16_t tag;
    uint8_t phase;
    uint16_t admiral;
    bool accepted;
  } filters[] = {
      {-2, 3, 9, true}, {-1, 0, 9, true}, {-1, 1, 9, true},  {-1, 2, 9, false},
      {9, 3, 9, true},  {9, 0, 8, false}, {-3, 0, 0, false},
  };
  for (const auto& f : filters) {
    SCOPED_TRACE(testing::Message() << f.tag << " " << int(f.phase) << " " << f.admiral);
    EXPECT_EQ(GoalAreaAccepts(f.tag, f.phase, f.admiral), f.accepted);
  }
  NonUnitSettings::GoalAreaInfo area;
  area.cells = {{4, 4}, {6, 2}};
  EXPECT_TRUE(GoalAreaTouches(area, 4, 4, 4, 4));
  EXPECT_TRUE(GoalAreaTouches(area, 5, 1, 6, 2)) << "bounds included";
  EXPECT_FALSE(GoalAreaTouches(area, 5, 3, 7, 5));
  EXPECT_FALSE(GoalAreaTouches(area, 0, 0, 3, 9));
}

}  // namespace
}  // namespace TMap
