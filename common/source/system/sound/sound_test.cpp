#include "common/source/system/sound/sound.h"

#include <gtest/gtest.h>

namespace {

class SoundTest : public ::testing::Test {
 protected:
  void TearDown() override { Sound::Finalize(); }
};

TEST_F(SoundTest, StopAllFadesOnlyItsOwnKindAndFreesAfterTheFade) {
  int bgm = Sound::AcquireChannel(Sound::ChannelKind::kBgm);
  int se = Sound::AcquireChannel(Sound::ChannelKind::kSe);
  int voice = Sound::AcquireChannel(Sound::ChannelKind::kVoice);
  ASSERT_GE(bgm, 0);
  Sound::Specific::GetBgm().SetCurrentTrack(7);

  Sound::Specific::GetBgm().StopAll();
  Sound::Specific::GetSe().StopAll();
  EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), -1);
  auto& ch = Sound::Channels();
  EXPECT_TRUE(ch[bgm].stopping);
  EXPECT_TRUE(ch[se].stopping);
  EXPECT_FALSE(ch[voice].stopping);

  // After 0.4 s the 0.3 s effect fade has ended, the 0.5 s music fade has not.
  Sound::Update(0.4f);
  EXPECT_EQ(ch[se].kind, Sound::ChannelKind::kFree);
  EXPECT_EQ(ch[bgm].kind, Sound::ChannelKind::kBgm);
  EXPECT_NEAR(ch[bgm].volume, 0.2f, 1e-5f);
  Sound::Update(0.1f);
  EXPECT_EQ(ch[bgm].kind, Sound::ChannelKind::kFree);
  EXPECT_EQ(ch[voice].kind, Sound::ChannelKind::kVoice);
  // A zero-time update (the light pump) changes nothing.
  Sound::Update(0.0f);
  EXPECT_EQ(ch[voice].kind, Sound::ChannelKind::kVoice);
}

TEST_F(SoundTest, PoolHoldsThirtyFourChannels) {
  for (int i = 0; i < Sound::kChannelCount; ++i)
    ASSERT_EQ(Sound::AcquireChannel(Sound::ChannelKind::kSe), i);
  EXPECT_EQ(Sound::AcquireChannel(Sound::ChannelKind::kSe), -1);
}

}  // namespace
