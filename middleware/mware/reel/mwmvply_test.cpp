// Core movie player tests: the sample movie the build writes plays end to
// end through the player's status machine, read by the file reader over
// the file system's loader, decoded on the movie library's decode thread,
// with its sound pulled by a movie sound output of the audio engine (on
// SDL's dummy driver) whose clock times the frames; damaged and truncated
// movies end in a failed state with one report; the input, status and
// work rules.
#include "middleware/mware/reel/mwmvply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/lowlevel/mwaura_device_output.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"
#include "middleware/mware/fs/testsupport/loadsupport.h"
#include "middleware/mware/reel/mwreel.h"
#include "middleware/mware/reel/mwreel_decode.h"
#include "middleware/mware/reel/mwreel_filereader.h"
#include "middleware/mware/reel/mwreel_sound.h"
#include "middleware/mware/reel/mwreel_sound_voice.h"
#include "middleware/mware/reel/mwumf.h"
#include "middleware/mware/reel/testsupport/reeltestsupport.h"
#include "tools/moviesample/mpeg1encoder.h"
#include "tools/moviesample/samplemovies.h"
#include "tools/moviesample/umfmux.h"
#include "tools/mpv1enc/mpv1decode.h"

namespace {

using PlyBytes = std::vector<uint8_t>;
using PlyClock = std::chrono::steady_clock;

// Generous for a loaded two-core machine; a hang still fails.
constexpr auto kPlyLimit = std::chrono::seconds(60);

PlyBytes PlyReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return PlyBytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample movie as the build wrote it (the tests run in build/tests).
std::string PlySamplePath() {
  return (std::filesystem::path("../bin") / MovieSample::kSampleEventMovie).string();
}

void* PlyAlloc(void*, size_t size) { return std::malloc(size); }
void PlyFree(void*, void* block) { std::free(block); }

// The middleware as the game starts it: file system and loader, the audio
// engine with its server thread on the device output (SDL's dummy driver),
// and the movie library with its decode thread.
class MvPlyTest : public ::testing::Test {
 protected:
  MvPlyTest() { mwfstest::InstallLoaderAndBinder(); }
  void SetUp() override {
    ASSERT_STREQ(std::getenv("SDL_AUDIODRIVER"), "dummy");
    fs_ = std::make_unique<mwfstest::FsLibrary>();
    ASSERT_EQ(fs_->result(), 0) << errors_.Dump();
    mwAura_SetUserAllocator(PlyAlloc, PlyFree, nullptr);
    mwAuraDeviceOutput_Install(nullptr);
    mwAuraEx_InstallStandardModules();
    MwAuraExPlatformConfig config{};
    mwAuraEx_SetDefaultPlatformConfig(&config);
    ASSERT_EQ(mwAuraEx_Initialize(&config, nullptr, 0), 1) << errors_.Dump();
    mwReel_SetUserAllocator(PlyAlloc, PlyFree, nullptr);
    const MwReelConfig reel{4, 0, MW_REEL_VERSION, 0, 0, -1};
    ASSERT_EQ(mwReel_Initialize(&reel, nullptr, 0), MW_RESULT_OK) << errors_.Dump();
    ASSERT_EQ(mwReel_HasDecodeThread(), 1);
    heap_memory_.resize(24u << 20);
    heap_ = mwHeap_Create(heap_memory_.data(), heap_memory_.size());
    ASSERT_NE(heap_, nullptr);
  }
  void TearDown() override {
    if (mwReel_IsInitialized()) mwReel_Finalize();
    mwReel_SetUserAllocator(nullptr, nullptr, nullptr);
    mwAuraEx_Finalize();
    mwAuraVoiceOutput_SetDefault(nullptr);
    mwAuraEx_RemoveStandardModules();
    if (mwAura_IsInitialized()) mwAura_Finalize();
    mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
    fs_.reset();
  }
  MwHeapInterface* heap() { return &heap_->interface; }

  mwtest::ErrorCapture errors_;
  std::unique_ptr<mwfstest::FsLibrary> fs_;
  std::vector<uint8_t> heap_memory_;
  MwHeap* heap_ = nullptr;
};

struct PlyFrame {
  int32_t number;
  int32_t in_movie;
  uint64_t time;
  uint32_t unit;
  double clock;  // the sound output's time when the frame was taken (s)
  PlyBytes y;
  int32_t alpha_number;  // the peeked partner alpha frame's (-1: none)
  PlyBytes alpha;        // its plane
  uint32_t alpha_type;
  int32_t copied = 0;  // the copy's result (when frames are copied)
  PlyBytes copied_y = {};
  PlyBytes copied_alpha = {};
};

// The layer above the core player, as small as a test can make it: it
// reads the file into the player's input, steps the header analysis,
// allocates the work, has the library's decode thread run the player's
// execution and decoding, plays the main track through a movie sound
// output and takes each frame once the output's clock reaches its time.
class PlyDriver {
 public:
  explicit PlyDriver(MwHeapInterface* heap) : heap_(heap) {
    const int32_t fixed = 0;
    work_.resize(static_cast<size_t>(mwMvPly_CalculateHandleWorkSize(&fixed)));
    handle_ = mwMvPly_Create(work_.data(), static_cast<int32_t>(work_.size()), &fixed);
    reader_ = mwReelFileReader_Create(heap);
    entry_.decode = [](void* user) {
      auto* h = static_cast<MwMvPlyHn>(user);
      mwMvPly_Execute(h);
      mwMvPly_ExecuteVideoDecode(h);
    };
    entry_.user = handle_;
  }
  ~PlyDriver() {
    if (output_ != nullptr) mwReelSoundOutput_Stop(output_);
    if (resource_ != nullptr) mwReelSound_DestroySharedResource(resource_);
    mwReelSoundVoice_Destroy(voice_);
    mwReelDecode_Unregister(&entry_);
    if (handle_ != nullptr) {
      if (mwMvPly_GetStatus(handle_) != MWMVPLY_STATUS_STOP) StopAndWait();
      mwMvPly_Destroy(handle_);
    }
    if (reader_ != nullptr) reader_->Destroy();
  }
  MwMvPlyHn handle() { return handle_; }

