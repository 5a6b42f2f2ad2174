#include "common/source/utility/drawing/effectplayer/effectplayer3d.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/system/file/zip.h"
#include "engine/effect/effect.h"
#include "engine/effect/effectfactory.h"
#include "engine/effect/nodeinstance.h"
#include "engine/exs/animationset.h"
#include "engine/exs/exswriter.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "native/testsupport/logcapture.h"
#include "tools/effectwriter/sampleeffects.h"
#include "tools/layoutsample/zipwriter.h"

namespace {

class EffectPlayer3DTest : public ::testing::Test {
 protected:
  void SetUp() override { DecompressionPool::Start(); }
  void TearDown() override {
    zip_.close();
    DecompressionPool::Stop();
  }
  // An effect package: `definition` as entry 0, then the named entries.
  Zip::Handle* Package(const std::string& definition, const std::vector<std::string>& others = {}) {
    LayoutSample::ZipWriter writer;
    writer.Add("effect.bin", definition);
    for (const std::string& name : others) writer.Add(name, "not an image");
    image_ = writer.Finish();
    EXPECT_TRUE(zip_.open(image_.data(), image_.size()));
    zip_.load(-1);
    for (int i = 0; i < zip_.getCount(); ++i) EXPECT_FALSE(zip_.isBusy(i, true));
    return &zip_;
  }
  static std::string SampleDefinition() {
    const auto samples = EffectWriter::BuildSampleEffects();
    return std::string(samples[0].definition.begin(), samples[0].definition.end());
  }

