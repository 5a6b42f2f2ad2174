// Model nodes on the device: a scene loaded by the scene player draws its
// model through the scene camera the camera manager picks, so the model
// covers the pixels that camera looks at and no others; the model's
// animation and light blocks follow the node's timelines; the sample
// action scene shows the sample cube; effects play on the node's clock.

#include "common/source/module/battle/scene/scenemodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/scenebullet.h"
#include "common/source/module/battle/scene/scenecutin.h"
#include "common/source/module/battle/scene/sceneeffect.h"
#include "common/source/module/battle/scene/sceneexternal.h"
#include "common/source/module/battle/scene/scenepath.h"
#include "common/source/module/battle/scene/testsupport/drawsuite.h"
#include "common/source/module/battle/scene/testsupport/effectsystem.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/thread/thread.h"
#include "engine/effect/effect.h"
#include "engine/effect/effectfactory.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/offscreenlayer.h"
#include "engine/layer/view.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/scenegraph/animation.h"
#include "engine/scenegraph/scene.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "tools/effectwriter/effectwriter.h"
#include "tools/effectwriter/sampleeffects.h"
#include "tools/layoutsample/zipwriter.h"
#include "tools/modelsample/samplemodel.h"

namespace Scene {
namespace {

using testing::AddKey;
using testing::AddModel;
using testing::AddNode;
using testing::LoadPlayer;
using testing::MakeRoot;
using testing::TopManager;

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr const char* kCube = "battle/scene/t/cube.pmdl";
constexpr const char* kTurn = "battle/scene/t/cube.panm";

using Pixel = std::array<int, 3>;

// One window and draw manager for the suite: each test draws whole frames
// of its own.
class SceneContentDrawTest : public testing::DrawSuiteTest {
 protected:
  static void SetUpTestSuite() {
    // The sample data's battle scenes and models, written by their tools
    // before any graphics (writing the model ends every live model scene).
    sample_ = new dav::filesystem::test::TempFolder();
    sampleWritten_ = native::testing::GenerateSampleData(
                         sample_->Path(), "import battlescenes; battlescenes.build('.')") &&
                     ModelSample::WriteSampleData(sample_->Path()) &&
                     EffectWriter::WriteSampleEffects(sample_->Path());
    OpenDisplay(kWidth, kHeight, "model node", true);
  }
  static void TearDownTestSuite() {
    CloseDisplay();
    delete sample_;
    sample_ = nullptr;
  }

  void SetUp() override {
    DrawSuiteTest::SetUp();
    if (IsSkipped()) return;
    // The sample cube (60 across, at the origin of its model) and its
    // animation library, where battle scenes find their models.
    std::unique_ptr<dav::ModelDrawer> cube = ModelSample::BuildCube();
    folder_.Write(std::string("data/") + kCube, testing::Bytes(dav::WriteModel(*cube)));
    folder_.Write(std::string("data/") + kTurn,
                  testing::Bytes(dav::WriteAnimationLibrary(ModelSample::BuildAnimations())));
    layer_ = dav::DrawManager::Get3dLayers().defaultLayer;
    ASSERT_NE(layer_, nullptr);
    savedCamera_ = layer_->view->camera;
  }
  void TearDown() override {
    if (layer_ != nullptr) layer_->view->camera = savedCamera_;
    Btl::ResetResources();
  }

  // A scene of the cube model at the origin and cameras at (x, 0, z), each
  // numbered by its place from 1, with the camera manager choosing camera 1
  // from frame 0, camera 2 from frame 3 and so on.
  static SceneEditorPb::SceneManager CubeScene(const std::vector<std::pair<float, float>>& eyes) {
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* root = MakeRoot(scene, 100);
    AddModel(root, "cube", kCube, kTurn);
    auto* active = AddNode(root, SceneEditorPb::NODE_TYPE_CAMERA_MANAGER_NODE, "cameras")
                       ->mutable_camera_manager_node()
                       ->mutable_active_camera();
    int number = 0;
    for (const auto& [x, z] : eyes) {
      ++number;
      SceneEditorPb::BaseNode* camera =
          AddNode(root, SceneEditorPb::NODE_TYPE_CAMERA_NODE, "camera " + std::to_string(number));
      camera->set_camera_id(number);
      camera->mutable_camera_node()->set_near_clip(1.0f);
      camera->mutable_camera_node()->set_far_clip(10000.0f);
      camera->mutable_camera_node()->set_field_of_view(45.0f);
      AddKey(camera->mutable_position(), 0, x, 0, z);
      AddKey(active, static_cast<float>(3 * (number - 1)), static_cast<float>(number));
    }
    return scene;
  }

