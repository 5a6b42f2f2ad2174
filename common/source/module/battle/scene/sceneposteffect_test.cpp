// Post-effect nodes of a played scene requesting the effects of the real
// first 3-D default layer.

#include "common/source/module/battle/scene/sceneposteffect.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/testsupport/drawsuite.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"
#include "engine/layer/layer.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/window.h"

namespace Scene {
namespace {

using testing::AddKey;
using testing::AddNode;
using testing::MakeRoot;
using testing::SetUpScene;

class ScenePostEffectTest : public testing::DrawSuiteTest {
 protected:
  static void SetUpTestSuite() { OpenDisplay(320, 180, "battle post effects"); }
  static void TearDownTestSuite() { CloseDisplay(); }
  void SetUp() override {
    DrawSuiteTest::SetUp();
    if (IsSkipped()) return;
    layer_ = dav::DrawManager::Get3dLayers().defaultLayer;
    ASSERT_NE(layer_, nullptr);
    root_ = MakeRoot(scene_, 100);
  }
  SceneEditorPb::PostEffectNode* Add(int kind, const std::string& name) {
    return AddNode(root_, kind, name)->mutable_post_effect_node();
  }
  void Play() {
    played_ = SetUpScene(scene_);
    ASSERT_NE(played_, nullptr);
    played_->manager->Advance(1.0f / 30);
    played_->manager->Draw();
  }

  dav::Layer* layer_ = nullptr;
  SceneEditorPb::SceneManager scene_;
  SceneEditorPb::BaseNode* root_ = nullptr;
  std::unique_ptr<testing::PlayedScene> played_;
};

// The first node of an effect drawn in a frame sets it; the bloom takes
// its blur from its Gaussian message without the plain blur; the angles
// go in radians and the haze in fractions; a colour correction whose
// switch is off does not block a later one.
TEST_F(ScenePostEffectTest, TheFirstRequestOfAFrameWinsAndValuesAreConverted) {
  AddKey(Add(57, "blur")->mutable_gaussian_blur_node()->mutable_blur_strength(), 0, 12.0f);
  AddKey(Add(57, "second blur")->mutable_gaussian_blur_node()->mutable_blur_strength(), 0, 99.0f);
  SceneEditorPb::GaussianBlurNode* bloom = Add(62, "bloom")->mutable_gaussian_blur_node();
  AddKey(bloom->mutable_blur_strength(), 0, 7.0f);
  AddKey(bloom->mutable_bloom_node()->mutable_bloom_strength(), 0, 0.6f);
  AddKey(Add(60, "wind")->mutable_wind_blur_node()->mutable_direction(), 0, 180.0f);
  AddKey(Add(63, "haze")->mutable_heat_haze_option_node()->mutable_haze_amount_percent(), 0, 50.0f);
  AddKey(Add(58, "motion")->mutable_motion_blur_node()->mutable_blur_strength(), 0, 0.7f);
  SceneEditorPb::BaseNode* off = AddNode(root_, 61, "correction off");
  off->mutable_post_effect_node()->mutable_layer_color_correction_node();
  AddKey(off->mutable_brightness(), 0, 0.2f);
  SceneEditorPb::BaseNode* on = AddNode(root_, 61, "correction on");
  on->mutable_post_effect_node()->mutable_layer_color_correction_node();
  on->set_color_correction_enabled(true);
  AddKey(on->mutable_brightness(), 0, 0.8f);
  layer_->afterimageRestart = false;
  Play();

  EXPECT_TRUE(layer_->blurFilter.enable);
  EXPECT_FLOAT_EQ(layer_->blurFilter.parameters[0], 12.0f);
  EXPECT_TRUE(layer_->glow.enable);
  EXPECT_FLOAT_EQ(layer_->glow.threshold, 0.6f);
  EXPECT_FLOAT_EQ(layer_->glow.blurAmount, 7.0f);
  EXPECT_TRUE(layer_->windBlur.enable);
  EXPECT_FLOAT_EQ(layer_->windBlur.angle, 3.1415927f);
  EXPECT_TRUE(layer_->heatHaze.enable);
  EXPECT_FLOAT_EQ(layer_->heatHaze.strength, 0.5f);
  EXPECT_TRUE(layer_->afterimage.enable);
  EXPECT_FLOAT_EQ(layer_->afterimage.alpha, 0.7f);
  EXPECT_TRUE(layer_->afterimageRestart) << "no motion blur in the draw before";
  EXPECT_TRUE(layer_->colorAdjust.enable);
  EXPECT_FLOAT_EQ(layer_->colorAdjust.brightness, 0.8f);

  // The next draw asks again: the values stay, the history runs on.
  layer_->afterimageRestart = false;
  played_->manager->Advance(1.0f / 30);
  played_->manager->Draw();
  EXPECT_TRUE(layer_->blurFilter.enable);
  EXPECT_FLOAT_EQ(layer_->blurFilter.parameters[0], 12.0f);
  EXPECT_FALSE(layer_->afterimageRestart);

  // A discarded scene leaves nothing on.
  played_.reset();
  EXPECT_FALSE(layer_->blurFilter.enable);
  EXPECT_FALSE(layer_->glow.enable);
  EXPECT_FALSE(layer_->windBlur.enable);
  EXPECT_FALSE(layer_->heatHaze.enable);
  EXPECT_FALSE(layer_->afterimage.enable);
  EXPECT_FALSE(layer_->colorAdjust.enable);
}

// An effect lasts only while a node asks for it, and a layer setting made
// by others is left alone (and keeps the nodes from writing over it).
TEST_F(ScenePostEffectTest, EffectsEndWithTheirNodesAndOtherSettingsStay) {
  SceneEditorPb::BaseNode* vignette = AddNode(root_, 64, "vignette", 0, 1);
  AddKey(vignette->mutable_post_effect_node()->mutable_vignetting_node()->mutable_smoothness(), 0,
         0.3f);
  AddKey(Add(109, "glow")->mutable_overglow_node()->mutable_glow_strength(), 0, 0.9f);
  layer_->concentratedBlur.enable = true;  // set outside the scene
  layer_->concentratedBlur.amount = 5.0f;
  AddKey(Add(59, "radial")->mutable_concentrated_blur_node()->mutable_blur_strength(), 0, 40.0f);
  Play();
  EXPECT_TRUE(layer_->vignetting.enable);
  EXPECT_FLOAT_EQ(layer_->vignetting.value, 0.3f);
  EXPECT_TRUE(layer_->overglowFilter.enable);
  EXPECT_FLOAT_EQ(layer_->overglowFilter.alpha, 0.9f);
  EXPECT_FLOAT_EQ(layer_->concentratedBlur.amount, 5.0f);

  // Past the vignette's one frame.
  for (int i = 0; i < 3; ++i) {
    played_->manager->Advance(1.0f / 30);
    played_->manager->Draw();
  }
  EXPECT_FALSE(layer_->vignetting.enable);
  EXPECT_TRUE(layer_->overglowFilter.enable);
  played_.reset();
  EXPECT_FALSE(layer_->overglowFilter.enable);
  EXPECT_TRUE(layer_->concentratedBlur.enable);
  EXPECT_FLOAT_EQ(layer_->concentratedBlur.amount, 5.0f);
  layer_->concentratedBlur = dav::Layer::ConcentratedBlur{};
}

}  // namespace
}  // namespace Scene
