// The sample battle scenes, written by the Python tool with its own small
// encoder, read by the scene reader: the tree, the kinds and the timelines
// are those the tool meant, and the model they name is in the sample data.
// The tool writes into a data folder the file layer serves, so the scenes
// also load as the game loads them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "common/source/module/battle/scene/sceneburner.h"
#include "common/source/module/battle/scene/scenecutin.h"
#include "common/source/module/battle/scene/sceneeffect.h"
#include "common/source/module/battle/scene/sceneexternal.h"
#include "common/source/module/battle/scene/scenefile.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/scenepath.h"
#include "common/source/module/battle/scene/sceneplayer.h"
#include "common/source/module/battle/scene/sceneposteffect.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/scenescreeneffect.h"
#include "common/source/module/battle/scene/scenesequence.h"
#include "common/source/module/battle/scene/scenesprite.h"
#include "common/source/module/battle/scene/scenessa.h"
#include "common/source/module/battle/scene/scenetables.h"
#include "common/source/module/battle/scene/scenetrigger.h"
#include "common/source/module/battle/scene/scenevoice.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "common/source/module/battle/scene/timeline.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/language/language.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/thread/thread.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "tools/effectwriter/sampleeffects.h"
#include "tools/modelsample/sampleexs.h"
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
  ASSERT_TRUE(ModelSample::WriteSampleExs(folder.Root()));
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

int g_sampleEnds = 0;
int g_sampleResults = 0;

// The scenes of the sample slate show the battle display from their start
// and end through their chapters at their last frame; the result scenes
// ask for the battle's result there first.
TEST_F(BattleSceneSampleDataTest, TheSlateScenesTurnTheDisplayOnAndEndThroughTheirChapters) {
  for (const char* path : {"data/battle/scene/general/b100_01_001.asp",
                           "data/battle/scene/general/destroy_samplea.asp",
                           "data/battle/scene/custom/res/result_sample.asp"}) {
    SCOPED_TRACE(path);
    const bool result = std::string(path).find("/res/") != std::string::npos;
    SceneResource resource;  // outlives the scene's nodes
    std::unique_ptr<SceneManager> scene = SceneManager::Build(Load(path), nullptr);
    ASSERT_NE(scene, nullptr);
    auto* trigger = dynamic_cast<SceneUiTrigger*>(scene->FindNodeByName("ui trigger"));
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->GetUiKind(), 0) << "On";
    SceneNodeContainer* chapter = scene->FindNodeByName(result ? "result chapter" : "end chapter");
    ASSERT_NE(dynamic_cast<SceneEndChapter*>(chapter), nullptr);
    EXPECT_EQ(dynamic_cast<SceneResultChapter*>(chapter) != nullptr, result);
    SceneRecord record;
    record.terrainFlags = 1;
    resource.CopyRecord(record);
    resource.SetEndCallback([] { ++g_sampleEnds; });
    resource.SetResultCallback([] { return ++g_sampleResults; });
    scene->SetSceneResource(&resource);
    scene->Setup();
    scene->Start();
    g_sampleEnds = g_sampleResults = 0;
    const int64_t end = scene->GetRoot()->GetEndFrame();
    for (int64_t frame = 0; frame < end; ++frame) scene->Advance(1.0f / 30);
    EXPECT_EQ(g_sampleEnds, 0) << "not before the last frame";
    for (int i = 0; i < 3; ++i) scene->Advance(1.0f / 30);
    EXPECT_TRUE(scene->IsFinished());
    EXPECT_EQ(g_sampleEnds, 1);
    EXPECT_EQ(g_sampleResults, result ? 1 : 0);
  }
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