  // One game frame of the player; the window pixels at the middle and
  // near a corner.
  std::pair<Pixel, Pixel> Frame(ScenePlayer& player) {
    player.Update(1.0f / 30);
    dav::DrawManager::Update(0.0f);
    player.Draw();
    dav::DrawManager::Draw();
    const std::pair<Pixel, Pixel> pixels = ReadPixels();
    dav::DrawManager::EndFrame();
    return pixels;
  }
  // The drawn frame's pixels at the middle and near a corner.
  static std::pair<Pixel, Pixel> ReadPixels() {
    dav::gl::Finish();
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    dav::gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    return {ReadPixel(kWidth / 2, kHeight / 2), ReadPixel(4, 4)};
  }
  // One pixel of the drawn frame, from the top left; after ReadPixels.
  static Pixel ReadPixel(int x, int y) {
    uint8_t p[4] = {};
    dav::gl::ReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Pixel{p[0], p[1], p[2]};
  }

  static dav::filesystem::test::TempFolder* sample_;
  static bool sampleWritten_;
  ScriptTest::DataFolder folder_;
  dav::Layer* layer_ = nullptr;
  dav::Camera* savedCamera_ = nullptr;
};

dav::filesystem::test::TempFolder* SceneContentDrawTest::sample_ = nullptr;
bool SceneContentDrawTest::sampleWritten_ = false;

TEST_F(SceneContentDrawTest, TheModelCoversWhatTheSceneCameraLooksAtAndNothingElse) {
  // Cameras look along -z: moved 400 aside, or behind the cube looking
  // away, the cube is out of view; from +300 it fills the middle.
  auto player = LoadPlayer(folder_, CubeScene({{400, 300}, {0, -300}, {0, 300}}));
  ASSERT_NE(player, nullptr);
  player->SetUseSceneCamera(true);
  const auto [asideMiddle, background] = Frame(*player);
  EXPECT_EQ(asideMiddle, background) << "nothing in view: the background everywhere";
  EXPECT_NE(layer_->view->camera, savedCamera_) << "the scene's camera is in use";
  // The layers take the camera of the frame before each update.
  for (int frame = 2; frame < 5; ++frame) Frame(*player);
  EXPECT_EQ(Frame(*player).first, background) << "looking away from behind";
  for (int frame = 6; frame < 8; ++frame) Frame(*player);
  const auto [middle, corner] = Frame(*player);
  EXPECT_NE(middle, background) << "the cube covers the middle";
  EXPECT_GT(middle[0] + middle[1] + middle[2], 60) << "lit, not black";
  EXPECT_EQ(corner, background) << "and leaves the corner alone";
}

TEST_F(SceneContentDrawTest, TheAnimationAndLightsFollowTheNodesTimelines) {
  SceneEditorPb::SceneManager scene = CubeScene({{0, 300}});
  SceneEditorPb::BaseNode* cube = scene.mutable_root()->mutable_children(0);
  cube->set_loop(true);
  SceneEditorPb::ModelNode* model = cube->mutable_file_holder()->mutable_model_node();
  model->set_rim_light_enable(true);
  model->set_rim_light_height_enable(true);
  AddKey(model->mutable_rim_light_strength(), 0, 0.0f, 0.02f);  // 0.02 a frame
  AddKey(model->mutable_rim_light_strength(), 1000, 20.0f);
  AddKey(model->mutable_rim_light_attenuation(), 0, 3.0f);
  AddKey(model->mutable_rim_light_height(), 0, 7.0f);
  auto* rimColour = model->mutable_rim_light_color()->add_keys();
  rimColour->set_time(0);
  rimColour->mutable_coefficients()->mutable_row0()->set_x(1.0f);
  rimColour->mutable_coefficients()->mutable_row0()->set_y(0.5f);
  model->set_hemisphere_light_enable(true);
  AddKey(model->mutable_hemisphere_sky_strength(), 0, 0.25f);
  AddKey(model->mutable_hemisphere_ground_strength(), 0, 0.75f);
  // The attached copy updates the same blocks but is never drawn.
  SceneEditorPb::BaseNode* attached = AddModel(scene.mutable_root(), "attached", kCube, kTurn);
  attached->set_type(SceneEditorPb::NODE_TYPE_ATTACH_MODEL_NODE);
  *attached->mutable_file_holder()->mutable_model_node() = *model;
  attached->mutable_file_holder()->mutable_model_node()->mutable_attach_model_node();

  auto player = LoadPlayer(folder_, scene);
  ASSERT_NE(player, nullptr);
  player->SetUseSceneCamera(true);
  SceneManager& manager = TopManager(*player);
  auto* drawn = dynamic_cast<SceneModel*>(manager.FindNodeByName("cube"));
  auto* kept = dynamic_cast<SceneAttachModel*>(manager.FindNodeByName("attached"));
  ASSERT_NE(drawn, nullptr);
  ASSERT_NE(kept, nullptr);
  dav::Scene* model3d = drawn->GetDrawer().GetScene();
  ASSERT_NE(model3d, nullptr);
  const Pixel first = Frame(*player).first;
  while (drawn->GetLocalFrame() < 44) player->Update(1.0f / 30);
  Frame(*player);
  ASSERT_EQ(drawn->GetLocalFrame(), 45);
  EXPECT_FLOAT_EQ(model3d->FindNode("body")->animationTime, 1.5f);
  EXPECT_TRUE(model3d->GetRoot()->animationLoop) << "the node's loop flag";
  EXPECT_NE(Frame(*player).first, first) << "the cube has turned and changed colour";

  for (SceneModel* node : {drawn, static_cast<SceneModel*>(kept)}) {
    const dav::RimLightParameter& rim = node->GetDrawer().renderObject.GetRimLightParameter();
    EXPECT_TRUE(rim.enable);
    EXPECT_TRUE(rim.heightEnable);
    EXPECT_FLOAT_EQ(rim.height, 7.0f);
    EXPECT_FLOAT_EQ(rim.attenuation, 3.0f);
    EXPECT_FLOAT_EQ(rim.color.r, 1.0f);
    EXPECT_FLOAT_EQ(rim.color.g, 0.5f);
    EXPECT_NEAR(rim.intensity, 0.02f * node->GetLocalFrame(), 1e-5f);
    const dav::HemisphereLightParameter& hemisphere =
        node->GetDrawer().renderObject.GetHemisphereLightParameter();
    EXPECT_TRUE(hemisphere.enable);
    EXPECT_FLOAT_EQ(hemisphere.skyIntensity, 0.25f);
    EXPECT_FLOAT_EQ(hemisphere.groundIntensity, 0.75f);
  }
  EXPECT_NE(drawn->GetRenderNode(), nullptr);
  EXPECT_EQ(kept->GetRenderNode(), nullptr) << "an attach model is never submitted";
}

std::vector<std::pair<int, int>> sampleHits;
void RecordSampleHit(int shotNo, int unitIndex) { sampleHits.emplace_back(shotNo, unitIndex); }

// The sample action scene as a battle plays it: loaded by a scene player
// on a loader thread holding the renderer's worker context, and seen
// through the scene's own camera; its bullet, the record's first hitting
// one, hits the target, shaking the camera.
TEST_F(SceneContentDrawTest, TheSampleActionSceneShowsTheCubeThroughItsCamera) {
  ASSERT_TRUE(sampleWritten_);
  std::filesystem::copy(
      sample_->Path() + "/data", folder_.Root() + "/data",
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  // With nothing drawn: the background colour.
  dav::DrawManager::Update(0.0f);
  dav::DrawManager::Draw();
  const Pixel background = ReadPixels().first;
  dav::DrawManager::EndFrame();

  // The effect system as the game starts it: the bullet's effect is drawn.
  const testing::EffectSystem effects;
  ASSERT_TRUE(effects.Started());
  const std::string path = *ActionScenePath("ms", "t_sample", "G1300U00100", "");
  SceneRecord record = testing::PlayRecord();
  record.sceneKind = 3;
  record.shots.hitBullets[0] = ShotEntry{1, 1, 0, 0, {}, (1u << 27) | 1000000u, 0, {}};
  ScenePlayer player(record);
  bool loaded = false;
  Platform::ThreadDesc desc;
  desc.name = "btl_scene_loader";
  desc.stackSize = 1024 * 1024;
  dav::Thread* thread = Platform::Thread::Create(desc, [&] {
    Btl::AcquireLoaderContext();
    loaded = player.SyncLoad(path.c_str());
    Btl::ReleaseLoaderContext();
  });
  ASSERT_TRUE(Platform::Thread::Join(thread));
  Platform::Thread::Destroy(thread);
  ASSERT_TRUE(loaded);
  player.SetUseSceneCamera(true);
  player.SetHitCallback(RecordSampleHit);
  sampleHits.clear();
  player.Start();
  const auto [middle, corner] = Frame(player);
  EXPECT_NE(layer_->view->camera, savedCamera_) << "seen through the scene's camera";
  EXPECT_NE(middle, background) << "the cube covers the middle of the view";
  EXPECT_GT(middle[0] + middle[1] + middle[2], 60) << "lit, not black";
  EXPECT_EQ(corner, background) << "and not the corner: the camera stands back from it";

  // The bullet's trigger starts at frame 20 on the effect's hit frame (6);
  // the shock of effect frame 8 comes two frames later.
  SceneManager& top = TopManager(player);
  auto* hit = dynamic_cast<SceneBulletTrigger*>(top.FindNodeByName("hit"));
  ASSERT_NE(hit, nullptr);
  ASSERT_NE(hit->GetHitInstance(), nullptr) << "the sample bullet's package";
  const SceneImpulseGenerator& shake = hit->GetSceneResource()->GetImpulseGenerator();
  int shakeFrame = -1;
  while (top.GetCurrentFrame() < 30) {
    Frame(player);
    if (shakeFrame < 0 && shake.GetAmplitude() > 0.0) shakeFrame = top.GetCurrentFrame();
    EXPECT_EQ(sampleHits.size(), top.GetCurrentFrame() >= 20 ? 1u : 0u)
        << "frame " << top.GetCurrentFrame();
  }
  EXPECT_EQ(shakeFrame, 22);
  EXPECT_EQ(sampleHits, (std::vector<std::pair<int, int>>{{1, 0}}));

  // From the hit on, the debris effect throws copies of its attach model
  // child, the cube.
  auto* debris = dynamic_cast<SceneEffect*>(top.FindNodeByName("debris"));
  ASSERT_NE(debris, nullptr);
  ASSERT_NE(debris->GetAttachModel(), nullptr);
  dav::effect::PlayingEffect* thrown = debris->GetPlayingEffect();
  ASSERT_NE(thrown, nullptr) << "the sample debris package";
  const dav::effect::Root& root = thrown->GetRoot();
  ASSERT_GT(root.ModelDrawerCount(), 0u);
  for (std::size_t i = 0; i < root.ModelDrawerCount(); ++i) {
    const dav::ModelDrawer* copy = root.GetModelDrawer(static_cast<int32_t>(i));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetScene(), nullptr);
    EXPECT_EQ(copy->GetScene()->renderObjects.size(),
              debris->GetAttachModel()->GetScene()->renderObjects.size());
  }
  EXPECT_FALSE(root.ModelInstances().empty());
  EXPECT_FALSE(root.Emitters().empty());
}

// An effect node's model nodes show the model of its attach model child,
// placed by their particles: without such a child nothing is seen.
TEST_F(SceneContentDrawTest, AnEffectsModelNodesShowItsAttachModelChild) {
  // One model particle of full size at the effect's place, in a package
  // where the node's file finds it.
  EffectWriter::EffectStream stream;
  stream.records.push_back(EffectWriter::RootRecord{0, "", 0, 0});
  stream.records.push_back(EffectWriter::OneParticleNode(dav::effect::NodeKind::kModel));
  const std::vector<uint8_t> definition = EffectWriter::Encode(stream);
  LayoutSample::ZipWriter zip;
  zip.Add("001.fgv", std::string(definition.begin(), definition.end()));
  folder_.Write("data/battle/effects/07/07_02_00.zip", zip.Finish());
  const testing::EffectSystem effects;
  ASSERT_TRUE(effects.Started());
  for (const bool attached : {false, true}) {
    SCOPED_TRACE(attached);
    SceneEditorPb::SceneManager scene = CubeScene({{0, 300}});
    scene.mutable_root()->mutable_children()->DeleteSubrange(0, 1);  // no cube of its own
    SceneEditorPb::BaseNode* effect =
        AddNode(scene.mutable_root(), SceneEditorPb::NODE_TYPE_EFFECT_NODE, "effect");
    effect->mutable_file_holder()->set_file_path("battle/effects/07/07_02_001_00.fgv");
    effect->mutable_file_holder()->mutable_effect_base_node()->mutable_effect_node();
    if (attached) {
      SceneEditorPb::BaseNode* child = AddModel(effect, "attached", kCube, kTurn);
      child->set_type(SceneEditorPb::NODE_TYPE_ATTACH_MODEL_NODE);
      child->mutable_file_holder()->mutable_model_node()->mutable_attach_model_node();
    }
    auto player = LoadPlayer(folder_, scene);
    ASSERT_NE(player, nullptr);
    player->SetUseSceneCamera(true);
    auto* node = dynamic_cast<SceneEffect*>(TopManager(*player).FindNodeByName("effect"));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetPlayingEffect(), nullptr);
    EXPECT_EQ(node->GetAttachModel() != nullptr, attached);
    std::pair<Pixel, Pixel> pixels;
    for (int i = 0; i < 4; ++i) pixels = Frame(*player);
    const auto [middle, corner] = pixels;
    if (!attached) {
      EXPECT_EQ(middle, corner) << "no model: nothing in view";
      continue;
    }
    EXPECT_NE(middle, corner) << "the copy of the cube covers the middle";
    EXPECT_GT(middle[0] + middle[1] + middle[2], 60) << "lit, not black";
  }
}

TEST_F(SceneContentDrawTest, EffectsShowTheNodesFrameAndFollowTheNodeTheyName) {
  testing::WriteSampleSparks(folder_);
  // The effect system as the game starts it: its manager steps the effects
  // in the draw manager's frame.
  const testing::EffectSystem effects;
  ASSERT_TRUE(effects.Started());
  SceneEditorPb::SceneManager scene = CubeScene({{0, 300}});
  SceneEditorPb::BaseNode* root = scene.mutable_root();
  SceneEditorPb::BaseNode* mark = AddNode(root, SceneEditorPb::NODE_TYPE_COMPOSITION_NODE, "mark");
  auto* rising = mark->mutable_position()->add_keys();  // 2 a frame
  rising->set_time(0);
  rising->mutable_coefficients()->mutable_row1()->set_y(2.0f);
  SceneEditorPb::BaseNode* effect =
      AddNode(root, SceneEditorPb::NODE_TYPE_SWITCHING_EFFECT_NODE, "effect", 5);
  effect->set_frame_offset(3);
  auto* base = effect->mutable_file_holder()->mutable_effect_base_node();
  base->set_follow_node_name("mark");
  AddKey(base->mutable_se_volume_percent(), 0, 40);
  testing::SelectSampleSparks(base->mutable_effect_node()->mutable_switching_effect_node());
  auto player = LoadPlayer(folder_, scene);
  ASSERT_NE(player, nullptr);
  player->SetUseSceneCamera(true);
  auto* node = dynamic_cast<SceneSwitchingEffect*>(TopManager(*player).FindNodeByName("effect"));
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->GetEffectFactory(), nullptr);
  dav::effect::PlayingEffect* playing = node->GetPlayingEffect();
  ASSERT_NE(playing, nullptr);
  EXPECT_EQ(node->GetLinkedNode(), TopManager(*player).FindNodeByName("mark"));
  EXPECT_TRUE(node->GetLinkedNode()->IsReferenced());
  for (int i = 0; i < 12; ++i) Frame(*player);
  Frame(*player);
  EXPECT_NE(node->GetRenderNode(), nullptr) << "submitted to the layer";
  EXPECT_EQ(playing->speed, 0.0f) << "the node's clock, not the effect's own";
  // The effect shows the frame the node set before this frame's update.
  EXPECT_NEAR(playing->GetCurrentFrame(), node->GetLocalFrame() + 3, 1);
  EXPECT_FLOAT_EQ(playing->GetVolume(), 0.4f);
  const int markFrame = TopManager(*player).FindNodeByName("mark")->GetLocalFrame();
  auto* drawer = static_cast<dav::effect::EffectDrawer*>(playing);
  EXPECT_FLOAT_EQ(drawer->position.y, 2.0f * markFrame) << "at the followed node";
  node->StopSe();
  player.reset();  // the effects go before their system
}

