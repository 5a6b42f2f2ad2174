#include "common/source/module/tmap/effect/mapeffectplayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/effect/texteffector.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/mapresourcefixture.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "common/source/utility/drawing/effectplayer/effectplayer3d.h"
#include "engine/effect/effect.h"
#include "engine/effect/effectfactory.h"
#include "engine/effect/nodeinstance.h"
#include "engine/layer/defaultlayers.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"
#include "tools/effectwriter/sampleeffects.h"

namespace TMap {
namespace {

constexpr float kMapEffectFrame = 0.1f;

using TMapTest::MapEffectPackage;

// A data folder, a GL device and a map registry with its resource manager.
class MapEffectPlayerTest : public TMapTest::MapResourceFixture {
 protected:
  EffectPlayer* Add(const std::string& name, int16_t x = 2, int16_t y = 3) {
    auto* effect = new EffectPlayer(name, x, y, 0);
    registry_.AddTask(effect, 10);
    return effect;
  }
};

// A waiter on an effect that cannot load is released like one on a
// finished effect, and learns that it failed.
TEST_F(MapEffectPlayerTest, AnEffectThatCannotLoadEndsAsFailedWithOneDiagnostic) {
  const struct {
    const char* label;
    const char* name;
    std::string bytes;  // empty: no file
  } cases[] = {
      {"missing", "fx_missing", ""},
      {"damaged", "fx_damaged", std::string(64, 'x')},
      {"no name", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (!c.bytes.empty()) folder_.Write(std::string("data/effect/") + c.name + ".zip", c.bytes);
    native::testing::LogCapture logged;
    EffectPlayer* effect = Add(c.name);
    const EffectHandle handle = effect->GetHandle();
    EXPECT_FALSE(handle.IsDone());
    EXPECT_EQ(handle.Get(), effect);
    ASSERT_TRUE(RunUntil([&] { return registry_.FindTask(EffectPlayer::kType) == nullptr; }));
    EXPECT_TRUE(handle.IsDone());
    EXPECT_TRUE(handle.IsFailed());
    EXPECT_FALSE(handle.IsFinished());
    EXPECT_EQ(handle.Get(), nullptr);
    size_t tagged = 0;
    for (const std::string& line : logged.Messages()) {
      if (line.find("[TMapEffectPlayer]") != std::string::npos) ++tagged;
    }
    EXPECT_EQ(tagged, 1u) << logged.Text();
  }
  EXPECT_TRUE(EffectHandle().IsDone()) << "no effect holds no waiter";
}

TEST_F(MapEffectPlayerTest, AnEffectPlaysToItsEndAndReportsFinished) {
  folder_.Write("data/effect/fx_short.zip", MapEffectPackage(5, ""));
  EffectPlayer* effect = Add("fx_short");
  const EffectHandle handle = effect->GetHandle();
  ASSERT_TRUE(RunUntil([&] { return effect->IsPlaying(); }));
  ASSERT_NE(effect->GetEnginePlayer(), nullptr);
  EXPECT_NE(dynamic_cast<const EffectPlayerMap*>(effect->GetEnginePlayer()), nullptr)
      << "a map effect without configuration";
  EXPECT_EQ(effect->drawPriority, EffectPlayer::kMapPriority);
  EXPECT_GT(effect->GetPlayTime(), 0.0f) << "the first playing frame advances it";
  registry_.DrawTasks(0);
  int frames = 0;
  ASSERT_TRUE(RunUntil([&] {
    ++frames;
    return handle.IsDone();
  }));
  EXPECT_TRUE(handle.IsFinished());
  EXPECT_LE(frames, 10) << "half a second of animation";
  RunRegistryFrame(kMapEffectFrame, 0);
  EXPECT_EQ(registry_.FindTask(EffectPlayer::kType), nullptr);
}

TEST_F(MapEffectPlayerTest, TheConfigurationChoosesKindCuesLoopsAndAnimation) {
  const std::string config =
      "UseType = 1\n"
      "EffectType = 2\n"
      "RotationType = 2\n"
      "IsStopSe = false\n"
      "ZTest = 'no'\n"
      "function GetLoopPoint() return { {0.1, 0.3} } end\n"
      "function GetPlaySe() return { {0.2, 'se_hit', false}, {0.0, 'se_hum', true}, {1} } end\n"
      "function GetPlayVoice() return {} end\n"
      "StringTableId = 42\n";
  folder_.Write("data/effect/fx_cfg.zip", MapEffectPackage(20, config));
  folder_.Write("data/effect/fx_bad.zip", MapEffectPackage(20, "this is not lua"));
  EffectPlayer* effect = Add("fx_cfg");
  effect->direction = 2;
  native::testing::LogCapture logged;
  EffectPlayer* bad = Add("fx_bad");
  ASSERT_TRUE(RunUntil([&] { return effect->IsPlaying() && bad->IsPlaying(); }));
  EXPECT_EQ(effect->useType, 1);
  EXPECT_EQ(effect->effectType, EffectPlayer::kKindScreen);
  EXPECT_EQ(effect->rotationType, 2);
  EXPECT_FALSE(effect->stopSoundsAtEnd);
  EXPECT_TRUE(effect->depthTest) << "a non-boolean key is skipped";
  ASSERT_EQ(effect->loopPoints.size(), 1u);
  EXPECT_FLOAT_EQ(effect->loopPoints[0].to, 0.3f);
  ASSERT_EQ(effect->GetSoundCues().size(), 2u) << "a cue without a name is dropped";
  EXPECT_EQ(effect->GetSoundCues()[1].name, "se_hum");
  EXPECT_TRUE(effect->GetSoundCues()[1].loop);
  EXPECT_TRUE(effect->GetSoundCues()[1].played) << "a looping cue fires once, on the first frame";
  EXPECT_FALSE(effect->GetSoundCues()[0].played) << "a one-shot cue may fire again on each loop";
  EXPECT_NE(dynamic_cast<const EffectPlayerScreen*>(effect->GetEnginePlayer()), nullptr);
  EXPECT_EQ(effect->drawPriority, EffectPlayer::kScreenPriority);
  EXPECT_EQ(effect->GetEnginePlayer()->GetSsaIndex(), 1) << "direction 2 picks animation 1";
  ASSERT_NE(effect->GetTextEffector(), nullptr);
  EXPECT_NE(effect->GetTextEffector()->GetDrawer(), nullptr) << "rendered when built";
  EXPECT_EQ(bad->GetTextEffector(), nullptr);
  registry_.DrawTasks(0);
  // A configuration that does not run leaves the defaults, with one line.
  EXPECT_EQ(bad->effectType, EffectPlayer::kKindMap);
  EXPECT_NE(logged.Text().find("[TMapEffectPlayer] fx_bad"), std::string::npos) << logged.Text();
  // The loop section holds the effect until it is removed.
  for (int i = 0; i < 20; ++i) RunRegistryFrame(kMapEffectFrame, 0);
  EXPECT_TRUE(effect->IsPlaying());
  EXPECT_TRUE(effect->RemoveLoopPoint());
  const EffectHandle handle = effect->GetHandle();
  ASSERT_TRUE(RunUntil([&] { return handle.IsDone(); }));
  EXPECT_TRUE(handle.IsFinished());
}

// The sample map's explosion is a particle effect: the map hands it to the
// particle player the game registers, whose effect is drawn into the map's
// layer and built by the effect system at the render.
TEST_F(MapEffectPlayerTest, AParticleKindPlaysThroughTheRegisteredParticlePlayer) {
  // As the game's start-up does, undone whatever the test's outcome.
  struct ParticleEffects {
    ParticleEffects() {
      ok = dav::effect::Initialize(nullptr, nullptr, nullptr, nullptr);
      SetParticleEffectFactory([](bool screen) -> std::unique_ptr<EffectPlayerBase> {
        return std::make_unique<EffectPlayer3D>(screen);
      });
    }
    ~ParticleEffects() {
      SetParticleEffectFactory(nullptr);
      dav::effect::Finalize();
    }
    bool ok = false;
  } system;
  ASSERT_TRUE(system.ok);
  for (const EffectWriter::SampleEffect& sample : EffectWriter::BuildSampleEffects())
    folder_.Write(sample.path, EffectWriter::BuildSamplePackage(sample));
  EffectPlayer* effect = Add("tmap_explode");
  ASSERT_TRUE(RunUntil([&] { return effect->IsPlaying(); }));
  EXPECT_EQ(effect->effectType, EffectPlayer::kKindParticle);
  const auto* particles = dynamic_cast<const EffectPlayer3D*>(effect->GetEnginePlayer());
  ASSERT_NE(particles, nullptr);
  ASSERT_TRUE(particles->HasEffect());
  const auto& batches = particles->GetEffect()->GetRoot().Batches();
  ASSERT_FALSE(batches.empty());
  bool built = false;
  for (int i = 0; i < 10 && !built; ++i) {
    RunRegistryFrame(kMapEffectFrame, 0);
    registry_.DrawTasks(0);
    dav::DrawManager::Update(kMapEffectFrame);
    dav::DrawManager::Draw();
    dav::DrawManager::EndFrame();
    built = batches[0]->IndicesWritten();
  }
  EXPECT_TRUE(built) << "the sparks' quads are written for the drawn frame";
  EXPECT_EQ(batches[0]->Object().priority, EffectPlayer::kMapPriority);
  registry_.DestroyTasks();
}

TEST_F(MapEffectPlayerTest, ReleaseAndReloadKeepThePlayPosition) {
  folder_.Write("data/effect/fx_long.zip", MapEffectPackage(50, ""));
  EffectPlayer* effect = Add("fx_long");
  ASSERT_TRUE(RunUntil([&] { return effect->IsPlaying(); }));
  for (int i = 0; i < 5; ++i) RunRegistryFrame(kMapEffectFrame, 0);
  const float before = effect->GetPlayTime();
  ASSERT_GT(before, 0.3f);
  effect->ReleaseResources();
  EXPECT_EQ(effect->GetEnginePlayer(), nullptr);
  effect->ReloadResources();
  ResourceManager* manager = FindResourceManager(&registry_);
  ASSERT_NE(manager, nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!effect->IsReloaded() && std::chrono::steady_clock::now() < until) {
    manager->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(effect->IsReloaded());
  ASSERT_NE(effect->GetEnginePlayer(), nullptr);
  EXPECT_FLOAT_EQ(effect->GetPlayTime(), before);
  EXPECT_TRUE(effect->IsPlaying());

  // A package gone while the battle scene ran ends the effect as failed.
  effect->ReleaseResources();
  std::filesystem::remove(folder_.Root() + "/data/effect/fx_long.zip");
  native::testing::LogCapture logged;
  effect->ReloadResources();
  const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!effect->IsReloaded() && std::chrono::steady_clock::now() < later) {
    manager->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const EffectHandle handle = effect->GetHandle();
  ASSERT_TRUE(RunUntil([&] { return handle.IsDone(); }));
  EXPECT_TRUE(handle.IsFailed());
}

TEST_F(MapEffectPlayerTest, MoveToGlidesFromTheLastPositionAndCellFollows) {
  folder_.Write("data/effect/fx_move.zip", MapEffectPackage(100, ""));
  EffectPlayer* effect = Add("fx_move");
  ASSERT_TRUE(RunUntil([&] { return effect->IsPlaying(); }));
  const float grid = GetMapConstants().gridSize;
  if (grid <= 0.0f) {
    int16_t x = 0, y = 0;
    effect->GetCell(&x, &y);
    EXPECT_EQ(x, -1) << "no grid, no cell";
  }
  effect->SetPosition({0.0f, 0.0f, 0.0f});
  effect->MoveTo({100.0f, 0.0f, 200.0f}, 1.0f);
  for (int i = 0; i < 6; ++i) RunRegistryFrame(kMapEffectFrame, 0);
  const auto& at = effect->GetEnginePlayer()->position;
  EXPECT_GT(at.x, 30.0f);
  EXPECT_LT(at.x, 70.0f);
  EXPECT_NEAR(at.z, 2.0f * at.x, 1e-3f);
  for (int i = 0; i < 8; ++i) RunRegistryFrame(kMapEffectFrame, 0);
  EXPECT_NEAR(effect->GetEnginePlayer()->position.x, 100.0f, 1e-3f);
  effect->Stop();
  RunRegistryFrame(kMapEffectFrame, 0);
  EXPECT_EQ(registry_.FindTask(EffectPlayer::kType), nullptr);
}

}  // namespace
}  // namespace TMap