  // Opens the file and runs the header analysis: the step's last result.
  int32_t DecodeHeader(const std::string& path) {
    path_ = path;
    reader_->Open(path_.c_str());
    if (!Until([&] {
          mwReelFileReader_Execute(reader_, 1 << 20);
          return reader_->GetOpenStatus() != MWMV_FILE_STATUS_BUSY;
        }) ||
        reader_->GetOpenStatus() != MWMV_FILE_STATUS_COMPLETE)
      return -2;
    mwMvPly_SetOutputSampleFormat(handle_, 1);
    if (mwMvPly_Start(handle_) != 1) return -2;
    int32_t result = 0;
    Until([&] {
      Supply();
      result = mwMvPly_ExecuteHeaderDecode(handle_);
      return result != 0;
    });
    return result;
  }
  // Work for the movie's information with a pool of four frames, then the
  // decode thread prepares the movie: true once it is ready.
  bool Prepare(MwMvMovieInfo* info) {
    if (mwMvPly_GetMovieInfo(handle_, info) != 1) return false;
    info->video.num_frame_pool = 4;
    if (mwMvPly_AllocateWorkBuffer(handle_, heap_, info) != 1) return false;
    mwMvPly_ProceedStatus(handle_);
    if (!by_hand_) mwReelDecode_Register(&entry_);
    return Until([&] {
             Supply();
             mwMvPly_Update(handle_);
             if (by_hand_) Step();
             return mwMvPly_GetStatus(handle_) == MWMVPLY_STATUS_READY || mwMvPly_IsError(handle_);
           }) &&
           mwMvPly_GetStatus(handle_) == MWMVPLY_STATUS_READY;
  }
  // Plays to the end: true once PLAYEND is reached.
  // Without a main track the frames are taken as they come.
  bool Play(const MwMvMovieInfo& info) {
    if (info.main_audio_track >= 0) {
      const MwMvAudioInfo& track = info.audio[info.main_audio_track];
      channels_ = static_cast<int32_t>(track.num_channels);
      const auto rate = static_cast<int32_t>(track.sampling_rate);
      if (use_voice_) {
        voice_ = mwReelSoundVoice_Create(channels_, rate, 2);
        if (voice_ == nullptr) return false;
        mwReelSoundVoice_SetFloatCallback(voice_, OnPcm, this);
      } else {
        resource_ = mwReelSound_CreateSharedResource(1);
        output_ = mwReelSound_CreateOutput(resource_);
        if (mwReelSoundOutput_CalculateWorkSize(output_, channels_, rate) <= 0 ||
            mwReelSoundOutput_Create(output_, channels_, rate) != 1)
          return false;
        mwReelSoundOutput_SetFloatCallback(output_, OnPcm, this);
      }
    }
    mwMvPly_ProceedStatus(handle_);
    if (output_ != nullptr) mwReelSoundOutput_Start(output_);
    if (voice_ != nullptr) mwReelSoundVoice_Start(voice_);
    const bool ended = Until([&] {
      Supply();
      mwMvPly_Update(handle_);
      int64_t t = 1 << 30, unit = 1;
      // A sound that has played out stops its clock: the frames left are
      // taken as they come (a sound cut at a seek may end before them).
      if (HasSound() && SoundStatus() == 1) sound_started_ = true;
      if (HasSound() && !(sound_started_ && SoundStatus() != 1)) SoundTime(&t, &unit);
      const double clock = clock_start_ + static_cast<double>(t) / static_cast<double>(unit);
      MwMvFrameInfo peek;
      while (mwMvPly_PeekFrame(handle_, &peek) != 0 &&
             static_cast<double>(peek.time) / peek.time_unit <= clock) {
        PlyBytes alpha;
        if (peek.num_planes == 4) {
          const MwMvPlane& p = peek.planes[3];
          for (int32_t row = 0; row < p.height; ++row)
            alpha.insert(alpha.end(), p.address + row * p.pitch,
                         p.address + row * p.pitch + p.width);
        }
        const int32_t alpha_number = peek.alpha.valid != 0 ? peek.alpha.frame_number : -1;
        MwMvPlaneTable planes;
        MwMvFrameInfo f;
        if (mwMvPly_GetFrame(handle_, &planes, &f) == 0) break;
        PlyFrame frame{f.frame_number, f.frame_in_movie, f.time,         f.time_unit, clock, {},
                       alpha_number,   std::move(alpha), peek.alpha_type};
        if (copy_) CopyFrame(f, &frame);
        joined_ = mwMvPly_GetNumJoinedMovies(handle_);
        offset_ = mwMvPly_GetOutputAudioOffset(handle_);
        for (int32_t row = 0; row < f.height; ++row)
          frame.y.insert(frame.y.end(), planes.planes[0].address + row * planes.planes[0].pitch,
                         planes.planes[0].address + row * planes.planes[0].pitch + f.width);
        frames_.push_back(std::move(frame));
        mwMvPly_ReleaseFrame(handle_, &f);
      }
      return mwMvPly_GetStatus(handle_) == MWMVPLY_STATUS_PLAYEND_PENDING ||
             mwMvPly_IsError(handle_);
    });
    if (!ended || mwMvPly_IsError(handle_)) return false;
    mwMvPly_ProceedStatus(handle_);
    if (HasSound()) {
      // The output plays out what it was given.
      Until([&] { return SoundStatus() != 1; });
      SoundTime(&end_time_, &end_unit_);
    }
    return mwMvPly_GetStatus(handle_) == MWMVPLY_STATUS_PLAYEND;
  }
  // Stops and waits (bounded) for the stop to complete.
  bool StopAndWait() {
    mwMvPly_Stop(handle_);
    if (mwMvPly_GetStatus(handle_) == MWMVPLY_STATUS_STOP) return true;
    const bool stopped = Until([&] {
      if (mwReelDecode_GetCount() == 0) mwMvPly_Execute(handle_);
      if (lent_.data != nullptr) {
        mwMvPly_PutInputChunk(handle_, &lent_, 0);
        lent_ = SjChunk{nullptr, 0};
      }
      return mwMvPly_GetStatus(handle_) == MWMVPLY_STATUS_STOPPED;
    });
    mwMvPly_ProceedStatus(handle_);
    return stopped && mwMvPly_GetStatus(handle_) == MWMVPLY_STATUS_STOP;
  }

  // Lets a read in flight finish, then reads on from byte `offset` (the
  // position a seek index gave); the sound then starts at `seconds`.
  bool SeekInput(uint64_t offset, double seconds) {
    clock_start_ = seconds;
    if (!Until([&] {
          Supply();
          return lent_.data == nullptr;
        }))
      return false;
    position_ = reader_->Seek(static_cast<int64_t>(offset), MWMV_SEEK_SET);
    ended_ = false;
    return position_ == static_cast<int64_t>(offset);
  }

  // Each frame taken is also copied, with its alpha frame, into buffers of
  // the caller's.
  void CopyFrames() { copy_ = true; }
  // The main track plays through the engine's voice output instead of an
  // AuraEx playback.
  void UseVoiceOutput() { use_voice_ = true; }
  // The caller runs the player's execution and decoding (Step) instead of
  // the library's decode thread, so that a test orders it among its calls.
  void DecodeByHand() { by_hand_ = true; }
  void Step() {
    mwMvPly_Execute(handle_);
    mwMvPly_ExecuteVideoDecode(handle_);
  }

