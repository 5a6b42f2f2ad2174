// Voice nodes of a scene played by a scene player on a real sound pool,
// with the battle core's line choice installed as the game's start-up
// installs it: authored lines, group lines chosen from the voice table,
// lines of the scene's unit, and the voice player's refusals.

#include "common/source/module/battle/scene/scenevoice.h"
#include "common/source/module/battle/scene/testsupport/drawsuite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/sceneplayer.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"
#include "common/source/module/battle/scenevoiceservices.h"
#include "common/source/module/battle/voiceselection.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/enginevoices.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"

namespace Scene {
namespace {

using testing::AddNode;
using testing::MakeRoot;
using testing::TopManager;

constexpr float kFrame = 1.0f / 30;
constexpr const char* kHero = "G1300C00100";
constexpr const char* kRival = "G1300C00200";
constexpr uint32_t kHeroId = 0x80000000u | 130000100u;
constexpr uint32_t kUnitId = 130000500u;  // G1300U00500, a pilot's machine

uint32_t Code(const char* text) {
  uint32_t code = 0;
  EXPECT_TRUE(Btl::VoiceCode::Parse(text, &code)) << text;
  return code;
}

class SceneVoiceTest : public Scene::testing::DrawSuiteTest {
 protected:
  static void SetUpTestSuite() { OpenDisplay(320, 180, "scene voice"); }
  static void TearDownTestSuite() { CloseDisplay(); }
  void SetUp() override {
    DrawSuiteTest::SetUp();
    if (IsSkipped()) return;
    MersenneTwister::Seed(GetSharedRandom(), MersenneTwister::kDefaultSeed);
    Btl::ResetLastChosenLine();
    Btl::InstallSceneVoiceServices();
    // The hero has one line of group A0100 and one of A0200.
    BuildTable({{Code("A0101"), 1.5f}, {Code("A0203"), 2.0f}});
  }
  void TearDown() override {
    Btl::RemoveSceneVoiceServices();
    Btl::GetVoiceTable().Clear();
    Sound::Specific::GetVoice().ClearSlots();
    Sound::Finalize();
  }

  void BuildTable(const std::vector<std::pair<uint32_t, float>>& lines) {
    constexpr size_t kHeader = Btl::VoiceTable::kHeaderSize;
    image_.assign(kHeader + 4, 0);
    const auto put32 = [this](size_t at, uint32_t v) { std::memcpy(&image_[at], &v, 4); };
    put32(0, Btl::VoiceTable::kMagic);
    put32(4, Btl::VoiceTable::kVersion);
    put32(8, 1);
    put32(kHeader, static_cast<uint32_t>(image_.size()));
    const size_t block = image_.size();
    image_.resize(block + 8 + Btl::VoiceTable::kLineSize * lines.size(), 0);
    put32(block, kHeroId);
    put32(block + 4, static_cast<uint32_t>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
      const size_t at = block + 8 + Btl::VoiceTable::kLineSize * i;
      put32(at, lines[i].first);
      std::memcpy(&image_[at + 4], &lines[i].second, 4);
      const uint16_t normal = 1;
      std::memcpy(&image_[at + 16], &normal, 2);
    }
    ASSERT_TRUE(Btl::GetVoiceTable().SetData(image_.data(), image_.size()));
  }

  // A record whose unit 1 is the hero's machine of army 0, a speaker of
  // the cast, hurt in the exchange.
  static SceneRecord Record() {
    SceneRecord record = testing::PlayRecord();
    record.anyDamage = 1;
    record.units[0].unitId = kUnitId;
    record.units[0].voiceIds[0] = kHeroId;
    record.units[0].requestIndex = 0;
    record.voiceCast.speakers[0] = {kUnitId, kHeroId, 0, 0, 1, 0, 0};
    record.currentFile = 1;
    record.files[1].voice = Code("A0203");
    record.resultVoice = Code("A0101");
    return record;
  }
  static SceneEditorPb::BaseNode* AddVoice(SceneEditorPb::BaseNode* root, int kind,
                                           const std::string& name, int start, int unit,
                                           const char* character, const char* line) {
    SceneEditorPb::BaseNode* node = AddNode(root, kind, name, start, 30);
    node->set_unit_index(unit);
    auto* wave = node->mutable_file_holder()->mutable_wave_holder();
    testing::AddKey(wave->mutable_volume(), 0, 80);
    wave->mutable_voice_node()->set_voice_chara(character);
    wave->mutable_voice_node()->set_voice_code(line);
    return node;
  }
  static void Play(ScenePlayer& player, int frames) {
    for (int i = 0; i < frames; ++i) {
      player.Update(kFrame);
      player.Draw();
    }
  }
  static SceneVoice* Voice(ScenePlayer& player, const char* name) {
    return dynamic_cast<SceneVoice*>(TopManager(player).FindNodeByName(name));
  }
  // The file the voice's channel streams, empty without a channel.
  static std::string PlayedPath(const SceneVoice* voice) {
    return voice->OwnsChannel() ? Sound::Channels()[static_cast<size_t>(voice->GetChannel())].path
                                : "";
  }

