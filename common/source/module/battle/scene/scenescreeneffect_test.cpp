// Fades, letter boxes and colour filters of a played scene, drawn into
// the real default layers.

#include "common/source/module/battle/scene/scenescreeneffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/source/module/battle/scene/proto/FilterData.pb.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/residenttables.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/testsupport/drawsuite.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/scenegraph/scene.h"
#include "native/window.h"

namespace Scene {
namespace {

using testing::AddKey;
using testing::AddNode;
using testing::MakeRoot;
using testing::SetUpScene;

class SceneScreenEffectTest : public testing::DrawSuiteTest {
 protected:
  static void SetUpTestSuite() { OpenDisplay(320, 180, "battle screen effects"); }
  static void TearDownTestSuite() { CloseDisplay(); }
  void SetUp() override {
    DrawSuiteTest::SetUp();
    if (IsSkipped()) return;
    root_ = MakeRoot(scene_, 100);
  }
  SceneEditorPb::BaseNode* Add2d(int kind, const std::string& name) {
    SceneEditorPb::BaseNode* n = AddNode(root_, kind, name);
    n->set_draw_space(SceneEditorPb::DRAW_SPACE_2D);
    AddKey(n->mutable_alpha(), 0, 1.0f);
    return n;
  }
  SceneManager& Draw() {
    played_ = SetUpScene(scene_);
    EXPECT_NE(played_, nullptr);
    played_->manager->Advance(1.0f / 30);
    played_->manager->Draw();
    return *played_->manager;
  }
  dav::RenderObject* Drawn(const char* name) {
    return static_cast<dav::RenderObject*>(played_->manager->FindNodeByName(name)->GetRenderNode());
  }

  SceneEditorPb::SceneManager scene_;
  SceneEditorPb::BaseNode* root_ = nullptr;
  std::unique_ptr<testing::PlayedScene> played_;
};

// The fade covers the screen from the node's position; the letter box
// hangs its two bars, each two diagonals wide, under its turning frame.
TEST_F(SceneScreenEffectTest, AFadeCoversTheScreenAndALetterBoxDrawsTwoBars) {
  Add2d(97, "fade");
  SceneEditorPb::BaseNode* box = Add2d(98, "box");
  auto* bars = box->mutable_screen_effect_node()->mutable_letter_box_node();
  AddKey(bars->mutable_top_bar_height(), 0, 40.0f);
  AddKey(bars->mutable_bottom_bar_height(), 0, 0.0f);

  SceneManager& manager = Draw();
  const Vec2 screen = ScreenSize2d();
  ASSERT_GT(screen.x, 0.0f);
  auto* fade = dynamic_cast<SceneFade*>(manager.FindNodeByName("fade"));
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->GetRect().size, (dav::math::Vector2{screen.x, screen.y}));
  EXPECT_EQ(fade->GetRect().pivot, (dav::math::Vector2{screen.x / 2, screen.y / 2}));
  ASSERT_NE(Drawn("fade"), nullptr);
  EXPECT_EQ(Drawn("fade")->GetParentBase(), Drawn(""));

  dav::RenderObject* frame = Drawn("box");
  ASSERT_NE(frame, nullptr);
  const dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  int barCount = 0;
  for (const dav::RenderObject* object : layer->scene->renderList) {
    if (object->GetParentBase() == frame) ++barCount;
  }
  EXPECT_EQ(barCount, 2);
}

// A filter writes the layer's four filter colours from its set of the
// resident table at the camera's elevation; an unknown filter writes
// nothing and the layer keeps no filter.
TEST_F(SceneScreenEffectTest, AFilterSetsTheLayersColourFilterByTheCameraElevation) {
  SceneEditorPb::FilterData table;
  auto* entry = table.add_entries();
  entry->set_key(7);
  const auto param = [](SceneEditorPb::FilterParam* p, float angle, float red, int mode) {
    p->set_angle(angle);
    p->set_color_mode(static_cast<SceneEditorPb::FilterColorMode>(mode));
    for (SceneEditorPb::PbVec4F* c : {p->mutable_top_left(), p->mutable_top_right(),
                                      p->mutable_bottom_left(), p->mutable_bottom_right()}) {
      c->set_x(red);
      c->set_w(1.0f);
    }
  };
  param(entry->mutable_value()->mutable_upper(), 60.0f, 1.0f, 4);
  param(entry->mutable_value()->mutable_middle(), 0.0f, 0.2f, 1);
  param(entry->mutable_value()->mutable_lower(), -60.0f, 0.0f, 2);
  ScriptTest::DataFolder folder;
  folder.Write(kFilterTablePath, table.SerializeAsString());
  LoadResidentTables();
  ASSERT_NE(GetFilterData(), nullptr);
  struct Release {
    ~Release() { ReleaseResidentTables(); }
  } release;

  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->view, nullptr);
  dav::Camera camera;
  dav::Camera* saved = layer->view->camera;
  layer->view->camera = &camera;
  // Looking up at 30 degrees: halfway between the middle and the upper set.
  const float half = 3.1415927f / 12;  // half of 30 degrees
  camera.orientation = {std::sin(half), 0.0f, 0.0f, std::cos(half)};
  camera.worldDirty = true;
  AddNode(root_, 65, "filter")->mutable_filter_node()->set_filter_number(7);
  AddNode(root_, 65, "unknown")->mutable_filter_node()->set_filter_number(8);
  Draw();
  EXPECT_EQ(layer->cornerColors.mode, 4);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(layer->cornerColors.colors[k][0], 0.6f, 1e-4f) << k;

  scene_.Clear();
  root_ = MakeRoot(scene_, 100);
  AddNode(root_, 65, "unknown")->mutable_filter_node()->set_filter_number(8);
  Draw();
  dav::CornerColors none;
  none.Reset(1);
  EXPECT_EQ(layer->cornerColors, none);
  layer->view->camera = saved;
}

}  // namespace
}  // namespace Scene
