#include "common/source/module/battle/scene/scenemanager.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/source/module/battle/scene/nodefactory.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenefile.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"

namespace Scene {
namespace {

using testing::AddKey;
using testing::AddNode;
using testing::MakeRoot;
using testing::ToFile;

std::unique_ptr<SceneManager> Load(const SceneEditorPb::SceneManager& scene,
                                   SceneManager* parent = nullptr) {
  return SceneManager::Build(ToFile(scene), parent);
}

std::vector<int> Kinds(const SceneNodeList& nodes) {
  std::vector<int> kinds;
  for (const SceneNodeContainer* node : nodes) kinds.push_back(node->GetKind());
  return kinds;
}

TEST(SceneManagerTest, AFileWithoutARootNodeOfKindOneIsRejected) {
  SceneEditorPb::SceneManager none;
  EXPECT_EQ(Load(none), nullptr);
  SceneEditorPb::SceneManager wrongKind;
  wrongKind.mutable_root()->set_type(SceneEditorPb::NODE_TYPE_EFFECT_NODE);
  EXPECT_EQ(Load(wrongKind), nullptr);
  // The manager itself stays usable without a root.
  SceneManager bare(ToFile(none), nullptr);
  EXPECT_EQ(bare.GetRoot(), nullptr);
  bare.Setup();
  bare.Start();
  EXPECT_FALSE(bare.Advance(0.1f));
  bare.Draw();
  EXPECT_TRUE(bare.IsReady());
}

TEST(SceneManagerTest, EveryKindBuildsItsNodeAndBaseLevelsAndUnknownKindsAreSkipped) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 60);
  AddNode(root, 2, "abstract");   // a base level of the format
  AddNode(root, 110, "unknown");  // beyond the last kind
  AddNode(root, 13, "light");     // a base level with a message
  SceneEditorPb::BaseNode* holder = AddNode(root, 3, "composition");
  AddNode(holder, 0, "none");
  AddNode(holder, 49, "bg");
  for (int kind = 1; kind <= 109; ++kind) AddNode(holder, kind, "k" + std::to_string(kind));
  auto manager = Load(scene);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(Kinds(manager->GetRoot()->GetChildren()), std::vector<int>{3});
  std::vector<int> built;
  for (int kind = 1; kind <= 109; ++kind) {
    if (kind != 2 && kind != 5 && kind != 13 && kind != 16 && kind != 20 && kind != 24 &&
        kind != 29 && kind != 35 && kind != 39 && kind != 45 && kind != 48 && kind != 51 &&
        (kind < 92 || kind > 96) && (kind < 99 || kind > 108)) {
      built.push_back(kind);
    }
  }
  built.insert(built.begin(), 49);
  EXPECT_EQ(Kinds(manager->GetRoot()->GetChildren()[0]->GetChildren()), built);
  // Kind 1 builds the root class wherever it stands.
  SceneEditorPb::BaseNode kindOne;
  kindOne.set_type(SceneEditorPb::NODE_TYPE_ROOT_NODE);
  std::unique_ptr<SceneNodeContainer> node(CreateNode(kindOne, manager.get()));
  EXPECT_NE(dynamic_cast<SceneRoot*>(node.get()), nullptr);
}

TEST(SceneManagerTest, RootChildrenOfSceneWideKindsAreListed) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 60);
  AddNode(root, 49, "bg");
  AddNode(root, 52, "triage");
  SceneEditorPb::BaseNode* group = AddNode(root, 3, "group");
  AddNode(group, 52, "deep triage");  // only root children are scene-wide
  AddNode(group, 87, "hit");
  AddNode(root, 44, "external");
  AddNode(root, 36, "voice");
  auto manager = Load(scene);
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager->GetBackground(), nullptr);
  EXPECT_EQ(manager->GetBackground()->GetName(), "bg");
  ASSERT_EQ(manager->GetTriages().size(), 1u);
  EXPECT_EQ(manager->GetTriages()[0]->GetName(), "triage");
  EXPECT_EQ(Kinds(manager->GetFirearms()), std::vector<int>{87});
  EXPECT_EQ(Kinds(manager->GetExternals()), std::vector<int>{44});
  EXPECT_EQ(Kinds(manager->GetWaveHolders()), std::vector<int>{36});
  EXPECT_EQ(manager->FindNodeByName("hit"), manager->GetFirearms()[0]);
  EXPECT_EQ(manager->FindNodeByName("nothing"), nullptr);
}

