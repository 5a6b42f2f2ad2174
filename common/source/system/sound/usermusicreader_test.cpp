#include "common/source/system/sound/usermusicreader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/enginevoices.h"
#include "common/source/system/sound/testsupport/mp3builder.h"
#include "common/source/system/sound/testsupport/mp3encoder.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/testsupport/signals.h"

namespace {

constexpr int kFrames = 20;  // 23,040 samples: 0.522 s

class UserMusicReaderTest : public ::testing::Test {
 protected:
  void TearDown() override { Sound::Finalize(); }
  dav::filesystem::test::TempFolder folder_;
};

// Primes the reader and takes every block until the end of the file; the
// decode thread serves the reads meanwhile. Fails on a reader that stalls.
std::vector<uint8_t> DrainPcm(Sound::UserMusicReader& reader) {
  std::vector<uint8_t> pcm;
  EXPECT_TRUE(reader.Prime());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (reader.GetState() == Sound::UserMusicReader::kRunning) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the reader stalls";
      break;
    }
    const Sound::UserMusicReader::Block b = reader.GetNextBlock();
    if (b.size == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    EXPECT_NE(b.data, nullptr);
    pcm.insert(pcm.end(), b.data, b.data + b.size);
  }
  return pcm;
}
size_t DrainBytes(Sound::UserMusicReader& reader) { return DrainPcm(reader).size(); }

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
    EXPECT_FALSE(reader->Prime()) << "nothing more to read at the end";
    // The rewind starts over from priming with no read outstanding, so the
    // end is not seen again before the file has played once more.
    ASSERT_TRUE(reader->Rewind());
    EXPECT_EQ(reader->GetState(), Sound::UserMusicReader::kRunning);
    EXPECT_EQ(reader->GetOutstandingReads(), 0);
    EXPECT_EQ(reader->GetNextBlock().size, 0u);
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

// 16-bit samples of channel `channel` of interleaved PCM, as floats.
std::vector<float> ChannelSamples(const std::vector<uint8_t>& pcm, int channels, int channel) {
  std::vector<float> out;
  const size_t frames = pcm.size() / (2 * static_cast<size_t>(channels));
  out.reserve(frames);
  for (size_t i = 0; i < frames; ++i) {
    int16_t v = 0;
    std::memcpy(&v, pcm.data() + (i * static_cast<size_t>(channels) + channel) * 2, 2);
    out.push_back(static_cast<float>(v) / 32768.0f);
  }
  return out;
}

// A real MP3 (a 1 kHz tone from the MP3 encoder) decodes to that tone on
// every channel, and after a rewind to the very same samples again.
TEST_F(UserMusicReaderTest, AnEncodedToneDecodesToTheToneAndAgainAfterARewind) {
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::string mp3 = SoundTest::ToneMp3(1000.0, 1.0, channels);
    ASSERT_FALSE(mp3.empty()) << "no MP3 encoder in libavcodec";
    folder_.WriteFile("tone.mp3", mp3);
    auto reader = Sound::UserMusicReader::Open((folder_ / "tone.mp3").c_str());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetFormat().channels, channels);
    EXPECT_EQ(reader->GetFormat().sampleRate, 44100);
    const std::vector<uint8_t> first = DrainPcm(*reader);
    // One second and the encoder's delay and padding (under 0.1 s).
    const size_t frames = first.size() / (2 * static_cast<size_t>(channels));
    EXPECT_GE(frames, 44100u);
    EXPECT_LT(frames, 44100u + 4410u);
    for (int c = 0; c < channels; ++c) {
      const std::vector<float> x = ChannelSamples(first, channels, c);
      ASSERT_GE(x.size(), 30000u);
      // 441 samples are 10 whole periods of 1 kHz.
      EXPECT_NEAR(mwtest::GoertzelLevel(x, 20000, 4410, 1000.0, 44100.0), 16000.0 / 32768.0, 0.05);
      EXPECT_LT(mwtest::GoertzelLevel(x, 20000, 4410, 3000.0, 44100.0), 0.01);
    }
    ASSERT_TRUE(reader->Rewind());
    EXPECT_EQ(DrainPcm(*reader), first);
  }
}

