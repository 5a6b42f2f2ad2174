// The voice player's file playback.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "native/testsupport/logcapture.h"

namespace {

class VoicePlayerTest : public ::testing::Test {
 protected:
  void TearDown() override { Sound::Finalize(); }
  ScriptTest::DataFolder folder_;
};

TEST_F(VoicePlayerTest, AVoiceFileStreamsOnAStreamChannelStampedAsAVoice) {
  Sound::Specific::Voice& voice = Sound::Specific::GetVoice();
  voice.GetParams().playVolume = 0.75f;
  const int channel = voice.PlayBattleVoice("G1300C00100", "A0001");
  voice.GetParams().playVolume = 1.0f;
  ASSERT_GE(channel, Sound::kFirstStreamChannel);
  ASSERT_LE(channel, Sound::kLastStreamChannel);
  const Sound::Channel& ch = Sound::Channels()[channel];
  EXPECT_EQ(Sound::Owners()[channel].kind, Sound::ChannelKind::kVoice);
  EXPECT_STREQ(ch.path, "data/sound/voice/BTL/G1300C00100/A0001.hqa");
  EXPECT_EQ(ch.startKind, Sound::Channel::kStartBinderFile);
  EXPECT_FLOAT_EQ(ch.playVolume, 0.75f);
  EXPECT_FLOAT_EQ(ch.fadeOutTime, 0.3f);
  // A second voice takes another channel; StopAll stops both.
  const int second = voice.PlayFile("data/sound/voice/BTL/G1300C00100/A0001.hqa");
  ASSERT_GE(second, 0);
  EXPECT_NE(second, channel);
  voice.StopAll();
  EXPECT_TRUE(Sound::Channels()[channel].IsIdle()) << "a start still pending is cancelled";
  EXPECT_TRUE(Sound::Channels()[second].IsIdle());
}

TEST_F(VoicePlayerTest, WithEveryStreamChannelBusyTheOldestVoiceGivesWay) {
  native::testing::LogCapture log;
  Sound::Specific::Voice& voice = Sound::Specific::GetVoice();
  voice.GetParams().priority = 5;
  std::vector<int> channels;
  for (int i = Sound::kFirstStreamChannel; i <= Sound::kLastStreamChannel; ++i)
    channels.push_back(voice.PlayFile("data/sound/voice/a.hqa"));
  EXPECT_EQ(channels.front(), Sound::kFirstStreamChannel);
  EXPECT_EQ(channels.back(), Sound::kLastStreamChannel);
  // A voice of a lower priority cannot take them.
  voice.GetParams().priority = 0;
  EXPECT_EQ(voice.PlayFile("data/sound/voice/d.hqa"), -1);
  EXPECT_EQ(log.Messages().back(), "## Specific - 空きチャンネル無し\n");
  voice.GetParams().priority = 5;
  EXPECT_EQ(voice.PlayFile("data/sound/voice/b.hqa"), Sound::kFirstStreamChannel);
  EXPECT_EQ(voice.PlayFile("data/sound/voice/c.hqa"), Sound::kFirstStreamChannel + 1);
  voice.GetParams().priority = 0;
  for (int i = 0; i < Sound::kFirstStreamChannel; ++i)
    EXPECT_TRUE(Sound::Channels()[i].IsIdle()) << "memory channel " << i;
}

}  // namespace
