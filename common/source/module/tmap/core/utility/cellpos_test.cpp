#include "common/source/module/tmap/core/utility/cellpos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/tengrid.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/layer/defaultlayers.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "engine/scenegraph/camera.h"

namespace TMap {
namespace {

TEST(CellPosTest, ComparesOrdersAndAddsInSixteenBits) {
  const CellPos a{3, 4};
  EXPECT_TRUE(a == (CellPos{3, 4}));
  EXPECT_TRUE(a != (CellPos{3, 5}));
  EXPECT_TRUE(a != (CellPos{4, 4}));
  EXPECT_FALSE(a != (CellPos{3, 4}));

  struct Order {
    CellPos before, after;
  };
  for (const Order& o : {Order{{5, 1}, {0, 2}}, Order{{2, 2}, {3, 2}}, Order{{-1, -1}, {0, 0}},
                         Order{{999, 0}, {0, 1}}}) {
    EXPECT_TRUE(o.before < o.after) << o.before.x << "," << o.before.y;
    EXPECT_FALSE(o.after < o.before);
  }
  // The key assumes columns below 1000: a larger one sorts into the next row.
  EXPECT_TRUE((CellPos{0, 1}) < (CellPos{1001, 0}));
  std::vector<CellPos> cells{{2, 1}, {0, 3}, {1, 1}, {7, 0}};
  std::sort(cells.begin(), cells.end());
  EXPECT_EQ(cells, (std::vector<CellPos>{{7, 0}, {1, 1}, {2, 1}, {0, 3}}));

  EXPECT_EQ(a + CellPos({-4, 2}), (CellPos{-1, 6}));
  EXPECT_EQ(a - CellPos({5, 4}), (CellPos{-2, 0}));
  EXPECT_EQ((CellPos{32767, -32768}) + CellPos({1, -1}), (CellPos{-32768, 32767}));

  EXPECT_EQ(CellPos::None().ToWord(), 0xFFFFFFFFu);
  EXPECT_EQ((CellPos{2, -3}).ToWord(), 0xFFFD0002u) << "x low, y high";
  EXPECT_EQ(CellPos::FromWord(0xFFFD0002u), (CellPos{2, -3}));
}

TEST(CellPosTest, WorldPositionsScaleByTheGridSize) {
  ScriptTest::DataFolder folder;
  ASSERT_NO_FATAL_FAILURE(TMapTest::LoadTenUnitGrid(&folder));
  EXPECT_EQ((CellPos{2, 3}).ToWorld(false), (dav::math::Vector3{20.0f, 0.0f, 30.0f}));
  EXPECT_EQ((CellPos{2, 3}).ToWorld(true), (dav::math::Vector3{25.0f, 0.0f, 35.0f}));
  EXPECT_EQ((CellPos{-1, 0}).ToWorld(true), (dav::math::Vector3{-5.0f, 0.0f, 5.0f}));
  // No renderer, so no 3-D camera: the world x and 0.
  const dav::math::Vector2 screen = (CellPos{2, 3}).ToScreen(true);
  EXPECT_EQ(screen, (dav::math::Vector2{25.0f, 0.0f}));
  ResetMapConstants();
}

// Screen positions through the real renderer's 3-D default camera, put at
// (0, 0, 100) looking at the origin.
class CellPosScreenTest : public dav::testing::DrawManagerWindowTest {
 protected:
  CellPosScreenTest() : DrawManagerWindowTest(480, 270, "cell positions") {}
};

TEST_F(CellPosScreenTest, CellsProjectThroughTheDefaultCamera) {
  ScriptTest::DataFolder folder;
  ASSERT_NO_FATAL_FAILURE(TMapTest::LoadTenUnitGrid(&folder));
  dav::Camera* camera = dav::DrawManager::Get3dLayers().defaultLayer->view->camera;
  ASSERT_NE(camera, nullptr);
  camera->SetPosition({0.0f, 0.0f, 100.0f});
  camera->LookAt({0.0f, 0.0f, 0.0f});
  const dav::math::Size2 size = dav::DrawManager::GetScreenSize();

  const dav::math::Vector2 ahead = (CellPos{0, 0}).ToScreen(false);
  EXPECT_NEAR(ahead.x, size.width / 2, 0.01f);
  EXPECT_NEAR(ahead.y, size.height / 2, 0.01f);
  const dav::math::Vector2 right = (CellPos{1, 0}).ToScreen(false);
  EXPECT_GT(right.x, ahead.x + 1.0f);
  EXPECT_NEAR(right.y, size.height / 2, 0.01f);
  const dav::math::Vector2 left = (CellPos{-1, 0}).ToScreen(true);
  EXPECT_LT(left.x, ahead.x - 1.0f);
  EXPECT_NEAR(left.y, size.height / 2, 0.01f) << "the camera stands at the ground's height";
  // Behind the camera: the world x and 0.
  EXPECT_EQ((CellPos{3, 20}).ToScreen(false), (dav::math::Vector2{30.0f, 0.0f}));
  ResetMapConstants();
}

}  // namespace
}  // namespace TMap
