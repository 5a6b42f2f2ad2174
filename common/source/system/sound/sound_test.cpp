#include "common/source/system/sound/sound.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/system/sound/testsupport/mp3builder.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "native/testsupport/logcapture.h"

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

TEST_F(SoundTest, MusicPlaysOnAStreamChannelAndKeepsItForTheSameTrack) {
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  auto& ch = Sound::Channels();
  const int first = bgm.Play(5);
  ASSERT_GE(first, Sound::kFirstStreamChannel);
  ASSERT_LE(first, Sound::kLastStreamChannel);
  EXPECT_STREQ(ch[first].name, "RO2ROV005.hqa");
  EXPECT_EQ(ch[first].kind, Sound::ChannelKind::kBgm);
  EXPECT_EQ(bgm.CurrentTrack(), 5);
  EXPECT_EQ(bgm.Play(5), first) << "the music playing goes on";
  // Other music: the old one fades out with the play parameters' fade.
  bgm.GetParams().fadeTime = 2.0f;
  const int second = bgm.Play(123);
  EXPECT_NE(second, first);
  EXPECT_STREQ(ch[second].name, "RO2ROV123.hqa");
  EXPECT_TRUE(ch[first].stopping);
  EXPECT_FLOAT_EQ(ch[first].fadeSeconds, 2.0f);
  EXPECT_EQ(bgm.CurrentTrack(), 123);
  bgm.GetParams().fadeTime = -1.0f;
  // Every stream channel in use: none is left for new music.
  for (int i = Sound::kFirstStreamChannel; i <= Sound::kLastStreamChannel; ++i)
    if (ch[i].kind == Sound::ChannelKind::kFree) ch[i].kind = Sound::ChannelKind::kVoice;
  EXPECT_EQ(bgm.Play(124), -1);
}

TEST_F(SoundTest, APlayersVolumeReachesTheChannelsItOwns) {
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  auto& ch = Sound::Channels();
  const int music = bgm.Play(9);
  const int voice = Sound::AcquireChannel(Sound::ChannelKind::kVoice);
  bgm.SetVolume(0.3f);
  EXPECT_FLOAT_EQ(ch[music].playerVolume, 0.3f);
  EXPECT_FLOAT_EQ(ch[voice].playerVolume, 1.0f);
  bgm.StopAll();
  Sound::Update(1.0f);
  EXPECT_FLOAT_EQ(ch[bgm.Play(10)].playerVolume, 0.3f) << "new channels take it too";
  bgm.SetVolume(7.0f);
  EXPECT_FLOAT_EQ(bgm.GetVolume(), 1.0f);
  bgm.SetVolume(-1.0f);
  EXPECT_FLOAT_EQ(bgm.GetVolume(), 0.0f);
  bgm.SetVolume(1.0f);
}

TEST_F(SoundTest, AMusicFileByPathKeepsPlayingUnlessTheRestartSettingIsOn) {
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  auto& ch = Sound::Channels();
  bgm.Play(7);
  const int first = bgm.PlayFile("data/sound/bgm/staffroll.hqa");
  ASSERT_GE(first, Sound::kFirstStreamChannel);
  EXPECT_STREQ(ch[first].name, "staffroll.hqa");
  EXPECT_EQ(bgm.CurrentTrack(), -1);  // no numbered track plays now
  EXPECT_TRUE(Sound::Specific::Bgm::IsChannelPlaying(first));
  bgm.SetRestart(false);
  EXPECT_EQ(bgm.PlayFile("data/sound/bgm/staffroll.hqa"), first);
  EXPECT_FALSE(ch[first].stopping);
  bgm.SetRestart(true);
  const int again = bgm.PlayFile("data/sound/bgm/staffroll.hqa");
  EXPECT_NE(again, first);
  EXPECT_TRUE(ch[first].stopping);
  EXPECT_FALSE(Sound::Specific::Bgm::IsChannelPlaying(first));
  EXPECT_EQ(bgm.PlayFile(nullptr), -1);
  bgm.SetRestart(false);
}

