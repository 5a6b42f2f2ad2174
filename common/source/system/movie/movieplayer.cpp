#include "common/source/system/movie/movieplayer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include "common/source/system/file/file.h"
#include "common/source/system/movie/reelsource.h"
#include "common/source/system/sound/sound.h"
#include "engine/drawer/drawer3d.h"
#include "engine/drawer/sprite.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/platform/clock.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/pixelformat.h"
#include "engine/renderer/renderer.h"
#include "native/log.h"

namespace Movie {
namespace {

constexpr int32_t kFirstTrack = 100;
constexpr int32_t kNoTrack = -1;

SourceFactory& Factory() {
  static SourceFactory factory;
  return factory;
}

MemorySourceFactory& MemoryFactory() {
  static MemorySourceFactory factory;
  return factory;
}

// How long a seek waits for the frame it moves to.
constexpr auto kSeekLimit = std::chrono::seconds(5);

// How long a playing movie may make no progress before it is given up.
std::chrono::milliseconds& StallLimit() {
  static std::chrono::milliseconds limit = std::chrono::seconds(30);
  return limit;
}
// Updates further apart than this mean nobody drove the player meanwhile:
// the time between them does not count as a stall.
constexpr auto kUpdateGap = std::chrono::seconds(1);

std::string Stem(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  std::string stem = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
  return stem;
}

// A player's volume times its volume scale.
float PlayerVolume(const Sound::Specific::Base& player) {
  return player.GetVolume() * player.GetVolumeScale();
}
float MusicVolume() { return PlayerVolume(Sound::Specific::GetBgm()); }
float EffectVolume() { return PlayerVolume(Sound::Specific::GetSe()); }
float VoiceVolume() { return PlayerVolume(Sound::Specific::GetVoice()); }

}  // namespace

void SetSourceFactory(SourceFactory factory) { Factory() = std::move(factory); }
void SetMemorySourceFactory(MemorySourceFactory factory) { MemoryFactory() = std::move(factory); }

int GetMovieKind(const std::string& name) {
  const std::string stem = Stem(name);
  if (stem.rfind("EVBTL000", 0) == 0) return 0;
  if (stem.rfind("EVBTL", 0) == 0 || stem.rfind("EVCPT", 0) == 0) return 2;
  if (stem.size() == 8 && (stem[0] == 'G' || stem[0] == 'g')) return 1;
  return 3;
}

Player::Player(bool manualTiming, bool /*callerBuffer*/) : manualTiming_(manualTiming) {}

Player::~Player() {
  Reset();
  source_.reset();
  file_.reset();
}

void Player::AttachSource(std::unique_ptr<Source> source) {
  source_ = std::move(source);
  if (!source_) {
    failed_ = true;
    return;
  }
  // A fixed-step run's movies keep the frames' clock, not the sound
  // device's or the system's: each frame shows the movie frame due at its
  // step, waiting for it to be decoded.
  fixedStep_ = !manualTiming_ && dav::IsFixedStep();
  fixedFrames_ = 0;
  source_->SetManualTiming(manualTiming_ || fixedStep_);
}

void Player::AwaitStatus(Status target) {
  if (!fixedStep_ || !source_) return;
  const auto deadline = std::chrono::steady_clock::now() + kSeekLimit;
  for (Status status = source_->GetStatus(); status < target && status != kError;
       status = source_->GetStatus()) {
    if (std::chrono::steady_clock::now() > deadline) {
      native::Log("[Movie] %s: status %d was not reached; the wait is given up\n", path_.c_str(),
                  static_cast<int>(target));
      return;
    }
    source_->Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Player::StepFixed() {
  if (!fixedStep_ || source_->GetStatus() != kPlaying) return;
  ++fixedFrames_;
  const double rate = info_.frameRate1000 > 0 ? info_.frameRate1000 / 1000.0 : 30.0;
  const auto due = static_cast<int32_t>(static_cast<double>(fixedFrames_) / 59.94 * rate);
  const int32_t last = info_.totalFrames > 0 ? static_cast<int32_t>(info_.totalFrames) - 1 : 0;
  if (currentFrame_ >= last) {
    // The frame after the last picture ends the movie (its sound, played
    // by the device's clock, would end it at no fixed frame).
    source_->StopAndWait();
    return;
  }
  SeekTo(due);
}

void Player::FitToScreen(float width, float height) {
  if (info_.width > 0 && info_.height > 0) {
    const float scale = std::min(width / static_cast<float>(info_.width),
                                 height / static_cast<float>(info_.height));
    SetScale(scale, scale);
  }
  SetPosition(width * 0.5f, height * 0.5f);
}

void Player::Open(const std::string& path, bool wholeFile) {
  Reset();
  source_.reset();
  file_.reset();
  failed_ = false;
  path_ = path;
  if (wholeFile && !Factory()) {
    // The whole file through the file layer first; the source then plays
    // it from memory.
    file_ = std::make_unique<File::Handle>();
    const bool opened = file_->open(path.c_str());
    if (opened) {
      file_->read();
      file_->wait(true);
    }
    if (!opened || file_->getState() != File::Handle::kDone || file_->getData() == nullptr ||
        file_->getSize() == 0) {
      native::Log("[Movie] %s: the movie file could not be read\n", path.c_str());
      file_.reset();
      failed_ = true;
      return;
    }
    AttachSource(MemoryFactory() ? MemoryFactory()(path, file_->getData(), file_->getSize())
                                 : OpenReelMemorySource(path, file_->getData(), file_->getSize()));
  } else {
    AttachSource(Factory() ? Factory()(path) : OpenReelSource(path));
  }
  if (source_) Prepare(path);
}

void Player::OpenMemory(const std::string& name, const void* data, size_t size) {
  Reset();
  source_.reset();
  file_.reset();
  failed_ = false;
  path_ = name;
  AttachSource(MemoryFactory() ? MemoryFactory()(name, data, size)
                               : OpenReelMemorySource(name, data, size));
  if (!source_) return;
  Prepare(name);
  startRequest_ = false;
  prepareState_ = 1;
}

void Player::Prepare(const std::string& name) {
  headerState_ = 1;
  startRequest_ = true;
  name_ = name;
  kind_ = GetMovieKind(name);
  OnPrepare();
}

void Player::Play(const std::string& path, bool wholeFile) {
  Open(path, wholeFile);
  if (!source_) return;
  startRequest_ = false;
  prepareState_ = 1;
}

void Player::Start() {
  if (!source_) return;
  startRequest_ = true;
  // A movie that has ended is buffered again from its beginning, keeping
  // its header and volumes.
  if (headerState_ == 3 && source_->GetStatus() == kPlayEnd) {
    source_->Stop();
    prepareState_ = 1;
  }
  if (headerState_ == 0) headerState_ = 1;
}

void Player::Stop() {
  if (source_) source_->Stop();
  headerState_ = 0;
  startRequest_ = false;
  prepareState_ = 0;
  currentFrame_ = -1;
  OnStop();
}

void Player::StopImmediately() {
  if (source_) source_->StopAndWait();
  Stop();
}

void Player::Reset() {
  if (source_) source_->StopAndWait();
  Stop();
  ReleaseTextures();
  nextSet_ = 0;
  drawSet_ = -1;
  frameDrawn_ = false;
}

Status Player::GetStatus() const { return source_ ? source_->GetStatus() : kStop; }

bool Player::IsError() const { return failed_ || GetStatus() == kError; }

bool Player::IsStopped() const {
  const Status status = GetStatus();
  return prepareState_ == 0 && !startRequest_ && (status == kStop || status == kPlayEnd);
}

bool Player::IsPlaying() const {
  if (startRequest_) return true;
  const Status status = GetStatus();
  if (status >= kDecodingHeader && status <= kPlaying) return true;
  return status == kPlayEnd && drawSet_ >= 0 && !frameDrawn_;
}

bool Player::IsPreparing() const {
  if (prepareState_ != 0) return true;
  const Status status = GetStatus();
  return status >= kDecodingHeader && status <= kPreparing;
}

float Player::GetTime() const { return source_ ? static_cast<float>(source_->GetTime()) : 0.0f; }

Status Player::UpdateState() {
  if (headerState_ == 0 || !source_) return kStop;
  Status status = source_->GetStatus();
  if (status == kError) {
    native::Log("[Movie] %s: the movie could not be decoded\n", path_.c_str());
    Reset();
    // The source is given up: nothing of this movie plays again.
    source_.reset();
    failed_ = true;
    return kError;
  }
  if (headerState_ == 1) {
    source_->DecodeHeader();
    headerState_ = 2;
    AwaitStatus(kHeaderDecoded);
    status = source_->GetStatus();
  }
  if (headerState_ == 2) {
    if (status != kHeaderDecoded) return status;
    OnHeaderDecoded();
  }
  if (prepareState_ == 1) {
    source_->Prepare();
    prepareState_ = 2;
    AwaitStatus(kReady);
    status = source_->GetStatus();
  }
  if (prepareState_ == 2) {
    if (status != kReady) return status;
    prepareState_ = 0;
  }
  if (startRequest_) {
    source_->Start();
    source_->Execute();
    AwaitStatus(kPlaying);
    startRequest_ = false;
    return source_->GetStatus();
  }
  return status;
}

void Player::OnHeaderDecoded() {
  info_ = source_->GetMovieInfo();
  if (kind_ == 0) {
    mainVolume_ = MusicVolume();
    subVolume_ = EffectVolume();
    source_->SetAudio(0, mainVolume_, 1, subVolume_);
  } else if (kind_ == 1) {
    mainVolume_ = EffectVolume();
    subVolume_ = VoiceVolume();
    source_->SetAudio(0, mainVolume_, 1, subVolume_);
  } else {
    mainVolume_ = EffectVolume();
    source_->SetAudio(kFirstTrack, mainVolume_, kNoTrack, 0.0f);
  }
  muted_ = false;
  CreateTextures();
  headerState_ = 3;
}

void Player::CreateTextures() {
  ReleaseTextures();
  if (info_.codecType != 1 || info_.width <= 0 || info_.height <= 0) return;
  dav::Renderer* renderer = dav::Renderer::GetInstance();
  if (renderer == nullptr) return;
  const int32_t widths[4] = {info_.width, info_.width / 2, info_.width / 2, info_.width};
  const int32_t heights[4] = {info_.height, info_.height / 2, info_.height / 2, info_.height};
  const int planes = info_.alphaStreams > 0 ? 4 : 3;
  for (FrameSet& set : sets_) {
    for (int plane = 0; plane < planes; ++plane) {
      if (widths[plane] <= 0 || heights[plane] <= 0) continue;
      set.textures[static_cast<size_t>(plane)] = std::make_unique<dav::Texture>(
          renderer->CreateTexture(dav::kPixelFormatLuminance8, static_cast<uint32_t>(widths[plane]),
                                  static_cast<uint32_t>(heights[plane]), nullptr, 0, 0, 0));
    }
  }
}

void Player::ReleaseTextures() {
  for (FrameSet& set : sets_) {
    for (auto& texture : set.textures) texture.reset();
    set.displayWidth = set.displayHeight = 0;
  }
}

std::chrono::milliseconds Player::SetStallLimit(std::chrono::milliseconds limit) {
  return std::exchange(StallLimit(), limit);
}

bool Player::Update() {
  const Status status = UpdateState();
  if (status == kStop || status == kError || !source_) return false;
  ApplyWindowMute();
  if (!manualTiming_) source_->Execute();
  StepFixed();
  FetchFrame();
  if (GiveUpIfStalled(source_->GetStatus())) return false;
  OnFrame();
  return true;
}

bool Player::GiveUpIfStalled(Status status) {
  const auto now = std::chrono::steady_clock::now();
  const bool driven =
      updatedAt_ != std::chrono::steady_clock::time_point{} && now - updatedAt_ <= kUpdateGap;
  updatedAt_ = now;
  // A manual clock moves only when its owner seeks; at the end the player
  // waits for the last frame to be drawn, which is the screen's part.
  const bool watched = !manualTiming_ && status >= kDecodingHeader && status <= kPlaying;
  if (!watched || !driven || status != watchedStatus_ || currentFrame_ != watchedFrame_) {
    watchedStatus_ = status;
    watchedFrame_ = currentFrame_;
    progressAt_ = now;
    return false;
  }
  if (now - progressAt_ < StallLimit()) return false;
  native::Log("[Movie] %s: no progress for %lld ms at frame %d; the movie is given up\n",
              path_.c_str(),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(now - progressAt_).count()),
              static_cast<int>(currentFrame_));
  Reset();
  source_.reset();
  failed_ = true;
  return true;
}

void Player::ApplyWindowMute() {
  const bool inactive = Sound::IsWindowInactive();
  if (inactive == muted_ || headerState_ != 3) return;
  source_->SetVolume(inactive ? 0.0f : mainVolume_);
  source_->SetSubAudioVolume(inactive ? 0.0f : subVolume_);
  muted_ = inactive;
}

void Player::FetchFrame() {
  if (headerState_ != 3) return;
  Frame frame;
  if (!source_->FetchFrame(&frame)) return;
  Upload(frame);
  currentFrame_ = frame.number;
  source_->ReleaseFrame();
}

void Player::Upload(const Frame& frame) {
  FrameSet& set = sets_[static_cast<size_t>(nextSet_)];
  if (info_.codecType == 1) {
    for (size_t plane = 0; plane < 4; ++plane) {
      dav::DeviceTexture* device = set.textures[plane] ? set.textures[plane]->Get() : nullptr;
      const uint8_t* data = frame.planes[plane];
      if (device == nullptr || data == nullptr) continue;
      const int32_t width = device->GetWidth();
      const int32_t height = device->GetHeight();
      const int32_t pitch = frame.pitches[plane];
      if (pitch == width) {
        device->UpdateRegion(0, 0, width, height, dav::kPixelFormatLuminance8, data);
        continue;
      }
      // Rows of another pitch are packed first.
      std::vector<uint8_t> packed(static_cast<size_t>(width) * static_cast<size_t>(height));
      for (int32_t row = 0; row < height; ++row)
        std::copy_n(data + static_cast<ptrdiff_t>(row) * pitch, width,
                    packed.begin() + static_cast<ptrdiff_t>(row) * width);
      device->UpdateRegion(0, 0, width, height, dav::kPixelFormatLuminance8, packed.data());
    }
  }
  set.displayWidth = info_.displayWidth > 0 ? info_.displayWidth : info_.width;
  set.displayHeight = info_.displayHeight > 0 ? info_.displayHeight : info_.height;
  drawSet_ = nextSet_;
  frameDrawn_ = false;
  nextSet_ = (nextSet_ + 1) % 3;
}

void Player::SetMainVolume(float volume) {
  if (!source_ || headerState_ != 3) return;
  mainVolume_ = volume;
  source_->SetVolume(Sound::IsWindowInactive() ? 0.0f : volume);
}

void Player::SetSubVolume(float volume) {
  if (!source_ || headerState_ != 3) return;
  subVolume_ = volume;
  source_->SetSubAudioVolume(Sound::IsWindowInactive() ? 0.0f : volume);
}

void Player::Seek(int32_t frame) {
  if (UpdateState() != kPlaying) return;
  SeekTo(frame);
  OnFrame();
}

void Player::SeekTo(int32_t target) {
  const int32_t last = info_.totalFrames > 0 ? static_cast<int32_t>(info_.totalFrames) - 1 : 0;
  const int32_t steps = target - currentFrame_;
  if (steps < 1 || currentFrame_ >= last) return;
  for (int32_t i = 0; i < steps; ++i) source_->AdvanceManualTimer();
  target = std::min(last, target < 1 ? 0 : target);
  const auto deadline = std::chrono::steady_clock::now() + kSeekLimit;
  for (;;) {
    int32_t number = -1;
    const int described = source_->DescribeFrame(&number);
    // "Nothing can be produced now" also reads while the decoders wait
    // for their next input after a discarded frame: only a movie that no
    // longer plays ends the seek at once.
    if (described < 0 && source_->GetStatus() != kPlaying) return;
    if (described <= 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        native::Log("[Movie] %s: frame %d did not come; the seek is given up\n", path_.c_str(),
                    target);
        return;
      }
      source_->Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (number >= target) break;
    source_->DiscardFrame();
  }
  currentFrame_ = target;
  Frame frame;
  if (source_->CopyDescribedFrame(&frame)) Upload(frame);
}

dav::Texture* Player::GetCurrentTexture(int plane) const {
  if (drawSet_ < 0 || plane < 0 || plane > 3) return nullptr;
  return sets_[static_cast<size_t>(drawSet_)].textures[static_cast<size_t>(plane)].get();
}

bool Player::BindFrameToSprite(dav::Sprite* sprite) {
  if (drawSet_ < 0 || sprite == nullptr) return false;
  const FrameSet& set = sets_[static_cast<size_t>(drawSet_)];
  sprite->auxiliaryTextures.clear();
  // The alpha plane takes the transparency sampler.
  if (set.textures[3])
    sprite->auxiliaryTextures.push_back({set.textures[3].get(), dav::kTextureUsageTransparent});
  if (set.textures[0]) {
    sprite->textureBinding.texture = set.textures[0].get();
    sprite->textureBinding.usage = dav::kTextureUsageYuvY;
    sprite->textureBinding.minFilter = sprite->textureBinding.magFilter = 1;
    sprite->SetSize(static_cast<float>(info_.width), static_cast<float>(info_.height));
    if (set.textures[2]) {
      sprite->auxiliaryTextures.push_back({set.textures[1].get(), dav::kTextureUsageYuvU});
      sprite->auxiliaryTextures.push_back({set.textures[2].get(), dav::kTextureUsageYuvV});
    }
  }
  sprite->SetSourceRect(0.0f, 0.0f, static_cast<float>(set.displayWidth),
                        static_cast<float>(set.displayHeight));
  sprite->MarkDirty();
  OnDrawFrame();
  return true;
}

bool Player::BindFrameToSprite3d(dav::Sprite3d* sprite) {
  if (drawSet_ < 0 || sprite == nullptr) return false;
  const FrameSet& set = sets_[static_cast<size_t>(drawSet_)];
  sprite->auxiliaryTextures.clear();
  // The alpha plane takes the transparency sampler.
  if (set.textures[3])
    sprite->auxiliaryTextures.push_back({set.textures[3].get(), dav::kTextureUsageTransparent});
  if (set.textures[0]) {
    sprite->textureBinding.texture = set.textures[0].get();
    sprite->textureBinding.usage = dav::kTextureUsageYuvY;
    sprite->textureBinding.minFilter = sprite->textureBinding.magFilter = 1;
    sprite->size = {static_cast<float>(info_.width), static_cast<float>(info_.height)};
    if (set.textures[2]) {
      sprite->auxiliaryTextures.push_back({set.textures[1].get(), dav::kTextureUsageYuvU});
      sprite->auxiliaryTextures.push_back({set.textures[2].get(), dav::kTextureUsageYuvV});
    }
  }
  sprite->SetTextureRect(0.0f, 0.0f, static_cast<float>(set.displayWidth),
                         static_cast<float>(set.displayHeight));
  sprite->MarkDirty();
  OnDrawFrame();
  return true;
}

void Player::Draw() {
  if (drawSet_ < 0) return;
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (layer != nullptr) {
    // A drawer of this frame only: the layer keeps a copy of its template.
    dav::Sprite sprite;
    BindFrameToSprite(&sprite);
    sprite.GetTemplate().priority = priority_;
    sprite.SetPosition(x_, y_);
    sprite.scale = {scaleX_, scaleY_};
    sprite.SetPivot(static_cast<float>(info_.width) / 2.0f,
                    static_cast<float>(info_.height) / 2.0f);
    layer->Draw(&sprite);
  } else {
    // Nothing can show the frame: it counts as shown, so the movie's end
    // is not held up waiting for it.
    OnDrawFrame();
  }
  // Captions draw on layers of their own, also when the picture cannot.
  OnCaption(&priority_);
}

}  // namespace Movie
