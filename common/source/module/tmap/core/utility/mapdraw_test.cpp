#include "common/source/module/tmap/core/utility/mapdraw.h"

#include <gtest/gtest.h>

#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"

namespace TMap {
namespace {

// The rectangles on a real window: the frame is read back.
class MapDrawTest : public LayoutTest::ScreenTest {};

TEST_F(MapDrawTest, RectCoversItsAreaWithPremultipliedColourAndNothingElse) {
  Frame([] {
    DrawRect(10, 100.0f, 50.0f, 40.0f, 20.0f, {1.0f, 0.0f, 1.0f, 0.5f});
    // Nothing for an empty or negative size.
    DrawRect(11, 200.0f, 50.0f, 0.0f, 20.0f, {1.0f, 1.0f, 1.0f, 1.0f});
    DrawRect(11, 200.0f, 50.0f, -30.0f, 20.0f, {1.0f, 1.0f, 1.0f, 1.0f});
  });
  // Red and blue at half alpha over the cleared screen.
  EXPECT_TRUE(LayoutTest::Near(Pixel(101, 51), 128, 0, 128, 3));
  EXPECT_TRUE(LayoutTest::Near(Pixel(138, 68), 128, 0, 128, 3));
  EXPECT_TRUE(LayoutTest::Near(Pixel(99, 60), 0, 0, 0));
  EXPECT_TRUE(LayoutTest::Near(Pixel(120, 72), 0, 0, 0));
  EXPECT_TRUE(LayoutTest::Near(Pixel(185, 60), 0, 0, 0));
  EXPECT_TRUE(LayoutTest::Near(Pixel(199, 60), 0, 0, 0));
}

TEST_F(MapDrawTest, FullScreenRectReachesEveryCornerAndDrawsForOneFrameOnly) {
  Frame([] { DrawFullScreenRect(5, {0.0f, 1.0f, 0.0f, 1.0f}); });
  for (const auto& [x, y] : {std::pair{0, 0},
                             {kWidth - 1, 0},
                             {0, kHeight - 1},
                             {kWidth - 1, kHeight - 1},
                             {kWidth / 2, kHeight / 2}})
    EXPECT_TRUE(LayoutTest::Near(Pixel(x, y), 0, 255, 0)) << x << "," << y;
  // Nothing is kept: the next frame draws nothing.
  Frame([] {});
  EXPECT_TRUE(LayoutTest::Near(Pixel(kWidth / 2, kHeight / 2), 0, 0, 0));
}

}  // namespace
}  // namespace TMap
