#include "common/source/module/battle/scene/sceneresource.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"
#include "native/testsupport/logcapture.h"

namespace Scene {
namespace {

using testing::AddKey;
using testing::AddNode;
using testing::MakeRoot;
using testing::SetUpScene;

std::vector<std::pair<int, int>> g_hits;

TEST(SceneResourceTest, HitsReachTheCallbackShotFirstOrSayThatNoneIsSet) {
  SceneResource resource;
  {
    native::testing::LogCapture log;
    resource.OnHit(4, 2);
    EXPECT_EQ(log.Text(), "Hit called but Callback not set\n");
  }
  g_hits.clear();
  resource.SetHitCallback(
      [](int shotNo, int unitIndex) { g_hits.emplace_back(shotNo, unitIndex); });
  resource.OnHit(4, 2);
  EXPECT_EQ(g_hits, (std::vector<std::pair<int, int>>{{4, 2}}));
}

TEST(SceneResourceTest, TheFirstCameraOfANumberStaysRegistered) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 10);
  AddNode(root, 11, "first");
  AddNode(root, 11, "second");
  auto played = SetUpScene(scene);
  SceneNodeContainer* first = played->manager->FindNodeByName("first");
  SceneNodeContainer* second = played->manager->FindNodeByName("second");
  SceneResource& resource = played->resource;
  resource.RegisterCamera(3, first);
  resource.RegisterCamera(3, second);
  EXPECT_EQ(resource.FindCamera(3), first);
  resource.UnregisterCamera(3, second);
  EXPECT_EQ(resource.FindCamera(3), first);
  resource.UnregisterCamera(3, first);
  EXPECT_EQ(resource.FindCamera(3), nullptr);
  EXPECT_EQ(resource.FindCamera(4), nullptr);
}

TEST(SceneResourceTest, TheRecordCopyIsPrivateAndPicksTheViewedBackground) {
  SceneRecord record;
  record.currentFile = 1;
  record.files[1].view = 2;
  record.bgs[2].code = 77;
  SceneResource resource;
  resource.CopyRecord(record);
  record.bgs[2].code = 5;
  ASSERT_NE(resource.GetSelectedBackground(), nullptr);
  EXPECT_EQ(resource.GetSelectedBackground()->code, 77u);
  // Indexes outside the record's tables select nothing.
  record.files[1].view = 3;
  resource.CopyRecord(record);
  EXPECT_EQ(resource.GetSelectedBackground(), nullptr);
  record.currentFile = 6;
  resource.CopyRecord(record);
  EXPECT_EQ(resource.GetSelectedBackground(), nullptr);
}

TEST(SceneResourceTest, TheRootScalesTheCameraShakeOfTopLevelScenesOnly) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 100);
  AddKey(root->mutable_root_node()->mutable_shake_scale_percent(), 0, 150);
  auto played = SetUpScene(scene);
  SceneImpulseGenerator& shake = played->resource.GetImpulseGenerator();
  shake.Start(100, 2, 3);
  played->manager->SetPlayerMode();
  played->manager->Advance(0.0f);
  EXPECT_DOUBLE_EQ(shake.GetOffset(), 1.5 * 5.0);
  // A sub-scene's root leaves the gain alone.
  auto sub = SceneManager::Build(testing::ToFile(scene), played->manager.get());
  sub->SetSceneResource(&played->resource);
  shake.SetGain(1.0f);
  sub->Advance(0.0f);
  EXPECT_DOUBLE_EQ(shake.GetOffset(), 5.0);
}

TEST(SceneResourceTest, TheShakeHoldsThenDecaysToRest) {
  SceneImpulseGenerator shake;
  EXPECT_EQ(shake.GetOffset(), 0.0);
  shake.Start(50, 3, 6);  // hold 0.1 s, then 5 per 0.2 s
  EXPECT_DOUBLE_EQ(shake.GetOffset(), 2.5);
  shake.Update(0.05f);
  shake.Update(0.05f);  // within the hold until the hold has passed
  EXPECT_DOUBLE_EQ(shake.GetOffset(), 2.5);
  shake.Update(0.1f);
  EXPECT_NEAR(shake.GetAmplitude(), 2.5, 1e-6);
  shake.Update(1.0f);
  EXPECT_EQ(shake.GetAmplitude(), 0.0);
  for (auto [strength, hold] : {std::pair{0, 3}, std::pair{50, 0}}) {
    shake.Start(strength, hold, 6);
    EXPECT_EQ(shake.GetOffset(), 0.0);
  }
}

}  // namespace
}  // namespace Scene
