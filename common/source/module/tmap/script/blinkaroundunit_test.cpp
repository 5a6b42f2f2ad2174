// The blinking frame around a unit: the cells its tiles cover, and its
// pulse and fade on the map's task registry.

#include "common/source/module/tmap/script/blinkaroundunit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"

namespace TMap {
namespace {

// The tiles cover exactly the cells at city-block distance 1..n from the
// footprint's rectangle, each once.
TEST(BlinkAroundUnitTest, TheTilesCoverTheRingsAroundTheFootprintOnce) {
  const struct {
    CellPos cell;
    int32_t left, top, right, bottom, thickness;
  } cases[] = {
      {{5, 5}, 0, 0, 0, 0, 1},   {{5, 5}, 0, 0, 0, 0, 2}, {{4, 7}, -1, 0, 1, 2, 1},
      {{4, 7}, -1, -2, 0, 1, 3}, {{0, 0}, 0, 0, 2, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " " << c.top << " " << c.right << " " << c.bottom
                                    << " n " << c.thickness);
    std::multiset<std::pair<int32_t, int32_t>> covered;
    for (const BlinkTile& tile :
         MakeBlinkTiles(c.cell, c.left, c.top, c.right, c.bottom, c.thickness)) {
      for (int32_t y = 0; y < tile.height; ++y)
        for (int32_t x = 0; x < tile.width; ++x) covered.insert({tile.cell.x + x, tile.cell.y + y});
    }
    std::multiset<std::pair<int32_t, int32_t>> expected;
    const int32_t x0 = c.cell.x + c.left, x1 = c.cell.x + c.right;
    const int32_t y0 = c.cell.y + c.top, y1 = c.cell.y + c.bottom;
    for (int32_t y = y0 - c.thickness; y <= y1 + c.thickness; ++y) {
      for (int32_t x = x0 - c.thickness; x <= x1 + c.thickness; ++x) {
        const int32_t dx = x < x0 ? x0 - x : (x > x1 ? x - x1 : 0);
        const int32_t dy = y < y0 ? y0 - y : (y > y1 ? y - y1 : 0);
        if (dx + dy >= 1 && dx + dy <= c.thickness) expected.insert({x, y});
      }
    }
    EXPECT_EQ(covered, expected);
  }
  // A one-cell unit with thickness 1: four one-cell tiles; thickness 0: none.
  EXPECT_EQ(
      MakeBlinkTiles({5, 5}, 0, 0, 0, 0, 1),
      (std::vector<BlinkTile>{{{5, 4}, 1, 1}, {{5, 6}, 1, 1}, {{4, 5}, 1, 1}, {{6, 5}, 1, 1}}));
  EXPECT_TRUE(MakeBlinkTiles({5, 5}, 0, 0, 0, 0, 0).empty());
}

class BlinkAroundUnitTaskTest : public TMapTest::TaskRegistryFixture {};

// The alpha pulses from 0.8 down to 0.3 and back each second; switched off
// it fades from 1 over 0.5 s (again from 1 when switched off twice), then
// ends.
TEST_F(BlinkAroundUnitTaskTest, ItPulsesUntilSwitchedOffThenFadesAndEnds) {
  Unit unit;
  auto* blink = new BlinkAroundUnitClass(&unit, 1, {1.0f, 0.0f, 0.0f});
  EXPECT_EQ(blink->GetTypeId(), 8);
  registry_.AddTask(blink, Task::kPriorityLast);
  const float pulse[] = {0.55f, 0.3f, 0.55f, 0.8f};  // at 0.25, 0.5, 0.75, 1.0 s
  for (const float expected : pulse) {
    RunRegistryFrame(0.25f, 0);
    EXPECT_NEAR(blink->GetAlpha(), expected, 1e-5f);
  }
  blink->StartFade();
  RunRegistryFrame(0.125f, 0);
  EXPECT_NEAR(blink->GetAlpha(), 0.75f, 1e-5f);
  blink->StartFade();
  RunRegistryFrame(0.25f, 0);
  EXPECT_NEAR(blink->GetAlpha(), 0.5f, 1e-5f) << "the second switch-off starts from 1";
  RunRegistryFrame(0.25f, 0);
  ASSERT_TRUE(registry_.IsTaskAlive(blink)) << "0.5 s is not past the fade";
  RunRegistryFrame(0.125f, 0);
  EXPECT_FLOAT_EQ(blink->GetAlpha(), 0.0f);
  RunRegistryFrame(0.125f, 0);
  EXPECT_FALSE(registry_.IsTaskAlive(blink));
}

}  // namespace
}  // namespace TMap
