// A scene cut short goes quiet: the scene player's StopSoundEffects stops
// what the scene's effects play through the effect system's sound hooks,
// on a scene loaded from a data folder and played on a real draw manager.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/sceneeffect.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "engine/effect/effect.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/window.h"
#include "tools/effectwriter/sampleeffects.h"
#include "tools/layoutsample/zipwriter.h"

namespace Scene {
namespace {

using testing::AddKey;
using testing::AddNode;
using testing::LoadPlayer;
using testing::MakeRoot;
using testing::TopManager;

// What the effect system asked of the sound side (the hooks may be called
// from its worker threads).
struct SoundLog {
  struct Play {
    std::string name;
    const void* owner;
  };
  struct Stop {
    int channel;
    float fade;
    const void* owner;
  };
  std::mutex mutex;
  std::vector<Play> plays;
  std::vector<Stop> stops;
};

SoundLog* g_sounds = nullptr;

int RecordPlay(const char* name, float, uint8_t, const void* owner) {
  std::lock_guard<std::mutex> lock(g_sounds->mutex);
  g_sounds->plays.push_back({name, owner});
  return 40 + static_cast<int>(g_sounds->plays.size());
}
void RecordVolume(int, float, const void*) {}
void RecordStop(int channel, float fade, const void* owner) {
  std::lock_guard<std::mutex> lock(g_sounds->mutex);
  g_sounds->stops.push_back({channel, fade, owner});
}

class SceneSoundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window_ = new dav::Window(160, 90, "scene sound");
    window_->Show();
    const dav::math::Size2 size{160.0f, 90.0f};
    ready_ = dav::DrawManager::Initialize(window_->GetHandle(), size);
    if (ready_) dav::DrawManager::SetWindowSize(size, 1);
  }
  static void TearDownTestSuite() {
    dav::DrawManager::Finalize();
    delete window_;
    window_ = nullptr;
    while (!native::PumpEvents()) {
    }
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "no graphics device";
    g_sounds = &sounds_;
  }
  void TearDown() override {
    Btl::ResetResources();
    g_sounds = nullptr;
  }

  static dav::Window* window_;
  static bool ready_;
  ScriptTest::DataFolder folder_;
  SoundLog sounds_;
};

dav::Window* SceneSoundTest::window_ = nullptr;
bool SceneSoundTest::ready_ = false;

TEST_F(SceneSoundTest, StoppingTheScenesSoundEffectsStopsWhatItsEffectsPlay) {
  // The sample sparks, whose cue plays from their frame 2 on and never ends
  // by itself, where the battle's effect rules find 03_12_005_01.
  LayoutSample::ZipWriter zip;
  const std::vector<uint8_t> definition = EffectWriter::BuildSampleEffects().front().definition;
  zip.Add("005.fgv", std::string(definition.begin(), definition.end()));
  folder_.Write("data/battle/effects/03/03_12_01.zip", zip.Finish());
  ASSERT_TRUE(dav::effect::Initialize(RecordPlay, RecordVolume, RecordStop, nullptr));
  struct EffectsEnd {
    ~EffectsEnd() { dav::effect::Finalize(); }
  } effectsEnd;

  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* effect =
      AddNode(MakeRoot(scene, 100), SceneEditorPb::NODE_TYPE_SWITCHING_EFFECT_NODE, "effect");
  auto* base = effect->mutable_file_holder()->mutable_effect_base_node();
  AddKey(base->mutable_se_volume_percent(), 0, 100);
  auto* s = base->mutable_effect_node()->mutable_switching_effect_node();
  s->set_effect_group(3);
  s->set_effect_number(12);
  s->set_effect_type(5);
  s->set_effect_variation(1);
  auto player = LoadPlayer(folder_, scene);
  ASSERT_NE(player, nullptr);
  auto* node = dynamic_cast<SceneSwitchingEffect*>(TopManager(*player).FindNodeByName("effect"));
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->GetPlayingEffect(), nullptr) << "the sample sparks' package";

  auto playCount = [this] {
    std::lock_guard<std::mutex> lock(sounds_.mutex);
    return sounds_.plays.size();
  };
  for (int frame = 0; frame < 30 && playCount() == 0; ++frame) {
    player->Update(1.0f / 30);
    dav::DrawManager::Update(0.0f);
    player->Draw();
    dav::DrawManager::Draw();
    dav::DrawManager::EndFrame();
  }
  ASSERT_EQ(playCount(), 1u) << "the sparks' cue plays";
  const SoundLog::Play played = sounds_.plays[0];
  EXPECT_EQ(played.name, "SA00010");
  {
    std::lock_guard<std::mutex> lock(sounds_.mutex);
    EXPECT_TRUE(sounds_.stops.empty()) << "an endless cue plays on";
  }

  player->StopSoundEffects();
  std::lock_guard<std::mutex> lock(sounds_.mutex);
  ASSERT_EQ(sounds_.stops.size(), 1u);
  EXPECT_EQ(sounds_.stops[0].channel, 41);
  EXPECT_EQ(sounds_.stops[0].fade, -1.0f) << "the player's own fade";
  EXPECT_EQ(sounds_.stops[0].owner, played.owner);
}

}  // namespace
}  // namespace Scene
