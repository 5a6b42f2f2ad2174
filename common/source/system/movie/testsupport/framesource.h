#pragma once
// Test support: a movie source that produces a numbered run of frames,
// one frame per decoding step, with planes filled with the frame number,
// and records what the player asked of it. Install it with
// FrameSourceFactory; a path not in the factory's list is refused like a
// movie the program cannot decode.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/system/movie/movieplayer.h"

namespace Movie::testing {

struct FrameSourceLog {
  int opened = 0;
  int starts = 0;
  int stops = 0;
  int headerReads = 0;
  int32_t mainTrack = -2;
  int32_t subTrack = -2;
  float volume = -1.0f;
  float subVolume = -1.0f;
};

class FrameSource final : public Source {
 public:
  // `headerSteps` decoding steps before the header is read and as many
  // before the movie is buffered; the movie then shows `frames` frames.
  // The source shares the log: a player that a test's fixture destroys
  // after the test's factory is gone still stops its source into it.
  FrameSource(MovieInfo info, int headerSteps, std::shared_ptr<FrameSourceLog> log)
      : info_(info), headerSteps_(headerSteps), log_(std::move(log)) {}

  Status GetStatus() const override { return status_; }
  void DecodeHeader() override {
    status_ = kDecodingHeader;
    wait_ = headerSteps_;
    frame_ = -1;
    ++log_->headerReads;
    Settle();
  }
  MovieInfo GetMovieInfo() const override { return info_; }
  void SetAudio(int32_t mainTrack, float mainVolume, int32_t subTrack, float subVolume) override {
    log_->mainTrack = mainTrack;
    log_->subTrack = subTrack;
    log_->volume = mainVolume;
    log_->subVolume = subVolume;
  }
  void Prepare() override {
    status_ = kPreparing;
    wait_ = headerSteps_;
    Settle();
  }
  void Start() override {
    ++log_->starts;
    if (status_ == kHeaderDecoded || status_ == kReady) status_ = kPlaying;
  }
  // Back to the beginning.
  void Stop() override {
    if (status_ != kStop) ++log_->stops;
    status_ = kStop;
    frame_ = -1;
    due_ = false;
  }
  void Execute() override {
    if (status_ == kDecodingHeader || status_ == kPreparing) {
      --wait_;
      Settle();
    } else if (status_ == kPlaying && !due_ && !stalled_) {
      if (frame_ + 1 >= static_cast<int32_t>(info_.totalFrames)) {
        status_ = kPlayEnd;
      } else {
        ++frame_;
        due_ = true;
      }
    }
  }
  bool FetchFrame(Frame* frame) override {
    if (!due_) return false;
    const int32_t width = info_.width;
    const int32_t half = info_.width / 2;
    y_.assign(static_cast<size_t>(width * info_.height), static_cast<uint8_t>(frame_));
    u_.assign(static_cast<size_t>(half * (info_.height / 2)), static_cast<uint8_t>(100 + frame_));
    v_.assign(u_.size(), static_cast<uint8_t>(200 - frame_));
    // An alpha plane of the picture's size holds 50 + the frame number.
    if (info_.alphaStreams > 0) a_.assign(y_.size(), static_cast<uint8_t>(50 + frame_));
    frame->number = frame_;
    frame->planes = {y_.data(), u_.data(), v_.data(), info_.alphaStreams > 0 ? a_.data() : nullptr};
    frame->pitches = {width, half, half, info_.alphaStreams > 0 ? width : 0};
    return true;
  }
  void ReleaseFrame() override { due_ = false; }
  double GetTime() const override {
    if (info_.frameRate1000 == 0 || frame_ < 0) return 0.0;
    return frame_ * 1000.0 / info_.frameRate1000;
  }
  void SetVolume(float volume) override { log_->volume = volume; }
  void SetSubAudioVolume(float volume) override { log_->subVolume = volume; }

  // Makes the source report a decoding error from now on.
  void Fail() { status_ = kError; }
  // While stalled a playing source produces nothing and stays playing.
  void Stall(bool on) { stalled_ = on; }

 private:
  void Settle() {
    if (wait_ > 0) return;
    if (status_ == kDecodingHeader) status_ = kHeaderDecoded;
    if (status_ == kPreparing) status_ = kReady;
  }

  MovieInfo info_;
  int headerSteps_;
  std::shared_ptr<FrameSourceLog> log_;
  Status status_ = kStop;
  int wait_ = 0;
  int32_t frame_ = -1;
  bool due_ = false;
  bool stalled_ = false;
  std::vector<uint8_t> y_, u_, v_, a_;
};

// A planar movie of w x h at `fps` frames per second (60: its time runs
// with the frames of a screen that updates it once per 1/60 s).
inline MovieInfo PlanarMovie(uint32_t frames, int32_t width = 8, int32_t height = 4,
                             uint32_t fps = 30) {
  MovieInfo info;
  info.width = info.displayWidth = width;
  info.height = info.displayHeight = height;
  info.totalFrames = frames;
  info.frameRate1000 = fps * 1000;
  info.codecType = 1;
  return info;
}

// Installs a factory serving the listed movies; removed again on
// destruction. Sources it made are reachable through Last().
class FrameSourceFactory {
 public:
  explicit FrameSourceFactory(std::map<std::string, MovieInfo> movies, int headerSteps = 2)
      : movies_(std::move(movies)), headerSteps_(headerSteps) {
    SetSourceFactory([this](const std::string& path) -> std::unique_ptr<Source> {
      auto it = movies_.find(path);
      if (it == movies_.end()) return nullptr;
      ++log_->opened;
      opened_.push_back(path);
      auto source = std::make_unique<FrameSource>(it->second, headerSteps_, log_);
      last_ = source.get();
      return source;
    });
  }
  ~FrameSourceFactory() { SetSourceFactory(nullptr); }
  FrameSourceFactory(const FrameSourceFactory&) = delete;
  FrameSourceFactory& operator=(const FrameSourceFactory&) = delete;

  FrameSourceLog& Log() { return *log_; }
  const std::vector<std::string>& Opened() const { return opened_; }
  FrameSource* Last() const { return last_; }

 private:
  std::map<std::string, MovieInfo> movies_;
  int headerSteps_;
  std::shared_ptr<FrameSourceLog> log_ = std::make_shared<FrameSourceLog>();
  std::vector<std::string> opened_;
  FrameSource* last_ = nullptr;
};

}  // namespace Movie::testing
