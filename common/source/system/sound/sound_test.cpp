// The channel pool and the three players, through the frame loop's
// Sound::Update and the players' public calls, on the real low-level
// players of the audio engine. The engine's server pass runs only where the
// test steps it: until then a started player stays preparing, so the
// volumes the pool gives the players are exact and repeatable.

#include "common/source/system/sound/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/source/system/core/assetreport.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sebank.h"
#include "common/source/system/sound/sound_internal.h"
#include "common/source/system/sound/testsupport/enginevoices.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "middleware/mware/aura/lowlevel/mwaura_player.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "native/testsupport/framewait.h"
#include "native/testsupport/logcapture.h"
#include "tools/hqaenc/hqaenc.h"

namespace {

using Sound::ChannelKind;
namespace Specific = Sound::Specific;

// One second of a 440 Hz stereo tone, HQA-encoded.
std::string EncodedTone() {
  std::vector<std::vector<float>> channels(2, std::vector<float>(48000));
  for (size_t i = 0; i < channels[0].size(); ++i)
    channels[0][i] = channels[1][i] = 0.25f * std::sin(6.2831853f * 440.0f * i / 48000.0f);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(HqaEnc::Encode(channels, HqaEnc::Options{}, &out, &error)) << error;
  return std::string(out.begin(), out.end());
}

class SoundPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tone_ = EncodedTone();
    std::vector<std::pair<std::string, std::string>> effects;
    for (const char* name : {"fx00001.hqa", "fx00002.hqa", "fx00003.hqa"})
      effects.emplace_back(name, tone_);
    folder_.Write("data/sound/se/test.pkd", SoundTest::BuildPkd(effects));
    folder_.Write("data/sound/voice/BTL/G1300C00100/A0001.hqa", tone_);
    folder_.Write("data/sound/bgm/RO2ROV005.hqa", tone_);
    bank_ = Sound::SeBankList::Create();
    bank_->Add("test.pkd");
    ASSERT_FALSE(bank_->IsLoading(true));
    Sound::CreateChannelPlayers();
    ASSERT_TRUE(mwAura_IsInitialized());
    ASSERT_TRUE(mwAuraVoice_IsInitialized());
    for (const Sound::Channel& ch : Sound::Channels()) ASSERT_NE(ch.player, nullptr);
    for (Specific::Base* p : Players()) p->SetVolume(1.0f);
  }
  void TearDown() override {
    for (Specific::Base* p : Players()) {
      p->SetVolume(0.2f);
      p->GetParams() = Specific::Base::Params{};
    }
    Sound::SetWindowInactive(false);
    Sound::Finalize();
    Sound::SetDucking(Sound::kDuckingNone, 0.0f, 0.0f);
  }
  static std::vector<Specific::Base*> Players() {
    return {&Specific::GetBgm(), &Specific::GetSe(), &Specific::GetVoice()};
  }
  int PlayEffect(const char* name, int priority = 0) {
    Specific::Se& se = Specific::GetSe();
    se.PushParams();
    se.GetParams().priority = priority;
    const int channel = se.Play(name, bank_);
    se.PopParams();
    return channel;
  }
  // The volume the pool last gave channel n's player.
  static float Gain(int channel) {
    return mwAuraPlayer_GetVolume(Sound::Channels()[channel].player);
  }
  // Frames (with one server pass each) until the channel is idle; false
  // after a generous bound.
  static bool RunUntilIdle(int channel, float dt) {
    for (int frame = 0; frame < 2000; ++frame) {
      if (Sound::Channels()[channel].IsIdle()) return true;
      mwAura_ExecuteMain();
      Sound::Update(dt);
    }
    return false;
  }

  ScriptTest::DataFolder folder_;  // the middleware, the audio engine and the file layer
  SoundTest::EngineVoices voices_;
  std::string tone_;
  Sound::SeBank* bank_ = nullptr;
};

