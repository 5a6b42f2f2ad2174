// Triage nodes of a played scene overriding the nodes they select, drawn
// into the real default layers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/scenenode.h"
#include "common/source/module/battle/scene/testsupport/drawsuite.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"
#include "common/source/module/battle/scene/triage.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/renderobject.h"
#include "native/window.h"

namespace Scene {
namespace {

using testing::AddKey;
using testing::AddNode;
using testing::MakeRoot;
using testing::SetUpScene;

class SceneTriageTest : public testing::DrawSuiteTest {
 protected:
  static void SetUpTestSuite() { OpenDisplay(320, 180, "battle triage"); }
  static void TearDownTestSuite() { CloseDisplay(); }
  void SetUp() override {
    DrawSuiteTest::SetUp();
    if (IsSkipped()) return;
    root_ = MakeRoot(scene_, 100);
  }

  // A triage under the root (where the manager lists them) selecting the
  // nodes of local mask 1.
  SceneEditorPb::BaseNode* Triage(int kind, const std::string& name, int start = 0) {
    SceneEditorPb::BaseNode* t = AddNode(root_, kind, name, start, 50);
    t->set_light_mask(1);
    return t;
  }
  SceneEditorPb::BaseNode* Target(const std::string& name, int group = 0, uint32_t mask = 1) {
    SceneEditorPb::BaseNode* n = AddNode(root_, 3, name);
    n->set_light_group(group);
    n->set_light_mask(mask);
    return n;
  }
  // The scene played to frame 1 and drawn.
  SceneManager& Draw() {
    played_ = SetUpScene(scene_);
    EXPECT_NE(played_, nullptr);
    played_->manager->Advance(1.0f / 30);
    played_->manager->Draw();
    return *played_->manager;
  }
  const SceneNodeOverride& Override(const char* name) {
    return played_->manager->FindNodeByName(name)->GetOverride();
  }
  bool Drawn(const char* name) {
    return played_->manager->FindNodeByName(name)->GetRenderNode() != nullptr;
  }