// The sample attack scene shows the sample pilot's character cut-in (the
// record's slot 0, as the battle's cut-in table gives it): the scene
// stops on the trigger, holds while the portrait holds and goes on to its
// end; its inset shows the cockpit pictures the record names and the
// pilot's face speaking the inset's voice line; the cross cut-in system
// scene holds the four portraits and voices a cross cut-in fills.
TEST_F(BattleSceneSampleDataTest, TheSampleAttackScenePausesForThePilotsCutin) {
  SceneRecord record = testing::PlayRecord();
  CutinSlot& slot = record.cutins.slots[0];
  slot.kind = 1;
  std::snprintf(slot.chara.name, sizeof(slot.chara.name), "c01");
  // As the battle's cut-in set gives them: the information table's
  // cockpit name cut to six characters, the background table's name.
  std::memcpy(slot.chara.cockpit, "cockpi", 6);
  std::snprintf(slot.chara.cockpitBg, sizeof(slot.chara.cockpitBg), "cb_001");
  Database::PackedSpecId pilot;
  ASSERT_TRUE(pilot.Parse("G1300C00100"));
  slot.chara.chara = pilot.value;
  ScenePlayer player(record);
  ASSERT_TRUE(player.SyncLoad("data/battle/scene/general/b100_01_001.asp"));
  player.Start();
  SceneManager& top = testing::TopManager(player);
  ASSERT_NE(top.GetCutinManager(), nullptr);
  ICutin* cutin = top.GetCutinManager()->GetCutin(0);
  ASSERT_NE(cutin, nullptr);
  ASSERT_TRUE(cutin->IsLoaded()) << "the portrait scene is in the sample data";
  auto* chara = dynamic_cast<SceneCharaCutin*>(cutin);
  ASSERT_NE(chara, nullptr);
  EXPECT_EQ(chara->GetLipKind(), 1) << "its lip package's animation name ends in x";
  SceneManager* inset = chara->GetSubSceneManager();
  auto* cockpit = dynamic_cast<SceneCockpit*>(inset->FindNodeByName("cockpit"));
  ASSERT_NE(cockpit, nullptr);
  EXPECT_EQ(cockpit->GetFilePath(), "data/battle/cutin/tex_cp/cockpi/cockpi_x.dds");
  EXPECT_TRUE(Exists(cockpit->GetFilePath()));
  auto* cockpitBg = dynamic_cast<SceneCockpitBg*>(inset->FindNodeByName("cockpit bg"));
  ASSERT_NE(cockpitBg, nullptr);
  EXPECT_TRUE(Exists(cockpitBg->GetFilePath())) << cockpitBg->GetFilePath();
  auto* face = dynamic_cast<SceneSsaBase*>(inset->FindNodeByName("face"));
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(face->IsLipSync()) << "the lip package loads";
  EXPECT_EQ(chara->GetLipSyncTarget(), face);
  auto* voice = dynamic_cast<SceneEditVoice*>(inset->FindNodeByName("pilot voice"));
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(face->GetLipSyncVoice(), static_cast<ILipSyncVoice*>(voice));
  EXPECT_FALSE(voice->AreChecksEnabled());
  ASSERT_NE(face->GetPlayer(), nullptr);
  EXPECT_EQ(face->GetPlayer()->GetAnimationCount(), 3) << "closed, half-open, open";
  EXPECT_EQ(cutin->GetStopInFrame(), 10);
  EXPECT_EQ(cutin->GetStopOutFrame(), 30);
  EXPECT_EQ(top.GetStopFrames(), std::vector<int64_t>{30});
  int framesOnTrigger = 0;
  bool shown = false;
  const int end = player.GetEndFrame();
  for (int i = 0; i < 4 * end && !player.IsFinished(); ++i) {
    player.Update(1.0f / 30);
    shown = shown || player.IsCutinPlaying();
    if (player.GetCurrentFrame() == 30) ++framesOnTrigger;
  }
  EXPECT_TRUE(shown);
  EXPECT_GE(framesOnTrigger, 20) << "the scene holds for the portrait's hold";
  EXPECT_TRUE(player.IsFinished());
  EXPECT_TRUE(cutin->IsFinished());

  std::unique_ptr<SceneManager> cross =
      SceneManager::Build(Load("data/battle/cutin/system/cross_cutin_system.asp"), nullptr);
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(cross->GetGeneralCutins().size(), 4u);
  EXPECT_EQ(cross->GetCrossCutinVoices().size(), 4u);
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

// Every battle background of the sample master data gives the sample
// cockpit background, whose picture the sample data holds.
TEST_F(BattleSceneSampleDataTest, TheSampleBackgroundsNameTheSampleCockpitBackground) {
  const std::string bytes = Read(kCockpitBgTablePath);
  std::unique_ptr<SceneCockpitBgData> table =
      SceneCockpitBgData::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_NE(table, nullptr);
  for (const char* name : {"SP_001", "GR_001", "SE_001"}) {
    const uint32_t code = uint32_t{static_cast<uint8_t>(name[0])} << 24 |
                          uint32_t{static_cast<uint8_t>(name[1])} << 16 | 1u;
    EXPECT_EQ(table->Value(code), "cb_001") << name;
  }
  EXPECT_TRUE(Exists("data/battle/cutin/tex_bg/cb_001.dds"));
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
    // The shot scene's letter box, colour filter (the table's filter 1),
    // bloom and spark.
    SceneManager& manager = testing::TopManager(player);
    EXPECT_NE(dynamic_cast<SceneLetterBox*>(manager.FindNodeByName("letter box")), nullptr);
    EXPECT_NE(dynamic_cast<SceneBloom*>(manager.FindNodeByName("bloom")), nullptr);
    const auto* filter = dynamic_cast<const SceneFilter*>(manager.FindNodeByName("filter"));
    ASSERT_NE(filter, nullptr);
    EXPECT_NE(filter->GetSet(), nullptr);
    // Its spark: the image sequence of the sample package.
    const auto* spark = dynamic_cast<const SceneSra*>(manager.FindNodeByName("spark"));
    ASSERT_NE(spark, nullptr);
    ASSERT_NE(spark->GetPackage(), nullptr);
    EXPECT_EQ(spark->GetPackage()->GetFrames().size(), 4u);
  }
}

