// Reel player and library tests, through the real chain: the sample movie
// the build writes, read by the file reader over the file system's loader
// (or from memory), decoded by the real decoders on the library's decode
// thread, its sound played by a movie sound output of the audio engine on
// SDL's dummy driver whose clock times the frames; the game's per-frame
// order (server pass, SyncAll, ExecuteAll, then the frame calls).
#include "middleware/mware/reel/mwreel_player.h"
#include "middleware/mware/reel/mwreel_soundif.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/lowlevel/mwaura_device_output.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"
#include "middleware/mware/fs/testsupport/loadsupport.h"
#include "middleware/mware/reel/mwmv_easyplayer.h"
#include "middleware/mware/reel/mwmvply.h"
#include "middleware/mware/reel/mwreel.h"
#include "middleware/mware/reel/mwreel_filereader.h"
#include "middleware/mware/reel/mwreel_timer.h"
#include "middleware/mware/reel/mwumf.h"
#include "middleware/mware/reel/testsupport/reeltestsupport.h"
#include "native/testsupport/threadcount.h"
#include "tools/moviesample/mpeg1encoder.h"
#include "tools/moviesample/samplemovies.h"
#include "tools/moviesample/umfmux.h"
#include "tools/mpv1enc/mpv1decode.h"

namespace {

using RpClock = std::chrono::steady_clock;
constexpr auto kRpLimit = std::chrono::seconds(60);

std::string RpSamplePath() {
  return (std::filesystem::path("../bin") / MovieSample::kSampleEventMovie).string();
}

void* RpAlloc(void*, size_t size) { return std::malloc(size); }
void RpFree(void*, void* block) { std::free(block); }

// The middleware as the game starts it (file system, audio engine on the
// device output, the movie library with its decode thread).
class ReelPlayerTest : public ::testing::Test {
 protected:
  ReelPlayerTest() { mwfstest::InstallLoaderAndBinder(); }
  void SetUp() override {
    ASSERT_STREQ(std::getenv("SDL_AUDIODRIVER"), "dummy");
    fs_ = std::make_unique<mwfstest::FsLibrary>();
    ASSERT_EQ(fs_->result(), 0) << errors_.Dump();
    mwAura_SetUserAllocator(RpAlloc, RpFree, nullptr);
    mwAuraDeviceOutput_Install(nullptr);
    mwAuraEx_InstallStandardModules();
    MwAuraExPlatformConfig config{};
    mwAuraEx_SetDefaultPlatformConfig(&config);
    ASSERT_EQ(mwAuraEx_Initialize(&config, nullptr, 0), 1) << errors_.Dump();
    mwReel_SetUserAllocator(RpAlloc, RpFree, nullptr);
    const MwReelLibConfig reel{16, 0, MW_REEL_VERSION, 0, nullptr, -1};
    ASSERT_EQ(mwReel_Initialize(&reel, nullptr, 0), MW_RESULT_OK) << errors_.Dump();
  }
  void TearDown() override {
    if (mwReel_IsInitialized()) mwReel_Finalize();
    mwReel_SetUserAllocator(nullptr, nullptr, nullptr);
    mwAuraEx_Finalize();
    mwAuraVoiceOutput_SetDefault(nullptr);
    mwAuraEx_RemoveStandardModules();
    if (mwAura_IsInitialized()) mwAura_Finalize();
    mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
    MwMv::SetReleaseEachMovie(1);
    fs_.reset();
  }

