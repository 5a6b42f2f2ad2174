#include "common/source/system/movie/reelsource.h"

#include <filesystem>
#include <vector>

#include "common/source/system/mwcore/mwcore.h"
#include "middleware/mware/reel/mwreel.h"
#include "middleware/mware/reel/mwreel_player.h"
#include "native/log.h"

namespace Movie {
namespace {

// The longest path the movie library takes.
constexpr size_t kReelPathLimit = 255;
constexpr int32_t kFramePools = 3;

class ReelSource final : public Source {
 public:
  explicit ReelSource(MwReelPlayerHn player) : player_(player) {
    mwReelPlayer_SetNumberOfFramePools(player_, kFramePools);
  }
  ~ReelSource() override {
    // The player must be stopped before it is destroyed; the wait is
    // bounded by the library.
    mwReelPlayer_StopAndWait(player_);
    mwReelPlayer_FreePlaybackWork(player_);
    mwReelPlayer_Destroy(player_);
  }
  ReelSource(const ReelSource&) = delete;
  ReelSource& operator=(const ReelSource&) = delete;

  void SetFile(const std::string& path) {
    mwReelPlayer_SetFile(player_, MwCore::Fs::BinderHolding(path.c_str()), path.c_str());
  }

  Status GetStatus() const override { return static_cast<Status>(mwReelPlayer_GetStatus(player_)); }
  void DecodeHeader() override { mwReelPlayer_DecodeHeader(player_); }
  MovieInfo GetMovieInfo() const override {
    MwReelMovieInfo reel{};
    MovieInfo info;
    if (mwReelPlayer_GetMovieInfo(player_, &reel) != 1 || reel.num_video == 0) return info;
    info.width = static_cast<int32_t>(reel.video.width);
    info.height = static_cast<int32_t>(reel.video.height);
    info.displayWidth = static_cast<int32_t>(reel.video.disp_width);
    info.displayHeight = static_cast<int32_t>(reel.video.disp_height);
    info.totalFrames = reel.video.total_frames;
    info.frameRate1000 = reel.video.framerate;
    // The library's video codec 1 is MPV: planar YUV 4:2:0.
    info.codecType = static_cast<int32_t>(reel.video.codec);
    info.alphaStreams = reel.num_alpha > 0 ? 1 : 0;
    return info;
  }
  void SetAudio(int32_t mainTrack, float mainVolume, int32_t subTrack, float subVolume) override {
    MwReelPlaybackParam param{};
    MwReelPlaybackExParam ex{};
    mwReelPlayer_GetPlaybackWorkParam(player_, &param, &ex);
    mwReelPlayer_SetAudioTrack(player_, mainTrack);
    mwReelPlayer_SetVolume(player_, mainVolume);
    if (subTrack >= 0) {
      mwReelPlayer_SetSubAudioTrack(player_, subTrack);
      mwReelPlayer_SetSubAudioVolume(player_, subVolume);
      ex.sub_audio_present = 1;
    }
    mwReelPlayer_SetPlaybackWork(player_, &param, &ex, nullptr, 0);
  }
  void Prepare() override { mwReelPlayer_Prepare(player_); }
  void Start() override {
    mwReelPlayer_Start(player_);
    mwReelPlayer_Execute(player_);
  }
  void Stop() override { mwReelPlayer_Stop(player_); }
  // The library steps the player in the frame's server step.
  void Execute() override {}
  bool FetchFrame(Frame* frame) override {
    MwReelFrameInfo info{};
    if (mwReelPlayer_GetFrameInfo(player_, &info) != 1) return false;
    if (mwReelPlayer_IsFrameOnTime(player_, &info) != 1) return false;
    if (mwReelPlayer_ReferFrame(player_, &info) != 1) return false;
    referred_ = true;
    Copy(&info, frame);
    return true;
  }
  void SetManualTiming(bool manual) override {
    // A manual step is one frame of 30 per second.
    mwReelPlayer_SetManualTimerUnit(player_, 1, 30);
    if (manual) mwReelPlayer_SetMasterTimerType(player_, MWREEL_TIMER_MANUAL);
  }
  void AdvanceManualTimer() override { mwReelPlayer_AdvanceManualTimer(player_); }
  int DescribeFrame(int32_t* number) override {
    described_ = NoFrame();
    if (mwReelPlayer_GetFrameInfo(player_, &described_) == 1) {
      if (number != nullptr) *number = described_.frame_number;
      return 1;
    }
    return described_.frame_status == 1 ? -1 : 0;
  }
  void DiscardFrame() override {
    if (described_.frame_number >= 0) mwReelPlayer_DiscardFrame(player_, &described_);
    described_ = NoFrame();
  }
  bool CopyDescribedFrame(Frame* frame) override {
    if (described_.frame_number < 0) return false;
    Copy(&described_, frame);
    return true;
  }
  void Step() override { mwReelPlayer_Execute(player_); }
  void StopAndWait() override { mwReelPlayer_StopAndWait(player_); }
  void ReleaseFrame() override {
    if (referred_) mwReelPlayer_DiscardOldestFrame(player_);
    referred_ = false;
  }
  double GetTime() const override { return time_; }

