// A scene cut short goes quiet: the scene player's StopSoundEffects stops
// what the scene's effects play through the effect system's sound hooks,
// on a scene loaded from a data folder and played on a real draw manager.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/sceneeffect.h"
#include "common/source/module/battle/scene/testsupport/drawsuite.h"
#include "common/source/module/battle/scene/testsupport/effectsystem.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "engine/renderer/drawmanager.h"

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

class SceneSoundTest : public testing::DrawSuiteTest {
 protected:
  static void SetUpTestSuite() { OpenDisplay(160, 90, "scene sound", true); }
  static void TearDownTestSuite() { CloseDisplay(); }
  void SetUp() override {
    DrawSuiteTest::SetUp();
    if (IsSkipped()) return;
    g_sounds = &sounds_;
  }
  void TearDown() override {
    Btl::ResetResources();
    g_sounds = nullptr;
  }

  ScriptTest::DataFolder folder_;
  SoundLog sounds_;
};

TEST_F(SceneSoundTest, StoppingTheScenesSoundEffectsStopsWhatItsEffectsPlay) {
  testing::WriteSampleSparks(folder_);
  const testing::EffectSystem effects(RecordPlay, RecordVolume, RecordStop);
  ASSERT_TRUE(effects.Started());

  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* effect =
      AddNode(MakeRoot(scene, 100), SceneEditorPb::NODE_TYPE_SWITCHING_EFFECT_NODE, "effect");
  auto* base = effect->mutable_file_holder()->mutable_effect_base_node();
  AddKey(base->mutable_se_volume_percent(), 0, 100);
  testing::SelectSampleSparks(base->mutable_effect_node()->mutable_switching_effect_node());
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