  mwtest::ErrorCapture errors_;
  std::unique_ptr<mwfstest::FsLibrary> fs_;
};

// One frame of the game: the server step, then the frame calls.
void RpFrameStep() {
  mwSvm_ExecuteServer();
  mwReelPlayer_SyncAll();
  mwReelPlayer_ExecuteAll();
}

template <typename Done>
bool RpUntil(Done done) {
  const auto deadline = RpClock::now() + kRpLimit;
  while (RpClock::now() < deadline) {
    RpFrameStep();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

struct RpFrame {
  int32_t number;
  uint64_t time;
  std::vector<uint8_t> y;
  std::vector<uint8_t> alpha;  // empty: the frame had no alpha plane
};

// Plays to PLAYEND (or ERROR) the way the game's movie player does: each
// frame that is due is referred, copied out and discarded.
struct RpPlayback {
  std::vector<RpFrame> frames;
  std::set<int32_t> statuses;
  MwReelPlayerStatus last = MWREEL_PLAYER_STATUS_STOP;
};

RpPlayback RpPlay(MwReelPlayerHn player, const MwReelMovieInfo* info = nullptr) {
  RpPlayback out;
  std::vector<uint8_t> y, u, v, alpha;
  RpUntil([&] {
    const MwReelPlayerStatus s = mwReelPlayer_GetStatus(player);
    out.statuses.insert(s);
    out.last = s;
    MwReelFrameInfo frame{};
    while (mwReelPlayer_GetFrameInfo(player, &frame) == 1 &&
           mwReelPlayer_IsFrameOnTime(player, &frame) == 1) {
      if (mwReelPlayer_ReferFrame(player, &frame) != 1) break;
      const auto w = static_cast<uint32_t>(frame.width), h = static_cast<uint32_t>(frame.height);
      y.assign(size_t{w} * h, 0);
      u.assign(size_t{w / 2} * (h / 2), 0);
      v.assign(size_t{w / 2} * (h / 2), 0);
      MwReelTextureBuffers buffers{};
      buffers.y = {y.data(), static_cast<uint32_t>(y.size()), w};
      buffers.u = {u.data(), static_cast<uint32_t>(u.size()), w / 2};
      buffers.v = {v.data(), static_cast<uint32_t>(v.size()), w / 2};
      // An alpha plane of the picture's size (the alpha stream's in the
      // movies here).
      alpha.assign(frame.alpha != 0 ? y.size() : 0, 0);
      if (frame.alpha != 0) buffers.alpha = {alpha.data(), static_cast<uint32_t>(alpha.size()), w};
      mwReelPlayer_CopyFrameToBuffers(player, &frame, &buffers);
      out.frames.push_back({frame.frame_number, frame.time, y, alpha});
      mwReelPlayer_DiscardFrame(player, &frame);
    }
    return s == MWREEL_PLAYER_STATUS_PLAYEND || s == MWREEL_PLAYER_STATUS_ERROR;
  });
  (void)info;
  return out;
}

std::vector<uint8_t> RpReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The video stream of a movie file: the payloads of its '@SFV' data chunks.
std::vector<uint8_t> RpVideoStream(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> video;
  for (size_t at = 0; at + MW_UMF_HEAD_SIZE <= file.size();) {
    UmfChunkHeader head{};
    if (mwUmf_GetChunkHeader(file.data() + at, static_cast<int64_t>(file.size() - at), &head) == 0)
      break;
    int64_t length = 0;
    const uint8_t* payload =
        mwUmf_GetPayload(file.data() + at, static_cast<int64_t>(file.size() - at), &length);
    if (head.signature == mwUmf_Signature("@SFV") && head.payload_type == MW_UMF_PAYLOAD_DATA &&
        payload != nullptr)
      video.insert(video.end(), payload, payload + length);
    at += head.chunk_size + 8u;
  }
  return video;
}

// The sample movie from its file end to end: the statuses in order, every
// frame once in display order, copied out to match FFmpeg's decoding, the
// movie's information at HEADER_DECODED, and a second run of the same
// player with either setting of the per-movie release switch; the sound
// plays on voices of the player's own, or on one shared AuraEx player when
// the creation asks for it.
TEST_F(ReelPlayerTest, TheSampleMoviePlaysFromItsFileThroughEveryStatus) {
  const std::vector<uint8_t> file = RpReadFile(RpSamplePath());
  ASSERT_FALSE(file.empty());
  const auto reference = Mpv1Enc::DecodeMpeg1WithFfmpeg(RpVideoStream(file));
  ASSERT_EQ(reference.size(), 12u);
  for (const int32_t release : {1, 0}) {
    SCOPED_TRACE(release);
    MwMv::SetReleaseEachMovie(release);
    const int32_t shared = 1 - release;
    const MwReelPlayerConfig config{0, shared};
    MwReelPlayerHn player = mwReel_Create(&config, nullptr, 0);
    ASSERT_NE(player, nullptr) << errors_.Dump();
    for (int32_t i = 0; i < 3; ++i) {
      MwReelSound* output = mwReelPlayer_GetSoundOutput(player, i);
      if (shared != 0) {
        EXPECT_NE(dynamic_cast<MwReelSoundAuraEx*>(output), nullptr);
      } else {
        EXPECT_NE(dynamic_cast<MwReelSoundAuraVoice_Float32*>(output), nullptr);
      }
    }
    EXPECT_EQ(mwReelPlayer_GetSoundOutput(player, 3), nullptr);
    mwReelPlayer_SetNumberOfFramePools(player, 3);
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      mwReelPlayer_SetFile(player, nullptr, RpSamplePath().c_str());
      mwReelPlayer_DecodeHeader(player);
      ASSERT_TRUE(RpUntil(
          [&] { return mwReelPlayer_GetStatus(player) >= MWREEL_PLAYER_STATUS_HEADER_DECODED; }));
      ASSERT_EQ(mwReelPlayer_GetStatus(player), MWREEL_PLAYER_STATUS_HEADER_DECODED)
          << errors_.Dump();
      MwReelMovieInfo info{};
      ASSERT_EQ(mwReelPlayer_GetMovieInfo(player, &info), 1);
      EXPECT_EQ(info.video.width, 96u);
      EXPECT_EQ(info.video.height, 64u);
      EXPECT_EQ(info.video.total_frames, 12u);
      EXPECT_EQ(info.audio[0].num_channels, 2u);
      MwReelPlaybackParam param{};
      MwReelPlaybackExParam ex{};
      ASSERT_EQ(mwReelPlayer_GetPlaybackWorkParam(player, &param, &ex), 1);
      EXPECT_EQ(param.main_audio_present, 1u);
      EXPECT_EQ(param.num_frame_pools, 3u);
      mwReelPlayer_SetPlaybackWork(player, &param, &ex, nullptr, 0);
      mwReelPlayer_Prepare(player);
      ASSERT_TRUE(
          RpUntil([&] { return mwReelPlayer_GetStatus(player) >= MWREEL_PLAYER_STATUS_READY; }));
      ASSERT_EQ(mwReelPlayer_GetStatus(player), MWREEL_PLAYER_STATUS_READY) << errors_.Dump();
      mwReelPlayer_Start(player);
      const RpPlayback played = RpPlay(player);
      EXPECT_EQ(played.last, MWREEL_PLAYER_STATUS_PLAYEND) << errors_.Dump();
      EXPECT_TRUE(played.statuses.count(MWREEL_PLAYER_STATUS_PLAYING));
      // On the sound's clock a frame that is already a frame period late
      // makes the decoder skip a picture, which a loaded machine can cause:
      // frames come in order, first to last, each the picture of its number.
      ASSERT_GE(played.frames.size(), 2u);
      EXPECT_EQ(played.frames.front().number, 0);
      EXPECT_EQ(played.frames.back().number, 11);
      for (size_t i = 0; i < played.frames.size(); ++i) {
        SCOPED_TRACE(i);
        const int32_t n = played.frames[i].number;
        ASSERT_TRUE(n >= 0 && n < 12);
        if (i > 0) {
          EXPECT_GT(n, played.frames[i - 1].number);
        }
        // (After a skipped picture the decoder's times run one frame ahead
        // of the numbers; the times stay whole frames, never before the
        // frame's own.)
        EXPECT_EQ(played.frames[i].time % 1001u, 0u);
        EXPECT_GE(played.frames[i].time, static_cast<uint64_t>(n) * 1001u);
        EXPECT_GE(mwtest::ReelPsnr(played.frames[i].y, reference[static_cast<size_t>(n)].y), 40.0);
      }
      EXPECT_EQ(mwReelPlayer_GetNumberOfReferredFrames(player), 0);
    }
    mwReelPlayer_StopAndWait(player);
    EXPECT_EQ(mwReelPlayer_GetStatus(player), MWREEL_PLAYER_STATUS_STOP);
    mwReelPlayer_FreePlaybackWork(player);
    mwReelPlayer_Destroy(player);
  }
  EXPECT_EQ(errors_.Count("E"), 0) << errors_.Dump();
}

RpPlayback RpStartAndPlay(MwReelPlayerHn player);

// The library's decode delegation reaches every new player's core (at most
// seven workers, each with its processor mask word and the one priority),
// and the movie then decodes on those slice workers to the same frames.
TEST_F(ReelPlayerTest, DecodeDelegationReachesThePlayersDecoders) {
  ASSERT_EQ(mwReel_Finalize(), MW_RESULT_OK);
  const int32_t table[9] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
  const MwReelLibConfig reel{16, 0, MW_REEL_VERSION, 9, table, 3};
  ASSERT_EQ(mwReel_Initialize(&reel, nullptr, 0), MW_RESULT_OK) << errors_.Dump();
  MwReelPlayerHn player = mwReelPlayer_Create(nullptr, 0);
  ASSERT_NE(player, nullptr);
  const MwMvDelegateParameters d =
      mwMvPly_GetDecodeDelegate(mwReelPlayer_GetMoviePlayer(player)->GetCore());
  EXPECT_EQ(d.count, 7);
  EXPECT_EQ(d.cpu_mask, 0x7Fu);
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(d.affinity_masks[i], i < 7 ? static_cast<uint64_t>(table[i]) : 0u) << i;
    EXPECT_EQ(d.priorities[i], i < 7 ? 3 : 0) << i;
  }
  mwReelPlayer_SetMasterTimerType(player, MWREEL_TIMER_NONE);  // every frame shown
  mwReelPlayer_SetFile(player, nullptr, RpSamplePath().c_str());
  const RpPlayback played = RpStartAndPlay(player);
  EXPECT_EQ(played.last, MWREEL_PLAYER_STATUS_PLAYEND) << errors_.Dump();
  ASSERT_EQ(played.frames.size(), 12u);
  for (size_t i = 0; i < played.frames.size(); ++i)
    EXPECT_EQ(played.frames[i].number, static_cast<int32_t>(i));
  mwReelPlayer_StopAndWait(player);
  mwReelPlayer_Destroy(player);
  EXPECT_EQ(errors_.Count("E"), 0) << errors_.Dump();
}

// Starts a player on a source already set and plays it to its end.
RpPlayback RpStartAndPlay(MwReelPlayerHn player) {
  mwReelPlayer_Start(player);
  return RpPlay(player);
}

// A movie in memory plays without file streaming; one that begins with a
// directory stating its size is read only up to that size (bytes after it
// would be taken for a damaged chunk); file streaming off refuses a file.
TEST_F(ReelPlayerTest, MemoryMoviesAndTheFileStreamingFlag) {
  std::vector<uint8_t> bytes = RpReadFile(RpSamplePath());
  ASSERT_FALSE(bytes.empty());
  bytes.resize(bytes.size() + 4096, 0xA5);  // not part of the movie
  MwReelPlayerHn player = mwReelPlayer_Create(nullptr, 0);
  ASSERT_NE(player, nullptr);
  mwReelPlayer_SetMasterTimerType(player, MWREEL_TIMER_NONE);  // every frame shown
  mwReelPlayer_SetFileStreamingFlag(player, 0);
  mwReelPlayer_SetData(player, bytes.data(), static_cast<int64_t>(bytes.size()));
  const RpPlayback played = RpStartAndPlay(player);
  EXPECT_EQ(played.last, MWREEL_PLAYER_STATUS_PLAYEND) << errors_.Dump();
  EXPECT_EQ(played.frames.size(), 12u);
  EXPECT_EQ(errors_.Count("E"), 0) << errors_.Dump();

  {
    mwtest::ErrorCapture errors;
    mwReelPlayer_SetFile(player, nullptr, RpSamplePath().c_str());
    mwReelPlayer_Start(player);
    EXPECT_EQ(mwReelPlayer_GetStatus(player), MWREEL_PLAYER_STATUS_ERROR);
    EXPECT_TRUE(errors.Has("E2012011203M")) << errors.Dump();
    mwReelPlayer_StopAndWait(player);
    EXPECT_EQ(mwReelPlayer_GetStatus(player), MWREEL_PLAYER_STATUS_STOP);
  }
  // While playing the flag cannot change.
  mwReelPlayer_SetFileStreamingFlag(player, 1);
  mwReelPlayer_SetFile(player, nullptr, RpSamplePath().c_str());
  mwReelPlayer_Start(player);
  ASSERT_TRUE(
      RpUntil([&] { return mwReelPlayer_GetStatus(player) == MWREEL_PLAYER_STATUS_PLAYING; }));
  {
    mwtest::ErrorCapture errors;
    mwReelPlayer_SetFileStreamingFlag(player, 0);
    EXPECT_TRUE(errors.Has("E2012011202M"));
    mwReelPlayer_FreePlaybackWork(player);
    EXPECT_TRUE(errors.Has("E2012011204M"));
  }
  mwReelPlayer_StopAndWait(player);
  EXPECT_EQ(mwReelPlayer_GetStatus(player), MWREEL_PLAYER_STATUS_STOP);
  mwReelPlayer_Destroy(player);
}

// Bad sources each end in ERROR with their one report, and a stop clears
// the error: a missing file, a range past the file's end, a path longer
// than 255 characters (refused, not cut short), no source at all.
TEST_F(ReelPlayerTest, BadSourcesEndInErrorWithOneReport) {
  struct Case {
    const char* name;
    std::string path;
    int64_t offset;
    int64_t size;  // -2: no source set
    const char* id;
  };
  const int64_t file_size = static_cast<int64_t>(std::filesystem::file_size(RpSamplePath()));
  const std::vector<Case> cases = {
      {"no source", "", 0, -2, "E09031805M"},
      {"missing file", "../bin/data/movie/event/NOSUCH.umv", 0, -1, "E07020601M"},
      {"range overruns", RpSamplePath(), 16, file_size, "E10090801M"},
      // The refused path drops the source before it: nothing to play.
      {"path too long", "../bin/" + std::string(300, 'a') + ".umv", 0, -1, "E2026121550M"},
  };
  MwReelPlayerHn player = mwReelPlayer_Create(nullptr, 0);
  ASSERT_NE(player, nullptr);
  MwMvEasyPlayer* movie = mwReelPlayer_GetMoviePlayer(player);
  ASSERT_NE(movie, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mwtest::ErrorCapture errors;
    int32_t error = 0;
    if (c.size != -2) movie->SetFileRange(c.path.c_str(), c.offset, c.size, &error);
    mwReelPlayer_Start(player);
    RpUntil([&] { return mwReelPlayer_GetStatus(player) == MWREEL_PLAYER_STATUS_ERROR; });
    EXPECT_EQ(mwReelPlayer_GetStatus(player), MWREEL_PLAYER_STATUS_ERROR);
    EXPECT_EQ(errors.Count(c.id), 1) << errors.Dump();
    mwReelPlayer_StopAndWait(player);
    EXPECT_EQ(mwReelPlayer_GetStatus(player), MWREEL_PLAYER_STATUS_STOP) << errors.Dump();
  }
  // The player still plays a good movie afterwards.
  mwReelPlayer_SetMasterTimerType(player, MWREEL_TIMER_NONE);
  mwReelPlayer_SetFile(player, nullptr, RpSamplePath().c_str());
  EXPECT_EQ(RpStartAndPlay(player).frames.size(), 12u) << errors_.Dump();
  mwReelPlayer_Destroy(player);
}

// A data-request callback that gives the next movie keeps the player
// PLAYING through the join: both movies' frames in order, then PLAYEND
// (without a clock, so that no frame is late and every one is shown).
// A Start made while a stop is still completing is held and runs once the
// stop has completed.
TEST_F(ReelPlayerTest, JoinedMoviesAndAStartHeldDuringAStop) {
  MwReelPlayerHn player = mwReelPlayer_Create(nullptr, 0);
  ASSERT_NE(player, nullptr);
  mwReelPlayer_SetMasterTimerType(player, MWREEL_TIMER_NONE);
  struct Joiner {
    int32_t calls = 0;
    std::string path;
  } joiner{0, RpSamplePath()};
  mwReelPlayer_SetDataRequestCallback(
      player,
      [](void* user, MwReelPlayerHn p) {
        auto* j = static_cast<Joiner*>(user);
        if (++j->calls == 1) mwReelPlayer_SetFile(p, nullptr, j->path.c_str());
      },
      &joiner);
  mwReelPlayer_SetFile(player, nullptr, RpSamplePath().c_str());
  const RpPlayback joined = RpStartAndPlay(player);
  EXPECT_EQ(joined.last, MWREEL_PLAYER_STATUS_PLAYEND) << errors_.Dump();
  EXPECT_EQ(joined.statuses.count(MWREEL_PLAYER_STATUS_STOP), 0u);
  ASSERT_EQ(joined.frames.size(), 24u);
  for (size_t i = 0; i < joined.frames.size(); ++i)
    EXPECT_EQ(joined.frames[i].number, static_cast<int32_t>(i));
  mwReelPlayer_SetDataRequestCallback(player, nullptr, nullptr);

  mwReelPlayer_SetFile(player, nullptr, RpSamplePath().c_str());
  mwReelPlayer_Start(player);
  ASSERT_TRUE(
      RpUntil([&] { return mwReelPlayer_GetStatus(player) == MWREEL_PLAYER_STATUS_PLAYING; }));
  mwReelPlayer_Stop(player);
  EXPECT_EQ(mwReelPlayer_GetStatus(player), MWREEL_PLAYER_STATUS_PLAYING);  // still stopping
  mwReelPlayer_Start(player);                                               // held
  const RpPlayback again = RpPlay(player);
  EXPECT_EQ(again.last, MWREEL_PLAYER_STATUS_PLAYEND) << errors_.Dump();
  EXPECT_EQ(again.frames.size(), 12u);
  EXPECT_EQ(errors_.Count("E"), 0) << errors_.Dump();
  mwReelPlayer_Destroy(player);
}

// Timer kinds: with no clock every decoded frame is due at once; with the
// manual timer (1/30 s a tick) a frame is due only once the ticks reach
// its time.
TEST_F(ReelPlayerTest, ManualTimerGivesFramesOnlyAsItAdvances) {
  MwReelPlayerHn player = mwReelPlayer_Create(nullptr, 0);
  ASSERT_NE(player, nullptr);
  mwReelPlayer_SetMasterTimerType(player, MWREEL_TIMER_MANUAL);
  mwReelPlayer_SetManualTimerUnit(player, 1, 30);
  mwReelPlayer_SetFile(player, nullptr, RpSamplePath().c_str());
  mwReelPlayer_Start(player);
  MwReelFrameInfo frame{};
  ASSERT_TRUE(RpUntil([&] {
    return mwReelPlayer_GetStatus(player) == MWREEL_PLAYER_STATUS_PLAYING &&
           mwReelPlayer_GetFrameInfo(player, &frame) == 1;
  })) << errors_.Dump();
  EXPECT_EQ(frame.frame_number, 0);
  EXPECT_EQ(mwReelPlayer_IsFrameOnTime(player, &frame), 1);
  ASSERT_EQ(mwReelPlayer_ReferFrame(player, &frame), 1);
  mwReelPlayer_DiscardFrame(player, &frame);
  ASSERT_TRUE(RpUntil([&] { return mwReelPlayer_GetFrameInfo(player, &frame) == 1; }));
  EXPECT_EQ(frame.frame_number, 1);
  for (int i = 0; i < 5; ++i) RpFrameStep();
  EXPECT_EQ(mwReelPlayer_IsFrameOnTime(player, &frame), 0);  // 33.4 ms ahead of a clock at 0
  mwReelPlayer_AdvanceManualTimer(player);
  mwReelPlayer_AdvanceManualTimer(player);
  RpFrameStep();
  EXPECT_EQ(mwReelPlayer_IsFrameOnTime(player, &frame), 1);
  mwReelPlayer_StopAndWait(player);

  mwReelPlayer_SetMasterTimerType(player, MWREEL_TIMER_NONE);
  mwReelPlayer_SetFile(player, nullptr, RpSamplePath().c_str());
  const RpPlayback played = RpStartAndPlay(player);
  EXPECT_EQ(played.frames.size(), 12u);
  EXPECT_EQ(played.last, MWREEL_PLAYER_STATUS_PLAYEND);
  mwReelPlayer_Destroy(player);
}

// A seek frame starts playback at that frame (frames before it are decoded
// and dropped); one at or beyond the movie's end starts from the beginning.
// (Pictures only: a seek into the movie's HQA sound needs the sound's
// header, which the core player does not take from the metadata yet.)
// The application's metadata blocks, counted.
struct RpMetaBlocks {
  int32_t outstanding = 0;
  static void* Allocate(void* user, uint32_t size) {
    static_cast<RpMetaBlocks*>(user)->outstanding += 1;
    return std::malloc(size);
  }
  static void Free(void* user, void* block) {
    static_cast<RpMetaBlocks*>(user)->outstanding -= 1;
    std::free(block);
  }
};

// Playback starts at the seek frame, through the seek index when the
// metadata is read (the data then starts at the group of pictures before
// it) and by decoding from the start when not; beyond the end it starts
// at the beginning. Cue points fire once each as the frames pass them,
// except those before the seek start.
TEST_F(ReelPlayerTest, PlaybackStartsAtTheSeekFrame) {
  MwReelPlayerHn player = mwReelPlayer_Create(nullptr, 0);
  ASSERT_NE(player, nullptr);
  mwReelPlayer_SetMasterTimerType(player, MWREEL_TIMER_NONE);
  mwReelPlayer_SetAudioTrack(player, -1);
  MwMvEasyPlayer* movie = mwReelPlayer_GetMoviePlayer(player);
  RpMetaBlocks blocks;
  std::vector<std::string> cues;
  movie->SetCueTimeBase(0);  // by the frames taken (the timer is off)
  movie->SetCuePointCallback(
      [](MwMvEasyPlayer*, const MwMvEventPoint* point, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(
            reinterpret_cast<const char*>(point->name), point->name_size);
      },
      &cues);
  const std::vector<std::string> both = {"EVBTL001_start", "EVBTL001_flash"};
  for (const bool metadata : {false, true}) {
    if (metadata) movie->SetMetaWorkCallbacks(RpMetaBlocks::Allocate, RpMetaBlocks::Free, &blocks);
    // Without the blocks every start warns that the cue points go unread.
    const int cuing =
        errors_.Count("W2017061561M:Meta data work allocator must be set for CuePoint");
    for (const int32_t seek : {6, 12, 100, 0}) {
      SCOPED_TRACE(testing::Message() << "metadata " << metadata << " seek " << seek);
      cues.clear();
      movie->SetSeekFrame(seek);
      mwReelPlayer_SetFile(player, nullptr, RpSamplePath().c_str());
      const RpPlayback played = RpStartAndPlay(player);
      EXPECT_EQ(played.last, MWREEL_PLAYER_STATUS_PLAYEND) << errors_.Dump();
      const int32_t first = seek < 12 ? seek : 0;
      ASSERT_EQ(played.frames.size(), static_cast<size_t>(12 - first));
      for (size_t i = 0; i < played.frames.size(); ++i)
        EXPECT_EQ(played.frames[i].number, first + static_cast<int32_t>(i));
      // The second cue point lies at 200 ms, just before frame 6.
      EXPECT_EQ(cues, metadata && first == 0 ? both : std::vector<std::string>{});
    }
    EXPECT_EQ(errors_.Count("W2017061561M") - cuing, metadata ? 0 : 4) << errors_.Dump();
  }
  EXPECT_EQ(errors_.Count("E"), 0) << errors_.Dump();
  mwReelPlayer_StopAndWait(player);
  mwReelPlayer_Destroy(player);
  EXPECT_EQ(blocks.outstanding, 0);
}

// The number a frame of the alpha test movie tells by its picture (flat
// grey) and by its alpha plane (opaque left of an edge), -1 when it tells
// none.
struct RpAlphaNumbers {
  int32_t picture = -1;
  int32_t alpha = -1;
};
RpAlphaNumbers RpAlphaFrameNumbers(const RpFrame& f) {
  RpAlphaNumbers n;
  const int w = MovieSample::kSampleAlphaWidth;
  if (f.y.size() != size_t(w) * MovieSample::kSampleAlphaHeight) return n;
  const int luma = f.y[f.y.size() / 2 + size_t(w) / 2];
  for (int i = 0; i < MovieSample::kSampleAlphaFrames; ++i)
    if (std::abs(luma - MovieSample::SampleAlphaLuma(i)) <= 3) n.picture = i;
  if (f.alpha.size() != f.y.size()) return n;
  // The edge of a middle row: the first column that is more transparent
  // than opaque.
  const uint8_t* row = f.alpha.data() + f.alpha.size() / 2;
  int edge = 0;
  while (edge < w && row[edge] >= 128) ++edge;
  for (int i = 0; i < MovieSample::kSampleAlphaFrames; ++i)
    if (edge == MovieSample::SampleAlphaEdge(i)) n.alpha = i;
  if (n.alpha >= 0 && (row[0] < 240 || row[w - 1] > 15)) n.alpha = -2;  // not a clean plane
  return n;
}

// The alpha test movie of the build: every frame comes with the alpha
// plane of its own number, from the start and from seek frames that start
// the alpha stream through its own index (with the application's metadata
// blocks; without them the seek index is unread and playback starts at
// the beginning).
TEST_F(ReelPlayerTest, AlphaPlanesComeWithTheirPicturesFromTheStartAndASeek) {
  const std::string path = (std::filesystem::path("..") / MovieSample::kSampleAlphaMovie).string();
  ASSERT_TRUE(std::filesystem::exists(path)) << "the build writes " << path;
  MwReelPlayerHn player = mwReelPlayer_Create(nullptr, 0);
  ASSERT_NE(player, nullptr);
  mwReelPlayer_SetMasterTimerType(player, MWREEL_TIMER_NONE);  // every frame shown
  MwMvEasyPlayer* movie = mwReelPlayer_GetMoviePlayer(player);
  RpMetaBlocks blocks;
  movie->SetMetaWorkCallbacks(RpMetaBlocks::Allocate, RpMetaBlocks::Free, &blocks);
  for (const int32_t seek : {0, 4, 7, 11}) {
    SCOPED_TRACE(testing::Message() << "seek " << seek);
    movie->SetSeekFrame(seek);
    mwReelPlayer_SetFile(player, nullptr, path.c_str());
    const RpPlayback played = RpStartAndPlay(player);
    EXPECT_EQ(played.last, MWREEL_PLAYER_STATUS_PLAYEND) << errors_.Dump();
    MwReelMovieInfo info{};
    ASSERT_EQ(mwReelPlayer_GetMovieInfo(player, &info), 1);
    EXPECT_EQ(info.num_alpha, 1u);
    ASSERT_EQ(played.frames.size(), static_cast<size_t>(MovieSample::kSampleAlphaFrames - seek))
        << errors_.Dump();
    for (size_t i = 0; i < played.frames.size(); ++i) {
      const RpFrame& f = played.frames[i];
      SCOPED_TRACE(f.number);
      EXPECT_EQ(f.number, seek + static_cast<int32_t>(i));
      const RpAlphaNumbers n = RpAlphaFrameNumbers(f);
      EXPECT_EQ(n.picture, f.number);
      EXPECT_EQ(n.alpha, f.number);
    }
  }
  EXPECT_EQ(errors_.Count("E"), 0) << errors_.Dump();
  mwReelPlayer_StopAndWait(player);
  mwReelPlayer_Destroy(player);
  EXPECT_EQ(blocks.outstanding, 0);
}

// A movie small enough to be read whole with its header: a start inside
// it decodes from the data already held (moving the reader would bring
// nothing more) and still begins at the seek frame.
TEST_F(ReelPlayerTest, AStartInsideAMovieReadWholeBeginsAtTheSeekFrame) {
  MovieSample::Mpeg1Options options;
  options.bFrames = 2;
  const MovieSample::Mpeg1Pictures encoded = MovieSample::EncodeMpeg1(options);
  MovieSample::Movie small;
  small.video.width = 96;
  small.video.height = 64;
  small.video.pictures = encoded.pictures;
  small.video.frameTimes = encoded.frameTimes;
  small.seekPictures = {0, encoded.pictures.size() / 2};
  const std::vector<uint8_t> bytes = MovieSample::MuxMovie(small);
  ASSERT_LT(bytes.size(), 10240u) << "read whole with its header";
  mwfstest::TempFolder folder;
  const std::string path = folder.Write("small.umv", std::string(bytes.begin(), bytes.end()));
  MwReelPlayerHn player = mwReelPlayer_Create(nullptr, 0);
  ASSERT_NE(player, nullptr);
  mwReelPlayer_SetMasterTimerType(player, MWREEL_TIMER_NONE);
  RpMetaBlocks blocks;
  MwMvEasyPlayer* movie = mwReelPlayer_GetMoviePlayer(player);
  movie->SetMetaWorkCallbacks(RpMetaBlocks::Allocate, RpMetaBlocks::Free, &blocks);
  movie->SetSeekFrame(9);
  mwReelPlayer_SetFile(player, nullptr, path.c_str());
  const RpPlayback played = RpStartAndPlay(player);
  EXPECT_EQ(played.last, MWREEL_PLAYER_STATUS_PLAYEND) << errors_.Dump();
  ASSERT_EQ(played.frames.size(), 3u);
  EXPECT_EQ(played.frames.front().number, 9);
  EXPECT_EQ(errors_.Count("E"), 0) << errors_.Dump();
  mwReelPlayer_StopAndWait(player);
  mwReelPlayer_Destroy(player);
  EXPECT_EQ(blocks.outstanding, 0);
}

// The device end of a movie sound output, as the test sets it: whether it
// plays and how far its sound has played (48 kHz samples); each step takes
// the movie's PCM as a device would.
class RpDeviceSound final : public MwMvSoundInterface {
 public:
  int32_t Create(MwHeapInterface*, int32_t channels, int32_t) override {
    channels_ = channels;
    return 1;
  }
  void Release() override {}
  int32_t IsInt16Output() override { return 0; }
  void SetFloatCallback(FloatCallback callback, void* user) override {
    callback_ = callback;
    user_ = user;
  }
  void SetInt16Callback(Int16Callback, void*) override {}
  void Start() override {}
  void Stop() override {}
  int32_t GetStatus() override { return status; }
  void Pause(int32_t) override {}
  void GetTime(int64_t* time, int64_t* unit) override {
    *time = played;
    *unit = kRate;
  }
  void Drain() {
    if (callback_ == nullptr || channels_ <= 0) return;
    std::vector<std::vector<float>> planes(static_cast<size_t>(channels_),
                                           std::vector<float>(kBlock));
    std::vector<float*> buffers;
    for (auto& plane : planes) buffers.push_back(plane.data());
    callback_(user_, channels_, buffers.data(), kBlock);
  }

