// External and action scene nodes on scenes loaded by the scene player
// from a data folder: sub-scenes play inside their node, share the scene's
// resource, take the carried nodes by name, never load without end,
// action scenes pick the unit's own scene file from the record, and the
// background node shows the battle's kept background scene.

#include "common/source/module/battle/scene/sceneexternal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/sceneloader.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/scenemodel.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "common/source/module/database/voicekey.h"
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

SceneEditorPb::BaseNode* AddExternal(SceneEditorPb::BaseNode* parent, const std::string& name,
                                     const std::string& file, int start = 0) {
  SceneEditorPb::BaseNode* external =
      AddNode(parent, SceneEditorPb::NODE_TYPE_EXTERNAL_NODE, name, start);
  external->mutable_file_holder()->set_file_path(file);
  return external;
}

class SceneExternalTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_.Write(std::string("data/") + kRig, testing::RigModelFile()); }
  void TearDown() override {
    Btl::ResetResources();
    dav::Scene::UpdateAll(0.0f);
  }
  void WriteScene(const std::string& path, const SceneEditorPb::SceneManager& scene) {
    folder_.Write(path, scene.SerializeAsString());
  }
  // Log lines that begin with `prefix`, while `run` runs.
  template <typename Run>
  static std::string Logged(const char* prefix, Run run) {
    std::string logged;
    const native::LogSink previous = native::SetLogSink([&](std::string_view m) {
      if (m.find(prefix) != std::string_view::npos) logged += m;
    });
    run();
    native::SetLogSink(previous);
    return logged;
  }

  ScriptTest::DataFolder folder_;
};

TEST_F(SceneExternalTest, ASubScenePlaysInsideItsNodeWithTheScenesResource) {
  SceneEditorPb::SceneManager sub;
  SceneEditorPb::BaseNode* subRoot = MakeRoot(sub, 50);
  AddModel(subRoot, "inner model", kRig);
  AddNode(subRoot, SceneEditorPb::NODE_TYPE_CAMERA_NODE, "inner camera")->set_camera_id(5);
  WriteScene("data/battle/scene/t/sub.asp", sub);
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 60);
  AddExternal(root, "outer", "battle/scene/t/sub.asp", 10);
  AddExternal(root, "missing", "battle/scene/t/none.asp");
  AddExternal(root, "outside", "../data/battle/scene/t/sub.asp");
  auto player = LoadPlayer(folder_, scene);
  ASSERT_NE(player, nullptr);
  SceneManager& top = TopManager(*player);
  SceneNodeContainer* outer = top.FindNodeByName("outer");
  SceneManager* inner = outer->GetSubSceneManager();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetFileName(), "data/battle/scene/t/sub.asp");
  EXPECT_EQ(inner->GetParentManager(), &top);
  EXPECT_EQ(inner->GetRoot()->GetParent(), outer) << "local frames continue through the node";
  SceneNodeContainer* model = inner->FindNodeByName("inner model");
  ASSERT_NE(dynamic_cast<SceneModel*>(model), nullptr);
  EXPECT_NE(model->FindRenderNode("joint"), nullptr) << "set up with the scene";
  EXPECT_EQ(player->GetSceneResource().FindCamera(5), inner->FindNodeByName("inner camera"));
  SceneNodeContainer* missing = top.FindNodeByName("missing");
  EXPECT_EQ(missing->GetSubSceneManager(), nullptr);
  EXPECT_TRUE(missing->IsReady()) << "an empty external node never holds the scene back";
  EXPECT_EQ(top.FindNodeByName("outside")->GetSubSceneManager(), nullptr)
      << "a path that leaves the data folder is not read";
  std::vector<SceneManager*> managers;
  player->CollectManagers(managers);
  EXPECT_EQ(managers.size(), 2u);

  // The sub-scene runs only while its node plays, so it trails the scene by
  // the node's start.
  for (int i = 0; i < 30; ++i) player->Update(1.0f / 30);
  EXPECT_NEAR(inner->GetCurrentFrame(), top.GetCurrentFrame() - 10, 1);
  EXPECT_GT(inner->GetCurrentFrame(), 15);
}