TEST_F(SceneContentDrawTest, NullCamerasAndOffsetNullsPlaceWhatTheyBindTo) {
  folder_.Write("data/battle/scene/t/rig.pmdl", testing::RigModelFile());
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 100);
  AddKey(root->mutable_root_node()->mutable_shake_scale_percent(), 0, 100);
  SceneEditorPb::BaseNode* model = AddModel(root, "rig", "battle/scene/t/rig.pmdl");
  SceneEditorPb::BaseNode* eye = AddNode(model, SceneEditorPb::NODE_TYPE_NULL_CAMERA_NODE, "eye");
  AddKey(eye->mutable_position(), 0, 5, 6, 7);
  // The unit's height reaches an offset null only with bit 24.
  SceneEditorPb::BaseNode* lifted =
      AddNode(model, SceneEditorPb::NODE_TYPE_NULL_NODE, "offset_null");
  lifted->set_variation_mask(lifted->variation_mask() | (1u << 24));
  lifted->set_unit_index(1);
  AddNode(lifted, SceneEditorPb::NODE_TYPE_COMPOSITION_NODE, "on the offset");
  SceneRecord record = testing::PlayRecord();
  record.units[0].unitId = 1;
  record.units[0].yOffset = 4.0f;
  auto player = LoadPlayer(folder_, scene, record);
  ASSERT_NE(player, nullptr);
  SceneManager& top = TopManager(*player);
  SceneNodeContainer* rig = top.FindNodeByName("rig");
  dav::Camera* camera = rig->FindCamera("eye");
  ASSERT_NE(camera, nullptr);
  auto frame = [&](bool paused) {
    player->Update(1.0f / 30);
    if (paused) top.Pause();
    dav::DrawManager::Update(0.0f);
    player->Draw();
    dav::DrawManager::Draw();
    dav::DrawManager::EndFrame();
    return camera->position;
  };
  EXPECT_EQ(frame(false), (dav::math::Vector3{5, 6, 7})) << "no shake: the node's place exactly";
  EXPECT_EQ(rig->FindRenderNode("offset_null")->position, (dav::math::Vector3{0, 4, 0}));

  rig->GetSceneResource()->GetImpulseGenerator().Start(100, 30, 30);
  const double amplitude = rig->GetSceneResource()->GetImpulseGenerator().GetOffset();
  ASSERT_GT(amplitude, 0.0);
  const dav::math::Vector3 shaken = frame(false);
  EXPECT_FLOAT_EQ(shaken.y, 6.0f) << "the shake moves only across the ground";
  EXPECT_LE(std::abs(shaken.x - 5.0f), amplitude);
  EXPECT_LE(std::abs(shaken.z - 7.0f), amplitude);
  EXPECT_NE(shaken, (dav::math::Vector3{5, 6, 7}));
  EXPECT_EQ(frame(true), shaken) << "paused: the same offsets again";
  EXPECT_NE(frame(false), shaken) << "playing: new offsets";
}

