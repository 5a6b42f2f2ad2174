// The sample battle scenes, written by the Python tool with its own small
// encoder, read by the scene reader: the tree, the kinds and the timelines
// are those the tool meant, and the model they name is in the sample data.
// The tool writes into a data folder the file layer serves, so the scenes
// also load as the game loads them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/nodekind.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/residenttables.h"
#include "common/source/module/battle/scene/scenebullet.h"
#include "common/source/module/battle/scene/scenefile.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/scenepath.h"
#include "common/source/module/battle/scene/sceneplayer.h"
#include "common/source/module/battle/scene/scenevoice.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "common/source/module/battle/scene/timeline.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/system/language/language.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/thread/thread.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "tools/effectwriter/sampleeffects.h"
#include "tools/modelsample/samplemodel.h"

namespace Scene {
namespace {

// The sample battle scenes and the models they show, written into the
// folder by the tools that write the sample data.
void WriteSampleScenes(const ScriptTest::DataFolder& folder) {
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder.Root(), "import battlescenes; battlescenes.build('.')", &generated))
      << generated;
  ASSERT_TRUE(ModelSample::WriteSampleData(folder.Root()));
}

class BattleSceneSampleDataTest : public ::testing::Test {
 protected:
  // The tools run once for the suite; the tests only read their files.
  static void SetUpTestSuite() {
    folder_ = new ScriptTest::DataFolder();
    WriteSampleScenes(*folder_);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  bool Exists(const std::string& path) const {
    return std::filesystem::is_regular_file(folder_->Absolute(path));
  }
  std::string Read(const std::string& path) const {
    std::ifstream in(folder_->Absolute(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::unique_ptr<SceneFile> Load(const std::string& path) const {
    const std::string bytes = Read(path);
    EXPECT_FALSE(bytes.empty()) << path;
    std::unique_ptr<SceneFile> file =
        SceneFile::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The tool writes fields in number order, as protobuf does.
    if (file) {
      EXPECT_EQ(file->Manager().SerializeAsString(), bytes) << path;
    }
    return file;
  }

  static ScriptTest::DataFolder* folder_;
};

ScriptTest::DataFolder* BattleSceneSampleDataTest::folder_ = nullptr;

std::vector<std::string> ChildClasses(const SceneNode& node) {
  std::vector<std::string> classes;
  for (const SceneNode& child : node.children) classes.push_back(child.kind->playerClass);
  return classes;
}

TEST_F(BattleSceneSampleDataTest, TheActionSceneHasItsCamerasAndTheSampleModel) {
  const std::optional<std::string> path = ActionScenePath("ms", "t_sample", "G1300U00100", "");
  ASSERT_TRUE(path);
  EXPECT_EQ(ChooseSubScenePath(*path, true, [this](const std::string& p) { return Exists(p); }),
            "data/battle/action_scene/target/ms/G1300U00100_r/motion/t_sample.asp");
  std::unique_ptr<SceneFile> file = Load(*path);
  ASSERT_NE(file, nullptr);
  const std::optional<SceneNode> root = BuildNodeTree(file->Manager(), ScenePlace::kSubScene);
  ASSERT_TRUE(root);
  EXPECT_EQ(Evaluate(root->message->root_node().speed(), 0), 1.0f);
  // The camera manager is not built in a sub-scene; at the top level it is.
  ASSERT_EQ(root->children.size(), 4u);
  const std::optional<SceneNode> top = BuildNodeTree(file->Manager(), ScenePlace::kTopLevel);
  EXPECT_EQ(ChildClasses(*top),
            (std::vector<std::string>{"Scene::SceneCamera", "Scene::SceneCameraManager",
                                      "Scene::SceneModel", "Scene::SceneBulletAction",
                                      "Scene::SceneEffect"}));
  // The debris effect from the hit on, with the cube as its attach model;
  // tools/effectwriter writes its package.
  const SceneNode& debris = top->children[4];
  EXPECT_EQ(debris.message->start_frame(), 20);
  EXPECT_EQ(ChildClasses(debris), (std::vector<std::string>{"Scene::SceneAttachModel"}));
  EXPECT_EQ(debris.children[0].message->file_holder().file_path(),
            top->children[2].message->file_holder().file_path());
  EXPECT_EQ(debris.message->file_holder().file_path(), "battle/effects/07/07_01_001_00.fgv");

  const SceneEditorPb::BaseNode& camera = *top->children[0].message;
  EXPECT_EQ(camera.camera_id(), 1);
  EXPECT_FLOAT_EQ(camera.camera_node().field_of_view(), 45.0f);
  EXPECT_EQ(Evaluate(camera.position(), 20), (Vec3{-20, 20, 150}));
  EXPECT_EQ(Evaluate(top->children[1].message->camera_manager_node().active_camera(), 33), 1);

  const SceneNode& model = top->children[2];
  const auto* holder = static_cast<const SceneEditorPb::FileHolder*>(
      FindKindMessage(*model.message, SceneEditorPb::NODE_TYPE_FILE_HOLDER));
  ASSERT_NE(holder, nullptr);
  const std::optional<std::string> modelPath = DataPath(holder->file_path());
  ASSERT_TRUE(modelPath);
  EXPECT_TRUE(Exists(*modelPath)) << *modelPath;
  EXPECT_TRUE(holder->model_node().rim_light_enable());
  EXPECT_EQ(Evaluate(holder->model_node().rim_light_color(), 10), (Color3{1, 0.5f, 0.25f}));
  EXPECT_FLOAT_EQ(Evaluate(holder->model_node().rim_light_strength(), 10), 0.8f);
  EXPECT_TRUE(Evaluate(model.message->visible(), 10));
  EXPECT_EQ(model.message->unit_index(), 1);
  EXPECT_EQ(ChildClasses(model),
            (std::vector<std::string>{"Scene::SceneNullLight", "Scene::SceneNullCamera"}));
  EXPECT_EQ(model.children[0].message->name(), "sun");
  EXPECT_EQ(model.children[1].message->name(), "eye");
  EXPECT_NE(FindKindMessage(*model.children[1].message, SceneEditorPb::NODE_TYPE_NULL_CAMERA_NODE),
            nullptr);
}

TEST_F(BattleSceneSampleDataTest, TheBackgroundSceneIsEndlessAndBuildsItsBackground) {
  std::unique_ptr<SceneFile> file = Load("data/battle/bg/scene/1.asp");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->Manager().endless());
  const std::optional<SceneNode> root = BuildNodeTree(file->Manager(), ScenePlace::kSubScene);
  ASSERT_TRUE(root);
  ASSERT_EQ(ChildClasses(*root), (std::vector<std::string>{"Scene::SceneBg"}));
  EXPECT_EQ(
      root->children[0].message->composition_base_node().composition_node().bg_node().bomb_number(),
      1);
  EXPECT_EQ(ChildClasses(root->children[0]), (std::vector<std::string>{"Scene::SceneModel"}));
}

TEST_F(BattleSceneSampleDataTest, TheSampleScenesPlayThroughTheSceneManager) {
  std::unique_ptr<SceneManager> action =
      SceneManager::Build(Load(*ActionScenePath("ms", "t_sample", "G1300U00100", "")), nullptr);
  ASSERT_NE(action, nullptr);
  SceneNodeList nodes;
  action->CollectNodes(nodes);
  std::vector<int> kinds;
  for (const SceneNodeContainer* node : nodes) kinds.push_back(node->GetKind());
  EXPECT_EQ(kinds, (std::vector<int>{1, 11, 12, 14, 10, 9, 66, 67, 6, 15}));
  EXPECT_EQ(action->FindNodeByName("sun")->GetParent(), nodes[3]);
  action->Setup();
  EXPECT_TRUE(action->IsSetUp());
  action->Start();
  const int64_t end = action->GetRoot()->GetEndFrame();
  ASSERT_GT(end, 0);
  for (int64_t frame = 0; frame <= end && !action->IsFinished(); ++frame) {
    action->Advance(1.0f / 30);
  }
  action->Advance(1.0f / 30);
  EXPECT_TRUE(action->IsFinished());
  EXPECT_EQ(action->GetCurrentFrame(), end);

  // The endless background scene never finishes.
  std::unique_ptr<SceneManager> background =
      SceneManager::Build(Load("data/battle/bg/scene/1.asp"), nullptr);
  ASSERT_NE(background, nullptr);
  background->Setup();
  background->Start();
  for (int i = 0; i < 100; ++i) background->Advance(1.0f);
  EXPECT_FALSE(background->IsFinished());
}

TEST_F(BattleSceneSampleDataTest, TheSampleActionSceneLoadsOnALoaderThreadAndPlaysToItsEnd) {
  const std::string path = *ActionScenePath("ms", "t_sample", "G1300U00100", "");
  SceneRecord record;
  record.terrainFlags = 1;
  ScenePlayer player(record);
  bool loaded = false;
  Platform::ThreadDesc desc;
  desc.name = "btl_scene_loader";
  desc.stackSize = 1024 * 1024;
  dav::Thread* thread =
      Platform::Thread::Create(desc, [&] { loaded = player.SyncLoad(path.c_str()); });
  ASSERT_TRUE(Platform::Thread::Join(thread));
  Platform::Thread::Destroy(thread);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(player.IsLoaded());
  const int end = player.GetEndFrame();
  ASSERT_GT(end, 0);
  player.Start();
  for (int frame = 0; frame <= end + 1 && !player.IsFinished(); ++frame) {
    player.Update(1.0f / 30);
  }
  EXPECT_TRUE(player.IsFinished());
  EXPECT_EQ(player.GetCurrentFrame(), end);
}

// The sample attack's bullet raises the sample bomb where the battle is
// fought on a background whose terrain takes bombs (the ground), with the
// tables the map's start-up loads and the packages the sample data holds;
// in space it raises none.
// The sample attack scene speaks: an authored voice of unit 1 with the
// sample hero's line, whose file the sample data holds; the struck unit's
// scene says nothing.
TEST_F(BattleSceneSampleDataTest, TheSampleAttackSceneSpeaks) {
  std::unique_ptr<SceneManager> attack =
      SceneManager::Build(Load("data/battle/scene/general/b100_01_001.asp"), nullptr);
  ASSERT_NE(attack, nullptr);
  auto* voice = dynamic_cast<SceneEditVoice*>(attack->FindNodeByName("pilot voice"));
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->GetUnitSlot(), 1);
  EXPECT_EQ(voice->GetMessage().file_holder().wave_holder().voice_node().voice_chara(),
            "G1300C00100");
  EXPECT_EQ(voice->GetFileName(), "A0001.at9");
  std::unique_ptr<SceneManager> target =
      SceneManager::Build(Load("data/battle/scene/general/t100_01_001.asp"), nullptr);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->FindNodeByName("pilot voice"), nullptr);
}

TEST_F(BattleSceneSampleDataTest, TheSampleBulletLoadsItsBombOnTheGround) {
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder_->Root(), "import masterdata; masterdata.build('.')", &generated))
      << generated;
  ASSERT_TRUE(EffectWriter::WriteSampleEffects(folder_->Root()));
  ASSERT_TRUE(Database::loadResidentData());
  LoadResidentTables();
  struct Release {
    ~Release() {
      Btl::ResetResources();
      ReleaseResidentTables();
      Database::ReleaseResidentData();
      Language::ReleaseAllTables();
    }
  } release;
  ASSERT_NE(GetBombData(), nullptr);

  for (const auto& [background, bomb] : {std::pair{"GR_001", true}, std::pair{"SP_001", false}}) {
    SCOPED_TRACE(background);
    SceneRecord record = testing::PlayRecord();
    record.bgs[0].code = static_cast<uint32_t>(background[0]) << 24 |
                         static_cast<uint32_t>(background[1]) << 16 | 1u;
    // The attacker's first hitting shot: the sample bullet's code.
    record.shots.hitBullets[0] = ShotEntry{1, 1, 0, 0, {}, (1u << 27) | 1000000u, 0, {}};
    ScenePlayer player(record);
    ASSERT_TRUE(player.SyncLoad("data/battle/scene/general/b100_01_001.asp"));
    const auto* bullet = dynamic_cast<const SceneBulletAction*>(
        testing::TopManager(player).FindNodeByName("bullet"));
    ASSERT_NE(bullet, nullptr);
    ASSERT_TRUE(bullet->IsActive());
    EXPECT_NE(bullet->GetEffectFactory(), nullptr) << "the sample hit effect";
    EXPECT_EQ(bullet->GetBombFactory() != nullptr, bomb);
  }
}

}  // namespace
}  // namespace Scene