  ScriptTest::DataFolder folder_;
  SoundTest::EngineVoices voices_;
  std::vector<uint8_t> image_;
};

// Each kind of voice finds its character and line and plays it once, from
// its first drawn frame, at its volume.
TEST_F(SceneVoiceTest, EachVoiceKindPlaysItsLineOnceFromItsFirstFrame) {
  const struct {
    const char* name;
    int kind;
    int unit;
    const char* character;
    const char* line;
    const char* path;  // "" nothing plays
    const char* printed;
  } cases[] = {
      {"authored", SceneEditorPb::NODE_TYPE_EDIT_VOICE_NODE, 1, kHero, "A1203",
       "data/sound/voice/BTL/G1300C00100/A1203.hqa",
       "Play Voice -- unit no 1, ch 1, is pilot, source : G1300C00100, A1203 -> A1203, random "
       "OFF (<= Small) -> result voice : A1203\n"},
      {"group line", SceneEditorPb::NODE_TYPE_EDIT_VOICE_NODE, 1, kHero, "A0100",
       "data/sound/voice/BTL/G1300C00100/A0101.hqa",
       "random ON (<= Small) -> result voice : A0101"},
      {"group without a line", SceneEditorPb::NODE_TYPE_EDIT_VOICE_NODE, 1, kHero, "B0100", "",
       "random ON (<= Small) -> result voice : \n"},
      {"bad character", SceneEditorPb::NODE_TYPE_EDIT_VOICE_NODE, 1, "G13", "A1203", "",
       "random OFF"},
      {"unit's character", SceneEditorPb::NODE_TYPE_ID_ASSIGN_VOICE_NODE, 1, kRival, "A1203",
       "data/sound/voice/BTL/G1300C00100/A1203.hqa", "source : G1300C00100, A1203"},
      {"id-assign without unit", SceneEditorPb::NODE_TYPE_ID_ASSIGN_VOICE_NODE, 0, kHero, "A1203",
       "", "DataWarning !!! : 0 numbered IdAssignVoice exists\n"},
      {"free", SceneEditorPb::NODE_TYPE_FREE_VOICE_NODE, 1, "", "",
       "data/sound/voice/BTL/G1300C00100/A0203.hqa",
       "Free Voice unit no 1 uses : chara G1300C00100, voice A0203\n"},
      {"result", SceneEditorPb::NODE_TYPE_RESULT_VOICE_NODE, 1, "", "",
       "data/sound/voice/BTL/G1300C00100/A0101.hqa",
       "Result Voice unit no 1 uses : chara G1300C00100, voice A0101\n"},
      {"result without unit", SceneEditorPb::NODE_TYPE_RESULT_VOICE_NODE, 0, kHero, "A0101", "",
       "DataWarning !!! : 0 numbered ResultVoice exists\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Btl::ResetLastChosenLine();
    SceneEditorPb::SceneManager scene;
    AddVoice(MakeRoot(scene, 60), c.kind, "voice", 3, c.unit, c.character, c.line);
    native::testing::LogCapture log;
    auto player = testing::LoadPlayer(folder_, scene, Record());
    ASSERT_NE(player, nullptr);
    SceneVoice* voice = Voice(*player, "voice");
    ASSERT_NE(voice, nullptr);
    Play(*player, 3);
    EXPECT_FALSE(voice->WasPlayed()) << "before its first frame";
    Play(*player, 1);
    EXPECT_TRUE(voice->WasPlayed());
    EXPECT_EQ(PlayedPath(voice), c.path);
    EXPECT_TRUE(log.Contains(c.printed)) << log.Text();
    if (*c.path != '\0') {
      EXPECT_FLOAT_EQ(Sound::Channels()[static_cast<size_t>(voice->GetChannel())].playVolume, 0.8f);
      EXPECT_EQ(voice->GetLipSyncChannel(), voice->IsPlaying() ? voice->GetChannel() : -1);
    }
    const std::string text = log.Text();
    Play(*player, 5);
    EXPECT_EQ(log.Text().find("Play Voice", text.size()), std::string::npos) << "played once";
    Sound::Specific::GetVoice().StopAll();
    Sound::Specific::GetVoice().ClearSlots();
  }
}

// With no one hurt, being-hit lines go and hitting lines become the plain
// ones of their group.
TEST_F(SceneVoiceTest, AnExchangeWithoutDamageDropsAndRewritesItsLines) {
  const struct {
    const char* line;
    const char* printed;
  } cases[] = {
      {"E0101", "E0101 -> , random OFF (<= Small) -> result voice : \n"},
      {"F0201", "F0201 -> S0001, random ON"},  // the group S00: its line 01
      {"F1701", "F1701 -> S1601, random OFF"},
  };
  BuildTable({{Code("A0101"), 1.5f}, {Code("S0001"), 1.5f}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SceneEditorPb::SceneManager scene;
    AddVoice(MakeRoot(scene, 30), SceneEditorPb::NODE_TYPE_EDIT_VOICE_NODE, "voice", 0, 1, kHero,
             c.line);
    SceneRecord record = Record();
    record.anyDamage = 0;
    native::testing::LogCapture log;
    auto player = testing::LoadPlayer(folder_, scene, record);
    ASSERT_NE(player, nullptr);
    Play(*player, 1);
    EXPECT_TRUE(log.Contains(c.printed)) << log.Text();
  }
}

// The voice player refuses a second line of a speaking character in the
// busy slot; a voice on a cut-in face plays regardless. A restart stops the
// voice.
TEST_F(SceneVoiceTest, AVoiceOnACutinFacePassesTheVoicePlayersChecks) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 60);
  AddVoice(root, SceneEditorPb::NODE_TYPE_EDIT_VOICE_NODE, "first", 0, 1, kHero, "A1203");
  AddVoice(root, SceneEditorPb::NODE_TYPE_EDIT_VOICE_NODE, "second", 2, 1, kHero, "A1204");
  AddVoice(root, SceneEditorPb::NODE_TYPE_EDIT_VOICE_NODE, "face", 4, 1, kHero, "A1205");
  native::testing::LogCapture log;
  auto player = testing::LoadPlayer(folder_, scene, Record());
  ASSERT_NE(player, nullptr);
  SceneVoice* first = Voice(*player, "first");
  SceneVoice* second = Voice(*player, "second");
  SceneVoice* face = Voice(*player, "face");
  ASSERT_NE(face, nullptr);
  face->MarkCutinVoice();
  EXPECT_FALSE(face->AreChecksEnabled());
  Play(*player, 6);
  EXPECT_TRUE(first->OwnsChannel());
  EXPECT_TRUE(second->WasPlayed());
  EXPECT_EQ(second->GetChannel(), -1) << "the same character speaks";
  EXPECT_TRUE(log.Contains("同キャラ発音中")) << log.Text();
  EXPECT_EQ(PlayedPath(face), "data/sound/voice/BTL/G1300C00100/A1205.hqa");
  // A restart stops the voices and plays them again from their frames.
  const int faceChannel = face->GetChannel();
  TopManager(*player).Start();
  EXPECT_EQ(face->GetChannel(), -1);
  EXPECT_TRUE(Sound::Channels()[static_cast<size_t>(faceChannel)].IsStopping());
  EXPECT_FALSE(face->WasPlayed());
}

// A cross cut-in's voice lasts as long as its line in the voice table (two
// seconds without one) and plays without the voice player's checks.
TEST_F(SceneVoiceTest, ACrossCutinVoiceLastsItsLineAndPlaysWithoutChecks) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 120);
  AddVoice(root, SceneEditorPb::NODE_TYPE_EDIT_VOICE_NODE, "speaking", 0, 1, kHero, "A1203");
  AddVoice(root, SceneEditorPb::NODE_TYPE_CROSS_CUTIN_VOICE_NODE, "cross", 2, 1, kHero, "A0101");
  AddVoice(root, SceneEditorPb::NODE_TYPE_CROSS_CUTIN_VOICE_NODE, "unknown", 2, 1, kHero, "A0909");
  AddVoice(root, SceneEditorPb::NODE_TYPE_CROSS_CUTIN_VOICE_NODE, "no line", 2, 1, kHero, "");
  auto player = testing::LoadPlayer(folder_, scene, Record());
  ASSERT_NE(player, nullptr);
  auto* cross = dynamic_cast<SceneCrossCutinVoice*>(Voice(*player, "cross"));
  auto* unknown = dynamic_cast<SceneCrossCutinVoice*>(Voice(*player, "unknown"));
  auto* none = dynamic_cast<SceneCrossCutinVoice*>(Voice(*player, "no line"));
  ASSERT_NE(cross, nullptr);
  ASSERT_NE(unknown, nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(cross->GetDuration(), 45) << "1.5 s of the table";
  EXPECT_EQ(cross->GetEndFrame(), 47);
  EXPECT_EQ(unknown->GetDuration(), 60) << "a line the table lacks";
  cross->SetDisplayName("speaker");
  Play(*player, 3);
  ASSERT_TRUE(Voice(*player, "speaking")->OwnsChannel());
  EXPECT_EQ(PlayedPath(cross), "data/sound/voice/BTL/G1300C00100/A0101.hqa")
      << "the same character speaking does not hold it back";
  EXPECT_FALSE(none->WasPlayed()) << "no line: nothing to play";
  EXPECT_EQ(none->GetChannel(), -1);
}

// A combination of the scene's units 1 to 3 (unit 2 empty): the battle
// core chooses one line of each speaker; the node speaks for unit 1, plays
// the first line, waits for its end and the gap, then plays the next; only
// the first line may move a face.
TEST_F(SceneVoiceTest, ACombinationPlaysItsSpeakersLinesOneAfterAnother) {
  constexpr uint32_t kRivalId = 0x80000000u | 130000200u;
  image_.clear();
  {
    // Both speakers in one table: the hero's A0101 and the rival's A0201.
    constexpr size_t kHeader = Btl::VoiceTable::kHeaderSize;
    const auto put32 = [this](size_t at, uint32_t v) { std::memcpy(&image_[at], &v, 4); };
    image_.assign(kHeader + 8, 0);
    put32(0, Btl::VoiceTable::kMagic);
    put32(4, Btl::VoiceTable::kVersion);
    put32(8, 2);
    const std::pair<uint32_t, const char*> speakers[] = {{kHeroId, "A0101"}, {kRivalId, "A0201"}};
    for (size_t i = 0; i < 2; ++i) {
      put32(kHeader + 4 * i, static_cast<uint32_t>(image_.size()));
      const size_t block = image_.size();
      image_.resize(block + 8 + Btl::VoiceTable::kLineSize, 0);
      put32(block, speakers[i].first);
      put32(block + 4, 1);
      put32(block + 8, Code(speakers[i].second));
      const float length = 2.0f;
      std::memcpy(&image_[block + 12], &length, 4);
      const uint16_t normal = 1;
      std::memcpy(&image_[block + 24], &normal, 2);
    }
    ASSERT_TRUE(Btl::GetVoiceTable().SetData(image_.data(), image_.size()));
  }
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* node =
      AddNode(MakeRoot(scene, 300), SceneEditorPb::NODE_TYPE_COMBINATION_VOICE_NODE, "combo", 0,
              150);  // a window of 5 s
  auto* wave = node->mutable_file_holder()->mutable_wave_holder();
  testing::AddKey(wave->mutable_volume(), 0, 100);
  auto* relay = wave->mutable_relay_voice_base_node();
  relay->set_line_gap(0.5f);
  relay->mutable_combination_voice_node()->set_first_unit(1);
  relay->mutable_combination_voice_node()->set_last_unit(3);
  relay->mutable_combination_voice_node()->set_line_letter(SceneEditorPb::LINE_LETTER_A);
  SceneRecord record = Record();
  record.units[2] = record.units[0];
  record.units[2].voiceIds[0] = kRivalId;
  record.voiceCast.speakers[2] = {kUnitId, kRivalId, 0, 0, 1, 0, 0};

  native::testing::LogCapture log;
  auto player = testing::LoadPlayer(folder_, scene, record);
  ASSERT_NE(player, nullptr);
  auto* combo = dynamic_cast<SceneCombinationVoice*>(TopManager(*player).FindNodeByName("combo"));
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->GetLines().size(), 2u);
  EXPECT_EQ(combo->GetLines()[0].unitNumber, 1);
  EXPECT_EQ(combo->GetLines()[1].unitNumber, 3) << "the empty unit 2 has no line";
  EXPECT_EQ(combo->GetUnitSlot(), 1) << "the node speaks for the first unit";
  const auto path = [&] {
    return combo->OwnsChannel()
               ? std::string(Sound::Channels()[static_cast<size_t>(combo->GetChannel())].path)
               : std::string();
  };