  const std::vector<PlyFrame>& frames() const { return frames_; }
  // As of the last frame taken.
  int32_t joined() const { return joined_; }
  uint64_t offset() const { return offset_; }
  std::vector<std::vector<float>> Pcm() {
    std::lock_guard<std::mutex> lock(pcm_mutex_);
    return pcm_;
  }
  double EndTime() const { return static_cast<double>(end_time_) / static_cast<double>(end_unit_); }

  template <typename Done>
  static bool Until(Done done) {
    const auto deadline = PlyClock::now() + kPlyLimit;
    while (PlyClock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // One reading step: lends the player's free input to a read request and
  // returns it with what the read delivered; the end of the file ends the
  // supply.
  void Supply() {
    if (ended_) return;
    if (lent_.data == nullptr) {
      mwMvPly_GetInputChunk(handle_, &lent_);
      if (lent_.data == nullptr) return;
      reader_->Read(lent_.data, lent_.size);
    }
    mwReelFileReader_Execute(reader_, 1 << 16);
    const int32_t status = reader_->GetReadStatus();
    if (status == MWMV_FILE_STATUS_BUSY) return;
    const auto n = status == MWMV_FILE_STATUS_COMPLETE ? reader_->GetReadSize() : 0;
    mwMvPly_PutInputChunk(handle_, &lent_, static_cast<uint32_t>(n));
    lent_ = SjChunk{nullptr, 0};
    position_ += n;
    if (status != MWMV_FILE_STATUS_COMPLETE || n == 0 || position_ >= reader_->GetFileSize()) {
      ended_ = true;
      mwMvPly_TerminateSupply(handle_);
    }
  }

 private:
  // The sound output's PCM callback (the audio server's thread).
  static int32_t OnPcm(void* user, int32_t channels, float* const* data, int32_t samples) {
    auto* d = static_cast<PlyDriver*>(user);
    MwMvPlyAudioResult result{};
    const int32_t n = mwMvPly_GetAudioSamplesFloat(d->handle_, 0, channels, data, samples, &result);
    std::lock_guard<std::mutex> lock(d->pcm_mutex_);
    d->pcm_.resize(static_cast<size_t>(channels));
    for (int32_t c = 0; c < channels; ++c)
      d->pcm_[static_cast<size_t>(c)].insert(d->pcm_[static_cast<size_t>(c)].end(), data[c],
                                             data[c] + n);
    return n;
  }

  MwHeapInterface* heap_;
  std::vector<uint8_t> work_;
  MwMvPlyHn handle_ = nullptr;
  MwReelFileReader* reader_ = nullptr;
  MwReelDecodeEntry entry_{};
  std::string path_;
  SjChunk lent_{nullptr, 0};
  int64_t position_ = 0;    // the file position of the next read
  double clock_start_ = 0;  // the movie time at which the sound starts
  bool sound_started_ = false;
  bool ended_ = false;
  void CopyFrame(const MwMvFrameInfo& f, PlyFrame* frame) {
    MwMvPlaneTable planes{};
    MwMvAlphaFrameInfo a{};
    const bool alpha = mwMvPly_GetAlphaFrame(handle_, &planes, &a) == 1;
    const auto w = static_cast<uint32_t>(f.disp_width);
    const auto h = static_cast<uint32_t>(f.height);
    PlyBytes y(w * h), u(w * h / 4), v(w * h / 4);
    PlyBytes plane(alpha ? static_cast<size_t>(a.width * a.height) : 0);
    MwReelTextureBuffers buffers{
        {y.data(), w * h, w},
        {u.data(), w * h / 4, w / 2},
        {v.data(), w * h / 4, w / 2},
        {alpha ? plane.data() : nullptr, static_cast<uint32_t>(plane.size()),
         static_cast<uint32_t>(a.width)}};
    frame->copied = mwMvPly_CopyFrame(handle_, &buffers, &f, alpha ? &a : nullptr);
    frame->copied_y = std::move(y);
    frame->copied_alpha = std::move(plane);
    if (alpha) mwMvPly_ReleaseAlphaFrame(handle_, &a);
  }
  bool HasSound() const { return output_ != nullptr || voice_ != nullptr; }
  int32_t SoundStatus() {
    return voice_ != nullptr ? mwReelSoundVoice_GetStatus(voice_)
                             : mwReelSoundOutput_GetStatus(output_);
  }
  void SoundTime(int64_t* t, int64_t* unit) {
    if (voice_ != nullptr) {
      mwReelSoundVoice_GetTime(voice_, t, unit);
    } else {
      mwReelSoundOutput_GetTime(output_, t, unit);
    }
  }

  MwReelSoundResource* resource_ = nullptr;
  MwReelSoundOutput* output_ = nullptr;
  bool use_voice_ = false;
  bool copy_ = false;
  bool by_hand_ = false;
  MwReelSoundVoice* voice_ = nullptr;
  int32_t channels_ = 0;
  std::mutex pcm_mutex_;
  std::vector<std::vector<float>> pcm_;
  std::vector<PlyFrame> frames_;
  int64_t end_time_ = 0;
  int64_t end_unit_ = 1;
  int32_t joined_ = 0;
  uint64_t offset_ = 0;
};

// The movie's video stream: the payloads of its '@SFV' data chunks.
PlyBytes PlyVideoStream(const PlyBytes& file) {
  PlyBytes video;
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

// Sign changes per second of a tone.
double PlyCrossingsPerSecond(const std::vector<float>& pcm, double rate) {
  int32_t crossings = 0;
  for (size_t i = 1; i < pcm.size(); ++i)
    if ((pcm[i - 1] < 0.0f) != (pcm[i] < 0.0f)) ++crossings;
  return pcm.empty() ? 0.0 : crossings * rate / static_cast<double>(pcm.size());
}

// The sample movie end to end, its sound through either movie sound output:
// its information, every frame once in display order at its time (taken when the sound's clock
// reached it, and matching FFmpeg's decoding of the same stream), its whole sound in order (440 Hz
// left, 660 Hz right), and the end of play.
TEST_F(MvPlyTest, TheSampleMoviePlaysToItsEndWithFramesOnTheSoundsClock) {
  const PlyBytes file = PlyReadFile(PlySamplePath());
  ASSERT_FALSE(file.empty()) << PlySamplePath();
  // Through an AuraEx playback, and through the engine's voice output.
  for (bool voice : {false, true}) {
    SCOPED_TRACE(voice ? "voice output" : "AuraEx output");
    errors_.Clear();
    PlyDriver driver(heap());
    if (voice) driver.UseVoiceOutput();
    ASSERT_NE(driver.handle(), nullptr) << errors_.Dump();
    ASSERT_EQ(driver.DecodeHeader(PlySamplePath()), 1) << errors_.Dump();
    EXPECT_EQ(mwMvPly_GetStatus(driver.handle()), MWMVPLY_STATUS_HEADER_DECODED);

    MwMvMovieInfo info{};
    ASSERT_TRUE(driver.Prepare(&info)) << errors_.Dump();
    EXPECT_EQ(info.num_video, 1u);
    EXPECT_EQ(info.video.width, 96u);
    EXPECT_EQ(info.video.height, 64u);
    EXPECT_EQ(info.video.framerate_n, 30000u);
    EXPECT_EQ(info.video.framerate_d, 1001u);
    EXPECT_EQ(info.video.total_frames, 12u);
    EXPECT_EQ(info.main_audio_track, 0);
    EXPECT_EQ(info.audio[0].sampling_rate, MovieSample::kSampleMovieRate);
    EXPECT_EQ(info.audio[0].num_channels, 2u);
    const uint32_t total_samples = info.audio[0].total_samples;
    EXPECT_GT(total_samples, MovieSample::kSampleMovieRate * 12 / 30);

    ASSERT_TRUE(driver.Play(info)) << errors_.Dump();
    const auto reference = Mpv1Enc::DecodeMpeg1WithFfmpeg(PlyVideoStream(file));
    ASSERT_EQ(reference.size(), 12u);
    ASSERT_EQ(driver.frames().size(), 12u);
    for (size_t i = 0; i < driver.frames().size(); ++i) {
      SCOPED_TRACE(i);
      const PlyFrame& f = driver.frames()[i];
      EXPECT_EQ(f.number, static_cast<int32_t>(i));
      EXPECT_EQ(f.time, i * 1001u);
      EXPECT_EQ(f.unit, 30000u);
      EXPECT_GE(f.clock, static_cast<double>(f.time) / f.unit);
      EXPECT_GE(mwtest::ReelPsnr(f.y, reference[i].y), 40.0);
    }
    // The clock ran on: the last frames were taken late in the sound.
    EXPECT_GE(driver.frames().back().clock, 11 * 1001 / 30000.0);
    const auto pcm = driver.Pcm();
    ASSERT_EQ(pcm.size(), 2u);
    EXPECT_EQ(pcm[0].size(), total_samples);
    EXPECT_EQ(pcm[1].size(), total_samples);
    const double rate = MovieSample::kSampleMovieRate;
    EXPECT_NEAR(PlyCrossingsPerSecond(pcm[0], rate), 880.0, 30.0);
    EXPECT_NEAR(PlyCrossingsPerSecond(pcm[1], rate), 1320.0, 30.0);
    EXPECT_NEAR(driver.EndTime(), total_samples / rate, 0.1);
    // (The voice may warn that it ran dry at the end of the sound.)
    EXPECT_EQ(errors_.Count("E"), 0) << errors_.Dump();
  }
}

struct PlyChunkAt {
  size_t at;
  size_t size;
  UmfChunkHeader head;
  size_t payload;  // offset of the payload in the file
};

std::vector<PlyChunkAt> PlyChunks(const PlyBytes& file) {
  std::vector<PlyChunkAt> chunks;
  for (size_t at = 0; at + MW_UMF_HEAD_SIZE <= file.size();) {
    PlyChunkAt c{at, 0, {}, 0};
    if (mwUmf_GetChunkHeader(file.data() + at, static_cast<int64_t>(file.size() - at), &c.head) ==
        0)
      break;
    c.size = c.head.chunk_size + 8u;
    c.payload = at + 8u + c.head.header_offset;
    chunks.push_back(c);
    at += c.size;
  }
  return chunks;
}

// The n-th chunk of a stream with a payload type.
const PlyChunkAt& PlyFind(const std::vector<PlyChunkAt>& chunks, const char (&signature)[5],
                          uint8_t type, int n) {
  for (const PlyChunkAt& c : chunks)
    if (c.head.signature == mwUmf_Signature(signature) && c.head.payload_type == type && n-- == 0)
      return c;
  return chunks.front();
}

// Damaged and truncated movies: each ends in the failed state (error flag)
// with the one report of its cause, at the step where the damage is met,
// and a stop then completes; no wait is unbounded.
TEST_F(MvPlyTest, DamagedAndTruncatedMoviesFailWithOneReport) {
  const PlyBytes file = PlyReadFile(PlySamplePath());
  ASSERT_FALSE(file.empty()) << PlySamplePath();
  const std::vector<PlyChunkAt> chunks = PlyChunks(file);
  const PlyChunkAt& directory = chunks.front();
  const PlyChunkAt& video_header = PlyFind(chunks, "@SFV", MW_UMF_PAYLOAD_HEADER, 0);
  const PlyChunkAt& picture = PlyFind(chunks, "@SFV", MW_UMF_PAYLOAD_DATA, 8);
  const PlyChunkAt& late_picture = PlyFind(chunks, "@SFV", MW_UMF_PAYLOAD_DATA, 10);
  const PlyChunkAt& sound_header = PlyFind(chunks, "@SFA", MW_UMF_PAYLOAD_DATA, 0);
  enum Stage { kHeader, kPlay };
  // A damaged table or picture is also reported by the layer that reads it
  // (the table reader, the MPV decoder): two reports, one of them the
  // stage's own.
  struct Case {
    const char* what;
    const char* id;
    int32_t reports;
    Stage stage;  // whether the header analysis or the playback meets the damage
    PlyBytes bytes;
  } cases[] = {
      {"not a movie", "E07020701M", 1, kHeader, file},
      {"ends after its directory", "E2026121631M", 1, kHeader,
       PlyBytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(directory.size))},
      {"ends inside its header section", "E2026121632M", 1, kHeader,
       PlyBytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(video_header.at + 40))},
      {"damaged header table", "E2026121520M:Invalid video stream header.", 2, kHeader, file},
      {"damaged picture", "E06100902M", 2, kPlay, file},
      {"ends inside a picture", "E2026121632M", 1, kPlay,
       PlyBytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(late_picture.at + 60))},
      {"damaged sound header", "E2009100101", 1, kPlay, file},
  };
  std::memcpy(cases[0].bytes.data(), "RIFF", 4);
  // The video header's table magic ("@UTF") broken.
  cases[3].bytes[video_header.payload] ^= 0xFF;
  // The second picture's coding type made 7 (none).
  for (size_t i = picture.payload; i + 5 < picture.at + picture.size; ++i) {
    uint8_t* b = &cases[4].bytes[i];
    if (b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0) {
      b[5] = static_cast<uint8_t>((b[5] & ~0x38) | (7 << 3));
      break;
    }
  }
  // The HQA stream header's "fmt" tag broken.
  cases[6].bytes[sound_header.payload + 8] ^= 0xFF;
  mwfstest::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors_.Clear();
    const std::string path = folder.Write("movie.umv", std::string(c.bytes.begin(), c.bytes.end()));
    PlyDriver driver(heap());
    ASSERT_NE(driver.handle(), nullptr);
    const int32_t header = driver.DecodeHeader(path);
    if (c.stage == kHeader) {
      EXPECT_EQ(header, -1);
    } else {
      ASSERT_EQ(header, 1) << errors_.Dump();
      // The damage is met while preparing or playing (the decode thread
      // may run ahead of the caller).
      MwMvMovieInfo info{};
      if (driver.Prepare(&info)) {
        EXPECT_FALSE(driver.Play(info));
      }
    }
    EXPECT_EQ(mwMvPly_IsError(driver.handle()), 1);
    EXPECT_EQ(errors_.Count("E"), c.reports) << errors_.Dump();
    EXPECT_EQ(errors_.Count(c.id), 1) << errors_.Dump();
    // The stop completes and clears the error.
    EXPECT_TRUE(driver.StopAndWait());
    EXPECT_EQ(mwMvPly_IsError(driver.handle()), 0);
  }
}

