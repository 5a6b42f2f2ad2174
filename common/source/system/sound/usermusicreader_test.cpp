#include "common/source/system/sound/usermusicreader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/enginevoices.h"
#include "common/source/system/sound/testsupport/mp3builder.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "middleware/mware/aura/mwaura_engine.h"

namespace {

constexpr int kFrames = 20;  // 23,040 samples: 0.522 s

class UserMusicReaderTest : public ::testing::Test {
 protected:
  void TearDown() override { Sound::Finalize(); }
  dav::filesystem::test::TempFolder folder_;
};

// Bytes of every block until the reader has none left.
size_t DrainBytes(Sound::UserMusicReader& reader) {
  size_t total = 0;
  for (Sound::UserMusicReader::Block b = reader.GetNextBlock(); b.size != 0;
       b = reader.GetNextBlock()) {
    EXPECT_NE(b.data, nullptr);
    total += b.size;
  }
  return total;
}

TEST_F(UserMusicReaderTest, AFileDecodesToItsFormatsPcmAndRewindsToTheStart) {
  struct Case {
    const char* name;
    bool stereo;
  };
  const Case cases[] = {{"stereo.mp3", true}, {"曲/モノラル.mp3", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.WriteFile(c.name, SoundTest::SilentMpegAudio(kFrames, c.stereo));
    auto reader = Sound::UserMusicReader::Open((folder_ / c.name).c_str());
    ASSERT_NE(reader, nullptr);
    const int channels = c.stereo ? 2 : 1;
    EXPECT_EQ(reader->GetChannelCount(), channels);
    EXPECT_EQ(reader->GetSampleRate(), SoundTest::kMp3SampleRate);
    const size_t bytes = size_t{kFrames} * SoundTest::kMp3FrameSamples * 2 * channels;
    EXPECT_EQ(DrainBytes(*reader), bytes);
    EXPECT_EQ(reader->GetState(), Sound::UserMusicReader::kEndOfFile);
    EXPECT_EQ(reader->GetNextBlock().size, 0u);
    ASSERT_TRUE(reader->Rewind());
    EXPECT_EQ(reader->GetState(), Sound::UserMusicReader::kRunning);
    EXPECT_EQ(DrainBytes(*reader), bytes);
  }
  // A relative path whose first folder has a colon is a file, not a protocol.
  folder_.WriteFile("live:1/song.mp3", SoundTest::SilentMpegAudio(2, true));
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder_.Path());
  const bool opened = Sound::UserMusicReader::Open("live:1/song.mp3") != nullptr;
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(opened);
  EXPECT_EQ(Sound::UserMusicReader::Open((folder_ / "none.mp3").c_str()), nullptr);
  EXPECT_EQ(Sound::UserMusicReader::Open(nullptr), nullptr);
}

TEST_F(UserMusicReaderTest, ADamagedFileSkipsWhatIsNotAWholeFrameAndEndsAtItsEnd) {
  const std::string whole = SoundTest::SilentMpegAudio(kFrames, true);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"cut in its last frame", whole.substr(0, whole.size() - 200)},
      {"junk after the frames", whole + std::string(3000, '\x5A')},
      {"a frame header with no frame", whole + whole.substr(0, 4)},
      {"a trailing tag", whole + "TAG" + std::string(125, ' ')},
      {"a damaged frame inside",
       whole.substr(0, 417 * 5) + std::string(417, '\xFF') + whole.substr(417 * 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.WriteFile("damaged.mp3", c.bytes);
    auto reader = Sound::UserMusicReader::Open((folder_ / "damaged.mp3").c_str());
    ASSERT_NE(reader, nullptr);
    const size_t frameBytes = size_t{SoundTest::kMp3FrameSamples} * 2 * 2;
    const size_t first = DrainBytes(*reader);
    // Whole frames; the ones around the damage may be lost (or a cut frame
    // played padded), the others all play.
    EXPECT_EQ(first % frameBytes, 0u);
    EXPECT_GE(first, (kFrames - 2) * frameBytes);
    EXPECT_LE(first, (kFrames + 1) * frameBytes);
    EXPECT_EQ(reader->GetState(), Sound::UserMusicReader::kEndOfFile);
    ASSERT_TRUE(reader->Rewind());
    EXPECT_EQ(DrainBytes(*reader), first);
  }
}

// A user-music channel on the engine's raw-PCM player, the server stepped
// once per frame (a pass plays 1/60 s): the file plays to its end and the
// channel goes idle, or with the loop flag starts over from the beginning.
TEST(UserMusicChannelTest, UserMusicPlaysToTheEndOfItsFileOrLoops) {
  ScriptTest::DataFolder folder;
  SoundTest::EngineVoices voices;
  folder.Write("song.mp3", SoundTest::SilentMpegAudio(kFrames, true));
  const std::string path = folder.Absolute("song.mp3");
  Sound::CreateChannelPlayers();
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    bgm.GetParams().loop = loop;
    const int channel = bgm.PlayPath(path.c_str(), 0.0f);
    ASSERT_GE(channel, Sound::kFirstUserMusicChannel);
    Sound::Channel& ch = Sound::Channels()[channel];
    ASSERT_NE(ch.player, nullptr);
    // What the channel's player hands its voice (the players were created
    // in channel order, one voice each).
    ASSERT_EQ(voices.Capture().voice_count(), Sound::kChannelCount);
    const mwtest::CapturedVoice& out = voices.Capture().voice(channel);
    const size_t before = out.input.empty() ? 0 : out.input[0].size();
    const size_t fileSamples = size_t{kFrames} * SoundTest::kMp3FrameSamples;
    // 600 frames are 10 s: far beyond the 0.522 s of the file.
    int frames = 0;
    for (; frames < 600 && !ch.IsIdle(); ++frames) {
      mwAura_ExecuteMain();
      Sound::Update(1.0f / 60.0f);
    }
    ASSERT_FALSE(out.input.empty());
    const size_t played = out.input[0].size() - before;
    if (loop) {
      EXPECT_EQ(frames, 600) << "a looping channel plays on";
      EXPECT_TRUE(Sound::Specific::Bgm::IsChannelPlaying(channel));
      EXPECT_GT(played, 5 * fileSamples) << "the file again and again";
      bgm.StopAll();
      for (int i = 0; i < 600 && !ch.IsIdle(); ++i) {
        mwAura_ExecuteMain();
        Sound::Update(1.0f / 60.0f);
      }
    } else {
      EXPECT_LT(frames, 600);
      EXPECT_EQ(played, fileSamples) << "the whole file, once";
    }
    EXPECT_TRUE(ch.IsIdle());
    Sound::Update(0.0f);
    EXPECT_EQ(Sound::Owners()[channel].kind, Sound::ChannelKind::kNone);
  }
  bgm.GetParams().loop = false;
  Sound::Finalize();
}

}  // namespace
