// The map's gradation rectangles in the default 3-D layer of a real draw
// manager, and its cursor colour.

#include <gtest/gtest.h>

#include <memory>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/scenegraph/scene.h"

namespace TMap {
namespace {

MapInfo GradationMapInfo() {
  MapInfo info;
  info.width = 4;
  info.height = 3;
  info.cells.resize(12);
  for (float alpha : {1.0f, 0.5f}) {
    auto g = std::make_unique<MapOtherSettings::GradationInfo>();
    for (auto& c : g->colors) {
      c[0] = 1.0f;
      c[3] = alpha;
    }
    info.otherSettings.push_back(std::move(g));
  }
  info.otherSettings.push_back(std::make_unique<MapOtherSettings::MapSSAInfo>());
  return info;
}

class MapGradationTest : public LayoutTest::ScreenTest {
 protected:
  // The frame's render objects of the default 3-D layer at the gradation
  // priority after `draw`.
  static size_t CountGradations(const std::function<void()>& draw) {
    dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
    EXPECT_NE(layer, nullptr);
    if (layer == nullptr) return 0;
    dav::DrawManager::Update(0.0f);
    draw();
    size_t n = 0;
    for (const dav::RenderObject* object : layer->scene->renderList)
      n += object->priority == Map::kGradationPriority ? 1 : 0;
    dav::DrawManager::Draw();
    dav::DrawManager::EndFrame();
    return n;
  }
};

TEST_F(MapGradationTest, EachGradationRecordDrawsOneRectangleOverTheVisibleGround) {
  Map map(GradationMapInfo());
  EXPECT_EQ(CountGradations([&] { map.DrawGradations(0.0f, 0.0f, 400.0f, 300.0f); }), 2u);
  // An inverted rectangle draws nothing.
  EXPECT_EQ(CountGradations([&] { map.DrawGradations(10.0f, 0.0f, 0.0f, 300.0f); }), 0u);
  // The map's frame draws them over the ground the map camera sees; not
  // without a camera control.
  EXPECT_EQ(CountGradations([&] { map.DrawObjects(TaskParam{}); }), 0u);
  dav::Camera* camera = dav::DrawManager::Get3dLayers().defaultLayer->view->camera;
  ASSERT_NE(camera, nullptr);
  camera->SetPosition({20.0f, 80.0f, 90.0f});
  camera->LookAt({20.0f, 0.0f, 20.0f});
  {
    CameraControl control(camera);
    SetCameraControl(&control);
    EXPECT_EQ(CountGradations([&] { map.DrawObjects(TaskParam{}); }), 2u);
    SetCameraControl(nullptr);
  }
  // Nothing is kept from frame to frame.
  EXPECT_EQ(CountGradations([] {}), 0u);
}

TEST(MapCursorColourTest, TheMapsCursorTakesAndGivesItsColour) {
  Map map(GradationMapInfo());
  map.SetCursorColor(0.25f, 0.5f, 0.75f, 1.0f);
  EXPECT_EQ(map.GetCursorColor(), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
}

}  // namespace
}  // namespace TMap
