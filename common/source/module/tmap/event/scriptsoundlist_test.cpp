// The script sound list over the program's channel pool and players. The
// audio engine is not up here: a channel without a low-level player plays
// silently until it is stopped, which is all the list looks at.

#include "common/source/module/tmap/event/scriptsoundlist.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sebank.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

constexpr const char* kVoice = "data/sound/voice/EVT/S100_01A_0000";

class ScriptSoundListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Sound::Channel& channel : Sound::Channels())
      ASSERT_EQ(channel.player, nullptr) << "the pool plays silently in these tests";
    ducking_ = Sound::GetDucking();
  }
  void TearDown() override {
    list_.StopAll();
    Sound::Specific::GetVoice().StopAll();
    Sound::Specific::GetSe().StopAll();
    ASSERT_TRUE(Settle());
    Sound::SetDucking(ducking_.kind, ducking_.time, ducking_.level);
  }
  // Steps the pool until every channel is idle; false after a bound.
  static bool Settle() {
    for (int frame = 0; frame < 100; ++frame) {
      bool idle = true;
      for (const Sound::Channel& channel : Sound::Channels()) idle = idle && channel.IsIdle();
      if (idle) return true;
      Sound::Update(0.1f);
    }
    return false;
  }
  static bool ChannelIdle(int channel) { return Sound::Channels()[channel].IsIdle(); }

  Sound::DuckingSettings ducking_;
  ScriptSoundList list_;
};

TEST_F(ScriptSoundListTest, AVoiceIsHeldUntilResumedAndItsHandleGoesTheFrameAfterItEnds) {
  ScriptSound::Voice* voice = list_.PlayVoiceFromPath(kVoice);
  ASSERT_NE(voice, nullptr);
  const uint64_t serial = voice->GetSerial();
  EXPECT_NE(serial, 0u);
  ASSERT_GE(voice->GetChannel(), 0);
  EXPECT_EQ(std::string(Sound::Channels()[voice->GetChannel()].path), std::string(kVoice) + ".hqa");
  EXPECT_EQ(Sound::GetDucking().kind, Sound::kDuckingVoice) << "voices duck the other sounds";
  EXPECT_FALSE(Sound::Specific::GetVoice().GetParams().pause)
      << "the player's shared parameters are as they were";
  Sound::Update(0.1f);
  EXPECT_TRUE(voice->IsHeld());
  list_.Update();
  EXPECT_EQ(list_.FindVoice(serial), voice) << "a held voice stays";

  voice->Pause(false);
  Sound::Update(0.1f);
  EXPECT_FALSE(voice->IsHeld());
  EXPECT_TRUE(voice->IsPlaying());
  list_.Update();
  EXPECT_EQ(list_.FindVoice(serial), voice);

  const int channel = voice->GetChannel();
  voice->Stop(0.0f);
  EXPECT_EQ(list_.FindVoice(serial), voice) << "a stopped handle answers until the next frame";
  for (int frame = 0; frame < 10 && !ChannelIdle(channel); ++frame) Sound::Update(0.1f);
  ASSERT_TRUE(ChannelIdle(channel));
  EXPECT_FALSE(voice->IsPlaying());
  list_.Update();
  EXPECT_EQ(list_.FindVoice(serial), nullptr);
  EXPECT_EQ(list_.GetVoiceCount(), 0u);

  // The next voice (which may well take the dropped one's memory) has a
  // number of its own: the old handle never finds it.
  ScriptSound::Voice* next = list_.PlayVoiceFromPath(kVoice);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next->GetSerial(), serial);
  EXPECT_EQ(list_.FindVoice(serial), nullptr);
  EXPECT_EQ(list_.FindVoice(next->GetSerial()), next);
}

