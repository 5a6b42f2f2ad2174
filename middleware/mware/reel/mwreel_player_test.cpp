// Reel player and library tests, through the real chain: the sample movie
// the build writes, read by the file reader over the file system's loader
// (or from memory), decoded by the real decoders on the library's decode
// thread, its sound played by a movie sound output of the audio engine on
// SDL's dummy driver whose clock times the frames; the game's per-frame
// order (server pass, SyncAll, ExecuteAll, then the frame calls).
#include "middleware/mware/reel/mwreel_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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
#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"
#include "middleware/mware/fs/testsupport/loadsupport.h"
#include "middleware/mware/reel/mwmv_easyplayer.h"
#include "middleware/mware/reel/mwmvply.h"
#include "middleware/mware/reel/mwreel.h"
#include "middleware/mware/reel/mwumf.h"
#include "middleware/mware/reel/testsupport/reeltestsupport.h"
#include "tools/moviesample/samplemovies.h"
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
  std::vector<uint8_t> y, u, v;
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
      mwReelPlayer_CopyFrameToBuffers(player, &frame, &buffers);
      out.frames.push_back({frame.frame_number, frame.time, y});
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
// player with either setting of the per-movie release switch.
TEST_F(ReelPlayerTest, TheSampleMoviePlaysFromItsFileThroughEveryStatus) {
  const std::vector<uint8_t> file = RpReadFile(RpSamplePath());
  ASSERT_FALSE(file.empty());
  const auto reference = Mpv1Enc::DecodeMpeg1WithFfmpeg(RpVideoStream(file));
  ASSERT_EQ(reference.size(), 12u);
  for (const int32_t release : {1, 0}) {
    SCOPED_TRACE(release);
    MwMv::SetReleaseEachMovie(release);
    MwReelPlayerHn player = mwReelPlayer_Create(nullptr, 0);
    ASSERT_NE(player, nullptr) << errors_.Dump();
    mwReelPlayer_SetNumberOfFramePools(player, 3);
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      mwReelPlayer_SetFile(player, nullptr, RpSamplePath().c_str());
      mwReelPlayer_DecodeHeader(player);
      ASSERT_TRUE(RpUntil([&] {
        return mwReelPlayer_GetStatus(player) >= MWREEL_PLAYER_STATUS_HEADER_DECODED;
      }));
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
      ASSERT_EQ(played.frames.size(), 12u);
      for (size_t i = 0; i < played.frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(played.frames[i].number, static_cast<int32_t>(i));
        EXPECT_EQ(played.frames[i].time, i * 1001u);
        EXPECT_GE(mwtest::ReelPsnr(played.frames[i].y, reference[i].y), 40.0);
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

}  // namespace