TEST_F(SoundPoolTest, CopiesOfOneEffectAttenuateEachOther) {
  for (const bool attenuate : {true, false}) {
    SCOPED_TRACE(attenuate);
    Specific::GetSe().GetParams().attenuateDuplicates = attenuate;
    const int a = PlayEffect("fx00001.hqa");
    const int b = PlayEffect("FX00001.HQA");
    const int c = PlayEffect("fx00001.hqa");
    const int other = PlayEffect("fx00002.hqa");
    ASSERT_GE(a, 0);
    Sound::Update(0.0f);
    const float scaled[2] = {1.0f, attenuate ? 0.6f : 1.0f};
    EXPECT_FLOAT_EQ(Gain(a), scaled[1] * scaled[1]);
    EXPECT_FLOAT_EQ(Gain(b), scaled[1]);
    EXPECT_FLOAT_EQ(Gain(c), 1.0f);
    EXPECT_FLOAT_EQ(Gain(other), 1.0f);
    EXPECT_STREQ(Sound::Owners()[b].name, "FX00001.HQA");
    Specific::GetSe().StopAll();
    for (int n : {a, b, c, other}) ASSERT_TRUE(RunUntilIdle(n, 0.5f)) << n;
  }
}

TEST_F(SoundPoolTest, AFullPoolStealsTheLowestPriorityNotAboveTheOldestFirst) {
  native::testing::LogCapture log;
  // 24 effect channels: priorities 0, 1, 2 in turn.
  std::vector<int> channels;
  for (int i = 0; i <= Sound::kLastMemoryChannel; ++i) {
    channels.push_back(PlayEffect("fx00002.hqa", i % 3));
    ASSERT_EQ(channels.back(), i);
  }
  // Music and a voice hold streaming channels that effects never take.
  const int music = Specific::GetBgm().Play(5);
  ASSERT_GE(music, Sound::kFirstStreamChannel);
  Sound::Update(1.0f / 60.0f);
  struct Case {
    int priority;
    int expected;  // channel taken, -1 none
  };
  // Each steal takes the oldest channel of the lowest priority allowed; the
  // stolen channel then counts as the newest of its new priority.
  const Case cases[] = {
      {0, 0}, {0, 3}, {5, 6}, {1, 9}, {-1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.priority);
    const int channel = PlayEffect("fx00003.hqa", c.priority);
    EXPECT_EQ(channel, c.expected);
    if (c.expected < 0) {
      EXPECT_EQ(log.Messages().back(), "## Specific - 空きチャンネル無し\n");
      continue;
    }
    // The stolen sound fades out first: the new request waits behind its stop.
    EXPECT_TRUE(Sound::Channels()[channel].IsStopping());
    EXPECT_EQ(Sound::Owners()[channel].priority, c.priority);
  }
  EXPECT_EQ(Sound::Owners()[music].kind, ChannelKind::kBgm);
  EXPECT_FALSE(Sound::Channels()[music].IsStopping());
}

TEST_F(SoundPoolTest, AVoiceDucksTheOtherChannelsLinearlyAndTheyRecover) {
  Sound::SetDucking(Sound::kDuckingVoice, 0.5f, 0.4f);
  Specific::GetSe().GetParams().loop = true;
  const int effect = PlayEffect("fx00001.hqa");
  const float dt = 0.125f;  // exact steps of the 0.5 s fade
  Sound::Update(dt);
  EXPECT_FLOAT_EQ(Gain(effect), 1.0f);
  const int voice = Specific::GetVoice().PlayBattleVoice("G1300C00100", "A0001");
  ASSERT_GE(voice, Sound::kFirstStreamChannel);
  // The voice is seen at this update; the channels see the fade one frame
  // later.
  Sound::Update(dt);
  EXPECT_TRUE(Sound::GetDucking().active);
  for (int k = 0; k <= 5; ++k) {
    SCOPED_TRACE(k);
    const float expected = k >= 4 ? 0.4f : 1.0f + (0.4f - 1.0f) * ((k * dt) / 0.5f);
    Sound::Update(dt);
    EXPECT_FLOAT_EQ(Gain(effect), expected);
    EXPECT_FLOAT_EQ(Gain(voice), 1.0f) << "a voice is never ducked";
  }
  // The last voice ends: back up over the same time.
  Specific::GetVoice().StopAll();
  ASSERT_TRUE(RunUntilIdle(voice, dt));
  EXPECT_FALSE(Sound::GetDucking().active);
  float previous = Gain(effect);
  EXPECT_LT(previous, 1.0f);
  for (int k = 0; k < 6; ++k) {
    Sound::Update(dt);
    EXPECT_GE(Gain(effect), previous);
    previous = Gain(effect);
  }
  EXPECT_FLOAT_EQ(previous, 1.0f);
  // Another ducking kind restores the fade to 1 on the next step.
  const int voice2 = Specific::GetVoice().PlayBattleVoice("G1300C00100", "A0001");
  for (int k = 0; k < 3; ++k) Sound::Update(dt);
  EXPECT_LT(Gain(effect), 1.0f);
  Sound::SetDucking(Sound::kDuckingSe, -1.0f, -1.0f);
  Sound::Update(dt);
  Sound::Update(dt);
  EXPECT_FLOAT_EQ(Gain(effect), 1.0f) << "effects are the ducking kind now";
  EXPECT_FLOAT_EQ(Gain(voice2), 1.0f);
  EXPECT_FLOAT_EQ(Sound::GetDucking().level, 0.4f);
}