// A model with an attach node turns so that the node's frame (its Z up)
// becomes the scene node's, and moves so that the attach node sits where
// the scene node places the model: a rig whose joint stands at (1, 2, 3),
// placed at (10, 20, 30), is turned -90 degrees about X and moved to the
// turned offset (9, 18, 27), that is (9, 27, -18). A name the model lacks
// leaves it where the node puts it.
TEST_F(SceneContentDrawTest, AModelWithAnAttachNodeHangsOnIt) {
  folder_.Write("data/battle/scene/t/rig.pmdl", testing::RigModelFile());
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 100);
  for (const char* joint : {"joint", "elbow"}) {
    SceneEditorPb::BaseNode* model = AddModel(root, joint, "battle/scene/t/rig.pmdl");
    model->mutable_file_holder()->mutable_model_node()->set_pivot_joint(joint);
    AddKey(model->mutable_position(), 0, 10, 20, 30);
  }
  auto player = LoadPlayer(folder_, scene);
  ASSERT_NE(player, nullptr);
  Frame(*player);
  const float half = 3.1415927f * -90.0f / 180.0f / 2.0f;
  const dav::ModelDrawer& aligned =
      dynamic_cast<SceneModel*>(TopManager(*player).FindNodeByName("joint"))->GetDrawer();
  EXPECT_NEAR(aligned.position.x, 9.0f, 1e-4f);
  EXPECT_NEAR(aligned.position.y, 27.0f, 1e-4f);
  EXPECT_NEAR(aligned.position.z, -18.0f, 1e-4f);
  EXPECT_NEAR(aligned.rotation.x, std::sin(half), 1e-6f);
  EXPECT_NEAR(aligned.rotation.w, std::cos(half), 1e-6f);
  const dav::ModelDrawer& plain =
      dynamic_cast<SceneModel*>(TopManager(*player).FindNodeByName("elbow"))->GetDrawer();
  EXPECT_EQ(plain.position, (dav::math::Vector3{10, 20, 30}));
  EXPECT_FLOAT_EQ(plain.rotation.w, 1.0f);
}

