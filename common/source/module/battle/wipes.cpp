#include "common/source/module/battle/wipes.h"

#include <algorithm>
#include <cmath>

#include "common/source/module/battle/battlelog.h"
#include "common/source/module/battle/resourceloaders.h"
#include "engine/effect/effect.h"
#include "engine/effect/effectfactory.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"

namespace Btl {

namespace {

constexpr const char* kEntries[3] = {"s.fgv", "l.fgv", "e.fgv"};
// The counter wipe's second loop instance fades in over this time.
constexpr float kCounterFadeSeconds = 0.666666627f;
constexpr int32_t kCounterPriority = 6999996;
constexpr int32_t kBgChangePriority = 6999997;
constexpr float kBackgroundWipeScale = 3.5f;

int32_t FrameOf(float elapsed) { return static_cast<int32_t>(elapsed / kWipeFrameLength); }

std::string Below(const char* folder, const std::string& name) {
  // LoadZip takes the package path without ".zip".
  return std::string("data/battle/bg/wipe/") + folder + name;
}

}  // namespace

WipeEffect::WipeEffect() = default;
WipeEffect::~WipeEffect() { Release(); }

bool WipeEffect::Create(Zip::Handle* package, const char* entry, int32_t priority, float scale) {
  Release();
  std::unique_ptr<dav::effect::EffectFactory> factory = CreateEffectFactoryFromZip(package, entry);
  if (factory == nullptr) return false;
  BindEffectTextures(factory.get(), package);
  drawer_ = factory->CreateDrawer2d();
  if (drawer_ == nullptr) return false;
  factory_ = std::move(factory);
  priority_ = priority;
  scale_ = scale;
  shown_ = looping_ = mirrored_ = false;
  elapsed_ = 0.0f;
  drawer_->speed = 0.0f;  // hidden: held still
  return true;
}

void WipeEffect::Release() {
  // The instance reads its factory's definition: instance first.
  drawer_.reset();
  factory_.reset();
  shown_ = false;
}

void WipeEffect::Show(bool shown) {
  shown_ = shown;
  if (drawer_ != nullptr) drawer_->speed = shown ? 1.0f : 0.0f;
}

void WipeEffect::SetLooping(bool looping) {
  looping_ = looping;
  if (drawer_ != nullptr) drawer_->loop = looping;
}

void WipeEffect::ForceFrame(int32_t frame) {
  elapsed_ = static_cast<float>(frame) * kWipeFrameLength;
  if (drawer_ == nullptr) return;
  drawer_->seekFrame = std::max(frame, 0);
  drawer_->seekPending = true;
}

int32_t WipeEffect::GetFrameCount() const {
  if (drawer_ == nullptr) return 0;
  return std::min(drawer_->GetEndFrame(), kWipeLongestEffectFrames);
}

int32_t WipeEffect::GetCurrentFrame() const {
  return drawer_ != nullptr ? drawer_->GetCurrentFrame() : 0;
}

void WipeEffect::Step(float seconds) {
  if (drawer_ != nullptr && shown_) elapsed_ += seconds;
}

bool WipeEffect::IsFinished() const {
  if (drawer_ == nullptr) return true;
  if (!shown_ || looping_) return false;
  return FrameOf(elapsed_) >= GetFrameCount() || !drawer_->IsPlaying();
}

void WipeEffect::SetColor(float r, float g, float b, float a) {
  colour_[0] = r;
  colour_[1] = g;
  colour_[2] = b;
  colour_[3] = a;
}

void WipeEffect::Restart() {
  ForceFrame(0);
  Show(true);
}

void WipeEffect::Place(float x, float y, float scale) {
  x_ = x;
  y_ = y;
  scale_ = scale;
}

void WipeEffect::Draw() {
  if (drawer_ == nullptr || !shown_ || !dav::effect::IsInitialized()) return;
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (layer == nullptr || layer->scene == nullptr) return;
  drawer_->SetPosition(x_, y_);
  drawer_->scale = dav::math::Scale2{mirrored_ ? -scale_ : scale_, scale_};
  drawer_->GetTemplate().priority = priority_;
  drawer_->SetColor(colour_[0], colour_[1], colour_[2], colour_[3]);
  drawer_->MarkDirty();
  layer->Draw(drawer_.get(), nullptr);
}

const char* CounterWipeColour(int32_t armyCode) {
  switch (armyCode) {
    case 0:
    case 1:
    case 6:
      return "01_blue";
    case 2:
      return "02_green";
    case 3:
      return "03_red";
    case 4:
      return "04_yellow";
    case 5:
      return "06_purple";
    default:
      return nullptr;
  }
}

CounterWipePlayer::CounterWipePlayer(int32_t armyCode0, int32_t armyCode1, WipeEndCallback onEnd)
    : armyCodes_{armyCode0, armyCode1}, onEnd_(onEnd) {}

CounterWipePlayer::~CounterWipePlayer() = default;

// Stage s (0, 1): side s's package and its two instances (side 0: start
// and loop; side 1: loop and end). Stage 2 closes up. A side without a
// colour, package, entry or effect ends loading without the wipe.
void CounterWipePlayer::LoadStage() {
  if (loaderStep_ < 2) {
    const int side = loaderStep_;
    const char* colour = CounterWipeColour(armyCodes_[side]);
    if (colour != nullptr) {
      package_ = LoadZip(Below("counter/", colour));
      if (package_ == nullptr) {
        Log(0, "エラー：\"%s.zip\"の読み込みに失敗しました", Below("counter/", colour).c_str());
      }
    }
    bool made = package_ != nullptr;
    for (int b = 2 * side; made && b < 2 * side + 2; ++b) {
      const char* entry = b == 0 ? kEntries[0] : b == 3 ? kEntries[2] : kEntries[1];
      made = effects_[b].Create(package_->Zip(), entry, kCounterPriority + b, kBackgroundWipeScale);
    }
    package_.reset();
    if (made) {
      ++loaderStep_;
      return;
    }
  }
  loaderStep_ = -1;
  if (!effects_[3].Exists()) {
    for (WipeEffect& effect : effects_) effect.Release();
    return;
  }
  effects_[1].SetLooping(true);
  effects_[2].SetLooping(true);
  effects_[2].SetColor(0.0f, 0.0f, 0.0f, 0.0f);
}

bool CounterWipePlayer::IsPlaying() const {
  return effects_[3].Exists() && !effects_[3].IsFinished() && state_ != -1;
}

void CounterWipePlayer::Start(bool mirror) {
  // Its closing instances are released on cover: it plays once.
  if (!IsLoaded() || IsPlaying() || state_ != -1) return;
  state_ = 0;
  elapsed_ = 0.0f;
  // Unmirrored, the instances keep the turn they had.
  if (mirror) {
    for (WipeEffect& effect : effects_) effect.SetMirrored(!effect.IsMirrored());
  }
}

void CounterWipePlayer::Update(float seconds, bool hold) {
  if (loaderStep_ != -1) {
    LoadStage();
    return;
  }
  if (!effects_[3].Exists() || effects_[3].IsFinished()) return;
  switch (state_) {
    case 0: {
      elapsed_ += seconds;
      const int32_t frame = FrameOf(elapsed_);
      if (frame + 1 < effects_[0].GetFrameCount()) {
        effects_[0].Show(true);
        effects_[0].ForceFrame(frame);
        break;
      }
      effects_[0].Release();
      effects_[1].Show(true);
      state_ = 1;
      elapsed_ = 0.0f;
      if (onEnd_ != nullptr) onEnd_();
      break;
    }
    case 1: {
      if (hold) break;
      effects_[2].Show(true);
      const float t = elapsed_ / kCounterFadeSeconds;
      if (t <= 1.0f) {
        effects_[2].SetColor(0.0f, 0.0f, 0.0f, t);
        elapsed_ += seconds;
        break;
      }
      effects_[1].Release();
      effects_[2].Release();
      effects_[3].Show(true);
      state_ = 2;
      break;
    }
    case 2:
      effects_[3].Step(seconds);
      break;
    default:
      break;
  }
}

void CounterWipePlayer::Draw() {
  if (!effects_[3].Exists()) return;
  if (state_ == 0) effects_[0].Draw();
  if (state_ == 1) {
    effects_[1].Draw();
    effects_[2].Draw();
  }
  if (state_ == 2) effects_[3].Draw();
}

BgChangeWipePlayer::BgChangeWipePlayer(const std::set<std::string>& names, WipeEndCallback onEnd)
    : onEnd_(onEnd) {
  for (const std::string& name : names) {
    auto loader = std::make_unique<Loader>();
    loader->name = name;
    loaders_.push_back(std::move(loader));
  }
}

BgChangeWipePlayer::~BgChangeWipePlayer() = default;

// One package per stage, in the names' order; then the loaders without
// all three instances are dropped.
void BgChangeWipePlayer::LoadStage() {
  if (loaderStep_ < static_cast<int32_t>(loaders_.size())) {
    Loader& l = *loaders_[loaderStep_++];
    // A name that could leave the wipe folder names no package.
    const bool safe =
        l.name.find("..") == std::string::npos && l.name.find('/') == std::string::npos;
    l.package = safe ? LoadZip(Below("bgchage/", l.name)) : nullptr;
    if (l.package == nullptr) {
      Log(0, "エラー：\"%s.zip\"の読み込みに失敗しました", Below("bgchage/", l.name).c_str());
    }
    for (int i = 0; i < 3 && l.package != nullptr; ++i) {
      if (!l.effects[i].Create(l.package->Zip(), kEntries[i], kBgChangePriority + i,
                               kBackgroundWipeScale)) {
        l.failed = true;
      }
    }
    if (l.package == nullptr) l.failed = true;
    l.package.reset();
    return;
  }
  std::erase_if(loaders_, [](const std::unique_ptr<Loader>& l) { return l->failed; });
  for (auto& l : loaders_) l->effects[1].SetLooping(true);
  loaderStep_ = -1;
}

bool BgChangeWipePlayer::IsPlaying() const {
  return current_ != nullptr && !current_->effects[2].IsFinished() && state_ != -1;
}

std::vector<std::string> BgChangeWipePlayer::LoadedNames() const {
  std::vector<std::string> names;
  if (IsLoaded()) {
    for (const auto& l : loaders_) names.push_back(l->name);
  }
  return names;
}

void BgChangeWipePlayer::Start(const char* name, bool mirror) {
  if (name == nullptr || IsPlaying() || !IsLoaded()) return;
  for (auto& l : loaders_) {
    if (l->name != name) continue;
    current_ = l.get();
    for (WipeEffect& effect : l->effects) {
      effect.Show(false);
      effect.ForceFrame(0);
      effect.SetMirrored(mirror);
    }
    state_ = 0;
    elapsed_ = 0.0f;
    return;
  }
}

void BgChangeWipePlayer::Update(float seconds, bool hold) {
  if (!IsPlaying()) {
    if (loaderStep_ != -1) LoadStage();
    return;
  }
  WipeEffect* effects = current_->effects;
  switch (state_) {
    case 0: {
      elapsed_ += seconds;
      const int32_t frame = FrameOf(elapsed_);
      if (frame < effects[0].GetFrameCount() - 1) {
        effects[0].Show(true);
        effects[0].ForceFrame(frame);
        break;
      }
      effects[0].Show(false);
      effects[1].Show(true);
      state_ = 1;
      if (onEnd_ != nullptr) onEnd_();
      break;
    }
    case 1:
      if (hold) break;
      effects[1].Show(false);
      effects[2].Show(true);
      state_ = 2;
      break;
    case 2:
      effects[2].Step(seconds);
      break;
    default:
      break;
  }
}

void BgChangeWipePlayer::Draw() {
  if (!IsPlaying()) return;
  current_->effects[state_].Draw();
}

}  // namespace Btl