TEST(SceneManagerTest, SubScenesBuildOnlyTheKindsASubSceneShows) {
  struct Case {
    bool limited;
    bool keepAll;
    std::vector<int> built;
  };
  const std::vector<int> kinds = {12, 30, 31, 32, 48, 49, 50, 57, 64, 75, 76, 109, 6};
  const std::vector<Case> cases = {
      {false, false, {31, 57, 64, 75, 76, 109, 6}},
      {false, true, {31, 49, 57, 64, 75, 76, 109, 6}},
      {true, false, {6}},
      {true, true, {49, 6}},
  };
  SceneEditorPb::SceneManager top;
  MakeRoot(top, 10);
  auto parent = Load(top);
  for (const Case& c : cases) {
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* root = MakeRoot(scene, 60);
    scene.set_endless(c.keepAll);  // the sub-scene's own file flag
    SceneEditorPb::BaseNode* group = AddNode(root, 3, "group");
    for (int kind : kinds) AddNode(group, kind, "");
    auto sub = std::make_unique<SceneManager>(ToFile(scene), parent.get());
    ASSERT_NE(sub->GetRoot(), nullptr);
    const SceneNodeContainer* built = sub->GetRoot()->GetChildren()[0];
    std::unique_ptr<SceneNodeContainer> later;
    if (c.limited) {
      // The stricter filter holds for nodes built once it is set.
      sub->SetFilterLimited();
      later.reset(CreateNode(*group, sub.get()));
      built = later.get();
    }
    EXPECT_EQ(Kinds(built->GetChildren()), c.built)
        << "limited " << c.limited << " keepAll " << c.keepAll;
  }
  // A top-level scene builds every kind.
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* group = AddNode(MakeRoot(scene, 60), 3, "group");
  for (int kind : kinds) AddNode(group, kind, "");
  auto manager = Load(scene);
  EXPECT_EQ(Kinds(manager->GetRoot()->GetChildren()[0]->GetChildren()),
            (std::vector<int>{12, 30, 31, 32, 49, 50, 57, 64, 75, 76, 109, 6}));
}

// A scene of `duration` frames played by a scene player (player mode),
// whose root speed timeline is the constant `speed`.
std::unique_ptr<SceneManager> PlayerScene(int duration, float speed, bool keepAll = false) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, duration);
  root->mutable_root_node()->clear_speed();
  AddKey(root->mutable_root_node()->mutable_speed(), 0, speed);
  AddNode(root, 3, "child", 5, 10);
  scene.set_endless(keepAll);
  auto manager = Load(scene);
  manager->SetPlayerMode();
  manager->Setup();
  manager->Start();
  return manager;
}

TEST(SceneManagerTest, TheRootSpeedScalesEachStepWithinATenthToOne) {
  struct Case {
    float speed;
    double time;
  };
  for (const Case& c : {Case{0.05f, 0.005}, Case{0.5f, 0.025}, Case{3.0f, 0.05}}) {
    auto manager = PlayerScene(100, c.speed);
    manager->Advance(0.05f);
    EXPECT_NEAR(manager->GetTime(), c.time, 1e-7) << "speed " << c.speed;
  }
}

