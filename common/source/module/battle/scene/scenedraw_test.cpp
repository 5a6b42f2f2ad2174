// Drawing scene trees into the real default layers of the draw manager.

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <vector>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/scenenode.h"
#include "common/source/module/battle/scene/sceneplayer.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/testsupport/drawsuite.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/rendernode.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/scenegraph/scene.h"

namespace Scene {
namespace {

using testing::AddKey;
using testing::AddNode;
using testing::MakeRoot;
using testing::SetUpScene;

// One window and draw manager for the suite: the tests only draw into the
// default layers, whose frame each manager draw starts afresh.
class SceneDrawTest : public testing::DrawSuiteTest {
 protected:
  static void SetUpTestSuite() { OpenDisplay(320, 180, "battle scene"); }
  static void TearDownTestSuite() { CloseDisplay(); }

  static dav::RenderObject* Drawn(SceneManager& manager, const char* name) {
    return static_cast<dav::RenderObject*>(manager.FindNodeByName(name)->GetRenderNode());
  }
};

TEST_F(SceneDrawTest, NodesHangUnderTheirParentsWithTheirOwnTransforms) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 100);
  SceneEditorPb::BaseNode* group = AddNode(root, 3, "group");
  AddKey(group->mutable_position(), 0, 1, 2, 3);
  AddKey(group->mutable_draw_priority(), 0, 5);
  SceneEditorPb::BaseNode* child = AddNode(group, 3, "child");
  AddKey(child->mutable_position(), 0, 10, 0, 0);
  AddKey(child->mutable_draw_priority(), 0, 7);
  AddKey(child->mutable_rotation(), 0, 0, 90, 0);
  SceneEditorPb::BaseNode* hidden = AddNode(group, 3, "hidden");
  hidden->clear_visible();
  AddKey(hidden->mutable_visible(), 0, false);
  AddNode(hidden, 3, "under hidden");
  AddNode(group, 3, "near")->clear_layer_3d();  // the second 3-D layer
  AddNode(group, 3, "late", 50, 10);

  auto played = SetUpScene(scene);
  SceneManager& manager = *played->manager;
  manager.Advance(1.0f / 30);
  manager.Draw();

  const auto& layers = dav::DrawManager::Get3dLayers();
  dav::RenderObject* rootDrawn = Drawn(manager, "");
  ASSERT_NE(rootDrawn, nullptr);
  EXPECT_EQ(rootDrawn->GetParentBase(), layers.defaultLayer->scene->GetRoot());
  dav::RenderObject* groupDrawn = Drawn(manager, "group");
  ASSERT_NE(groupDrawn, nullptr);
  EXPECT_EQ(groupDrawn->GetParentBase(), rootDrawn);
  EXPECT_EQ(groupDrawn->position, (dav::math::Vector3{1, 2, 3}));
  EXPECT_EQ(groupDrawn->priority, 5);
  dav::RenderObject* childDrawn = Drawn(manager, "child");
  ASSERT_NE(childDrawn, nullptr);
  EXPECT_EQ(childDrawn->GetParentBase(), groupDrawn);
  EXPECT_EQ(childDrawn->priority, 12);  // priorities add up the tree
  childDrawn->RefreshWorldTransform();
  EXPECT_NEAR(childDrawn->worldPosition.x, 11.0f, 1e-5f);
  EXPECT_NEAR(childDrawn->worldPosition.y, 2.0f, 1e-5f);
  EXPECT_NEAR(childDrawn->orientation.y, 0.70710677f, 1e-6f);
  EXPECT_NEAR(childDrawn->orientation.w, 0.70710677f, 1e-6f);
  // Hidden nodes and their subtrees, and nodes not yet playing, draw
  // nothing.
  EXPECT_EQ(Drawn(manager, "hidden"), nullptr);
  EXPECT_EQ(Drawn(manager, "under hidden"), nullptr);
  EXPECT_EQ(Drawn(manager, "late"), nullptr);
  dav::RenderObject* nearDrawn = Drawn(manager, "near");
  ASSERT_NE(nearDrawn, nullptr);
  EXPECT_EQ(nearDrawn->GetParentBase(), groupDrawn);
}