  static constexpr int64_t kRate = 48000;
  static constexpr int32_t kBlock = 1600;
  int32_t status = 0;
  int64_t played = 0;

 private:
  int32_t channels_ = 0;
  FloatCallback callback_ = nullptr;
  void* user_ = nullptr;
};

// When the sound stops counting with pictures left, the clock goes on by
// the master timer from the sound's last step. A take-over made while the
// sound had not started yet (the device not playing at the first step)
// ends once the sound counts: the later take-over starts where the sound
// stopped, not at the start of the run. (Manual timer: 1/30 s a tick.)
TEST_F(ReelPlayerTest, TheClockTakesOverFromTheSoundWhereTheSoundStopped) {
  const std::vector<uint8_t> bytes = RpReadFile(RpSamplePath());
  ASSERT_FALSE(bytes.empty());
  std::vector<uint64_t> heap_work(1 << 17);
  MwHeap* heap = mwHeap_Create(heap_work.data(), heap_work.size() * sizeof(uint64_t));
  ASSERT_NE(heap, nullptr);
  MwReelFileReader* reader = mwReelFileReader_Create(&heap->interface);
  MwReelSystemTimer* timer = mwReelSystemTimer_Create(&heap->interface);
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(timer, nullptr);
  mwReelSystemTimer_SetManualMode(timer, 1);
  timer->SetManualUnit(1, 30);
  RpDeviceSound sound;
  std::vector<uint64_t> work(
      static_cast<size_t>(MwMvEasyPlayer::CalculateWorkSize(nullptr)) / sizeof(uint64_t) + 1);
  int32_t error = 0;
  MwMvEasyPlayer* movie =
      MwMvEasyPlayer::Create(work.data(), static_cast<int32_t>(work.size() * sizeof(uint64_t)),
                             nullptr, reader, timer, &sound, &error);
  ASSERT_NE(movie, nullptr) << errors_.Dump();
  movie->SetTimerType(MWMV_TIMER_AUDIO);
  auto step = [&] {
    movie->ExecuteDecode();
    movie->SyncMasterTimer();
    movie->ExecuteMain();
    sound.Drain();
  };
  auto seconds = [&] {
    int64_t t = 0, u = 1;
    movie->GetTime(&t, &u);
    return static_cast<double>(t) / static_cast<double>(u);
  };
  auto until = [&](int32_t status) {
    for (int i = 0; i < 2000 && movie->GetStatus() != status; ++i) {
      step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return movie->GetStatus() == status;
  };
  movie->SetData(bytes.data(), static_cast<int64_t>(bytes.size()), &error);
  movie->DecodeHeader(&error);
  ASSERT_TRUE(until(MWMV_EASY_STATUS_HEADER_DECODED)) << errors_.Dump();
  MwMvMovieInfo info{};
  ASSERT_EQ(movie->GetMovieInfo(&info), 1);
  std::vector<uint64_t> playback(
      static_cast<size_t>(movie->CalculatePlaybackWorkSize(&info)) / sizeof(uint64_t) + 1);
  movie->SetPlaybackWork(playback.data(), static_cast<int32_t>(playback.size() * sizeof(uint64_t)));
  movie->Start(&error);
  // The device does not play yet at the first steps of the run.
  ASSERT_TRUE(until(MWMV_EASY_STATUS_PLAYING)) << errors_.Dump();
  step();
  EXPECT_EQ(movie->GetSyncMode(), 2) << "timed by the sound";
  // Then the sound plays four ticks' worth in step with the timer.
  sound.status = 1;
  for (int tick = 1; tick <= 4; ++tick) {
    timer->Advance();
    sound.played = tick * RpDeviceSound::kRate / 30;
    step();
    EXPECT_NEAR(seconds(), tick / 30.0, 1e-4) << tick;
  }
  // The sound has played out: two more ticks run the clock two ticks on.
  sound.status = 0;
  for (int tick = 5; tick <= 6; ++tick) {
    timer->Advance();
    step();
    EXPECT_NEAR(seconds(), tick / 30.0, 1e-4) << tick;
  }
  EXPECT_EQ(movie->GetStatus(), MWMV_EASY_STATUS_PLAYING);
  movie->Stop(&error);
  until(MWMV_EASY_STATUS_STOP);
  movie->Destroy(&error);
  timer->Destroy();
  reader->Destroy();
}

// Without a buffering time of its own a movie player buffers one second
// per live movie player.
TEST_F(ReelPlayerTest, DefaultBufferingTimeGrowsWithTheLivePlayers) {
  MwReelPlayerHn players[3] = {};
  for (MwReelPlayerHn& p : players) {
    p = mwReelPlayer_Create(nullptr, 0);
    ASSERT_NE(p, nullptr);
  }
  MwMvEasyPlayer* movie = mwReelPlayer_GetMoviePlayer(players[0]);
  movie->SetBufferingTime(0.0f);
  mwReelPlayer_SetFile(players[0], nullptr, RpSamplePath().c_str());
  mwReelPlayer_DecodeHeader(players[0]);
  ASSERT_TRUE(RpUntil([&] {
    return mwReelPlayer_GetStatus(players[0]) == MWREEL_PLAYER_STATUS_HEADER_DECODED;
  })) << errors_.Dump();
  MwMvMovieInfo info{};
  ASSERT_EQ(movie->GetMovieInfoWithOverrides(&info), 1);
  EXPECT_FLOAT_EQ(info.buffering_time, 3.0f);
  mwReelPlayer_Destroy(players[1]);
  mwReelPlayer_Destroy(players[2]);
  ASSERT_EQ(movie->GetMovieInfoWithOverrides(&info), 1);
  EXPECT_FLOAT_EQ(info.buffering_time, 1.0f);
  mwReelPlayer_StopAndWait(players[0]);
  mwReelPlayer_Destroy(players[0]);
}

// The library: calls before a start, a second start, a version mismatch,
// a bad handle count, null handles; finalising with players still alive
// stops and destroys them; blocks of its allocator at every alignment.
TEST(ReelLibraryTest, ConfigurationLifecycleAndNullHandles) {
  mwfstest::InstallLoaderAndBinder();
  mwfstest::FsLibrary fs;
  ASSERT_EQ(fs.result(), 0);
  mwReel_SetUserAllocator(RpAlloc, RpFree, nullptr);
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwReelPlayer_Create(nullptr, 0), nullptr);
    EXPECT_TRUE(errors.Has("E2010052601M"));
    EXPECT_EQ(mwReel_Finalize(), MW_RESULT_NOT_INITIALIZED);
    EXPECT_TRUE(errors.Has("E2010052504M"));
    const MwReelLibConfig old{16, 0, 0x02170000, 0, nullptr, -1};
    EXPECT_EQ(mwReel_CalculateLibWorkSize(&old), 0);
    EXPECT_NE(mwReel_Initialize(&old, nullptr, 0), MW_RESULT_OK);
    EXPECT_EQ(errors.Count("E2013031301M"), 2);
    EXPECT_EQ(mwReel_IsInitialized(), 0);
    const MwReelLibConfig none{0, 0, MW_REEL_VERSION, 0, nullptr, -1};
    EXPECT_EQ(mwReel_CalculateLibWorkSize(&none), 0);
    EXPECT_TRUE(errors.Has("E2011030901M"));
    EXPECT_EQ(mwReelPlayer_GetStatus(nullptr), MWREEL_PLAYER_STATUS_ERROR);
    EXPECT_TRUE(errors.Has("E2010052606M"));
    EXPECT_EQ(mwReelPlayer_GetNumberOfReferredFrames(nullptr), -1);
    EXPECT_EQ(mwReelPlayer_CalculatePlaybackWorkSize(nullptr, nullptr, nullptr), 7);
  }
  for (const int32_t alignment : {0, 1, 4, 8, 16, 64, 4096}) {
    SCOPED_TRACE(alignment);
    void* block = mwReel_Allocate(100, alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % static_cast<uintptr_t>(std::max(4, alignment)),
              0u);
    std::memset(block, 0x5A, 100);
    mwReel_Free(block);
  }
  for (const int32_t model : {0, 1}) {
    SCOPED_TRACE(model);
    const MwReelLibConfig config{2, model, MW_REEL_VERSION, 0, nullptr, -1};
    ASSERT_EQ(mwReel_Initialize(&config, nullptr, 0), MW_RESULT_OK);
    EXPECT_EQ(mwReel_HasDecodeThread(), model == 0 ? 1 : 0);
    EXPECT_EQ(native::testsupport::CountThreads("MwReelDecodeThr"), model == 0 ? 1 : 0);
    {
      mwtest::ErrorCapture errors;
      EXPECT_EQ(mwReel_Initialize(&config, nullptr, 0), MW_RESULT_NG);
      EXPECT_TRUE(errors.Has("E2010052501M"));
    }
    EXPECT_EQ(mwReel_IsInitialized(), 1);
    // Two players alive at the end, one of them asked to decode.
    MwReelPlayerHn a = mwReelPlayer_Create(nullptr, 0);
    MwReelPlayerHn b = mwReelPlayer_Create(nullptr, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    mwReelPlayer_SetFile(a, nullptr, RpSamplePath().c_str());
    mwReelPlayer_Start(a);
    mwReelPlayer_SyncAll();
    mwReelPlayer_ExecuteAll();
    EXPECT_EQ(mwReel_Finalize(), MW_RESULT_OK);
    EXPECT_EQ(mwReel_IsInitialized(), 0);
    EXPECT_EQ(mwMvPly_IsInitialized(), 0);
    EXPECT_EQ(native::testsupport::ThreadsLeft("MwReelDecodeThr"), 0);
  }
  mwReel_SetUserAllocator(nullptr, nullptr, nullptr);
}

}  // namespace