// Event voices by number are named after the map's stage (or the name
// the owner sets, as the stage talk does); the talk windows' voice lines
// by file name. Both hand the option to the channel and start paused only
// when asked.
TEST_F(ScriptSoundListTest, EventVoicesAreNamedAfterTheStageAndPlayWithTheirOptions) {
  struct Case {
    int32_t stageNumber;
    const char* stageName;  // set on the list; empty: the map's stage
    int32_t number;
    const char* path;  // empty: a handle without a channel
  };
  const Case cases[] = {
      {12340, "", 7, "data/sound/voice/EVT/S012_34A_0007.hqa"},
      {100010, "", 0, "data/sound/voice/EVT/S100_01A_0000.hqa"},
      {1011, "", 1234, "data/sound/voice/EVT/S001_01B_1234.hqa"},
      {1011, "100_019", 5, "data/sound/voice/EVT/S100_01J_0005.hqa"},
      {1011, "talk", 5, ""},
      {1011, "", -1, ""},
  };
  const int32_t stageBefore = GetCurrentStageRecord().stageNumber;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stageNumber) + " " + c.stageName + " " +
                 std::to_string(c.number));
    GetCurrentStageRecord().stageNumber = c.stageNumber;
    list_.SetStageName(c.stageName);
    for (const bool paused : {false, true}) {
      ScriptSound::Voice* voice = list_.PlayVoice(c.number, 6, paused);
      ASSERT_NE(voice, nullptr) << "a handle whether or not it plays";
      EXPECT_EQ(list_.FindVoice(voice->GetSerial()), voice);
      if (c.path[0] == '\0') {
        EXPECT_LT(voice->GetChannel(), 0);
        EXPECT_FALSE(voice->IsPlaying());
        continue;
      }
      ASSERT_GE(voice->GetChannel(), 0);
      EXPECT_EQ(std::string(Sound::Channels()[voice->GetChannel()].path), c.path);
      EXPECT_EQ(Sound::Owners()[voice->GetChannel()].tag, 6);
      Sound::Update(0.1f);
      EXPECT_EQ(voice->IsHeld(), paused);
    }
    list_.StopAllVoice();
  }
  GetCurrentStageRecord().stageNumber = stageBefore;
  EXPECT_EQ(Sound::GetDucking().kind, Sound::kDuckingVoice);
  EXPECT_FALSE(Sound::Specific::GetVoice().GetParams().pause)
      << "the player's shared parameters are as they were";

  ScriptSound::Voice* line = list_.PlayTalkVoice("S100_01A_0000", 2, false);
  ASSERT_NE(line, nullptr);
  ASSERT_GE(line->GetChannel(), 0);
  EXPECT_EQ(std::string(Sound::Channels()[line->GetChannel()].path), std::string(kVoice) + ".hqa");
  EXPECT_EQ(Sound::Owners()[line->GetChannel()].tag, 2);
  Sound::Update(0.1f);
  EXPECT_TRUE(line->IsPlaying());
  EXPECT_FALSE(line->IsHeld());
  EXPECT_EQ(list_.PlayTalkVoice(nullptr, 0, false), nullptr);
  EXPECT_EQ(list_.PlayTalkVoice("", 0, false), nullptr);
  EXPECT_EQ(list_.GetVoiceCount(), 1u);
}

TEST_F(ScriptSoundListTest, AnEffectThatNeverPlayedWaitsForTheListToEmptyAndLeavesVoicesAlone) {
  // No bank is loaded: the effect gets a handle without a channel.
  ScriptSound::Se* effect = list_.PlaySe("sb10010.hqa", 3, false, true);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetChannel(), -1);
  EXPECT_EQ(Sound::GetDucking().kind, Sound::kDuckingSe) << "ducked as an effect";
  EXPECT_FALSE(effect->IsPlaying());
  EXPECT_FALSE(effect->IsPaused());
  effect->Pause(true);
  effect->Stop(0.5f);
  list_.Update();
  const uint64_t effectSerial = effect->GetSerial();
  EXPECT_EQ(list_.FindSe(effectSerial), effect);

  ScriptSound::Voice* voice = list_.PlayVoiceFromPath(kVoice);
  ASSERT_NE(voice, nullptr);
  list_.StopAllSe();
  EXPECT_EQ(list_.FindSe(effectSerial), nullptr);
  EXPECT_EQ(list_.FindVoice(voice->GetSerial()), voice);
  Sound::Update(0.1f);
  EXPECT_TRUE(voice->IsPlaying() || voice->IsHeld()) << "effects stopping leave voices playing";

  const int channel = voice->GetChannel();
  list_.StopAll();
  EXPECT_EQ(list_.GetVoiceCount(), 0u);
  EXPECT_EQ(list_.GetSeCount(), 0u);
  for (int frame = 0; frame < 10 && !ChannelIdle(channel); ++frame) Sound::Update(0.1f);
  EXPECT_TRUE(ChannelIdle(channel)) << "the list's voices stop with it";
}