// The sample attack plays its first unit's own action scene, chosen by the
// unit's action code and motion folder, whose burner trigger shows the
// burner's start sparks, the debris of its attach model, then the end
// sparks.
TEST_F(BattleSceneSampleDataTest, TheUnitsOwnActionSceneBurnsItsBurner) {
  ASSERT_TRUE(EffectWriter::WriteSampleEffects(folder_->Root()));
  struct Release {
    ~Release() { Btl::ResetResources(); }
  } release;
  for (const char* suffix : {"", "_g"}) {
    SCOPED_TRACE(suffix);
    SceneRecord record = testing::PlayRecord();
    Database::PackedSpecId unit;
    ASSERT_TRUE(unit.Parse("G1300U00100"));
    record.units[0].unitId = unit.value;
    std::snprintf(record.units[0].actionCodes[1], 5, "t001");
    std::snprintf(record.units[0].motionSuffix, 6, "%s", suffix);
    ScenePlayer player(record);
    ASSERT_TRUE(player.SyncLoad("data/battle/scene/general/b100_01_001.asp"));
    auto* action =
        dynamic_cast<SceneMsActionScene*>(testing::TopManager(player).FindNodeByName("unit"));
    ASSERT_NE(action, nullptr);
    SceneManager* own = action->GetSubSceneManager();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetFileName(),
              std::string("data/battle/action_scene/target/ms/G1300U00100/motion") + suffix +
                  "/t001.asp");
    auto* burner = dynamic_cast<SceneNormalBurnerSource*>(own->FindNodeByName("burner"));
    auto* trigger = dynamic_cast<SceneBurnerTrigger*>(own->FindNodeByName("burner trigger"));
    ASSERT_NE(burner, nullptr);
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(burner->GetAttachModel(), nullptr);
    EXPECT_EQ(trigger->GetSources(), SceneNodeList{burner});
    const int start = burner->GetStartLength();
    ASSERT_GT(start, 0);
    using Part = SceneBurnerSource::Part;
    std::vector<Part> shown;  // the part of each frame, in turn
    player.Start();
    for (int frame = 0; frame < 90; ++frame) {
      player.Update(1.0f / 30);
      for (const Part part : {Part::kStart, Part::kMain, Part::kEnd}) {
        if (burner->GetShownFrame(part) >= 0 && (shown.empty() || shown.back() != part))
          shown.push_back(part);
      }
    }
    EXPECT_EQ(shown, (std::vector<Part>{Part::kStart, Part::kMain, Part::kEnd}));
  }
}

// The sample attack's unit effect has no package of its own: its unit's
// first effect code names one (the debris, which the sample effects hold),
// and a unit without a code leaves it out of the scene.
TEST_F(BattleSceneSampleDataTest, TheUnitEffectPlaysThePackageItsUnitsCodeNames) {
  ASSERT_TRUE(EffectWriter::WriteSampleEffects(folder_->Root()));
  struct Release {
    ~Release() { Btl::ResetResources(); }
  } release;
  for (const int32_t code : {7010000, 0}) {
    SCOPED_TRACE(code);
    SceneRecord record = testing::PlayRecord();
    record.units[0].unitId = 1;
    record.units[0].effectCodes[0] = code;
    ScenePlayer player(record);
    ASSERT_TRUE(player.SyncLoad("data/battle/scene/general/b100_01_001.asp"));
    auto* effect = dynamic_cast<SceneSwitchingEffect*>(
        testing::TopManager(player).FindNodeByName("unit effect"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->IsActive(), code != 0);
    if (code != 0) {
      EXPECT_EQ(effect->GetFilePath(), "data/battle/effects/07/07_01_001_00.fgv");
      EXPECT_NE(effect->GetPlayingEffect(), nullptr) << "the package is in the sample data";
      EXPECT_NE(effect->GetAttachModel(), nullptr);
    }
  }
}

}  // namespace
}  // namespace Scene
