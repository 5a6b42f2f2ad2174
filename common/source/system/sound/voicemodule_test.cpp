// Voices on a timeline: a module over the game's voice player, real HQA
// voice files in a data folder and the engine's voice layer, the server
// stepped by the test once per frame.

#include "common/source/system/sound/voicemodule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/enginevoices.h"
#include "middleware/mware/aura/lowlevel/mwaura_player.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "native/testsupport/logcapture.h"
#include "tools/hqaenc/hqaenc.h"

namespace {

constexpr char kFirst[] = "T0001C00001_B001";
constexpr char kSecond[] = "T0001C00002_M002";
constexpr char kBroken[] = "T0001C00003_B001";  // its file is of a kind no channel plays

// A mono tone of the given length, HQA-encoded.
std::string EncodedVoice(float seconds, float hertz) {
  std::vector<std::vector<float>> channels(
      1, std::vector<float>(static_cast<size_t>(seconds * 48000)));
  for (size_t i = 0; i < channels[0].size(); ++i)
    channels[0][i] = 0.3f * std::sin(6.2831853f * hertz * static_cast<float>(i) / 48000.0f);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(HqaEnc::Encode(channels, HqaEnc::Options{}, &out, &error)) << error;
  return std::string(out.begin(), out.end());
}

// The event movies' layout: data/sound/voice/EVM/<character>/<id>.hqa.
class MovieVoices : public Sound::VoiceModule {
 public:
  float GetVolume() override { return 0.5f; }
  std::string GetVoicePath(const std::string& id) override {
    paths.push_back(id);
    if (id == kBroken) return "data/sound/voice/EVM/T0001C00003/T0001C00003_B001.wav";
    return "data/sound/voice/EVM/" + id.substr(0, 11) + "/" + id + ".hqa";
  }
  void GetVoiceText(const std::string& id, std::string* speaker, std::string* text) override {
    const auto found = texts.find(id);
    if (found == texts.end()) return;
    *speaker = found->second.first;
    *text = found->second.second;
  }
  std::vector<std::string> paths;  // ids asked for, in order
  std::map<std::string, std::pair<std::string, std::string>> texts = {
      {kFirst, {"T0001C00001", "Ready to launch."}}, {kSecond, {"T0001C00002", "Understood."}}};
};

class VoiceModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("data/sound/voice/EVM/T0001C00001/T0001C00001_B001.hqa", EncodedVoice(0.2f, 330));
    folder_.Write("data/sound/voice/EVM/T0001C00002/T0001C00002_M002.hqa", EncodedVoice(2.0f, 440));
    Sound::CreateChannelPlayers();
    for (const Sound::Channel& ch : Sound::Channels()) ASSERT_NE(ch.player, nullptr);
  }
  void TearDown() override {
    Sound::Specific::GetVoice().GetParams() = Sound::Specific::Base::Params{};
    Sound::Finalize();
  }
  // One game frame: a server pass, the sound step, the module's update.
  void Frame(int frame) {
    Pass();
    module_.Update(frame);
  }
  static void Pass() {
    mwAura_ExecuteMain();
    Sound::Update(1.0f / 60.0f);
  }
  // Passes until done, each after a short sleep (a voice streams from its
  // file, read by the file system's own thread); false after a generous
  // bound.
  static bool PassUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Pass();
    }
    return true;
  }
  // Samples the channel's player handed its voice so far.
  int64_t Played(int channel) { return voices_.Capture().voice(channel).played(); }

  ScriptTest::DataFolder folder_;
  SoundTest::EngineVoices voices_;
  MovieVoices module_;
  int32_t rate_ = 0;
};