TEST_F(ScriptSoundListTest, NoHandleForANamelessSoundAndNoAnswerForAForeignOne) {
  EXPECT_EQ(list_.PlaySe(nullptr, 0, false, false), nullptr);
  EXPECT_EQ(list_.PlaySe("", 0, false, false), nullptr);
  EXPECT_EQ(list_.PlayVoiceFromPath(nullptr), nullptr);
  EXPECT_EQ(list_.PlayVoiceFromPath(""), nullptr);
  // A script's path names a sound of the sound area, nothing else of the
  // data folder and nothing outside it.
  for (const char* path :
       {"data/tmap/stage/001_000/script", "data/sound/../resident/libc",
        "/data/sound/voice/EVT/S100_01A_0000", "data/soundtrack/x", "c:data/sound/x"}) {
    native::testing::LogCapture log;
    EXPECT_EQ(list_.PlayVoiceFromPath(path), nullptr) << path;
    EXPECT_TRUE(log.Contains("[ScriptInterface] " + std::string(path) +
                             " is not a sound of the data folder; it is not played\n"))
        << log.Text();
  }
  EXPECT_EQ(list_.GetVoiceCount() + list_.GetSeCount(), 0u);

  ScriptSound::Voice* voice = list_.PlayVoiceFromPath(kVoice);
  ScriptSound::Se* effect = list_.PlaySe("sb10010.hqa", 0, false, false);
  ASSERT_NE(voice, nullptr);
  ASSERT_NE(effect, nullptr);
  EXPECT_NE(voice->GetSerial(), effect->GetSerial());
  EXPECT_EQ(list_.FindSe(voice->GetSerial()), nullptr) << "a voice's number is not an effect";
  EXPECT_EQ(list_.FindVoice(effect->GetSerial()), nullptr);
  EXPECT_EQ(list_.FindVoice(effect->GetSerial() + 1000), nullptr) << "a number never given";
  EXPECT_EQ(list_.FindSe(0), nullptr);
  EXPECT_EQ(list_.FindVoice(0), nullptr);
}

// An effect out of a loaded bank holds a channel: it is dropped once it has
// ended, and stopping the effects stops it at once.
TEST_F(ScriptSoundListTest, AnEffectFromABankIsDroppedOnceItEndsAndStopsWithTheEffects) {
  ScriptTest::DataFolder folder;
  // The pool plays silently here: the effect's bytes are never decoded.
  folder.Write("data/sound/se/script.pkd",
               SoundTest::BuildPkd({{"fx00001.hqa", "effect"}, {"fx00002.hqa", "effect"}}));
  Sound::SeBank* bank = Sound::SeBankList::Create();
  ASSERT_TRUE(bank->Add("script.pkd"));
  ASSERT_FALSE(bank->IsLoading(true));

  ScriptSound::Se* held = list_.PlaySe("fx00001.hqa", 5, true, false);
  ScriptSound::Se* playing = list_.PlaySe("FX00002.HQA", 0, false, false);
  ASSERT_NE(held, nullptr);
  ASSERT_NE(playing, nullptr);
  ASSERT_GE(held->GetChannel(), 0);
  ASSERT_GE(playing->GetChannel(), 0);
  EXPECT_EQ(Sound::Owners()[held->GetChannel()].tag, 5) << "the option goes to the owner record";
  EXPECT_EQ(Sound::GetDucking().kind, Sound::kDuckingVoice) << "ducked as a voice";
  EXPECT_FALSE(Sound::Specific::GetSe().GetParams().pause) << "the player's parameters are back";
  Sound::Update(0.1f);
  EXPECT_TRUE(held->IsHeld());
  EXPECT_TRUE(playing->IsPlaying());

  const int channel = playing->GetChannel();
  const uint64_t playingSerial = playing->GetSerial();
  playing->Stop(0.0f);
  for (int frame = 0; frame < 10 && !ChannelIdle(channel); ++frame) Sound::Update(0.1f);
  ASSERT_TRUE(ChannelIdle(channel));
  list_.Update();
  EXPECT_EQ(list_.FindSe(playingSerial), nullptr);
  EXPECT_EQ(list_.FindSe(held->GetSerial()), held) << "a held effect waits to be resumed";

  const int heldChannel = held->GetChannel();
  list_.StopAllSe();
  EXPECT_EQ(list_.GetSeCount(), 0u);
  for (int frame = 0; frame < 10 && !ChannelIdle(heldChannel); ++frame) Sound::Update(0.1f);
  EXPECT_TRUE(ChannelIdle(heldChannel));

  Sound::SeBankList::Release(bank);
  for (int frame = 0; frame < 10 && Sound::SeBankList::Contains(bank); ++frame) Sound::Update(0.1f);
  EXPECT_FALSE(Sound::SeBankList::Contains(bank));
}

}  // namespace
}  // namespace TMap