TEST_F(SceneDrawTest, AMirroredSceneFlipsTheLayersAndNodesMayUndoIt) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 100);
  AddNode(root, 3, "plain");
  AddNode(root, 3, "unmirrored")->set_ignore_side_flip(true);
  SceneEditorPb::BaseNode* flipped = AddNode(root, 3, "flipped");
  flipped->set_ignore_side_flip(true);
  AddKey(flipped->mutable_flip_x(), 0, true);
  // A mirror under the node swaps the culled face (first <-> second).
  flipped->set_cull_face(SceneEditorPb::CULL_FACE_FIRST);
  for (bool mirrored : {false, true}) {
    auto played = SetUpScene(scene);
    SceneRecord record = played->resource.GetSceneRecord();
    record.isEnemySide = mirrored ? 1 : 0;
    played->resource.CopyRecord(record);
    played->manager->Advance(0.0f);
    played->manager->Draw();
    EXPECT_EQ(dav::DrawManager::Get3dLayers().defaultLayer->flip, mirrored);
    EXPECT_EQ(dav::DrawManager::Get3dLayers().nearLayer->flip, mirrored);
    SceneManager& manager = *played->manager;
    EXPECT_EQ(Drawn(manager, "plain")->scale.x, 1.0f) << mirrored;
    EXPECT_EQ(Drawn(manager, "unmirrored")->scale.x, mirrored ? -1.0f : 1.0f);
    EXPECT_EQ(Drawn(manager, "flipped")->scale.x, mirrored ? 1.0f : -1.0f);
    EXPECT_EQ(Drawn(manager, "flipped")->renderState.m_cull_face, mirrored ? 0 : 1);
  }
}

TEST_F(SceneDrawTest, ExtremeTimelineValuesAreClampedNotWrapped) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 100);
  SceneEditorPb::BaseNode* a = AddNode(root, 3, "a");
  AddKey(a->mutable_draw_priority(), 0, 3.0e9f);
  SceneEditorPb::BaseNode* b = AddNode(a, 3, "b");
  AddKey(b->mutable_draw_priority(), 0, 2.0e9f);
  SceneEditorPb::BaseNode* c = AddNode(root, 3, "c");
  AddKey(c->mutable_draw_priority(), 0, -1.0e30f);
  auto played = SetUpScene(scene);
  played->manager->Advance(0.0f);
  played->manager->Draw();
  EXPECT_EQ(Drawn(*played->manager, "a")->priority, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Drawn(*played->manager, "b")->priority, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Drawn(*played->manager, "c")->priority, std::numeric_limits<int32_t>::min());
}

TEST_F(SceneDrawTest, UnitNodesRiseByTheUnitHeightAlongTheWorldVertical) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 100);
  SceneEditorPb::BaseNode* turned = AddNode(root, 3, "turned");
  AddKey(turned->mutable_rotation(), 0, 0, 0, 90);  // its y axis points along -x
  SceneEditorPb::BaseNode* unit = AddNode(turned, 3, "unit");
  unit->set_variation_mask(unit->variation_mask() | (1u << 24));
  unit->set_unit_index(1);
  SceneEditorPb::BaseNode* stray = AddNode(turned, 3, "stray");
  stray->set_variation_mask(stray->variation_mask() | (1u << 24));
  stray->set_unit_index(99);  // beyond the record's units: no lift
  auto played = SetUpScene(scene);
  SceneRecord record = played->resource.GetSceneRecord();
  record.units[0].yOffset = 4.0f;
  played->resource.CopyRecord(record);
  played->manager->Advance(0.0f);
  played->manager->Draw();
  dav::RenderObject* drawn = Drawn(*played->manager, "unit");
  drawn->RefreshWorldTransform();
  EXPECT_NEAR(drawn->worldPosition.x, 0.0f, 1e-5f);
  EXPECT_NEAR(drawn->worldPosition.y, 4.0f, 1e-5f);
  dav::RenderObject* strayDrawn = Drawn(*played->manager, "stray");
  strayDrawn->RefreshWorldTransform();
  EXPECT_NEAR(strayDrawn->worldPosition.y, 0.0f, 1e-5f);
}