TEST(SceneManagerTest, TheClockStopsOnTheEndFrameAndReportsFrameChanges) {
  auto manager = PlayerScene(3, 1.0f);
  EXPECT_FALSE(manager->Advance(1.0f / 30));  // the first advance runs frame 0
  EXPECT_TRUE(manager->Advance(1.0f / 30));
  EXPECT_EQ(manager->GetCurrentFrame(), 1);
  EXPECT_TRUE(manager->IsNearEnd());
  manager->Advance(1.0f);  // frame 2, then the clock passes the end
  EXPECT_FALSE(manager->IsFinished());
  EXPECT_TRUE(manager->Advance(1.0f / 30));
  EXPECT_TRUE(manager->IsFinished());
  EXPECT_EQ(manager->GetCurrentFrame(), 3);
  EXPECT_FALSE(manager->Advance(1.0f / 30));
  EXPECT_DOUBLE_EQ(manager->GetTime(), 3.0 / 30);
  // Start rewinds and clears the end.
  manager->Start();
  EXPECT_FALSE(manager->IsFinished());
  EXPECT_EQ(manager->GetCurrentFrame(), 0);
  manager->Seek(2);
  EXPECT_EQ(manager->GetCurrentFrame(), 2);
  manager->Seek(-1);
  EXPECT_EQ(manager->GetCurrentFrame(), 2);
}

TEST(SceneManagerTest, AKeepAllVariantsSceneNeverEnds) {
  auto manager = PlayerScene(3, 1.0f, true);
  const SceneNodeContainer* child = manager->FindNodeByName("child");
  EXPECT_EQ(child->GetDuration(), std::numeric_limits<int32_t>::max() - 5);
  EXPECT_EQ(manager->GetRoot()->GetEndFrame(), std::numeric_limits<int32_t>::max());
  for (int i = 0; i < 10; ++i) manager->Advance(1.0f);
  EXPECT_FALSE(manager->IsFinished());
  EXPECT_EQ(manager->GetCurrentFrame(), 270);
}

int g_ends = 0;
int g_results = 0;

TEST(SceneManagerTest, EndAndResultAreReportedOncePerPlay) {
  g_ends = 0;
  g_results = 0;
  SceneResource resource;
  auto manager = PlayerScene(10, 1.0f);
  manager->RequestEnd();  // no resource: nothing to call
  manager->Start();
  manager->SetSceneResource(&resource);
  manager->RequestResult();  // no callback yet
  resource.SetEndCallback([] { ++g_ends; });
  resource.SetResultCallback([] { return ++g_results; });
  manager->Start();
  for (int i = 0; i < 3; ++i) {
    manager->RequestEnd();
    manager->RequestResult();
  }
  EXPECT_EQ(g_ends, 1);
  EXPECT_EQ(g_results, 1);
  manager->Start();
  manager->RequestEnd();
  manager->RequestResult();
  EXPECT_EQ(g_ends, 2);
  EXPECT_EQ(g_results, 2);
}

TEST(SceneManagerTest, HitCountsAreAskedOnlyOfTopScenesAndUnitsZeroToNine) {
  auto top = PlayerScene(10, 1.0f);
  for (int index : {0, 9}) EXPECT_EQ(top->GetUnitHitCount(index), 0);
  for (int index : {-1, 10}) EXPECT_EQ(top->GetUnitHitCount(index), -1);
  SceneEditorPb::SceneManager scene;
  MakeRoot(scene, 10);
  auto sub = Load(scene, top.get());
  sub->Setup();
  EXPECT_EQ(sub->GetUnitHitCount(0), -1);
  EXPECT_EQ(sub->GetTopManager(), top.get());
}

TEST(SceneManagerTest, AnAbortStopsTheSetUp) {
  SceneEditorPb::SceneManager scene;
  AddNode(MakeRoot(scene, 10), 3, "child");
  auto manager = Load(scene);
  manager->RequestAbort();
  manager->Setup();
  EXPECT_FALSE(manager->IsSetUp());
  EXPECT_FALSE(manager->FindNodeByName("child")->IsActive());
}

TEST(SceneManagerTest, TheFileNameGivesTheDirectory) {
  SceneEditorPb::SceneManager scene;
  MakeRoot(scene, 10);
  auto manager = Load(scene);
  manager->SetFileName("data/battle/scene/a01.asp");
  EXPECT_EQ(manager->GetDirectory(), "data/battle/scene/");
  manager->SetFileName("a01.asp");
  EXPECT_EQ(manager->GetDirectory(), "");
}

}  // namespace
}  // namespace Scene