TEST_F(VoiceModuleTest, TheLatestDueKeyFramePlaysOnceWithItsText) {
  module_.SetKeyFrames({{10, kFirst}, {20, kSecond}});
  EXPECT_EQ(module_.GetChannel(), -1);
  Frame(5);
  EXPECT_EQ(module_.GetChannel(), -1);
  EXPECT_TRUE(module_.paths.empty());

  Frame(15);
  const int first = module_.GetChannel();
  ASSERT_GE(first, Sound::kFirstStreamChannel);
  EXPECT_EQ(module_.GetVoiceId(), kFirst);
  EXPECT_EQ(module_.GetSpeaker(), "T0001C00001");
  EXPECT_EQ(module_.GetText(), "Ready to launch.");
  EXPECT_EQ(Sound::Owners()[first].kind, Sound::ChannelKind::kVoice);
  EXPECT_EQ(Sound::Owners()[first].token, &module_);
  EXPECT_STREQ(Sound::Channels()[first].path,
               "data/sound/voice/EVM/T0001C00001/T0001C00001_B001.hqa");
  EXPECT_FLOAT_EQ(Sound::Channels()[first].playVolume, 1.0f);
  EXPECT_EQ(Sound::Specific::GetVoice().GetParams().ownerToken, nullptr) << "parameters restored";

  Frame(15);  // a repeated frame does nothing
  EXPECT_EQ(module_.paths.size(), 1u);
  Frame(16);
  EXPECT_EQ(module_.paths.size(), 1u) << "a key frame plays once";
  EXPECT_TRUE(PassUntil([&] { return Played(first) > 0; }))
      << "the voice file decodes into its voice; status "
      << mwAuraPlayer_GetStatus(Sound::Channels()[first].player) << " started "
      << int(Sound::Channels()[first].startedState) << " voices " << voices_.Capture().voice_count()
      << " player played "
      << mwAuraPlayer_GetNumPlayedSamples(Sound::Channels()[first].player, &rate_);

  Frame(30);
  const int second = module_.GetChannel();
  ASSERT_GE(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(module_.GetText(), "Understood.");
  EXPECT_EQ(module_.GetSpeaker(), "T0001C00002");
  EXPECT_EQ(module_.paths, (std::vector<std::string>{kFirst, kSecond}));
  EXPECT_FALSE(Sound::Channels()[first].IsStopping()) << "the earlier voice runs out on its own";
}

TEST_F(VoiceModuleTest, OvertakenKeyFramesNeverSound) {
  module_.SetKeyFrames({{10, kFirst}, {20, kSecond}});
  Frame(25);
  EXPECT_EQ(module_.GetVoiceId(), kSecond);
  for (int frame = 26; frame < 40; ++frame) Frame(frame);
  EXPECT_EQ(module_.paths, std::vector<std::string>{kSecond});

  // A new timeline starts over; an empty one plays nothing.
  module_.SetKeyFrames({{0, kFirst}});
  EXPECT_EQ(module_.GetChannel(), -1);
  EXPECT_EQ(module_.GetText(), "");
  EXPECT_EQ(module_.GetSpeaker(), "T0001C00002") << "the speaker stays";
  Frame(0);
  EXPECT_EQ(module_.GetVoiceId(), kFirst);
  module_.Reset();
  for (int frame = 0; frame < 5; ++frame) Frame(frame);
  EXPECT_EQ(module_.paths.size(), 2u);
}

// The current voice is dropped when its channel ends or another owner
// takes it, and kept when a later voice fails to play.
TEST_F(VoiceModuleTest, TheCurrentVoiceFollowsItsChannel) {
  module_.SetKeyFrames({{1, kFirst}});
  Frame(1);
  const int channel = module_.GetChannel();
  ASSERT_GE(channel, 0);
  int frame = 2;
  ASSERT_TRUE(PassUntil([&] {
    if (Sound::Channels()[channel].IsIdle()) return true;
    module_.Update(frame++);
    return false;
  })) << "the 0.2 s voice ends; status "
      << mwAuraPlayer_GetStatus(Sound::Channels()[channel].player) << " started "
      << int(Sound::Channels()[channel].startedState) << " played " << Played(channel);
  EXPECT_EQ(module_.GetChannel(), channel) << "kept while it plays";
  EXPECT_GT(Played(channel), 9000) << "the whole 0.2 s";
  Frame(frame++);
  EXPECT_EQ(module_.GetChannel(), -1);
  EXPECT_EQ(module_.GetVoiceId(), "");
  EXPECT_EQ(module_.GetText(), "");

  // Another owner's play on the module's channel.
  module_.SetKeyFrames({{0, kSecond}});
  Frame(0);
  const int taken = module_.GetChannel();
  ASSERT_GE(taken, 0);
  Sound::Specific::GetVoice().PrepareChannel(taken);
  Frame(1);
  EXPECT_EQ(module_.GetChannel(), -1);
  EXPECT_EQ(module_.GetText(), "");

  // A voice that cannot play leaves the current one and is not retried.
  native::testing::LogCapture log;
  module_.texts[kBroken] = {"T0001C00003", "Nobody hears this."};
  module_.SetKeyFrames({{0, kSecond}, {5, kBroken}});
  Frame(0);
  const int current = module_.GetChannel();
  ASSERT_GE(current, 0);
  Frame(5);
  Frame(6);
  EXPECT_EQ(module_.GetChannel(), current);
  EXPECT_EQ(module_.GetText(), "Understood.");
  EXPECT_EQ(std::count(module_.paths.begin(), module_.paths.end(), kBroken), 1);
}

// With every stream channel busy the player steals the oldest, which may be
// the module's own current voice: the caption follows the new voice.
TEST_F(VoiceModuleTest, ANewVoiceOnTheStolenCurrentChannelTakesOverTheCaption) {
  module_.SetKeyFrames({{0, kSecond}, {2, kFirst}});
  Frame(0);
  const int channel = module_.GetChannel();
  ASSERT_EQ(channel, Sound::kFirstStreamChannel);
  for (int i = Sound::kFirstStreamChannel + 1; i <= Sound::kLastStreamChannel; ++i)
    ASSERT_GE(Sound::Specific::GetVoice().PlayFile(
                  "data/sound/voice/EVM/T0001C00002/T0001C00002_M002.hqa"),
              0);
  Frame(1);
  ASSERT_EQ(module_.GetChannel(), channel);
  Frame(2);
  EXPECT_EQ(module_.GetChannel(), channel) << "the oldest channel was stolen";
  EXPECT_EQ(module_.GetVoiceId(), kFirst);
  EXPECT_EQ(module_.GetText(), "Ready to launch.");
  EXPECT_EQ(module_.GetSpeaker(), "T0001C00001");
}

}  // namespace