// The top of the render tree a node was drawn into.
const dav::RenderNode* TreeTop(const dav::RenderNode* node) {
  while (node != nullptr && node->GetParent() != nullptr) node = node->GetParent();
  return node;
}

// Off-screen scenes: the sub-scene's model is drawn into the node's own
// layer (of the default layer's size), not into the screen's layers; the
// layer's image is shown by a sprite in the node's layer, so the 2-D node
// shows the cube where the sub-scene puts it on its 2-D design area.
TEST_F(SceneContentDrawTest, OffscreenScenesShowTheirSubSceneThroughTheirOwnLayer) {
  SceneEditorPb::SceneManager sub;
  SceneEditorPb::BaseNode* cube = AddModel(MakeRoot(sub, 100), "cube", kCube);
  // The middle of the 2-D design area (whose y axis points up).
  AddKey(cube->mutable_position(), 0, kWidth / 2.0f, -kHeight / 2.0f, 0.0f);
  SceneEditorPb::ModelNode* light = cube->mutable_file_holder()->mutable_model_node();
  light->set_hemisphere_light_enable(true);
  AddKey(light->mutable_hemisphere_sky_strength(), 0, 1.0f);
  AddKey(light->mutable_hemisphere_ground_strength(), 0, 1.0f);
  for (auto* colour :
       {light->mutable_hemisphere_sky_color(), light->mutable_hemisphere_ground_color()}) {
    auto* key = colour->add_keys();
    key->mutable_coefficients()->mutable_row0()->set_x(1.0f);
    key->mutable_coefficients()->mutable_row0()->set_y(1.0f);
    key->mutable_coefficients()->mutable_row0()->set_z(1.0f);
  }
  folder_.Write("data/battle/scene/t/cube_sub.asp", sub.SerializeAsString());
  const size_t layersBefore = dav::OffscreenLayer::GetLiveCount();
  {
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* root = MakeRoot(scene, 100);
    // Shown white at full alpha, as models are.
    SceneEditorPb::BaseNode* flat = AddModel(root, "flat", "battle/scene/t/cube_sub.asp");
    flat->set_type(SceneEditorPb::NODE_TYPE_OFFSCREEN_2D_NODE);
    flat->mutable_file_holder()->clear_model_node();
    auto* unit = flat->mutable_scale_2d()->add_keys()->mutable_coefficients()->mutable_row0();
    unit->set_x(1.0f);
    unit->set_y(1.0f);
    flat->set_draw_space(SceneEditorPb::DRAW_SPACE_2D);
    AddNode(root, SceneEditorPb::NODE_TYPE_OFFSCREEN_3D_NODE, "solid")
        ->mutable_file_holder()
        ->set_file_path("battle/scene/t/cube_sub.asp");
    AddNode(root, SceneEditorPb::NODE_TYPE_OFFSCREEN_2D_NODE, "empty")
        ->mutable_file_holder()
        ->set_file_path("battle/scene/t/none.asp");
    auto player = LoadPlayer(folder_, scene);
    ASSERT_NE(player, nullptr);
    SceneManager& top = TopManager(*player);
    auto* flatNode = dynamic_cast<SceneOffscreen2d*>(top.FindNodeByName("flat"));
    auto* solidNode = dynamic_cast<SceneOffscreen3d*>(top.FindNodeByName("solid"));
    auto* emptyNode = dynamic_cast<SceneOffscreen2d*>(top.FindNodeByName("empty"));
    ASSERT_NE(flatNode, nullptr);
    ASSERT_NE(solidNode, nullptr);
    ASSERT_NE(emptyNode, nullptr);
    EXPECT_EQ(flatNode->GetOffscreenLayer(), nullptr) << "made by the first draw, not the loader";
    const float* flatView = dav::DrawManager::Get2dLayer().layer->view->viewport;
    const float* solidView = dav::DrawManager::Get3dLayers().defaultLayer->view->viewport;
    EXPECT_EQ(flatNode->GetLayerWidth(), flatView[2]);
    EXPECT_EQ(flatNode->GetLayerHeight(), flatView[3]);
    EXPECT_EQ(solidNode->GetLayerWidth(), solidView[2]);
    EXPECT_EQ(solidNode->GetLayerHeight(), solidView[3]);

    // One game frame, looked at before its end.
    player->Update(1.0f / 30);
    dav::DrawManager::Update(0.0f);
    player->Draw();
    const auto listed = [](const dav::Layer* layer, const dav::RenderNode* node) {
      const std::vector<dav::RenderObject*>& list = layer->scene->renderList;
      return node != nullptr && std::find(list.begin(), list.end(), node) != list.end();
    };
    EXPECT_TRUE(listed(dav::DrawManager::Get2dLayer().layer, flatNode->GetRenderNode()));
    EXPECT_TRUE(listed(layer_, solidNode->GetRenderNode()));
    dav::DrawManager::Draw();
    const auto [middle, corner] = ReadPixels();
    // The 2-D node's own image: the cube in its middle, clear around it.
    const dav::DeviceTexture* image = flatNode->GetOffscreenLayer()->GetTexture()->Get();
    const auto texel = [&](int x, int y) {
      const uint8_t* p = image->GetPixels() + static_cast<size_t>(y) * image->GetRowBytes() + x * 4;
      return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(texel(kWidth / 2, kHeight / 2)[3], 255);
    EXPECT_EQ(texel(4, 4), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_NE(middle, corner) << "the cube of the sub-scene shows in the middle";
    EXPECT_EQ(dav::OffscreenLayer::GetLiveCount(), layersBefore + 2) << "none for the empty node";
    EXPECT_EQ(emptyNode->GetRenderNode(), nullptr);
    for (SceneExternal* node :
         {static_cast<SceneExternal*>(flatNode), static_cast<SceneExternal*>(solidNode)}) {
      dav::OffscreenLayer* own =
          node == flatNode ? flatNode->GetOffscreenLayer() : solidNode->GetOffscreenLayer();
      ASSERT_NE(own, nullptr);
      EXPECT_NE(own->GetTexture(), nullptr);
      const SceneNodeContainer* model = node->GetSubSceneManager()->FindNodeByName("cube");
      EXPECT_EQ(TreeTop(model->GetRenderNode()), own->GetLayer()->scene->GetRoot())
          << "the model is drawn into the node's layer";
    }
    dav::DrawManager::EndFrame();
  }
  dav::DrawManager::Update(0.0f);
  for (int i = 0; i < 3; ++i) dav::DrawManager::EndFrame();
  EXPECT_EQ(dav::OffscreenLayer::GetLiveCount(), layersBefore) << "released with their nodes";
}

// A character cut-in draws its portrait scene into its own layer and shows
// that image as a sprite above the trigger's dimming: while the cut-in
// holds on the trigger's frame, the battle behind it (the cube in the
// middle) is dimmed to 30 % of what the same frame shows without a cut-in,
// but the portrait (a lit cube on the left of the inset's design area)
// shows exactly as the inset's image holds it: on the left, or on the
// right when the record mirrors the cut-in's slot.
TEST_F(SceneContentDrawTest, ACutinShowsItsPortraitAboveTheDimmingMirroredAsTheRecordSays) {
  SceneEditorPb::SceneManager portrait;
  SceneEditorPb::BaseNode* portraitRoot = MakeRoot(portrait, 30);
  SceneEditorPb::BaseNode* face = AddModel(portraitRoot, "face", kCube);
  AddKey(face->mutable_position(), 0, kWidth / 4.0f, -kHeight / 2.0f, 0.0f);
  SceneEditorPb::ModelNode* light = face->mutable_file_holder()->mutable_model_node();
  light->set_hemisphere_light_enable(true);
  AddKey(light->mutable_hemisphere_sky_strength(), 0, 1.0f);
  AddKey(light->mutable_hemisphere_ground_strength(), 0, 1.0f);
  for (auto* colour :
       {light->mutable_hemisphere_sky_color(), light->mutable_hemisphere_ground_color()}) {
    auto* key = colour->add_keys();
    key->mutable_coefficients()->mutable_row0()->set_x(1.0f);
    key->mutable_coefficients()->mutable_row0()->set_y(1.0f);
    key->mutable_coefficients()->mutable_row0()->set_z(1.0f);
  }
  AddNode(portraitRoot, SceneEditorPb::NODE_TYPE_STOP_IN_TRIGGER_NODE, "in", 10, 1);
  AddNode(portraitRoot, SceneEditorPb::NODE_TYPE_STOP_OUT_TRIGGER_NODE, "out", 20, 1);
  folder_.Write("data/battle/cutin/scene_chara/c01_G0001U00101/c01_G0001U00101.asp",
                portrait.SerializeAsString());

  constexpr int kTriggerFrame = 20;
  SceneEditorPb::SceneManager scene = CubeScene({{0, 300}});
  AddNode(scene.mutable_root(), SceneEditorPb::NODE_TYPE_CUTIN_TRIGGER_NODE, "trigger",
          kTriggerFrame, 1);
  // The inset shown whole from the screen's top left, white at full alpha.
  SceneEditorPb::BaseNode* chara = scene.mutable_cutin_manager()->mutable_chara_cutin();
  chara->set_type(SceneEditorPb::NODE_TYPE_CHARA_CUTIN_NODE);
  chara->set_variation_mask(0xFFFu << 1);
  chara->set_frame_count(1000);
  chara->set_draw_space(SceneEditorPb::DRAW_SPACE_2D);
  AddKey(chara->mutable_visible(), 0, true);
  auto* unit = chara->mutable_scale_2d()->add_keys()->mutable_coefficients()->mutable_row0();
  unit->set_x(1.0f);
  unit->set_y(1.0f);
  auto* white = chara->mutable_color()->add_keys()->mutable_coefficients()->mutable_row0();
  white->set_x(1.0f);
  white->set_y(1.0f);
  white->set_z(1.0f);
  AddKey(chara->mutable_alpha(), 0, 1.0f);
  chara->set_color_write(true);
  Database::PackedSpecId pilot;
  ASSERT_TRUE(pilot.Parse("G0001U00101"));
  auto record = [&pilot](uint8_t kind, uint8_t mirror) {
    SceneRecord made = testing::PlayRecord();
    CutinSlot& slot = made.cutins.slots[0];
    slot.kind = kind;
    std::snprintf(slot.chara.name, sizeof(slot.chara.name), "c01");
    slot.chara.chara = pilot.value;
    slot.mirror = mirror;
    return made;
  };

  // The battle's trigger frame without a cut-in.
  Pixel plain{};
  {
    auto player = LoadPlayer(folder_, scene, record(0, 0));
    ASSERT_NE(player, nullptr);
    player->SetUseSceneCamera(true);
    for (int i = 0; i < 40 && player->GetCurrentFrame() != kTriggerFrame; ++i) {
      plain = Frame(*player).first;
    }
    ASSERT_EQ(player->GetCurrentFrame(), kTriggerFrame);
    ASSERT_GT(plain[0] + plain[1] + plain[2], 60) << "the battle's cube fills the middle";
  }

  const int left = kWidth / 4;
  const int right = kWidth - 1 - kWidth / 4;
  for (const int mirror : {0, 1}) {
    SCOPED_TRACE(mirror != 0 ? "mirrored" : "as drawn");
    auto player = LoadPlayer(folder_, scene, record(1, static_cast<uint8_t>(mirror)));
    ASSERT_NE(player, nullptr);
    player->SetUseSceneCamera(true);
    ASSERT_NE(TopManager(*player).GetCutinManager(), nullptr);
    auto* cutin =
        dynamic_cast<SceneCharaCutin*>(TopManager(*player).GetCutinManager()->GetCutin(0));
    ASSERT_NE(cutin, nullptr);
    ASSERT_TRUE(cutin->IsLoaded());
    bool held = false;
    for (int i = 0; i < 60 && !held; ++i) {
      player->Update(1.0f / 30);
      dav::DrawManager::Update(0.0f);
      player->Draw();
      dav::DrawManager::Draw();
      held = cutin->IsStarted() && cutin->IsHolding();
      if (!held) {
        dav::DrawManager::EndFrame();
        continue;
      }
      ASSERT_EQ(player->GetCurrentFrame(), kTriggerFrame);
      const auto [middle, corner] = ReadPixels();
      const Pixel shown = ReadPixel(mirror != 0 ? right : left, kHeight / 2);
      const Pixel other = ReadPixel(mirror != 0 ? left : right, kHeight / 2);
      ASSERT_NE(cutin->GetOffscreenLayer(), nullptr);
      const dav::DeviceTexture* image = cutin->GetOffscreenLayer()->GetTexture()->Get();
      ASSERT_NE(image, nullptr);
      const uint8_t* texel =
          image->GetPixels() + static_cast<size_t>(kHeight / 2) * image->GetRowBytes() + left * 4;
      ASSERT_EQ(texel[3], 255) << "the portrait is in the inset's image";
      ASSERT_GT(texel[0] + texel[1] + texel[2], 300) << "lit";
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(shown[c], texel[c], 3) << "undimmed, channel " << c;
        EXPECT_NEAR(middle[c], plain[c] * 0.3, 4) << "the battle dimmed, channel " << c;
      }
      EXPECT_EQ(other, corner) << "nothing on the other side";
      dav::DrawManager::EndFrame();
    }
    EXPECT_TRUE(held);
  }
}

}  // namespace
}  // namespace Scene