// A seek skips the frames before its target. Movies that follow in the
// same input play on through the join: the second copy of the sample movie
// continues the frames (numbered within their movie again, times running
// on) and its sound follows the first copy's, whole, on the same output; a
// movie of another picture size cannot be joined and fails the player with
// one report.
TEST_F(MvPlyTest, SeekAndFollowingMovies) {
  MovieSample::Mpeg1Options options;
  options.bFrames = 2;
  MovieSample::Movie movie;
  movie.video.width = 96;
  movie.video.height = 64;
  const MovieSample::Mpeg1Pictures encoded = MovieSample::EncodeMpeg1(options);
  movie.video.pictures = encoded.pictures;
  movie.video.frameTimes = encoded.frameTimes;
  const PlyBytes file = MovieSample::MuxMovie(movie);
  MovieSample::Mpeg1Options small;
  small.width = 64;
  small.height = 48;
  small.frames = 3;
  MovieSample::Movie other;
  other.video.width = 64;
  other.video.height = 48;
  other.video.pictures = MovieSample::EncodeMpeg1(small).pictures;
  const PlyBytes sample = PlyReadFile(PlySamplePath());
  ASSERT_FALSE(sample.empty()) << PlySamplePath();
  PlyBytes twice = sample;
  twice.insert(twice.end(), sample.begin(), sample.end());
  PlyBytes mismatched = file;
  const PlyBytes second = MovieSample::MuxMovie(other);
  mismatched.insert(mismatched.end(), second.begin(), second.end());
  // The second copy's HQA stream header damaged (its "fmt" tag).
  PlyBytes damaged_sound = twice;
  damaged_sound[sample.size() + PlyFind(PlyChunks(sample), "@SFA", MW_UMF_PAYLOAD_DATA, 0).payload +
                8] ^= 0xFF;

  mwfstest::TempFolder folder;
  {
    // A seek to frame 5 of the movie: the frames before it never come out.
    PlyDriver driver(heap());
    const std::string path = folder.Write("once.umv", std::string(file.begin(), file.end()));
    ASSERT_EQ(driver.DecodeHeader(path), 1) << errors_.Dump();
    mwMvPly_SetSeekPosition(driver.handle(), 5, 0);
    MwMvMovieInfo info{};
    ASSERT_TRUE(driver.Prepare(&info)) << errors_.Dump();
    ASSERT_TRUE(driver.Play(info)) << errors_.Dump();
    ASSERT_EQ(driver.frames().size(), 7u);
    for (size_t i = 0; i < 7; ++i)
      EXPECT_EQ(driver.frames()[i].number, static_cast<int32_t>(i + 5));
  }
  {
    PlyDriver driver(heap());
    const std::string path = folder.Write("twice.umv", std::string(twice.begin(), twice.end()));
    ASSERT_EQ(driver.DecodeHeader(path), 1) << errors_.Dump();
    MwMvMovieInfo info{};
    ASSERT_TRUE(driver.Prepare(&info)) << errors_.Dump();
    ASSERT_EQ(info.main_audio_track, 0);
    const uint32_t total = info.audio[0].total_samples;
    ASSERT_TRUE(driver.Play(info)) << errors_.Dump();
    ASSERT_EQ(driver.frames().size(), 24u);
    for (size_t i = 0; i < 24; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(driver.frames()[i].number, static_cast<int32_t>(i));
      EXPECT_EQ(driver.frames()[i].in_movie, static_cast<int32_t>(i % 12));
      EXPECT_EQ(driver.frames()[i].time, i * 1001u);
    }
    EXPECT_EQ(driver.joined(), 1);
    EXPECT_EQ(driver.offset(), total);  // the second copy's sound starts after the first's
    // Both copies' sound, each whole and in tune (440 Hz left, 660 Hz right).
    const auto pcm = driver.Pcm();
    ASSERT_EQ(pcm.size(), 2u);
    ASSERT_EQ(pcm[0].size(), 2u * total);
    ASSERT_EQ(pcm[1].size(), 2u * total);
    const double rate = info.audio[0].sampling_rate;
    for (size_t half = 0; half < 2; ++half) {
      SCOPED_TRACE(half);
      const auto from = static_cast<std::ptrdiff_t>(half * total);
      const auto to = from + static_cast<std::ptrdiff_t>(total);
      const std::vector<float> left(pcm[0].begin() + from, pcm[0].begin() + to);
      const std::vector<float> right(pcm[1].begin() + from, pcm[1].begin() + to);
      EXPECT_NEAR(PlyCrossingsPerSecond(left, rate), 880.0, 30.0);
      EXPECT_NEAR(PlyCrossingsPerSecond(right, rate), 1320.0, 30.0);
    }
    EXPECT_EQ(errors_.Count("E"), 0) << errors_.Dump();
  }
  // Joins that cannot play on fail the player with one report: pictures of
  // another size, and a following movie whose sound cannot be decoded (not
  // a report per step).
  const struct {
    const char* what;
    const PlyBytes& bytes;
    const char* id;
  } failing[] = {{"mismatched", mismatched, "E07092101M"},
                 {"damaged second sound", damaged_sound, "E2009100101"}};
  for (const auto& c : failing) {
    SCOPED_TRACE(c.what);
    errors_.Clear();
    PlyDriver driver(heap());
    const std::string path =
        folder.Write("failing.umv", std::string(c.bytes.begin(), c.bytes.end()));
    ASSERT_EQ(driver.DecodeHeader(path), 1) << errors_.Dump();
    // The join is met while preparing or playing.
    MwMvMovieInfo info{};
    if (driver.Prepare(&info)) {
      EXPECT_FALSE(driver.Play(info));
    }
    EXPECT_EQ(mwMvPly_IsError(driver.handle()), 1);
    EXPECT_EQ(errors_.Count("E"), 1) << errors_.Dump();
    EXPECT_EQ(errors_.Count(c.id), 1) << errors_.Dump();
    EXPECT_TRUE(driver.StopAndWait());
  }
}