TEST_F(SoundPoolTest, WindowMutingFadesAndStopsFollowTheChannelSteps) {
  Specific::Se& se = Specific::GetSe();
  se.GetParams().playVolume = 0.5f;
  se.GetParams().loop = true;
  const int effect = PlayEffect("fx00001.hqa");
  se.GetParams().playVolume = 1.0f;
  EXPECT_TRUE(se.IsPlaying(effect));
  Sound::Update(0.1f);
  EXPECT_FLOAT_EQ(Gain(effect), 0.5f) << "no fade-in: full volume at once";
  Sound::SetWindowInactive(true);
  Sound::Update(0.1f);
  EXPECT_FLOAT_EQ(Gain(effect), 0.0f);
  EXPECT_FLOAT_EQ(Sound::Channels()[effect].lastVolume, 0.0f);
  Sound::SetWindowInactive(false);
  Sound::Update(0.1f);
  EXPECT_FLOAT_EQ(Gain(effect), 0.5f) << "back at once, without a fade";

  // A stop fades out over the player's fade time (0.3 s for effects)...
  se.Stop(effect);
  Sound::Update(0.15f);
  EXPECT_FLOAT_EQ(Gain(effect), 0.25f);
  EXPECT_EQ(Sound::Channels()[effect].stopState, 1);
  // ... and a second request stops at the next step without waiting.
  se.Stop(effect);
  Sound::Update(0.0f);
  EXPECT_EQ(Sound::Channels()[effect].stopState, 2);
  ASSERT_TRUE(RunUntilIdle(effect, 0.0f));
  Sound::Update(0.0f);
  EXPECT_EQ(Sound::Owners()[effect].kind, ChannelKind::kNone);

  // A stop of a start still pending cancels it: the player never starts.
  const int pending = PlayEffect("fx00002.hqa");
  se.Stop(pending);
  EXPECT_TRUE(Sound::Channels()[pending].IsIdle());
  Sound::Update(1.0f);
  Sound::Update(1.0f);
  EXPECT_EQ(Sound::Channels()[pending].stopState, 0);
  EXPECT_EQ(mwAuraPlayer_GetStatus(Sound::Channels()[pending].player), 0);

  // A fade-out of 0 stops at the next step.
  se.GetParams().fadeTime = 0.0f;
  const int quick = PlayEffect("fx00002.hqa");
  Sound::Update(0.0f);
  ASSERT_EQ(Sound::Channels()[quick].startedState, 1);
  se.Stop(quick);
  Sound::Update(0.0f);
  EXPECT_EQ(Sound::Channels()[quick].stopState, 2);
}