// A scene played for one unit (a cut-in's side and slot) hands the same
// unit down every level of sub-scenes; an unassigned scene hands none.
// Seeks reach a sub-scene at the node's own local frame, and one before the
// node's start leaves it where it stands.
TEST_F(SceneExternalTest, SubScenesTakeTheScenesUnitAndSeekOnTheNodesClock) {
  SceneEditorPb::SceneManager leaf;
  MakeRoot(leaf, 80);
  WriteScene("data/battle/scene/t/leaf.asp", leaf);
  SceneEditorPb::SceneManager middle;
  AddExternal(MakeRoot(middle, 80), "to leaf", "battle/scene/t/leaf.asp", 5);
  WriteScene("data/battle/scene/t/middle.asp", middle);
  SceneEditorPb::SceneManager top;
  AddExternal(MakeRoot(top, 100), "to middle", "battle/scene/t/middle.asp", 10);
  WriteScene("data/battle/scene/t/top.asp", top);
  for (const bool assigned : {true, false}) {
    SceneResource resource;
    resource.CopyRecord(testing::PlayRecord());
    SceneLoader loader;
    std::unique_ptr<SceneManager> scene = loader.Load("data/battle/scene/t/top.asp");
    ASSERT_NE(scene, nullptr);
    scene->SetSceneResource(&resource);
    if (assigned) scene->SetUnit(true, 1);
    scene->Setup();
    scene->Start();
    SceneManager* mid = scene->FindNodeByName("to middle")->GetSubSceneManager();
    ASSERT_NE(mid, nullptr);
    SceneManager* inner = mid->FindNodeByName("to leaf")->GetSubSceneManager();
    ASSERT_NE(inner, nullptr);
    for (const SceneManager* m : {mid, inner}) {
      EXPECT_EQ(m->IsUnitAssigned(), assigned);
      EXPECT_EQ(m->GetCutinSide(), assigned);
      EXPECT_EQ(m->GetUnitIndex(), assigned ? 1 : scene->GetUnitIndex());
      EXPECT_EQ(m->GetSceneResource(), &resource);
    }
    scene->Seek(40);
    EXPECT_EQ(mid->GetCurrentFrame(), 30);
    EXPECT_EQ(inner->GetCurrentFrame(), 25) << "both starts taken off";
    scene->Seek(7);  // before the middle node starts
    EXPECT_EQ(mid->GetCurrentFrame(), 30);
    EXPECT_EQ(inner->GetCurrentFrame(), 25);
  }
}

TEST_F(SceneExternalTest, ScenesThatIncludeThemselvesOrNestTooDeepAreRefused) {
  // a plays itself; b plays c, which plays b; d0 plays d1 ... down a chain
  // longer than the depth bound.
  SceneEditorPb::SceneManager a;
  AddExternal(MakeRoot(a, 30), "again", "battle/a.asp");
  WriteScene("data/battle/a.asp", a);
  SceneEditorPb::SceneManager b;
  AddExternal(MakeRoot(b, 30), "to c", "battle/c.asp");
  WriteScene("data/battle/b.asp", b);
  SceneEditorPb::SceneManager c;
  AddExternal(MakeRoot(c, 30), "to b", "battle/b.asp");
  WriteScene("data/battle/c.asp", c);
  constexpr int kChain = SceneExternal::kMaxSubSceneDepth + 3;
  for (int i = 0; i < kChain; ++i) {
    SceneEditorPb::SceneManager d;
    AddExternal(MakeRoot(d, 30), "next", "battle/d" + std::to_string(i + 1) + ".asp");
    WriteScene("data/battle/d" + std::to_string(i) + ".asp", d);
  }
  struct Case {
    const char* path;
    int depth;  // sub-scenes loaded below the top scene
    const char* line;
  };
  for (const Case& c : {
           Case{"data/battle/a.asp", 0, "External scene data/battle/a.asp plays itself"},
           Case{"data/battle/b.asp", 1, "External scene data/battle/b.asp plays itself"},
           Case{"data/battle/d0.asp", SceneExternal::kMaxSubSceneDepth,
                "External scene data/battle/d9.asp nested deeper than 8"},
       }) {
    std::unique_ptr<ScenePlayer> player;
    const std::string logged = Logged("External scene", [&] {
      player = std::make_unique<ScenePlayer>(testing::PlayRecord());
      ASSERT_TRUE(player->SyncLoad(c.path));
    });
    std::vector<SceneManager*> managers;
    player->CollectManagers(managers);
    EXPECT_EQ(static_cast<int>(managers.size()) - 1, c.depth) << c.path;
    EXPECT_EQ(logged.rfind(c.line, 0), 0u) << c.path << ": " << logged;
  }
}