  Play(*player, 1);
  EXPECT_EQ(path(), "data/sound/voice/BTL/G1300C00100/A0101.hqa");
  EXPECT_EQ(combo->GetLipSyncChannel(), combo->GetChannelIfPlaying());
  EXPECT_TRUE(
      log.Contains("Play Relay Voice -- unit no 1, ch 1, current crew index 0, source : "
                   "G1300C00100, A0101, random not support -> result voice : A0101\n"))
      << log.Text();
  // While the first line sounds nothing moves on.
  Play(*player, 30);
  EXPECT_EQ(combo->GetCurrent(), 0u);
  // The line ends; the next one follows the gap, each frame the pool's
  // step before the scene's.
  Sound::Specific::GetVoice().Stop(combo->GetChannel());
  int frames = 0;
  for (; frames < 90 && combo->GetCurrent() == 0; ++frames) {
    Sound::Update(kFrame);
    Play(*player, 1);
  }
  ASSERT_EQ(combo->GetCurrent(), 1u);
  EXPECT_GE(frames, 15) << "the gap of 0.5 s";
  Sound::Update(kFrame);
  Play(*player, 1);
  EXPECT_EQ(path(), "data/sound/voice/BTL/G1300C00200/A0201.hqa");
  EXPECT_EQ(combo->GetLipSyncChannel(), -1) << "only the first line moves a face";
  // The pool gives the second line's channel to another voice before the
  // line is over: the node stops there.
  const int second = combo->GetChannel();
  ASSERT_GE(second, 0);
  Sound::Specific::GetVoice().Stop(second);
  for (int i = 0; i < 4; ++i) Sound::Update(1.0f);  // the stop's fade over
  ASSERT_EQ(Sound::Specific::GetVoice().PlayBattleVoice(kHero, "A1299"), second);
  for (int i = 0; i < 40; ++i) {
    Sound::Update(kFrame);
    Play(*player, 1);
  }
  EXPECT_EQ(combo->GetCurrent(), 1u);
  EXPECT_FALSE(combo->OwnsChannel());
  EXPECT_FALSE(Sound::Channels()[static_cast<size_t>(second)].IsStopping()) << "not the node's";
}