TEST_F(SoundPoolTest, APlayerErrorReturnsTheChannelToIdleForTheNextRequest) {
  // Bytes that are no HQA data: the player's preparation fails.
  static const uint8_t kJunk[64] = {'J', 'U', 'N', 'K'};
  Sound::Channel& ch = Sound::Channels()[0];
  Specific::GetSe().PrepareChannel(0);
  ch.SetMemory(kJunk, sizeof kJunk);
  Sound::Update(0.0f);
  for (int pass = 0; pass < 50 && mwAuraPlayer_GetStatus(ch.player) != 4; ++pass)
    mwAura_ExecuteMain();
  ASSERT_EQ(mwAuraPlayer_GetStatus(ch.player), 4);
  Sound::Update(0.0f);
  EXPECT_TRUE(ch.IsIdle());
  EXPECT_EQ(Sound::Owners()[0].kind, ChannelKind::kNone);
  EXPECT_EQ(PlayEffect("fx00001.hqa"), 0) << "the channel is chosen again";
}

// Music and voices are read by the players themselves: one that cannot
// open its file reports it as the data's lack, once per start.
TEST_F(SoundPoolTest, AFileThatCannotBeReadIsReportedOnceAsMissing) {
  std::vector<std::string> missing;
  struct Unobserve {
    ~Unobserve() { AssetReport::SetObserver(nullptr); }
  } unobserve;
  AssetReport::SetObserver(
      [&missing](AssetReport::Kind kind, const std::string& name, const std::string&) {
        if (kind == AssetReport::Kind::kFile) missing.push_back(name);
      });
  struct Case {
    Specific::Base* player;
    int (*play)();
    const char* path;
    bool present;
  };
  const Case cases[] = {
      {&Specific::GetBgm(), [] { return Specific::GetBgm().Play(6); },
       "data/sound/bgm/RO2ROV006.hqa", false},
      {&Specific::GetVoice(),
       [] { return Specific::GetVoice().PlayFile("data/sound/voice/BTL/G1300C00100/A0009.hqa"); },
       "data/sound/voice/BTL/G1300C00100/A0009.hqa", false},
      {&Specific::GetBgm(), [] { return Specific::GetBgm().Play(5); },
       "data/sound/bgm/RO2ROV005.hqa", true},
  };
  // The binder holds another file, as it does while the game has files
  // open: a plain file it does not hold is opened as it is, without the
  // binder's report of a miss.
  uint32_t bound = 0;
  ASSERT_EQ(mwFsBinder_BindFile(MwCore::Fs::GetBinder(), nullptr, "data/sound/se/test.pkd", nullptr,
                                0, &bound),
            0);
  struct Unbind {
    uint32_t id;
    ~Unbind() { mwFsBinder_Unbind(id); }
  } unbind{bound};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    missing.clear();
    native::testing::LogCapture log;
    const int channel = c.play();
    ASSERT_GE(channel, 0);
    Sound::Update(0.0f);  // the start goes to the player
    ASSERT_NE(Sound::Channels()[channel].startedState, 0);
    // Until the player has read the file's start or failed on it: the file
    // layer's thread opens it, which a loaded machine may hold up for many
    // passes.
    for (native::testsupport::FrameWait wait;
         Sound::Channels()[channel].startedState != 0 &&
         mwAuraPlayer_GetStatus(Sound::Channels()[channel].player) !=
             MW_AURA_PLAYER_STATUS_PLAYING &&
         !wait.Expired();) {
      mwAura_ExecuteMain();
      Sound::Update(0.0f);
    }
    for (int frame = 0; frame < 5; ++frame) {  // reported once
      mwAura_ExecuteMain();
      Sound::Update(0.0f);
    }
    EXPECT_EQ(log.Text().find("not found in the binder"), std::string::npos) << log.Text();
    if (c.present) {
      EXPECT_TRUE(missing.empty());
      c.player->Stop(channel);
      EXPECT_TRUE(RunUntilIdle(channel, 0.5f));
    } else {
      EXPECT_EQ(missing, std::vector<std::string>{c.path});
      EXPECT_TRUE(Sound::Channels()[channel].IsIdle());
    }
  }
}