TEST_F(SceneExternalTest, CarriedNodesAreAdoptedByTheFirstSubSceneNodeOfTheirName) {
  SceneEditorPb::SceneManager sub;
  SceneEditorPb::BaseNode* subRoot = MakeRoot(sub, 50);
  AddModel(subRoot, "hand", kRig);
  AddNode(subRoot, SceneEditorPb::NODE_TYPE_COMPOSITION_NODE, "hand");
  WriteScene(testing::kUnitActionScene, sub);
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::WeakExternalNode* weak = testing::AddUnitAction(MakeRoot(scene, 60), 1);
  for (const char* name : {"first", "second"}) {
    SceneEditorPb::BaseNode* carried = weak->add_injected_nodes();
    SceneEditorPb::SceneManager holder;
    *carried = *AddNode(MakeRoot(holder, 1), SceneEditorPb::NODE_TYPE_NULL_NODE, name);
    carried->set_null_parent_name("hand");
  }
  SceneRecord record = testing::PlayRecord();
  ASSERT_NO_FATAL_FAILURE(testing::SetUnitAction(record, 0));
  auto player = LoadPlayer(folder_, scene, record);
  ASSERT_NE(player, nullptr);
  auto* node = dynamic_cast<SceneWeakExternal*>(TopManager(*player).FindNodeByName("action"));
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->GetSubSceneManager(), nullptr);
  SceneNodeContainer* claimer = node->GetSubSceneManager()->FindNodeByName("hand");
  ASSERT_EQ(node->GetCarriedNodes().size(), 2u);
  for (SceneNodeContainer* carried : node->GetCarriedNodes()) {
    EXPECT_TRUE(carried->IsAdopted());
    EXPECT_EQ(carried->GetParent(), claimer) << "the model, the first of that name";
    EXPECT_EQ(carried->GetManager(), &TopManager(*player)) << "they keep the scene's manager";
    EXPECT_EQ(carried->FindRenderNode(""), nullptr) << "no joint of that name in the rig";
  }
  EXPECT_EQ(claimer->GetChildList().size(), 2u);
}

TEST_F(SceneExternalTest, ActionScenesPlayTheUnitsSceneOfTheirCode) {
  Database::PackedSpecId id;
  ASSERT_TRUE(id.Parse("G1300U00100"));
  SceneRecord record = testing::PlayRecord();
  record.units[1].unitId = id.value;
  std::snprintf(record.units[1].motionSuffix, 6, "_b");
  std::snprintf(record.units[1].actionCodes[2], 5, "t_3");
  std::snprintf(record.units[1].actionCodes[9 + 1], 5, "g_m2");
  struct Case {
    int kind;
    int unit;
    const char* code;
    const char* path;  // empty: nothing loaded
    const char* line;
  };
  for (const Case& c : {
           Case{75, 2, "t03", "data/battle/action_scene/target/ms/G1300U00100/motion_b/t_3.asp",
                "ms ActionScene no 2, Unit G1300U00100, Scene t_3\n"},
           Case{76, 2, "tm02", "data/battle/action_scene/gca/ws/G1300U00100/motion_b/g_m2.asp",
                "ws ActionScene no 2, Unit G1300U00100, Scene g_m2\n"},
           Case{75, 0, "t03", "",
                "DataWarning !!! : ActionScene Unit no not set. please edit scene data\n"},
           Case{75, 1, "t03", "", "Somehow ActionScene unitId value is INVALID_ID\n"},
           Case{75, 2, "t012", "", "ms ActionScene code [t012] names no scene of the unit\n"},
       }) {
    SceneEditorPb::SceneManager sub;
    MakeRoot(sub, 30);
    if (*c.path != '\0') folder_.Write(c.path, sub.SerializeAsString());
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* action = AddNode(MakeRoot(scene, 30), c.kind, "action");
    action->set_unit_index(c.unit);
    auto* codes = action->mutable_file_holder()
                      ->mutable_external_node()
                      ->mutable_weak_external_node()
                      ->mutable_action_scene_node();
    if (c.kind == 75) codes->mutable_ms_action_scene_node()->set_scene_code(c.code);
    if (c.kind == 76) codes->mutable_ws_action_scene_node()->set_scene_code(c.code);
    std::unique_ptr<ScenePlayer> player;
    const std::string logged =
        Logged("ActionScene", [&] { player = LoadPlayer(folder_, scene, record); });
    ASSERT_NE(player, nullptr);
    auto* node = dynamic_cast<SceneActionScene*>(TopManager(*player).FindNodeByName("action"));
    ASSERT_NE(node, nullptr);
    EXPECT_NE(logged.find(c.line), std::string::npos) << c.code << ": " << logged;
    SceneManager* sub3 = node->GetSubSceneManager();
    EXPECT_EQ(sub3 != nullptr ? sub3->GetFileName() : "", c.path) << c.code;
    EXPECT_TRUE(node->IsReady());
  }
}

