// Sound-effect nodes played by a scene player on a real sound pool: the
// effects come from the resident bank, the scene's draw starts them and
// its advance stops them.

#include "common/source/module/battle/scene/scenesound.h"
#include "common/source/module/battle/scene/testsupport/drawsuite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/sceneplayer.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/enginevoices.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"

namespace Scene {
namespace {

using testing::AddKey;
using testing::AddNode;
using testing::MakeRoot;
using testing::TopManager;

constexpr float kFrame = 1.0f / 30;

int Occurrences(const native::testing::LogCapture& log, const std::string& part) {
  const std::string text = log.Text();
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The scene's nodes hang under the default layers' scenes: one window and
// draw manager for the suite.
class SceneSoundNodeTest : public Scene::testing::DrawSuiteTest {
 protected:
  static void SetUpTestSuite() { OpenDisplay(320, 180, "scene sound"); }
  static void TearDownTestSuite() { CloseDisplay(); }
  void SetUp() override {
    DrawSuiteTest::SetUp();
    if (IsSkipped()) return;
    folder_.Write("data/sound/se/system.pkd",
                  SoundTest::BuildPkd({{"se01.hqa", "HQA-se01"}, {"ab12.hqa", "HQA-ab12"}}));
    Sound::LoadSystemBank();
    ASSERT_NE(Sound::GetSystemBank(), nullptr);
  }
  void TearDown() override { Sound::Finalize(); }

  // A sound-effect node of the kind, playing `duration` frames from 0,
  // with its volume 100 % from frame 0 and 40 % from frame 5.
  static SceneEditorPb::BaseNode* AddSe(SceneEditorPb::BaseNode* root, int kind,
                                        const std::string& name, int duration) {
    SceneEditorPb::BaseNode* se = AddNode(root, kind, name, 0, duration);
    auto* wave = se->mutable_file_holder()->mutable_wave_holder();
    AddKey(wave->mutable_volume(), 0, 100);
    AddKey(wave->mutable_volume(), 5, 40);
    return se;
  }
  // Frames of the player: advance, then draw.
  static void Play(ScenePlayer& player, int frames) {
    for (int i = 0; i < frames; ++i) {
      player.Update(kFrame);
      player.Draw();
    }
  }
  static const Sound::Channel& ChannelOf(const SceneWaveHolder* node) {
    return Sound::Channels()[static_cast<size_t>(node->GetChannel())];
  }

  ScriptTest::DataFolder folder_;
  SoundTest::EngineVoices voices_;
};

// A plain effect plays its file's name with the file's loop flag, follows
// its volume timeline and is stopped at its node's end; a switching one
// takes the bound unit's sound name, never loops and keeps its start
// volume.
TEST_F(SceneSoundNodeTest, EffectsStartAtTheirFirstFrameAndFollowTheirKindsRules) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 60);
  auto* plain = AddSe(root, SceneEditorPb::NODE_TYPE_SE_NODE, "plain", 10)
                    ->mutable_file_holder()
                    ->mutable_wave_holder()
                    ->mutable_se_node();
  plain->set_cue_name("se01");
  plain->set_cue_loop(true);
  SceneEditorPb::BaseNode* switching =
      AddSe(root, SceneEditorPb::NODE_TYPE_SWITCHING_SE_NODE, "switching", 10);
  switching->set_unit_index(2);
  auto* data = switching->mutable_file_holder()->mutable_wave_holder()->mutable_se_node();
  data->set_cue_loop(true);
  data->set_cue_name("se01");  // not the name a switching effect plays
  data->mutable_switching_se_node()->set_se_slot(4);
  SceneRecord record = testing::PlayRecord();
  std::strcpy(record.units[1].seNames[1][1], "ab12");

  native::testing::LogCapture log;
  auto player = testing::LoadPlayer(folder_, scene, record);
  ASSERT_NE(player, nullptr);
  auto* plainNode = dynamic_cast<SceneSe*>(TopManager(*player).FindNodeByName("plain"));
  auto* switchingNode =
      dynamic_cast<SceneSwitchingSe*>(TopManager(*player).FindNodeByName("switching"));
  ASSERT_NE(plainNode, nullptr);
  ASSERT_NE(switchingNode, nullptr);
  EXPECT_EQ(plainNode->GetFileName(), "se01.hqa");
  EXPECT_EQ(switchingNode->GetFileName(), "ab12.hqa") << "the unit's fifth sound name";

  Play(*player, 1);
  EXPECT_TRUE(log.Contains("Play SE : file se01.hqa\n"));
  EXPECT_TRUE(log.Contains("Play SE : file ab12.hqa\n"));
  for (const SceneSe* node :
       {static_cast<SceneSe*>(plainNode), static_cast<SceneSe*>(switchingNode)}) {
    ASSERT_TRUE(node->OwnsChannel()) << node->GetName();
    EXPECT_EQ(Sound::Owners()[static_cast<size_t>(node->GetChannel())].kind,
              Sound::ChannelKind::kSe);
    EXPECT_FLOAT_EQ(ChannelOf(node).playVolume, 1.0f) << node->GetName();
  }
  EXPECT_STREQ(Sound::Owners()[static_cast<size_t>(plainNode->GetChannel())].name, "se01.hqa");
  EXPECT_STREQ(Sound::Owners()[static_cast<size_t>(switchingNode->GetChannel())].name, "ab12.hqa");
  EXPECT_TRUE(ChannelOf(plainNode).loop.load());
  EXPECT_FALSE(ChannelOf(switchingNode).loop.load()) << "a switching effect never loops";