TEST_F(SoundPoolTest, MusicKeepsItsChannelOrCrossfadesToTheNext) {
  Specific::Bgm& bgm = Specific::GetBgm();
  bgm.SetCrossfade(true, 1.0f);
  const int first = bgm.Play(5);
  ASSERT_GE(first, Sound::kFirstStreamChannel);
  EXPECT_STREQ(Sound::Channels()[first].path, "data/sound/bgm/RO2ROV005.hqa");
  EXPECT_EQ(bgm.CurrentTrack(), 5);
  Sound::Update(0.25f);
  EXPECT_EQ(bgm.Play(5), first) << "the music playing goes on";
  EXPECT_FALSE(Sound::Channels()[first].IsStopping());
  bgm.SetRestart(true);
  const int restarted = bgm.Play(5);
  bgm.SetRestart(false);
  EXPECT_NE(restarted, first);
  Sound::Update(1.0f);
  Sound::Update(1.0f);  // faded in
  EXPECT_FLOAT_EQ(Gain(restarted), 1.0f);

  // Crossfade: the old music fades out and the new one in over 1 s.
  const int next = bgm.PlayFrom(7, 1500.0f);
  ASSERT_GE(next, 0);
  EXPECT_EQ(bgm.CurrentTrack(), 7);
  EXPECT_FLOAT_EQ(Sound::Channels()[restarted].fadeOutTime, 1.0f);
  EXPECT_FLOAT_EQ(Sound::Channels()[next].fadeInTime, 1.0f);
  EXPECT_FLOAT_EQ(Sound::Channels()[next].startPosition, 1500.0f);
  Sound::Update(0.0f);
  Sound::Update(0.25f);
  EXPECT_FLOAT_EQ(Gain(next), 0.25f);
  EXPECT_FLOAT_EQ(Gain(restarted), 0.75f);

  // Stop with a channel of another kind: nothing stops, the music is
  // forgotten all the same.
  const int effect = PlayEffect("fx00001.hqa");
  bgm.Stop(effect);
  EXPECT_FALSE(Sound::Channels()[effect].IsStopping());
  EXPECT_EQ(bgm.CurrentTrack(), -1);
  EXPECT_EQ(bgm.CurrentChannel(), -1);

  // Unsupported extensions and codecs without channels.
  native::testing::LogCapture log;
  EXPECT_EQ(bgm.PlayFile("data/sound/bgm/x.wav"), -1);
  EXPECT_EQ(log.Messages().back(), "## Specific - 非対応ファイル \"data/sound/bgm/x.wav\"\n");
  EXPECT_EQ(bgm.PlayFile("data/sound/bgm/x.at9"), -1);
  EXPECT_EQ(log.Messages().back(), "## Specific - 空きチャンネル無し\n");
  EXPECT_EQ(bgm.PlayFile(("data/" + std::string(300, 'a') + ".hqa").c_str()), -1);
}

TEST_F(SoundPoolTest, ParametersPushedAndPoppedComeBackUnchanged) {
  Specific::Se& se = Specific::GetSe();
  se.GetParams().priority = 3;
  se.PushParams();
  se.GetParams().playVolume = 0.25f;
  se.GetParams().priority = 9;
  const int channel = PlayEffect("fx00001.hqa", 9);
  EXPECT_FLOAT_EQ(Sound::Channels()[channel].playVolume, 0.25f);
  se.PopParams();
  EXPECT_FLOAT_EQ(se.GetParams().playVolume, 1.0f);
  EXPECT_EQ(se.GetParams().priority, 3);
  se.PopParams();  // empty: nothing changes
  EXPECT_EQ(se.GetParams().priority, 3);
  // Out-of-range channels are refused everywhere.
  for (int bad : {-1, Sound::kChannelCount}) {
    se.Stop(bad);
    se.SetChannelVolume(bad, 0.5f);
    se.SetPause(bad, true);
    se.RegisterName(bad, "x");
    EXPECT_FALSE(se.IsPlaying(bad));
    EXPECT_FALSE(se.IsPaused(bad));
    EXPECT_FALSE(Sound::IsPauseRequested(bad));
  }
}