TEST_F(SceneDrawTest, APlayerDrawsOnlyAfterItsFirstUpdateSinceItsLoad) {
  ScriptTest::DataFolder folder;
  SceneEditorPb::SceneManager scene;
  AddNode(MakeRoot(scene, 30), 3, "node");
  folder.Write("data/battle/scene/draw.asp", scene.SerializeAsString());
  SceneRecord record;
  record.terrainFlags = 1;
  ScenePlayer player(record);
  for (int load = 0; load < 2; ++load) {
    ASSERT_TRUE(player.SyncLoad("data/battle/scene/draw.asp"));
    std::vector<SceneManager*> managers;
    player.CollectManagers(managers);
    ASSERT_EQ(managers.size(), 1u);
    player.Draw();
    EXPECT_EQ(Drawn(*managers[0], "node"), nullptr) << load;
    // Not started: the update advances by nothing, but the scene draws.
    player.Update(1.0f / 30);
    player.Draw();
    EXPECT_EQ(player.GetCurrentFrame(), 0);
    dav::RenderObject* drawn = Drawn(*managers[0], "node");
    ASSERT_NE(drawn, nullptr) << load;
    EXPECT_EQ(drawn->GetParentBase(), Drawn(*managers[0], ""));
  }
}

// A cut-in trigger dims the whole screen in the 2-D layer under its cut-in
// while the cut-in shows, and draws like a plain node outside that window.
TEST_F(SceneDrawTest, ACutinTriggerDimsTheScreenUnderItsCutinWhileItShows) {
  ScriptTest::DataFolder folder;
  SceneEditorPb::SceneManager portrait;
  SceneEditorPb::BaseNode* portraitRoot = MakeRoot(portrait, 30);
  AddNode(portraitRoot, 3, "portrait");
  AddNode(portraitRoot, SceneEditorPb::NODE_TYPE_STOP_IN_TRIGGER_NODE, "in", 10, 1);
  AddNode(portraitRoot, SceneEditorPb::NODE_TYPE_STOP_OUT_TRIGGER_NODE, "out", 20, 1);
  folder.Write("data/battle/cutin/scene_chara/c01_G0001U00101/c01_G0001U00101.asp",
               portrait.SerializeAsString());
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 60);
  AddNode(root, SceneEditorPb::NODE_TYPE_CUTIN_TRIGGER_NODE, "trigger", 20, 1);
  SceneEditorPb::BaseNode* chara = scene.mutable_cutin_manager()->mutable_chara_cutin();
  chara->set_type(SceneEditorPb::NODE_TYPE_CHARA_CUTIN_NODE);
  chara->set_variation_mask(0xFFFu << 1);
  chara->set_frame_count(1000);
  folder.Write("data/battle/scene/cutin.asp", scene.SerializeAsString());
  SceneRecord record;
  record.terrainFlags = 1;
  record.cutins.slots[0].kind = 1;
  std::snprintf(record.cutins.slots[0].chara.name, sizeof(record.cutins.slots[0].chara.name),
                "c01");
  Database::PackedSpecId pilot;
  ASSERT_TRUE(pilot.Parse("G0001U00101"));
  record.cutins.slots[0].chara.chara = pilot.value;
  ScenePlayer player(record);
  ASSERT_TRUE(player.SyncLoad("data/battle/scene/cutin.asp"));
  player.Start();
  dav::Scene* screen = dav::DrawManager::Get2dLayer().layer->scene;
  // The dimming drawn in this frame; null without one.
  auto dimming = [screen]() -> const dav::RenderObject* {
    for (const dav::RenderObject* object : screen->releaseLists[0]) {
      if (object->priority == 6999999) return object;
    }
    return nullptr;
  };
  std::vector<SceneManager*> managers;
  player.CollectManagers(managers);
  SceneManager& top = *managers.back();
  SceneNodeContainer* portraitNode = managers.front()->FindNodeByName("portrait");
  ASSERT_NE(portraitNode, nullptr);
  bool dimmedDuringHold = false;
  bool portraitDrawn = false;
  for (int i = 0; i < 90 && !player.IsFinished(); ++i) {
    // The end of a frame releases what the frame before drew.
    dav::Scene::UpdateAll(0.0f);
    dav::Scene::EndFrameAll();
    player.Update(1.0f / 30);
    player.Draw();
    const int frame = player.GetCurrentFrame();
    if (frame < 10 || frame > 30) {
      EXPECT_EQ(dimming(), nullptr) << frame;
    }
    if (frame == 20 && player.IsCutinPlaying()) {
      dimmedDuringHold = dimmedDuringHold || dimming() != nullptr;
      portraitDrawn = portraitDrawn || portraitNode->GetRenderNode() != nullptr;
    }
  }
  EXPECT_TRUE(dimmedDuringHold);
  EXPECT_TRUE(portraitDrawn) << "the cut-in's scene draws under the trigger";
  EXPECT_TRUE(top.IsFinished());
  dav::Scene::EndFrameAll();
}

}  // namespace
}  // namespace Scene