  Play(*player, 6);
  EXPECT_FLOAT_EQ(ChannelOf(plainNode).playVolume, 0.4f) << "the plain effect fades";
  EXPECT_FLOAT_EQ(ChannelOf(switchingNode).playVolume, 1.0f) << "the start volume kept";
  EXPECT_FALSE(ChannelOf(plainNode).IsStopping());

  // Frame 10: the looping plain effect is stopped; the switching effect
  // sounds on to its own end.
  const int plainChannel = plainNode->GetChannel();
  Play(*player, 4);
  EXPECT_EQ(plainNode->GetChannel(), -1);
  EXPECT_TRUE(Sound::Channels()[static_cast<size_t>(plainChannel)].IsStopping());
  ASSERT_TRUE(switchingNode->OwnsChannel());
  EXPECT_FALSE(ChannelOf(switchingNode).IsStopping());
  // Played once per start: no second play on later frames.
  EXPECT_EQ(Occurrences(log, "Play SE : file se01.hqa\n"), 1);

  // The player cut short stops every sound effect.
  const int switchingChannel = switchingNode->GetChannel();
  player->StopSoundEffects();
  EXPECT_EQ(switchingNode->GetChannel(), -1);
  EXPECT_TRUE(Sound::Channels()[static_cast<size_t>(switchingChannel)].IsStopping());
}

// A switching effect with no unit, or a slot beyond the nine names, names
// no effect: the pool refuses the play, the node counts as played and does
// not try again; an effect no bank holds sounds nothing either.
TEST_F(SceneSoundNodeTest, EffectsWithoutANameOrAFilePlayNothingAndDoNotRetry) {
  const struct {
    const char* name;
    int kind;
    int unit;
    int slot;
    const char* cue;
    const char* warning;  // null: none
  } cases[] = {
      {"no unit", SceneEditorPb::NODE_TYPE_SWITCHING_SE_NODE, 0, 4, "",
       "DataWarning !!! : SceneSwitchingSe Unit no not set. please edit scene data\n"},
      {"slot 9", SceneEditorPb::NODE_TYPE_SWITCHING_SE_NODE, 1, 9, "", nullptr},
      {"no such effect", SceneEditorPb::NODE_TYPE_SE_NODE, 0, 0, "zz99", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* se = AddSe(MakeRoot(scene, 20), c.kind, "se", 10);
    se->set_unit_index(c.unit);
    auto* data = se->mutable_file_holder()->mutable_wave_holder()->mutable_se_node();
    data->set_cue_name(c.cue);
    data->mutable_switching_se_node()->set_se_slot(c.slot);
    SceneRecord record = testing::PlayRecord();
    std::strcpy(record.units[0].seNames[2][2], "ab12");
    native::testing::LogCapture log;
    auto player = testing::LoadPlayer(folder_, scene, record);
    ASSERT_NE(player, nullptr);
    auto* node = dynamic_cast<SceneSe*>(TopManager(*player).FindNodeByName("se"));
    ASSERT_NE(node, nullptr);
    Play(*player, 3);
    EXPECT_TRUE(node->WasPlayed());
    EXPECT_EQ(node->GetChannel(), -1);
    EXPECT_FALSE(node->IsPlaying());
    EXPECT_EQ(Occurrences(log, "Play SE : file "), 1) << log.Text();
    if (c.warning != nullptr) {
      EXPECT_TRUE(log.Contains(c.warning)) << log.Text();
    }
    for (const Sound::ChannelOwner& owner : Sound::Owners()) {
      EXPECT_NE(owner.kind, Sound::ChannelKind::kSe) << owner.name;
    }
  }
}

// A channel the pool has given to another sound is not the node's any
// more: the node's end leaves that sound alone.
TEST_F(SceneSoundNodeTest, AChannelTakenByAnotherSoundIsLeftAlone) {
  SceneEditorPb::SceneManager scene;
  auto* data = AddSe(MakeRoot(scene, 40), SceneEditorPb::NODE_TYPE_SE_NODE, "se", 10)
                   ->mutable_file_holder()
                   ->mutable_wave_holder()
                   ->mutable_se_node();
  data->set_cue_name("se01");
  auto player = testing::LoadPlayer(folder_, scene);
  ASSERT_NE(player, nullptr);
  auto* node = dynamic_cast<SceneSe*>(TopManager(*player).FindNodeByName("se"));
  ASSERT_NE(node, nullptr);
  Play(*player, 1);
  const int channel = node->GetChannel();
  ASSERT_GE(channel, 0);
  // Stopped from outside and freed, then taken by another effect.
  Sound::Specific::Se& se = Sound::Specific::GetSe();
  se.StopAll();
  for (int i = 0;
       i < 4 && Sound::Owners()[static_cast<size_t>(channel)].kind != Sound::ChannelKind::kNone;
       ++i)
    Sound::Update(1.0f);
  ASSERT_EQ(Sound::Owners()[static_cast<size_t>(channel)].kind, Sound::ChannelKind::kNone);
  const int other = se.Play("ab12.hqa", nullptr);
  ASSERT_EQ(other, channel) << "the freed channel is the first idle one";
  EXPECT_FALSE(node->OwnsChannel());
  EXPECT_FALSE(node->IsPlaying());
  Play(*player, 12);
  EXPECT_EQ(node->GetChannel(), -1);
  EXPECT_FALSE(Sound::Channels()[static_cast<size_t>(other)].IsStopping()) << "not the node's";
  EXPECT_FLOAT_EQ(Sound::Channels()[static_cast<size_t>(other)].playVolume, 1.0f)
      << "nor its volume";
}

}  // namespace
}  // namespace Scene