// A relay without a unit, or whose window is empty, has no lines and stays
// silent; the relay kind gives the crew order's mask.
TEST_F(SceneVoiceTest, RelaysWithoutAUnitOrAWindowStaySilent) {
  const struct {
    int unit;
    int firstFrame;
    int kind;
    int mask;
    bool warning;
  } cases[] = {{0, 0, 1, 2, true}, {1, 200, 3, 8, false}, {1, 0, 0, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* node =
        AddNode(MakeRoot(scene, 300), SceneEditorPb::NODE_TYPE_RELAY_VOICE_NODE, "relay", 0, 150);
    node->set_unit_index(c.unit);
    auto* relay =
        node->mutable_file_holder()->mutable_wave_holder()->mutable_relay_voice_base_node();
    relay->set_first_line_frame(c.firstFrame);
    relay->mutable_relay_voice_node()->set_relay_kind(
        static_cast<SceneEditorPb::RelayKind>(c.kind));
    native::testing::LogCapture log;
    auto player = testing::LoadPlayer(folder_, scene, Record());
    ASSERT_NE(player, nullptr);
    auto* voice = dynamic_cast<SceneRelayVoice*>(TopManager(*player).FindNodeByName("relay"));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->GetRelayMask(), c.mask);
    if (c.unit == 0 || c.firstFrame > 150) {
      EXPECT_TRUE(voice->GetLines().empty());
    }
    EXPECT_EQ(log.Contains("DataWarning !!! : 0 numbered RelayVoice exists\n"), c.warning);
    Play(*player, 3);
    if (voice->GetLines().empty()) {
      EXPECT_FALSE(voice->WasPlayed());
    }
  }
}

}  // namespace
}  // namespace Scene
