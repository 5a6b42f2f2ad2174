// Camera, composition and null nodes, and the loading side of model
// nodes, on scenes loaded by the scene player from a data folder: nulls
// bind to what the model above them holds, cameras register by number and
// the camera manager picks one by its timeline.

#include "common/source/module/battle/scene/scenecamera.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/nodeinterfaces.h"
#include "common/source/module/battle/scene/scenemodel.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "native/log.h"

namespace Scene {
namespace {

using testing::AddKey;
using testing::AddModel;
using testing::AddNode;
using testing::LoadPlayer;
using testing::MakeRoot;
using testing::TopManager;

constexpr const char* kRig = "battle/scene/t/rig.pmdl";

class SceneCameraNodeTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_.Write(std::string("data/") + kRig, testing::RigModelFile()); }
  void TearDown() override {
    Btl::ResetResources();
    dav::Scene::UpdateAll(0.0f);
  }
  SceneNodeContainer* Node(ScenePlayer& player, const char* name) {
    return TopManager(player).FindNodeByName(name);
  }
  static dav::Camera* CurrentCamera(const ScenePlayer& player) {
    auto* cameras =
        dynamic_cast<ISceneCameraManager*>(player.GetSceneResource().GetCameraManager());
    return cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
  }

  ScriptTest::DataFolder folder_;
};

TEST_F(SceneCameraNodeTest, ModelsReportTheirLoadAndOfferWhatTheirFileHolds) {
  folder_.Write("data/battle/scene/t/turn.panm", "not an animation library");
  struct Case {
    const char* file;
    const char* animation;
    const char* line;
    bool loaded;
  };
  for (const Case& c : {
           Case{kRig, "", "Load Model data/battle/scene/t/rig.pmdl OK\n", true},
           Case{kRig, "battle/scene/t/none.panm",
                "Load Model data/battle/scene/t/rig.pmdl anime failed\n", true},
           Case{kRig, "battle/scene/t/turn.panm",
                "Load Model data/battle/scene/t/rig.pmdl anime failed\n", true},
           Case{"battle/scene/t/none.pmdl", "", "Load Model data/battle/scene/t/none.pmdl failed\n",
                false},
           // Paths that leave the data folder are never read.
           Case{"../data/battle/scene/t/rig.pmdl", "",
                "Load Model data/../data/battle/scene/t/rig.pmdl failed\n", false},
           Case{kRig, "../data/battle/scene/t/turn.panm",
                "Load Model data/battle/scene/t/rig.pmdl anime failed\n", true},
       }) {
    SceneEditorPb::SceneManager scene;
    AddModel(MakeRoot(scene, 30), "model", c.file, c.animation);
    std::string logged;
    const native::LogSink previous = native::SetLogSink([&](std::string_view m) {
      if (m.rfind("Load Model", 0) == 0) logged += m;
    });
    auto player = LoadPlayer(folder_, scene);
    native::SetLogSink(previous);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(logged, c.line) << c.file << " " << c.animation;
    SceneNodeContainer* model = Node(*player, "model");
    ASSERT_NE(dynamic_cast<SceneModel*>(model), nullptr);
    EXPECT_EQ(model->FindRenderNode("joint") != nullptr, c.loaded) << c.file;
    EXPECT_EQ(model->FindCamera("eye") != nullptr, c.loaded) << c.file;
    EXPECT_EQ(model->FindLight("sun") != nullptr, c.loaded) << c.file;
    EXPECT_EQ(model->FindRenderNode("elbow"), nullptr);
  }
}