  void SetData(const void* data, size_t size) {
    mwReelPlayer_SetFileStreamingFlag(player_, 0);
    mwReelPlayer_SetData(player_, data, static_cast<int64_t>(size));
  }
  void SetVolume(float volume) override { mwReelPlayer_SetVolume(player_, volume); }
  void SetSubAudioVolume(float volume) override { mwReelPlayer_SetSubAudioVolume(player_, volume); }

 private:
  static MwReelFrameInfo NoFrame() {
    MwReelFrameInfo info{};
    info.frame_number = -1;
    return info;
  }

  // Copies a frame's planes (and its alpha plane) into the source's
  // buffers.
  void Copy(const MwReelFrameInfo* info, Frame* frame) {
    const int32_t width = info->width > 0 ? info->width : 0;
    const int32_t height = info->height > 0 ? info->height : 0;
    const int32_t half = width / 2;
    y_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    u_.assign(static_cast<size_t>(half) * static_cast<size_t>(height / 2), 0);
    v_.assign(u_.size(), 0);
    MwReelTextureBuffers buffers{};
    buffers.y = {y_.data(), static_cast<uint32_t>(y_.size()), static_cast<uint32_t>(width)};
    buffers.u = {u_.data(), static_cast<uint32_t>(u_.size()), static_cast<uint32_t>(half)};
    buffers.v = {v_.data(), static_cast<uint32_t>(v_.size()), static_cast<uint32_t>(half)};
    if (info->alpha != 0) {
      alpha_.assign(y_.size(), 0);
      buffers.alpha = {alpha_.data(), static_cast<uint32_t>(alpha_.size()),
                       static_cast<uint32_t>(width)};
    }
    mwReelPlayer_CopyFrameToBuffers(player_, info, &buffers);
    frame->number = info->frame_number;
    frame->planes = {y_.data(), u_.data(), v_.data(), info->alpha != 0 ? alpha_.data() : nullptr};
    frame->pitches = {width, half, half, info->alpha != 0 ? width : 0};
    if (info->time_unit != 0)
      time_ = static_cast<double>(info->time) / static_cast<double>(info->time_unit);
  }

  MwReelPlayerHn player_;
  bool referred_ = false;
  double time_ = 0.0;
  MwReelFrameInfo described_ = NoFrame();
  std::vector<uint8_t> y_, u_, v_, alpha_;
};

}  // namespace

std::unique_ptr<Source> OpenReelSource(const std::string& path) {
  std::error_code error;
  const std::string local =
      !path.empty() && path[0] == '/' ? path : MwCore::Fs::GetRootPath() + path;
  if (!std::filesystem::is_regular_file(local, error)) {
    native::Log("[Movie] %s: the movie file is missing\n", path.c_str());
    return nullptr;
  }
  if (path.size() > kReelPathLimit) {
    native::Log("[Movie] %s: the path is longer than the movie library takes (%zu)\n", path.c_str(),
                kReelPathLimit);
    return nullptr;
  }
  if (!mwReel_IsInitialized()) {
    native::Log("[Movie] %s: the movie library is not running; not played\n", path.c_str());
    return nullptr;
  }
  MwReelPlayerHn player = mwReelPlayer_Create(nullptr, 0);
  if (player == nullptr) {
    native::Log("[Movie] %s: no movie player could be made; not played\n", path.c_str());
    return nullptr;
  }
  auto source = std::make_unique<ReelSource>(player);
  source->SetFile(path);
  return source;
}

std::unique_ptr<Source> OpenReelMemorySource(const std::string& name, const void* data,
                                             size_t size) {
  if (data == nullptr || size == 0) {
    native::Log("[Movie] %s: no movie data was given\n", name.c_str());
    return nullptr;
  }
  if (!mwReel_IsInitialized()) {
    native::Log("[Movie] %s: the movie library is not running; not played\n", name.c_str());
    return nullptr;
  }
  MwReelPlayerHn player = mwReelPlayer_Create(nullptr, 0);
  if (player == nullptr) {
    native::Log("[Movie] %s: no movie player could be made; not played\n", name.c_str());
    return nullptr;
  }
  auto source = std::make_unique<ReelSource>(player);
  source->SetData(data, size);
  return source;
}

}  // namespace Movie