// The payloads of a stream's data chunks.
PlyBytes PlyStreamBytes(const PlyBytes& file, const char (&signature)[5]) {
  PlyBytes out;
  for (size_t at = 0; at + MW_UMF_HEAD_SIZE <= file.size();) {
    UmfChunkHeader head{};
    if (mwUmf_GetChunkHeader(file.data() + at, static_cast<int64_t>(file.size() - at), &head) == 0)
      break;
    int64_t length = 0;
    const uint8_t* payload =
        mwUmf_GetPayload(file.data() + at, static_cast<int64_t>(file.size() - at), &length);
    if (head.signature == mwUmf_Signature(signature) && head.payload_type == MW_UMF_PAYLOAD_DATA &&
        payload != nullptr)
      out.insert(out.end(), payload, payload + length);
    at += head.chunk_size + 8u;
  }
  return out;
}

// A movie of twelve frames (with B frames) and an alpha stream of its own
// picture size (48 x 32, alpha type 2).
PlyBytes PlyAlphaMovie() {
  MovieSample::Mpeg1Options options;
  options.bFrames = 2;
  MovieSample::Mpeg1Options alpha_options = options;
  alpha_options.width = 48;
  alpha_options.height = 32;
  MovieSample::Movie movie;
  movie.video.width = 96;
  movie.video.height = 64;
  const MovieSample::Mpeg1Pictures encoded = MovieSample::EncodeMpeg1(options);
  movie.video.pictures = encoded.pictures;
  movie.video.frameTimes = encoded.frameTimes;
  movie.alpha.width = 48;
  movie.alpha.height = 32;
  movie.alpha.pictures = MovieSample::EncodeMpeg1(alpha_options).pictures;
  movie.alphaType = 2;
  return MovieSample::MuxMovie(movie);
}