TEST_F(SoundTest, MusicByPathChoosesItsChannelsByExtension) {
  dav::filesystem::test::TempFolder folder;
  folder.WriteFile("a/track.mp3", ::SoundTest::SilentMpegAudio(2, true));
  folder.WriteFile("b/track.MP3", ::SoundTest::Id3Tag() + ::SoundTest::SilentMpegAudio(2, false));
  folder.WriteFile("c/track.mp3", "RIFF....WAVEfmt ");
  folder.WriteFile("d/track.mp3", "");
  folder.WriteFile("e/track.mp3", ::SoundTest::SilentMpegAudio(4, true, 2));
  struct Case {
    std::string path;
    int first, last;  // -1: refused
    const char* message;
  };
  const Case cases[] = {
      {"data/sound/bgm/x.hqa", Sound::kFirstStreamChannel, Sound::kLastStreamChannel, nullptr},
      {"data/sound/bgm/X.HQA", Sound::kFirstStreamChannel, Sound::kLastStreamChannel, nullptr},
      {folder / "a/track.mp3", Sound::kFirstUserMusicChannel, Sound::kLastUserMusicChannel,
       nullptr},
      {folder / "b/track.MP3", Sound::kFirstUserMusicChannel, Sound::kLastUserMusicChannel,
       nullptr},
      {folder / "c/track.mp3", -1, -1, "MP3 ファイルを再生できません"},
      {folder / "d/track.mp3", -1, -1, "MP3 ファイルを再生できません"},
      {folder / "e/track.mp3", -1, -1, "MP3 ファイルを再生できません"},
      {folder / "missing.mp3", -1, -1, "MP3 ファイルを再生できません"},
      {"data/sound/bgm/x.at9", -1, -1, "空きチャンネル無し"},
      {"data/sound/bgm/x.wav", -1, -1, "非対応ファイル"},
      {"mp3", -1, -1, "非対応ファイル"},
      {"data/" + std::string(1100, 'a') + ".hqa", -1, -1, "パスが長すぎます"},
  };
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 80));
    Sound::Finalize();
    native::testing::LogCapture log;
    const int channel = bgm.PlayPath(c.path.c_str(), 2500.0f);
    if (c.first < 0) {
      EXPECT_EQ(channel, -1);
      EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
      continue;
    }
    ASSERT_GE(channel, c.first);
    ASSERT_LE(channel, c.last);
    const Sound::Channel& ch = Sound::Channels()[channel];
    EXPECT_EQ(std::string(ch.path), c.path);
    // The user-music channels always start at the beginning of the file.
    EXPECT_FLOAT_EQ(ch.startMilliseconds, c.first == Sound::kFirstStreamChannel ? 2500.0f : 0.0f);
    EXPECT_EQ(bgm.CurrentTrack(), -1);
    EXPECT_TRUE(Sound::Specific::Bgm::IsChannelPlaying(channel));
  }

  // Files of one name in two folders are two pieces of music; the same
  // path in other case is the same one.
  Sound::Finalize();
  const int a = bgm.PlayPath((folder / "a/track.mp3").c_str(), 0.0f);
  const int b = bgm.PlayPath((folder / "b/track.MP3").c_str(), 0.0f);
  EXPECT_NE(a, b);
  EXPECT_TRUE(Sound::Channels()[a].stopping);
  EXPECT_EQ(bgm.PlayPath((folder / "b/track.mp3").c_str(), 0.0f), b);

  // Numbered music from a start position.
  const int n = bgm.PlayFrom(33, 1234.0f);
  EXPECT_STREQ(Sound::Channels()[n].path, "data/sound/bgm/RO2ROV033.hqa");
  EXPECT_FLOAT_EQ(Sound::Channels()[n].startMilliseconds, 1234.0f);
  EXPECT_EQ(bgm.CurrentTrack(), 33);
  EXPECT_EQ(bgm.PlayFrom(33, 0.0f), n);
}

}  // namespace