  SceneEditorPb::SceneManager scene_;
  SceneEditorPb::BaseNode* root_ = nullptr;
  std::unique_ptr<testing::PlayedScene> played_;
};

void SetVisible(SceneEditorPb::BaseNode* triage, bool value) {
  AddKey(triage->mutable_triage_node()->mutable_visible_triage_node()->mutable_visible(), 0, value);
}

// Visibility follows the last selecting triage in list order; a triage
// selects by its span, its group and the masks, and only while its own
// visible timeline is true.
TEST_F(SceneTriageTest, VisibilityFollowsTheLastSelectingTriage) {
  SetVisible(Triage(52, "hide"), false);
  SetVisible(Triage(52, "show"), true);
  SetVisible(Triage(52, "late hide", 10), false);  // not playing at frame 1
  SceneEditorPb::BaseNode* silent = Triage(52, "silent hide");
  SetVisible(silent, false);
  silent->clear_visible();
  AddKey(silent->mutable_visible(), 0, false);  // the triage itself is hidden
  SceneEditorPb::BaseNode* grouped = Triage(52, "group 2 hide");
  SetVisible(grouped, false);
  grouped->set_light_group(2);
  SceneEditorPb::BaseNode* shared = Triage(52, "shared hide");
  SetVisible(shared, false);
  shared->set_light_mask(0);
  shared->set_shared_light_mask(4);
  Target("shown");           // the grouped and the shared triage do not select it
  Target("other group", 3);  // nor here: "show" is the last
  Target("group 2", 2);      // "group 2 hide" is the last selecting one
  Target("unmasked", 0, 2);  // no mask bit in common: nothing selects it
  Target("shared", 0, 0)->set_shared_light_mask(4 | 8);

  Draw();
  EXPECT_TRUE(Override("shown").visibleSet);
  EXPECT_TRUE(Override("shown").visible);
  EXPECT_TRUE(Drawn("shown"));
  EXPECT_TRUE(Drawn("other group"));
  EXPECT_FALSE(Drawn("group 2"));
  EXPECT_FALSE(Override("unmasked").visibleSet);
  EXPECT_TRUE(Drawn("unmasked"));
  EXPECT_FALSE(Drawn("shared"));
  // Triage nodes themselves draw nothing.
  EXPECT_FALSE(Drawn("show"));
}

// Motion adds up over the selecting triages (rotation in radians), scales
// multiply, and the drawn node carries the sum; the volume factor is the
// last triage's.
TEST_F(SceneTriageTest, MotionAccumulatesAndVolumeIsTheLastFactor) {
  SceneEditorPb::BaseNode* a = Triage(53, "move a");
  AddKey(a->mutable_position(), 0, 1, 0, 0);
  AddKey(a->mutable_rotation(), 0, 0, 90, 0);
  a->clear_scale();
  AddKey(a->mutable_scale(), 0, 2, 1, 1);
  SceneEditorPb::BaseNode* b = Triage(53, "move b");
  AddKey(b->mutable_position(), 0, 0, 3, 0);
  AddKey(b->mutable_rotation(), 0, 0, 90, 0);
  b->clear_scale();
  AddKey(b->mutable_scale(), 0, 3, 1, 1);
  AddKey(b->mutable_flip_x(), 0, true);
  AddKey(Triage(56, "loud")
             ->mutable_triage_node()
             ->mutable_volume_triage_node()
             ->mutable_volume_factor(),
         0, 2.0f);
  AddKey(Triage(56, "quiet")
             ->mutable_triage_node()
             ->mutable_volume_triage_node()
             ->mutable_volume_factor(),
         0, 0.5f);
  AddKey(Target("moved")->mutable_position(), 0, 10, 0, 0);

  Draw();
  const SceneNodeOverride& o = Override("moved");
  EXPECT_EQ(o.position, (Vec3{1, 3, 0}));
  EXPECT_NEAR(o.rotation.y, 3.1415927f, 1e-6f);
  EXPECT_EQ(o.scale, (Vec3{6, 1, 1}));
  EXPECT_TRUE(o.mirrorX);
  EXPECT_TRUE(o.volumeSet);
  EXPECT_FLOAT_EQ(o.volumeFactor, 0.5f);
  auto* drawn =
      static_cast<dav::RenderObject*>(played_->manager->FindNodeByName("moved")->GetRenderNode());
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->position, (dav::math::Vector3{11, 3, 0}));
  EXPECT_FLOAT_EQ(drawn->scale.x, -6.0f) << "scaled and mirrored";
}

// Colour correction and fog go to the selecting triage of the highest
// priority, the first of equal ones; its override switch decides whether
// the node takes the values.
TEST_F(SceneTriageTest, ColourCorrectionAndFogGoToTheHighestPriority) {
  const auto blend = [&](const char* name, int priority, float brightness) {
    SceneEditorPb::BaseNode* t = Triage(54, name);
    AddKey(t->mutable_draw_priority(), 0, static_cast<float>(priority));
    t->set_color_correction_override(true);
    t->set_color_correction_enabled(true);
    AddKey(t->mutable_brightness(), 0, brightness);
  };
  const auto fog = [&](const char* name, int priority, float density) {
    SceneEditorPb::BaseNode* t = Triage(55, name);
    AddKey(t->mutable_draw_priority(), 0, static_cast<float>(priority));
    t->set_fog_override(true);
    t->set_fog_enabled(true);
    AddKey(t->mutable_fog_density(), 0, density);
  };
  blend("blend 3", 3, 0.3f);
  blend("blend 5", 5, 0.5f);
  blend("blend 5 later", 5, 0.9f);
  blend("blend 4", 4, 0.4f);
  fog("fog 2", 2, 0.2f);
  fog("fog 7", 7, 0.7f);
  Target("corrected");

  Draw();
  const SceneNodeOverride& o = Override("corrected");
  EXPECT_EQ(o.blendPriority, 5);
  EXPECT_TRUE(o.blendSet);
  EXPECT_TRUE(o.blend.enable);
  EXPECT_FLOAT_EQ(o.blend.brightness, 0.5f);
  EXPECT_EQ(o.materialPriority, 7);
  EXPECT_TRUE(o.materialSet);
  EXPECT_TRUE(o.material.enabled);
  EXPECT_FLOAT_EQ(o.material.density, 0.7f);
}

}  // namespace
}  // namespace Scene