// A movie with an alpha stream (its own picture size): every frame handed
// out comes with the alpha frame of its number as its fourth plane, the
// alpha stream's picture as FFmpeg decodes it, from the first frame and
// from a seek target on; the movie ends once both streams have.
TEST_F(MvPlyTest, AlphaFramesComeWithTheirVideoFrames) {
  const PlyBytes file = PlyAlphaMovie();
  const auto reference = Mpv1Enc::DecodeMpeg1WithFfmpeg(PlyStreamBytes(file, "@ALP"));
  ASSERT_EQ(reference.size(), 12u);
  mwfstest::TempFolder folder;
  const std::string path = folder.Write("alpha.umv", std::string(file.begin(), file.end()));
  for (int32_t seek : {0, 5}) {
    SCOPED_TRACE(seek);
    errors_.Clear();
    PlyDriver driver(heap());
    driver.CopyFrames();
    ASSERT_EQ(driver.DecodeHeader(path), 1) << errors_.Dump();
    if (seek > 0) mwMvPly_SetSeekPosition(driver.handle(), seek, 0);
    // The calculated size is enough work for both decoders.
    MwMvMovieInfo sized{};
    ASSERT_EQ(mwMvPly_GetMovieInfo(driver.handle(), &sized), 1);
    sized.video.num_frame_pool = 4;
    const int32_t size = mwMvPly_CalculatePlaybackWorkSize(driver.handle(), &sized);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> work(static_cast<size_t>(size));
    EXPECT_EQ(mwMvPly_AllocateWorkBufferWithWork(driver.handle(), work.data(), size, &sized), 1)
        << errors_.Dump();
    mwMvPly_FreeWorkBuffer(driver.handle());
    MwMvMovieInfo info{};
    ASSERT_TRUE(driver.Prepare(&info)) << errors_.Dump();
    EXPECT_EQ(info.num_alpha, 1u);
    EXPECT_EQ(info.alpha.width, 48u);
    EXPECT_EQ(info.alpha.alpha_type, 2u);
    ASSERT_TRUE(driver.Play(info)) << errors_.Dump();
    ASSERT_EQ(driver.frames().size(), static_cast<size_t>(12 - seek));
    for (const PlyFrame& f : driver.frames()) {
      SCOPED_TRACE(f.number);
      EXPECT_EQ(f.alpha_number, f.number);
      EXPECT_EQ(f.alpha_type, 2u);
      ASSERT_EQ(f.alpha.size(), 48u * 32u);
      EXPECT_GE(mwtest::ReelPsnr(f.alpha, reference[static_cast<size_t>(f.number)].y), 40.0);
      // The copy into the caller's buffers holds the same planes.
      EXPECT_EQ(f.copied, 1);
      EXPECT_EQ(f.copied_y, f.y);
      EXPECT_EQ(f.copied_alpha, f.alpha);
    }
    EXPECT_EQ(errors_.Count("E"), 0) << errors_.Dump();
  }
}

// The caller asks for a frame's alpha frame after taking the frame, and the
// player's execution may run in between: after the video's last frame it
// drops the alpha frames left and can end the movie. Each frame still gets
// its own alpha frame, the last one after the end of play; a caller that
// never asks for alpha frames, or keeps its last frame, does not hold the
// end back.
TEST_F(MvPlyTest, AFramesAlphaFrameSurvivesTheExecutionBetweenTakingAndAsking) {
  const PlyBytes file = PlyAlphaMovie();
  mwfstest::TempFolder folder;
  const std::string path = folder.Write("alpha.umv", std::string(file.begin(), file.end()));
  for (bool ask : {true, false}) {
    SCOPED_TRACE(ask);
    errors_.Clear();
    PlyDriver driver(heap());
    driver.DecodeByHand();
    ASSERT_EQ(driver.DecodeHeader(path), 1) << errors_.Dump();
    MwMvMovieInfo info{};
    ASSERT_TRUE(driver.Prepare(&info)) << errors_.Dump();
    MwMvPlyHn h = driver.handle();
    mwMvPly_ProceedStatus(h);
    // Each frame is kept until the next is taken; the last until the end.
    MwMvFrameInfo held{};
    MwMvAlphaFrameInfo held_alpha{};
    std::vector<int32_t> numbers, alpha_numbers;
    const bool ended = PlyDriver::Until([&] {
      driver.Supply();
      mwMvPly_Update(h);
      driver.Step();
      MwMvFrameInfo f{};
      MwMvPlaneTable planes{};
      if (mwMvPly_PeekFrame(h, &f) == 0 || mwMvPly_GetFrame(h, &planes, &f) == 0)
        return mwMvPly_GetStatus(h) == MWMVPLY_STATUS_PLAYEND_PENDING || mwMvPly_IsError(h);
      mwMvPly_ReleaseAlphaFrame(h, &held_alpha);
      mwMvPly_ReleaseFrame(h, &held);
      held = f;
      held_alpha = MwMvAlphaFrameInfo{};
      numbers.push_back(f.frame_number);
      // The execution runs before the caller asks; after the last frame
      // until the movie has ended.
      driver.Step();
      if (f.frame_number + 1 == static_cast<int32_t>(f.total_frames)) {
        EXPECT_TRUE(PlyDriver::Until([&] {
          driver.Step();
          return mwMvPly_GetStatus(h) == MWMVPLY_STATUS_PLAYEND_PENDING;
        }));
      }
      if (ask && mwMvPly_GetAlphaFrame(h, &planes, &held_alpha) == 1) {
        alpha_numbers.push_back(held_alpha.frame_number);
        EXPECT_NE(held_alpha.buffer, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(planes.planes[3].address), held_alpha.buffer);
      }
      return false;
    });
    ASSERT_TRUE(ended && !mwMvPly_IsError(h)) << errors_.Dump();
    mwMvPly_ProceedStatus(h);
    EXPECT_EQ(mwMvPly_GetStatus(h), MWMVPLY_STATUS_PLAYEND);
    mwMvPly_ReleaseAlphaFrame(h, &held_alpha);
    mwMvPly_ReleaseFrame(h, &held);
    const std::vector<int32_t> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(numbers, all);
    EXPECT_EQ(alpha_numbers, ask ? all : std::vector<int32_t>{});
    EXPECT_EQ(errors_.Count("E"), 0) << errors_.Dump();
  }
}