TEST_F(SoundPoolTest, BattleVoicesTakeOnlySpecIdsAndVoiceCodesAndRefuseDoubles) {
  native::testing::LogCapture log;
  Specific::Voice& voice = Specific::GetVoice();
  struct Refused {
    const char* character;
    const char* line;
  };
  for (const Refused& r : std::vector<Refused>{{"../../../etc", "A0001"},
                                               {"G1300C00100", "../x"},
                                               {"G1300X00100", "A0001"},
                                               {"G1300C0010", "A0001"},
                                               {"G1300C00100", "A00011"},
                                               {nullptr, "A0001"},
                                               {"G1300C00100", "%s%s%s%n"}}) {
    EXPECT_EQ(voice.PlayBattleVoice(r.character, r.line), -1);
  }
  for (const Sound::Channel& ch : Sound::Channels()) EXPECT_TRUE(ch.IsIdle());

  // The battle core's answers: the line was used once already by army 1.
  static std::vector<std::string> marked;
  static int shown = 0;
  Sound::BattleVoiceServices services;
  services.isUiReady = [] { return true; };
  services.areBattleTablesLoaded = [] { return true; };
  services.showVoiceText = [](const void*, const char*, const char*) { ++shown; };
  services.checkAndMarkUsed = [](int army, const char* id, const char* code) {
    marked.push_back(std::to_string(army) + id + code);
    return army == 1;
  };
  Sound::SetBattleVoiceServices(services);
  struct Case {
    int army, slot;
    bool refuseUsed, refuseSame, exclusive;
    bool plays;
    const char* message;
  };
  const Case cases[] = {
      {0, 0, false, false, false, false, "不正なチャンネル"},
      {0, 4, false, false, false, false, "不正なチャンネル"},
      {0, 1, false, false, false, true, nullptr},
      {0, 2, false, true, false, false, "同キャラ発音中"},
      {0, 2, false, false, false, true, nullptr},
      {0, 1, false, false, true, false, "重複音声"},
      {1, 3, true, false, false, false, "音声使用済"},
      {1, 3, false, false, false, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.army) + "/" + std::to_string(c.slot));
    const size_t before = log.Messages().size();
    const int channel = voice.playForBattle(c.army, c.slot, "G1300C00100", nullptr, "A0001",
                                            c.refuseUsed, c.refuseSame, c.exclusive);
    if (!c.plays) {
      EXPECT_EQ(channel, -1);
      ASSERT_GT(log.Messages().size(), before);
      EXPECT_NE(log.Messages().back().find(c.message), std::string::npos) << log.Messages().back();
      continue;
    }
    ASSERT_GE(channel, Sound::kFirstStreamChannel);
    EXPECT_EQ(voice.GetSlot(c.slot).channel, channel);
    EXPECT_STREQ(Sound::Channels()[channel].path, "data/sound/voice/BTL/G1300C00100/A0001.hqa");
  }
  EXPECT_EQ(marked, (std::vector<std::string>{"0G1300C00100A0001", "0G1300C00100A0001",
                                              "1G1300C00100A0001", "1G1300C00100A0001"}));
  EXPECT_EQ(shown, 3);
  EXPECT_TRUE(voice.HasActiveSlot());
  // Slots follow their channels: a stopped voice frees its slot.
  voice.StopAll();
  for (int slot = 1; slot <= 3; ++slot) {
    const int channel = voice.GetSlot(slot).channel;
    if (channel >= 0) {
      ASSERT_TRUE(RunUntilIdle(channel, 0.5f));
    }
  }
  Sound::Update(0.0f);
  EXPECT_FALSE(voice.HasActiveSlot());
  Sound::SetBattleVoiceServices({});
  voice.ClearSlots();
}

TEST(SoundLevelFilter, TheMeanAbsoluteLevelOfAnEmptyBlockKeepsTheLastValue) {
  std::atomic<float> level{0.5f};
  float samples[4] = {0.5f, -0.25f, 0.0f, -0.25f};
  float* data[1] = {samples};
  Sound::OnLevelFilter(&level, 0, 1, 0, data);
  EXPECT_FLOAT_EQ(level.load(), 0.5f);
  Sound::OnLevelFilter(&level, 0, 1, 4, data);
  EXPECT_FLOAT_EQ(level.load(), 0.25f);
}

}  // namespace