  std::string image_;
  Zip::Handle zip_;
};

TEST_F(EffectPlayer3DTest, PlaysTheSampleEffectWithItsClockAndPlacement) {
  EffectPlayer3D scene(false), screen(true);
  scene.Load(Package(SampleDefinition()));
  ASSERT_TRUE(scene.HasEffect());
  EXPECT_TRUE(scene.IsLoaded());
  EXPECT_TRUE(scene.IsPlaying());
  const float end = static_cast<float>(scene.GetEffect()->GetEndFrame());
  EXPECT_FLOAT_EQ(scene.GetDuration(), end / 60.0f);

  scene.SetTime(1.0f);
  EXPECT_EQ(scene.GetEffect()->seekFrame, 60);
  EXPECT_TRUE(scene.GetEffect()->seekPending);

  // A speed below 1 slows the effect down; pausing stops it, and the
  // speed comes back with the un-pause.
  scene.speed = 0.5f;
  scene.Update(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(scene.GetEffect()->speed, 0.5f);
  EXPECT_FALSE(scene.IsPaused());
  scene.SetPause(true);
  scene.Update(1.0f / 30.0f);
  EXPECT_TRUE(scene.IsPaused());
  scene.SetPause(false);
  EXPECT_FLOAT_EQ(scene.GetEffect()->speed, 0.5f);

  scene.SetUniformScale(2.0f);
  screen.SetUniformScale(2.0f);
  EXPECT_EQ(scene.GetScale(), (dav::math::Vector3{2.0f, 1.0f, 2.0f}));
  EXPECT_EQ(screen.GetScale(), (dav::math::Vector3{2.0f, 2.0f, 1.0f}));
  scene.SetFlip(false, true);
  screen.SetFlip(false, true);
  EXPECT_EQ(scene.GetScale(), (dav::math::Vector3{2.0f, 1.0f, -2.0f}));
  EXPECT_EQ(screen.GetScale(), (dav::math::Vector3{2.0f, -2.0f, 1.0f}));

  scene.SetAngle(90.0f);
  EXPECT_NEAR(scene.GetRotation().y, 0.70710677f, 1e-6f);
  screen.SetAngle(90.0f);
  EXPECT_EQ(screen.GetRotation().w, 1.0f);  // ignored on the screen
  scene.SetColor(1.0f, 0.5f, 0.0f, 0.5f);
  EXPECT_FLOAT_EQ(scene.GetColor()[0], 0.5f);
  EXPECT_FLOAT_EQ(scene.GetColor()[1], 0.25f);

  native::testing::LogCapture log;
  EXPECT_EQ(scene.AddLoopRange(0.0f, 1.0f), -1);
  EXPECT_EQ(log.Text(), "[EffectPlayer3D] 3Dエフェクトのループポイントは未実装です。\n");

  scene.Stop();
  EXPECT_FALSE(scene.HasEffect());
  EXPECT_FALSE(scene.IsPlaying());
}

TEST_F(EffectPlayer3DTest, ARejectedDefinitionLeavesAPlayerThatDoesNothing) {
  native::testing::LogCapture log;
  EffectPlayer3D player(false);
  player.Load(Package("this is no effect definition"));
  EXPECT_EQ(log.Text(), "[EffectPlayer3D] effect.bin: the effect definition is not accepted\n");
  EXPECT_TRUE(player.IsLoaded());
  EXPECT_FALSE(player.HasEffect());
  player.speed = 2.0f;
  player.Update(0.1f);
  player.SetTime(1.0f);
  player.SetLoop(true);
  player.SetPause(false);
  player.Rewind();
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_TRUE(player.IsPaused());
  EXPECT_FALSE(player.IsLoop());
  EXPECT_EQ(player.GetTime(), 0.0f);
  EXPECT_EQ(player.GetDuration(), 0.0f);
  EXPECT_FALSE(player.Draw());
}

TEST_F(EffectPlayer3DTest, TheToolsScriptIsNeverATexture) {
  EXPECT_FALSE(IsEffectTextureEntry("config.luac"));
  EXPECT_TRUE(IsEffectTextureEntry("config.lua"));
  EXPECT_TRUE(IsEffectTextureEntry("spark.dds"));
  // Entries that are no images bind nothing (each prints its reason).
  native::testing::LogCapture log;
  EffectPlayer3D player(true);
  player.Load(Package(SampleDefinition(), {"config.luac", "spark.dds"}));
  EXPECT_TRUE(player.HasEffect());
  EXPECT_TRUE(player.GetBoundTextureNames().empty());
  // One texture attempt (the ".dds" entry's), none for the script.
  const std::string text = log.Text();
  std::size_t attempts = 0;
  for (std::size_t at = text.find("Drawing::Texture::Create()"); at != std::string::npos;
       at = text.find("Drawing::Texture::Create()", at + 1))
    ++attempts;
  EXPECT_EQ(attempts, 1u) << text;
}

TEST_F(EffectPlayer3DTest, ATextureTableIsBoundAndUnbound) {
  EffectPlayer3D player(false);
  const auto texture = std::make_shared<dav::Texture>();
  player.LoadWithTextures(Package(SampleDefinition(), {"spark.dds"}),
                          {{"spark.dds", texture}, {"flash.dds", texture}});
  ASSERT_TRUE(player.HasEffect());
  EXPECT_EQ(player.GetBoundTextureNames(), (std::vector<std::string>{"spark.dds", "flash.dds"}));
  const auto& bound = player.GetFactory()->Definition().Textures();
  EXPECT_EQ(bound.at("spark.dds"), texture);
  EXPECT_EQ(bound.at("flash.dds"), texture);
  player.UnbindTextures();
  EXPECT_EQ(bound.at("spark.dds"), nullptr);
  EXPECT_EQ(bound.at("flash.dds"), nullptr);
  EXPECT_EQ(texture.use_count(), 1);
}

// An animation with two attachment points, the second one hidden; the
// first stands at (30, 40) in the animation's plane at half alpha.
std::string AttachmentAnimation() {
  Exs::FileDescription f;
  f.parts = {{"Null_@fire", 0, -1, Exs::PartKind::Null},
             {"Null_@smoke", 1, -1, Exs::PartKind::Null},
             {"Null", 2, -1, Exs::PartKind::Null}};
  const auto track = [](Exs::Attribute attribute, float value) {
    Exs::Key key;
    key.value = value;
    return Exs::TrackDescription{static_cast<uint8_t>(attribute), {key}};
  };
  const auto show = [&](float hidden) { return track(Exs::Attribute::Hide, hidden); };
  f.animations = {{60,
                   10,
                   0,
                   {{0,
                     -1,
                     {show(0), track(Exs::Attribute::PositionX, 30.0f),
                      track(Exs::Attribute::PositionY, 40.0f), track(Exs::Attribute::Alpha, 0.5f)}},
                    {1, -1, {show(1)}},
                    {2, -1, {show(0)}}}}};
  const std::vector<uint8_t> block = Exs::Encode(f);
  return std::string(block.begin(), block.end());
}

TEST_F(EffectPlayer3DTest, AttachedEffectsPlayWhileTheirPointShows) {
  EffectPlayerMap map;
  map.Load(Package(AttachmentAnimation()));
  map.setSSAIndex(0);
  EXPECT_EQ(map.GetAttachPointNames(0), (std::vector<std::string>{"@fire", "@smoke"}));
  // Three effects for two points: the third has no point to follow.
  for (int i = 0; i < 3; ++i) map.AddAttachedEffect(Package(SampleDefinition()));
  ASSERT_EQ(map.GetAttachedEffects().size(), 3u);
  for (const auto& effect : map.GetAttachedEffects()) EXPECT_TRUE(effect->IsPaused());

  map.Update(0.0f);  // no step: nothing starts
  EXPECT_TRUE(map.GetAttachedEffects()[0]->IsPaused());
  map.Update(1.0f / 60.0f);
  EXPECT_FALSE(map.GetAttachedEffects()[0]->IsPaused());
  EXPECT_TRUE(map.GetAttachedEffects()[1]->IsPaused());  // its point is hidden
  EXPECT_TRUE(map.GetAttachedEffects()[2]->IsPaused());

  map.SetLoop(true);
  for (const auto& effect : map.GetAttachedEffects()) EXPECT_TRUE(effect->IsLoop());
  // An index past the animations reads animation 0.
  EXPECT_EQ(map.GetAttachPointNames(7).size(), 2u);
}

// The map's animation player draws its attached effects with itself:
// each effect whose point shows stands at the point as the animation is
// placed, and the effect system builds it at the render; the effect of a
// hidden point is not drawn.
class AttachedEffectDrawTest : public dav::testing::DrawManagerWindowTest {
 protected:
  AttachedEffectDrawTest() : DrawManagerWindowTest(320, 240, "attached effects") {}
  void SetUp() override {
    DrawManagerWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    DecompressionPool::Start();
    ASSERT_TRUE(dav::effect::Initialize(nullptr, nullptr, nullptr, nullptr));
  }
  void TearDown() override {
    dav::effect::Finalize();
    zip_.close();
    DecompressionPool::Stop();
    DrawManagerWindowTest::TearDown();
  }
  Zip::Handle* Package(const std::string& entry0) {
    LayoutSample::ZipWriter writer;
    writer.Add("effect.bin", entry0);
    images_.push_back(writer.Finish());
    zip_.close();
    EXPECT_TRUE(zip_.open(images_.back().data(), images_.back().size()));
    zip_.load(-1);
    for (int i = 0; i < zip_.getCount(); ++i) EXPECT_FALSE(zip_.isBusy(i, true));
    return &zip_;
  }

  // Plays and draws frames (ten at most) until the effect's first batch is
  // built at the render; false when a draw fails or it never is.
  template <typename Player>
  static bool DrawUntilBuilt(Player& player, const dav::effect::Root& root) {
    for (int frame = 0; frame < 10; ++frame) {
      player.Update(1.0f / 30.0f);
      dav::DrawManager::Update(1.0f / 30.0f);
      if (!player.Draw()) return false;
      dav::DrawManager::Draw();
      dav::DrawManager::EndFrame();
      if (root.Batches()[0]->IndicesWritten()) return true;
    }
    return false;
  }

  std::vector<std::string> images_;
  Zip::Handle zip_;
};

TEST_F(AttachedEffectDrawTest, EffectsAtShownPointsAreDrawnWhereThePointIs) {
  EffectPlayerMap map;
  map.Load(Package(AttachmentAnimation()));
  map.setSSAIndex(0);
  ASSERT_EQ(map.GetAttachPointNames(0).size(), 2u);
  const auto samples = EffectWriter::BuildSampleEffects();
  const std::string definition(samples[0].definition.begin(), samples[0].definition.end());
  for (int i = 0; i < 2; ++i) map.AddAttachedEffect(Package(definition));
  // The plane laid onto the ground (a -90 degree turn about x), doubled.
  map.SetRotation(dav::math::Quaternion{-0.70710677f, 0.0f, 0.0f, 0.70710677f});
  map.SetScale({2.0f, 2.0f, 1.0f});
  map.position = {100.0f, 5.0f, 200.0f};
  map.SetPriority(7);

  const auto& shown = *map.GetAttachedEffects()[0]->GetEffect();
  const auto& hidden = *map.GetAttachedEffects()[1]->GetEffect();
  ASSERT_TRUE(DrawUntilBuilt(map, shown.GetRoot())) << "the shown point's effect is built";
  EXPECT_EQ(shown.GetRoot().Batches()[0]->Object().priority, 7);
  // (30, 40) in the plane: x doubled, y doubled and turned to -z.
  const dav::math::Vector3 at = shown.GetRoot().Frame().position;
  EXPECT_NEAR(at.x, 160.0f, 1e-3f);
  EXPECT_NEAR(at.y, 5.0f, 1e-3f);
  EXPECT_NEAR(at.z, 120.0f, 1e-3f);
  // Upright, scaled by the plane's x and y along the ground.
  EXPECT_NEAR(shown.GetRoot().Frame().scale.x, 2.0f, 1e-5f);
  EXPECT_NEAR(shown.GetRoot().Frame().scale.y, 1.0f, 1e-5f);
  EXPECT_NEAR(shown.GetRoot().Frame().scale.z, 2.0f, 1e-5f);
  EXPECT_NEAR(shown.GetRoot().Frame().rotation.m[4], 1.0f, 1e-5f);
  // The point's alpha fades the effect.
  EXPECT_FLOAT_EQ(map.GetAttachedEffects()[0]->GetColor()[3], 0.5f);
  EXPECT_FALSE(hidden.GetRoot().Batches()[0]->IndicesWritten());
}

// A player's render flag (on at first) reaches the render batches of its
// effect in the scene, where it makes the sample's additive particles add
// to the layer's coverage; a map animation's attached effects take the
// animation's flag.
TEST_F(AttachedEffectDrawTest, TheRenderFlagReachesTheEffectsBatches) {
  const auto samples = EffectWriter::BuildSampleEffects();
  const std::string definition(samples[0].definition.begin(), samples[0].definition.end());
  EffectPlayer3D scene(false);
  scene.Load(Package(definition));
  ASSERT_TRUE(scene.HasEffect());
  const dav::effect::RenderBatch& batch = *scene.GetEffect()->GetRoot().Batches()[0];
  ASSERT_EQ(batch.BlendMode(), 2);
  ASSERT_TRUE(DrawUntilBuilt(scene, scene.GetEffect()->GetRoot()));
  EXPECT_EQ(batch.RenderFlag(), true);
  EXPECT_EQ(batch.Object().renderState.m_blend_src_factor_alpha, 1);
  EXPECT_EQ(batch.Object().renderState.m_blend_dst_factor_alpha, 7);
  scene.SetRenderFlag(false);
  ASSERT_TRUE(DrawUntilBuilt(scene, scene.GetEffect()->GetRoot()));
  EXPECT_EQ(batch.RenderFlag(), false);
  EXPECT_EQ(batch.Object().renderState.m_blend_src_factor_alpha, 0);
  EXPECT_EQ(batch.Object().renderState.m_blend_dst_factor_alpha, 1);

  EffectPlayerMap map;
  map.Load(Package(AttachmentAnimation()));
  map.setSSAIndex(0);
  ASSERT_EQ(map.GetAttachPointNames(0).size(), 2u);
  map.AddAttachedEffect(Package(definition));
  map.SetRenderFlag(false);
  const auto& attached = map.GetAttachedEffects()[0]->GetEffect()->GetRoot();
  ASSERT_TRUE(DrawUntilBuilt(map, attached));
  EXPECT_EQ(attached.Batches()[0]->RenderFlag(), false);
  map.SetRenderFlag(true);
  ASSERT_TRUE(DrawUntilBuilt(map, attached));
  EXPECT_EQ(attached.Batches()[0]->RenderFlag(), true);
}

}  // namespace

// A screen effect is drawn at the screen effect scale times its own, as the
// 2-D animation players are, so both kinds agree in size on one screen; it
// plays at the centre of the screen wherever its owner placed the player.
using ScreenEffectDrawTest = AttachedEffectDrawTest;

TEST_F(ScreenEffectDrawTest, ScreenEffectsTakeTheScreenEffectScaleAtTheCentre) {
  const auto samples = EffectWriter::BuildSampleEffects();
  EffectPlayer3D screen(true);
  screen.Load(Package(std::string(samples[0].definition.begin(), samples[0].definition.end())));
  ASSERT_TRUE(screen.HasEffect());
  screen.SetUniformScale(1.5f);
  // Where the map puts an effect of a cell.
  screen.position = {1080.0f, 20.0f, 360.0f};
  const auto& root = screen.GetEffect()->GetRoot();
  ASSERT_TRUE(DrawUntilBuilt(screen, root));
  // 1.5 times the screen's 2.
  EXPECT_NEAR(root.Frame().scale.x, 3.0f, 1e-5f);
  EXPECT_NEAR(root.Frame().scale.y, 3.0f, 1e-5f);
  // The screen's centre in the effects' space, whose y goes up the screen.
  EXPECT_NEAR(root.Frame().position.x, 160.0f, 1e-3f);
  EXPECT_NEAR(root.Frame().position.y, -120.0f, 1e-3f);
}