TEST_F(SceneCameraNodeTest, NullsBindToTheModelAboveThemAndSleepWithoutAMatch) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* model = AddModel(MakeRoot(scene, 30), "model", kRig);
  SceneEditorPb::BaseNode* joint = AddNode(model, SceneEditorPb::NODE_TYPE_NULL_NODE, "joint");
  // Nested nulls share the model as their anchor.
  AddNode(joint, SceneEditorPb::NODE_TYPE_NULL_NODE, "tip");
  AddNode(joint, SceneEditorPb::NODE_TYPE_COMPOSITION_NODE, "group");
  AddNode(AddNode(model, SceneEditorPb::NODE_TYPE_NULL_NODE, "elbow"),
          SceneEditorPb::NODE_TYPE_COMPOSITION_NODE, "under elbow");
  SceneEditorPb::BaseNode* eye = AddNode(model, SceneEditorPb::NODE_TYPE_NULL_CAMERA_NODE, "eye");
  auto* clip = eye->mutable_composition_base_node()
                   ->mutable_composition_node()
                   ->mutable_null_node()
                   ->mutable_null_camera_node();
  clip->set_near_clip(2.0f);
  clip->set_far_clip(500.0f);
  AddNode(model, SceneEditorPb::NODE_TYPE_NULL_CAMERA_NODE, "sun");  // a light, not a camera
  AddNode(model, SceneEditorPb::NODE_TYPE_NULL_LIGHT_NODE, "sun");
  auto player = LoadPlayer(folder_, scene);
  ASSERT_NE(player, nullptr);
  auto* drawer = &dynamic_cast<SceneModel*>(Node(*player, "model"))->GetDrawer();
  dav::Scene* rig = drawer->GetScene();
  ASSERT_NE(rig, nullptr);

  auto* jointNull = dynamic_cast<SceneNull*>(Node(*player, "joint"));
  ASSERT_NE(jointNull, nullptr);
  EXPECT_TRUE(jointNull->IsActive());
  EXPECT_EQ(jointNull->FindRenderNode("anything"), rig->FindNode("joint"));
  auto* tipNull = dynamic_cast<SceneNull*>(Node(*player, "tip"));
  EXPECT_EQ(tipNull->GetAnchor(), Node(*player, "model"));
  EXPECT_EQ(tipNull->FindRenderNode(""), rig->FindNode("tip"));
  EXPECT_NE(dynamic_cast<SceneComposition*>(Node(*player, "group")), nullptr);
  EXPECT_FALSE(Node(*player, "elbow")->IsActive()) << "no node of that name";

  std::vector<bool> activeNullCameras;
  std::vector<bool> activeNullLights;
  SceneNodeList nodes;
  TopManager(*player).CollectNodes(nodes);
  for (SceneNodeContainer* n : nodes) {
    if (n->GetKind() == SceneEditorPb::NODE_TYPE_NULL_CAMERA_NODE) {
      activeNullCameras.push_back(n->IsActive());
      if (n->IsActive()) {
        EXPECT_EQ(n->FindCamera("other"), rig->FindCamera("eye"));
      }
    }
    if (n->GetKind() == SceneEditorPb::NODE_TYPE_NULL_LIGHT_NODE) {
      activeNullLights.push_back(n->IsActive());
      EXPECT_EQ(n->FindLight(""), rig->FindLight("sun"));
    }
  }
  EXPECT_EQ(activeNullCameras, (std::vector<bool>{true, false}));
  EXPECT_EQ(activeNullLights, (std::vector<bool>{true}));
  EXPECT_FLOAT_EQ(rig->FindCamera("eye")->nearPlane, 2.0f);
  EXPECT_FLOAT_EQ(rig->FindCamera("eye")->farPlane, 500.0f);
}

TEST_F(SceneCameraNodeTest, SideNullsShowTheirNodeOnlyOnTheirSide) {
  for (const uint8_t enemySide : {0, 1}) {
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* model = AddModel(MakeRoot(scene, 30), "model", kRig);
    for (const char* name : {"hand_1p", "hand_2p"}) {
      // A child keeps the null awake (a childless single-key null sleeps).
      AddNode(AddNode(model, SceneEditorPb::NODE_TYPE_NULL_NODE, name),
              SceneEditorPb::NODE_TYPE_COMPOSITION_NODE, std::string(name) + " child");
    }
    auto player = LoadPlayer(folder_, scene, testing::PlayRecord(enemySide));
    ASSERT_NE(player, nullptr);
    player->Update(1.0f / 30);
    dav::Scene* rig = dynamic_cast<SceneModel*>(Node(*player, "model"))->GetDrawer().GetScene();
    EXPECT_EQ(rig->FindNode("hand_1p")->visible, enemySide == 0) << int{enemySide};
    EXPECT_EQ(rig->FindNode("hand_2p")->visible, enemySide != 0) << int{enemySide};
  }
}

TEST_F(SceneCameraNodeTest, AChildlessAttachPointSleepsUntilAnEffectNamesIt) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* model = AddModel(MakeRoot(scene, 30), "model", kRig);
  AddNode(model, SceneEditorPb::NODE_TYPE_NULL_NODE, "joint");
  SceneEditorPb::BaseNode* animated = AddNode(model, SceneEditorPb::NODE_TYPE_NULL_NODE, "tip");
  AddKey(animated->mutable_visible(), 10, false);
  auto player = LoadPlayer(folder_, scene);
  ASSERT_NE(player, nullptr);
  SceneNodeContainer* sleeping = Node(*player, "joint");
  EXPECT_FALSE(sleeping->IsActive());
  EXPECT_TRUE(Node(*player, "tip")->IsActive()) << "animated visibility keeps it awake";
  sleeping->SetReferenced(true);
  EXPECT_TRUE(sleeping->IsActive());
  EXPECT_TRUE(sleeping->IsReferenced());
}