// The application's metadata blocks, counted so that a test sees each one
// given back; `refuse` names the allocation that fails (0 the ring, 1 the
// event table, -1 none).
struct PlyMetaApp {
  int32_t outstanding = 0;
  int32_t allocations = 0;
  int32_t refuse = -1;
  static void* Allocate(void* user, uint32_t size) {
    auto* app = static_cast<PlyMetaApp*>(user);
    if (app->allocations++ == app->refuse) return nullptr;
    ++app->outstanding;
    return std::malloc(size);
  }
  static void Free(void* user, void* block) {
    --static_cast<PlyMetaApp*>(user)->outstanding;
    std::free(block);
  }
};

// With the application's blocks installed the header step reads the
// metadata section: the seek index, the cue points and the sound's HQA
// header. A start at a seek index entry then plays from there with its
// sound, whose decoder never meets the stream's first data chunk and takes
// the header from the metadata. Without the blocks the section is skipped
// and such a start fails with the sound decoder's one report; a block the
// application refuses fails the header step. Every block goes back.
TEST_F(MvPlyTest, MetadataGivesTheSeekIndexCuePointsAndTheSoundsHeader) {
  const struct {
    const char* what;
    bool install;
    int32_t refuse;
    const char* id;  // the one report, or null
  } cases[] = {
      {"blocks installed", true, -1, nullptr},
      {"no blocks", false, -1, "E2009100101"},
      {"ring refused", true, 0, "E10052103M"},
      {"event table refused", true, 1, "E10052104M"},
  };
  uint64_t seek_offset = 0;  // from the first case's index
  int32_t seek_frame = -1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    errors_.Clear();
    PlyMetaApp app;
    app.refuse = c.refuse;
    {
      PlyDriver driver(heap());
      ASSERT_NE(driver.handle(), nullptr);
      if (c.install)
        mwMvPly_SetMetaWorkCallbacks(driver.handle(), PlyMetaApp::Allocate, PlyMetaApp::Free, &app);
      const int32_t header = driver.DecodeHeader(PlySamplePath());
      if (c.refuse >= 0) {
        EXPECT_EQ(header, -1);
        EXPECT_EQ(mwMvPly_IsError(driver.handle()), 1);
        EXPECT_EQ(app.outstanding, 0);  // the ring went back with the refused table
        EXPECT_EQ(errors_.Count("E"), 1) << errors_.Dump();
        EXPECT_EQ(errors_.Count(c.id), 1) << errors_.Dump();
        EXPECT_TRUE(driver.StopAndWait());
        continue;
      }
      ASSERT_EQ(header, 1) << errors_.Dump();
      const MwMvMetadata* meta = mwMvPly_GetMetadata(driver.handle());
      if (c.install) {
        ASSERT_NE(meta, nullptr);
        EXPECT_EQ(app.outstanding, 2);          // the ring and the event table
        EXPECT_EQ(meta->video_index.rows, 3u);  // the intra pictures 0, 4 and 8
        ASSERT_EQ(meta->num_events, 2u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(meta->events[0].name),
                              meta->events[0].name_size),
                  "EVBTL001_start");
        EXPECT_EQ(meta->events[1].time, 200u);
        EXPECT_NE(meta->hqa_header[0].data, nullptr);
        ASSERT_EQ(mwMvMeta_SeekByFrame(heap(), meta->video_index.table, meta->video_index.size, 9,
                                       &seek_offset, &seek_frame),
                  1);
        EXPECT_EQ(seek_frame, 8);  // the last group of pictures
      } else {
        EXPECT_EQ(meta, nullptr);
        ASSERT_GT(seek_offset, 0u);
      }
      mwMvPly_SetSeekPosition(driver.handle(), 9, seek_frame);
      ASSERT_TRUE(driver.SeekInput(seek_offset, 9 * 1001 / 30000.0));
      MwMvMovieInfo info{};
      const bool prepared = driver.Prepare(&info);
      if (c.id != nullptr) {
        if (prepared) {
          EXPECT_FALSE(driver.Play(info));
        }
        EXPECT_EQ(errors_.Count("E"), 1) << errors_.Dump();
        EXPECT_EQ(errors_.Count(c.id), 1) << errors_.Dump();
        EXPECT_TRUE(driver.StopAndWait());
        continue;
      }
      ASSERT_TRUE(prepared) << errors_.Dump();
      ASSERT_TRUE(driver.Play(info)) << errors_.Dump();
      ASSERT_EQ(driver.frames().size(), 3u);
      for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(driver.frames()[i].number, static_cast<int32_t>(i + 9));
      // The sound from about the target on (whole blocks of 1024 samples),
      // in tune on both sides.
      const uint32_t total = info.audio[0].total_samples;
      const double rate = info.audio[0].sampling_rate;
      const auto skipped = static_cast<uint32_t>(9 * 1001 / 30000.0 * rate);
      const auto pcm = driver.Pcm();
      ASSERT_EQ(pcm.size(), 2u);
      EXPECT_LE(pcm[0].size(), total - skipped + 2048);
      EXPECT_GE(pcm[0].size() + 2048, total - skipped);
      // (After a seek the HQA decoder does not know where the track ends:
      // its last block carries the encoder's padding, left out here.)
      ASSERT_GT(pcm[0].size(), 2048u);
      const auto end = static_cast<std::ptrdiff_t>(pcm[0].size() - 1024);
      EXPECT_NEAR(PlyCrossingsPerSecond({pcm[0].begin(), pcm[0].begin() + end}, rate), 880.0, 40.0);
      EXPECT_NEAR(PlyCrossingsPerSecond({pcm[1].begin(), pcm[1].begin() + end}, rate), 1320.0,
                  40.0);
      EXPECT_EQ(errors_.Count("E"), 0) << errors_.Dump();
      // The tables last to the end of play.
      EXPECT_EQ(mwMvPly_GetMetadata(driver.handle()), nullptr);
    }
    EXPECT_EQ(app.outstanding, 0);  // the destruction gave the blocks back
  }
}