// The background node asks the resource for the scene of the background
// its record's file views: a scene kept in the battle's preloaded scenes
// under that path is taken as it is (no file read), any other is loaded,
// set up once and handed to the store. The next battle scene with the same
// background reuses it without a second set-up and, at its first advance,
// takes it over where it stands.
TEST_F(SceneExternalTest, TheBackgroundNodeShowsTheKeptBackgroundSceneAndSetsItUpOnce) {
  constexpr uint32_t kSpace = 'S' << 24 | 'P' << 16 | 1;   // SP_001
  constexpr uint32_t kGround = 'G' << 24 | 'R' << 16 | 1;  // GR_001, kept only
  constexpr uint32_t kSea = 'S' << 24 | 'E' << 16 | 1;     // SE_001, no file
  SceneEditorPb::SceneManager background;
  AddNode(MakeRoot(background, 300), SceneEditorPb::NODE_TYPE_CAMERA_NODE, "bg camera")
      ->set_camera_id(7);
  WriteScene("data/battle/bg/scene/SP_001.asp", background);
  SceneEditorPb::SceneManager scene;
  AddNode(MakeRoot(scene, 60), SceneEditorPb::NODE_TYPE_BG_EXTERNAL_NODE, "background");
  const auto recordOf = [](uint32_t code) {
    SceneRecord record = testing::PlayRecord();
    record.files[0].view = 1;
    record.bgs[1].code = code;
    return record;
  };
  const auto backgroundOf = [](ScenePlayer& player) {
    return TopManager(player).FindNodeByName("background")->GetSubSceneManager();
  };
  Btl::PreloadedScenes& store = Btl::GetPreloadedScenes();
  // The map's preload keeps a set-up scene under the ground's path.
  SceneLoader loader;
  std::unique_ptr<SceneManager> preloaded = loader.Load("data/battle/bg/scene/SP_001.asp");
  ASSERT_NE(preloaded, nullptr);
  preloaded->Setup();
  SceneManager* kept = preloaded.get();
  store.Add("data/battle/bg/scene/GR_001.asp", std::move(preloaded));

  std::unique_ptr<ScenePlayer> first;
  const std::string logged =
      Logged("Bg Scene Load", [&] { first = LoadPlayer(folder_, scene, recordOf(kSpace)); });
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(logged, "Bg Scene Load, Source data/battle/bg/scene/SP_001.asp\n");
  SceneManager* space = backgroundOf(*first);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(store.GetCount(), 2u) << "the loaded background is handed to the store";
  EXPECT_EQ(store.Find("data/battle/bg/scene/SP_001.asp"), space);
  EXPECT_EQ(space->GetParentManager(), &TopManager(*first));
  EXPECT_NE(first->GetSceneResource().FindCamera(7), nullptr) << "set up with the scene";
  for (int i = 0; i < 20; ++i) first->Update(1.0f / 30);
  const int reached = space->GetCurrentFrame();
  EXPECT_GT(reached, 10);

  auto second = LoadPlayer(folder_, scene, recordOf(kSpace));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(backgroundOf(*second), space);
  EXPECT_EQ(second->GetSceneResource().FindCamera(7), nullptr) << "not set up a second time";
  second->Update(1.0f / 30);
  EXPECT_EQ(space->GetParentManager(), &TopManager(*second));
  EXPECT_EQ(space->GetSceneResource(), &second->GetSceneResource());
  EXPECT_GE(space->GetCurrentFrame(), reached) << "it plays on from where it stood";

  auto ground = LoadPlayer(folder_, scene, recordOf(kGround));
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(backgroundOf(*ground), kept) << "taken from the store, not read";
  for (const uint32_t code : {kSea, 0u}) {
    auto without = LoadPlayer(folder_, scene, recordOf(code));
    ASSERT_NE(without, nullptr);
    SceneNodeContainer* node = TopManager(*without).FindNodeByName("background");
    EXPECT_EQ(node->GetSubSceneManager(), nullptr) << code;
    EXPECT_TRUE(node->IsReady());
    EXPECT_EQ(store.GetCount(), 2u) << "nothing kept for a background without a scene";
  }
}

}  // namespace
}  // namespace Scene
