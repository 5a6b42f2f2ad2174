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

TEST_F(VoicePlayerTest, AVoiceFileStreamsOnAStreamChannelNamedByTheFile) {
  folder_.Write("data/sound/voice/BTL/G1300C00100/A0001.hqa", "HQA-voice");
  Sound::Specific::Voice& voice = Sound::Specific::GetVoice();
  voice.GetParams().playVolume = 0.75f;
  const int channel = voice.PlayBattleVoice("G1300C00100", "A0001");
  voice.GetParams().playVolume = 1.0f;
  ASSERT_GE(channel, Sound::kFirstStreamChannel);
  ASSERT_LE(channel, Sound::kLastStreamChannel);
  const Sound::Channel& ch = Sound::Channels()[channel];
  EXPECT_EQ(ch.kind, Sound::ChannelKind::kVoice);
  EXPECT_STREQ(ch.name, "A0001.hqa");
  EXPECT_FLOAT_EQ(ch.playVolume, 0.75f);
  // A second voice takes another channel; StopAll stops both.
  const int second = voice.PlayFile("data/sound/voice/BTL/G1300C00100/A0001.hqa");
  ASSERT_GE(second, 0);
  EXPECT_NE(second, channel);
  voice.StopAll();
  EXPECT_TRUE(Sound::Channels()[channel].stopping);
  EXPECT_TRUE(Sound::Channels()[second].stopping);
}

TEST_F(VoicePlayerTest, AMissingFileOrNoFreeStreamChannelPlaysNothing) {
  native::testing::LogCapture log;
  Sound::Specific::Voice& voice = Sound::Specific::GetVoice();
  EXPECT_EQ(voice.PlayBattleVoice("G1300C00100", "A0009"), -1);
  EXPECT_EQ(voice.PlayFile(nullptr), -1);
  ASSERT_FALSE(log.Messages().empty());
  EXPECT_EQ(
      log.Messages().back(),
      "## Specific::Voice - ファイルが読めません : data/sound/voice/BTL/G1300C00100/A0009.hqa\n");
  for (const Sound::Channel& ch : Sound::Channels()) EXPECT_EQ(ch.kind, Sound::ChannelKind::kFree);

  folder_.Write("data/sound/voice/a.hqa", "HQA");
  for (int i = Sound::kFirstStreamChannel; i <= Sound::kLastStreamChannel; ++i)
    ASSERT_GE(voice.PlayFile("data/sound/voice/a.hqa"), 0);
  EXPECT_EQ(voice.PlayFile("data/sound/voice/a.hqa"), -1);
  EXPECT_EQ(log.Messages().back(), "## Specific - 空きチャンネル無し\n");
  for (int i = 0; i < Sound::kFirstStreamChannel; ++i)
    EXPECT_EQ(Sound::Channels()[i].kind, Sound::ChannelKind::kFree) << "memory channel " << i;
}

}  // namespace