// Writes bytes into the player's input (the free area it lends); the
// number written.
size_t PlyFeed(MwMvPlyHn h, const PlyBytes& bytes, size_t from, size_t most) {
  SjChunk chunk;
  mwMvPly_GetInputChunk(h, &chunk);
  if (chunk.data == nullptr) return 0;
  const size_t n = std::min({static_cast<size_t>(chunk.size), bytes.size() - from, most});
  std::memcpy(chunk.data, bytes.data() + from, n);
  mwMvPly_PutInputChunk(h, &chunk, static_cast<uint32_t>(n));
  return n;
}

// The caller's side of the status machine, input lending and playback
// work: refusals report and change nothing else; the read buffer is sized
// from the bit rate; the work size calculation is enough for the work.
TEST_F(MvPlyTest, StatusInputAndWorkRules) {
  const PlyBytes file = PlyReadFile(PlySamplePath());
  ASSERT_FALSE(file.empty()) << PlySamplePath();
  std::vector<uint8_t> work(static_cast<size_t>(mwMvPly_CalculateHandleWorkSize(nullptr)));
  MwMvPlyHn h = mwMvPly_Create(work.data(), static_cast<int32_t>(work.size()), nullptr);
  ASSERT_NE(h, nullptr) << errors_.Dump();
  MwMvMovieInfo info{};
  EXPECT_EQ(mwMvPly_GetMovieInfo(h, &info), 0);  // nothing analysed yet
  ASSERT_EQ(mwMvPly_Start(h), 1);

  // Fewer than four bytes wait; the lent area is the header buffer's.
  EXPECT_EQ(PlyFeed(h, file, 0, 3), 3u);
  EXPECT_EQ(mwMvPly_ExecuteHeaderDecode(h), 0);
  SjChunk lent;
  mwMvPly_GetInputChunk(h, &lent);
  ASSERT_NE(lent.data, nullptr);
  EXPECT_EQ(lent.size, MWMVPLY_HEADER_BUFFER_SIZE - 3);
  SjChunk second;
  mwMvPly_GetInputChunk(h, &second);
  EXPECT_EQ(second.data, nullptr);  // one chunk lent at a time
  EXPECT_EQ(second.size, 0u);
  SjChunk other{lent.data + 1, lent.size - 1};
  mwMvPly_PutInputChunk(h, &other, 4);
  EXPECT_EQ(errors_.Count("E05063027M"), 1) << errors_.Dump();
  mwMvPly_PutInputChunk(h, &lent, 0);  // all of it back, nothing written
  mwMvPly_GetInputChunk(h, &lent);
  EXPECT_EQ(lent.size, MWMVPLY_HEADER_BUFFER_SIZE - 3);
  mwMvPly_PutInputChunk(h, &lent, 0);
  // The refusal flagged the player: the header step stops until a stop
  // clears it.
  EXPECT_EQ(mwMvPly_IsError(h), 1);
  EXPECT_EQ(mwMvPly_ExecuteHeaderDecode(h), -1);
  const auto stop = [h] {
    mwMvPly_Stop(h);
    for (int step = 0; step < 1000 && mwMvPly_GetStatus(h) != MWMVPLY_STATUS_STOPPED; ++step)
      mwMvPly_Execute(h);
    mwMvPly_ProceedStatus(h);
    return mwMvPly_GetStatus(h) == MWMVPLY_STATUS_STOP && mwMvPly_IsError(h) == 0;
  };
  ASSERT_TRUE(stop());
  ASSERT_EQ(mwMvPly_Start(h), 1);

  size_t fed = 0;
  int32_t header = 0;
  for (int step = 0; step < 1000 && header == 0; ++step) {
    fed += PlyFeed(h, file, fed, file.size());
    header = mwMvPly_ExecuteHeaderDecode(h);
  }
  ASSERT_EQ(header, 1) << errors_.Dump();
  ASSERT_EQ(mwMvPly_GetMovieInfo(h, &info), 1);
  EXPECT_EQ(info.video.width, 96u);
  EXPECT_EQ(mwMvPly_Start(h), 0);
  EXPECT_EQ(errors_.Count("E05121602M"), 1) << errors_.Dump();
  mwMvPly_ProceedStatus(h);
  EXPECT_EQ(errors_.Count("E05063019M"), 1) << errors_.Dump();
  EXPECT_EQ(mwMvPly_GetStatus(h), MWMVPLY_STATUS_HEADER_DECODED);

  // Read buffer: the bit rate's bytes for the buffering time, at least
  // 10240, plus a 2048-byte block rounded down to whole blocks.
  struct {
    uint32_t avbps;
    uint32_t capacity;
  } sizes[] = {{800000, 100352}, {8000, 12288}};
  for (const auto& size : sizes) {
    MwMvMovieInfo sized = info;
    sized.avbps = size.avbps;
    sized.min_buffer_size = 0;
    sized.read_buffer_size = -1;
    ASSERT_EQ(mwMvPly_AllocateWorkBuffer(h, heap(), &sized), 1) << errors_.Dump();
    uint32_t capacity = 0;
    mwMvPly_ProceedStatus(h);
    mwMvPly_GetInputBuffer(h, &capacity, nullptr);
    EXPECT_EQ(capacity, size.capacity);
    ASSERT_TRUE(stop());  // work may be allocated in STOP as well
  }

  // The calculated size is enough work for the movie's playback.
  info.video.num_frame_pool = 4;
  const int32_t size = mwMvPly_CalculatePlaybackWorkSize(h, &info);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> playback(static_cast<size_t>(size));
  EXPECT_EQ(mwMvPly_AllocateWorkBufferWithWork(h, playback.data(), size, &info), 1)
      << errors_.Dump();
  EXPECT_EQ(mwMvPly_IsWorkSufficient(h, &info), 1);
  MwMvMovieInfo larger = info;
  larger.video.width = info.video.width * 2;
  EXPECT_EQ(mwMvPly_IsWorkSufficient(h, &larger), 0);
  mwMvPly_FreeWorkBuffer(h);
  mwMvPly_Destroy(h);
}

}  // namespace