TEST_F(SceneCameraNodeTest, TheCameraManagerLooksThroughTheCameraOfItsNumber) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 60);
  SceneEditorPb::BaseNode* first = AddNode(root, SceneEditorPb::NODE_TYPE_CAMERA_NODE, "first");
  first->set_camera_id(1);
  first->mutable_camera_node()->set_field_of_view(45.0f);
  first->mutable_camera_node()->set_near_clip(3.0f);
  first->mutable_camera_node()->set_far_clip(900.0f);
  AddNode(root, SceneEditorPb::NODE_TYPE_CAMERA_NODE, "same number")->set_camera_id(1);
  SceneEditorPb::BaseNode* model = AddModel(root, "model", kRig);
  AddNode(model, SceneEditorPb::NODE_TYPE_NULL_CAMERA_NODE, "eye")->set_camera_id(2);
  SceneEditorPb::BaseNode* manager =
      AddNode(root, SceneEditorPb::NODE_TYPE_CAMERA_MANAGER_NODE, "cameras");
  auto* active = manager->mutable_camera_manager_node()->mutable_active_camera();
  AddKey(active, 0, 1);
  AddKey(active, 10, 2);
  AddKey(active, 20, 7);  // no camera of that number
  auto player = LoadPlayer(folder_, scene);
  ASSERT_NE(player, nullptr);
  dav::Camera* own = Node(*player, "first")->FindCamera("");
  ASSERT_NE(own, nullptr);
  EXPECT_FLOAT_EQ(own->fovY, 0.7853982f);
  EXPECT_FLOAT_EQ(own->nearPlane, 3.0f);
  EXPECT_FLOAT_EQ(own->farPlane, 900.0f);
  dav::Camera* inModel =
      dynamic_cast<SceneModel*>(Node(*player, "model"))->GetDrawer().GetScene()->FindCamera("eye");
  const std::vector<std::pair<int, dav::Camera*>> expected = {
      {0, own}, {5, own}, {15, inModel}, {25, nullptr}};
  int frame = 0;
  for (const auto& [at, camera] : expected) {
    for (; frame < at; ++frame) player->Update(1.0f / 30);
    player->Update(0.0f);
    EXPECT_EQ(CurrentCamera(*player), camera) << "frame " << at;
  }
}

TEST_F(SceneCameraNodeTest, WeaponModelsOfAWarshipSceneTakeItsJointAndStencil) {
  for (const bool insideWarship : {true, false}) {
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* host = MakeRoot(scene, 30);
    if (insideWarship) {
      host = AddNode(host, SceneEditorPb::NODE_TYPE_WS_ACTION_SCENE_NODE, "warship");
      host->mutable_file_holder()
          ->mutable_external_node()
          ->mutable_weak_external_node()
          ->mutable_action_scene_node()
          ->mutable_ws_action_scene_node()
          ->set_w_model_joint("joint");
      host->set_stencil_test(true);
      host->set_stencil_function(SceneEditorPb::STENCIL_FUNCTION_5);
      host->set_stencil_operation(SceneEditorPb::STENCIL_OPERATION_3);
      host->set_stencil_reference(0x1F3);
    }
    SceneEditorPb::BaseNode* weapon = AddModel(host, "w_gun", kRig);
    weapon->mutable_file_holder()->mutable_model_node()->set_pivot_joint("tip");
    AddModel(host, "gun", kRig)
        ->mutable_file_holder()
        ->mutable_model_node()
        ->set_pivot_joint("elbow");
    auto player = LoadPlayer(folder_, scene);
    ASSERT_NE(player, nullptr);
    auto* w = dynamic_cast<SceneModel*>(Node(*player, "w_gun"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetAttachName(), insideWarship ? "joint" : "tip");
    EXPECT_TRUE(w->IsAttachFound());
    EXPECT_EQ(w->GetMessage().stencil_test(), insideWarship);
    EXPECT_EQ(w->GetMessage().stencil_reference(), insideWarship ? 0xF3u : 0u);
    EXPECT_EQ(w->GetMessage().stencil_function(), insideWarship ? 5 : 0);
    auto* plain = dynamic_cast<SceneModel*>(Node(*player, "gun"));
    EXPECT_EQ(plain->GetAttachName(), "elbow");
    EXPECT_FALSE(plain->IsAttachFound()) << "the rig has no elbow";
  }
}

}  // namespace
}  // namespace Scene