// Decoding runs two blocks ahead of the consumer and no further; a block
// handed out keeps its bytes while one more is taken.
TEST_F(UserMusicReaderTest, DecodingStaysTwoBlocksAheadAndAHandedOutBlockStaysValid) {
  folder_.WriteFile("tone.mp3", SoundTest::ToneMp3(440.0, 1.0, 2));
  auto reader = Sound::UserMusicReader::Open((folder_ / "tone.mp3").c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetNextBlock().size, 0u) << "nothing before the first reads";
  ASSERT_TRUE(reader->Prime());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (reader->GetOutstandingReads() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(reader->GetOutstandingReads(), 0) << "the two reads are served";
  EXPECT_FALSE(reader->Prime()) << "both ring slots are full";
  EXPECT_EQ(reader->GetOutstandingReads(), 0);
  const Sound::UserMusicReader::Block a = reader->GetNextBlock();
  ASSERT_EQ(a.size, size_t{Sound::UserMusicReader::kBlockSamples} * 4);
  // The block taken is replaced by one new read; the decoder may serve it
  // at once, so wait for it and see both slots full again.
  const auto served = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (reader->GetOutstandingReads() > 0 && std::chrono::steady_clock::now() < served)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(reader->GetOutstandingReads(), 0) << "the new read is served";
  EXPECT_FALSE(reader->Prime()) << "one new read per block taken fills the slot again";
  const std::vector<uint8_t> copy(a.data, a.data + a.size);
  const Sound::UserMusicReader::Block b = reader->GetNextBlock();
  ASSERT_NE(b.size, 0u) << "the second slot was full";
  EXPECT_EQ(std::memcmp(a.data, copy.data(), copy.size()), 0);
  EXPECT_LE(reader->GetOutstandingReads(), 2);
}

// Files that are no MP3 are refused whatever their name says, and a reader
// destroyed while its thread decodes ends cleanly.
TEST_F(UserMusicReaderTest, OtherFormatsAreRefusedAndAReaderEndsWhileDecoding) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case refused[] = {
      {"MPEG audio layer II", SoundTest::SilentMpegAudio(8, true, 2)},
      {"a wave file", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + std::string(64, '\0')},
      {"an empty file", ""},
      {"a tag and nothing else", SoundTest::Id3Tag()},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    folder_.WriteFile("other.mp3", c.bytes);
    EXPECT_EQ(Sound::UserMusicReader::Open((folder_ / "other.mp3").c_str()), nullptr);
  }
  folder_.WriteFile("tone.mp3", SoundTest::ToneMp3(440.0, 2.0, 2));
  for (int i = 0; i < 20; ++i) {
    auto reader = Sound::UserMusicReader::Open((folder_ / "tone.mp3").c_str());
    ASSERT_NE(reader, nullptr);
    reader->Prime();
    if (i % 2 == 1) std::this_thread::sleep_for(std::chrono::microseconds(300 * i));
    if (i % 3 == 0) reader->Rewind();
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
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the decode thread's turn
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

// The server on a thread of its own, as in the game, asks the user-music
// channels for blocks while the main thread starts one file after the
// other on them: every start replaces the channel's reader (and ends the
// old one's decode thread) while data requests may be under way. The
// last file then plays its tone.
TEST(UserMusicChannelTest, ReadersAreReplacedWhileTheServerThreadRequestsBlocks) {
  ScriptTest::DataFolder folder;
  SoundTest::EngineVoices voices;
  folder.Write("a.mp3", SoundTest::ToneMp3(440.0, 1.0, 2));
  folder.Write("b.mp3", SoundTest::ToneMp3(1000.0, 1.0, 1));
  const std::string paths[] = {folder.Absolute("a.mp3"), folder.Absolute("b.mp3")};
  Sound::CreateChannelPlayers();
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  bgm.GetParams().loop = true;
  std::atomic<bool> stop{false};
  std::thread server([&stop] {
    while (!stop.load()) {
      mwAura_ExecuteMain();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  int channel = -1;
  for (int i = 0; i < 24; ++i) {
    channel = bgm.PlayPath(paths[i % 2].c_str(), 0.0f);
    ASSERT_GE(channel, Sound::kFirstUserMusicChannel);
    for (int k = 0; k <= i % 4; ++k) {
      Sound::Update(1.0f / 60.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }
  // The last file (b) plays on.
  for (int k = 0; k < 60; ++k) {
    Sound::Update(1.0f / 60.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop.store(true);
  server.join();
  EXPECT_TRUE(Sound::Specific::Bgm::IsChannelPlaying(channel));
  const mwtest::CapturedVoice& out = voices.Capture().voice(channel);
  ASSERT_FALSE(out.input.empty());
  const std::vector<float>& x = out.input[0];
  ASSERT_GE(x.size(), 4410u);
  EXPECT_GT(mwtest::GoertzelLevel(x, x.size() - 4410, 4410, 1000.0, 44100.0), 0.3);
  bgm.StopAll();
  for (int i = 0; i < 600 && Sound::Specific::Bgm::IsChannelPlaying(channel); ++i) {
    mwAura_ExecuteMain();
    Sound::Update(1.0f / 60.0f);
  }
  bgm.GetParams().loop = false;
  Sound::Finalize();
}

}  // namespace
