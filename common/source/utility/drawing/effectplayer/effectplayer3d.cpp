#include "common/source/utility/drawing/effectplayer/effectplayer3d.h"

#include <cmath>
#include <cstring>

#include "common/source/system/file/zip.h"
#include "engine/effect/effect.h"
#include "engine/effect/effectfactory.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace {

constexpr float kRotationDegreesToRadians = 3.1415927f / 180.0f;
// Package times are counted at 60 frames per second.
constexpr float kPackageFramesPerSecond = 60.0f;
constexpr const char* kNoLoopMessage =
    "[EffectPlayer3D] 3Dエフェクトのループポイントは未実装です。\n";

}  // namespace

bool IsEffectTextureEntry(std::string_view entryName) { return entryName != "config.luac"; }

EffectPlayer3D::EffectPlayer3D(bool screen) : screen_(screen) {}

EffectPlayer3D::~EffectPlayer3D() {
  // The effect reads its definition, and the definition holds the textures
  // without owning them: effect, definition, then textures.
  effect_.reset();
  drawer_ = nullptr;
  factory_.reset();
  ReleaseTextures();
}

void EffectPlayer3D::ReleaseTextures() {
  for (Drawing::Texture& texture : textures_) texture.Release();
  textures_.clear();
  boundNames_.clear();
}

void EffectPlayer3D::Update(float) {
  if (effect_ && !paused_) effect_->speed = speed;
}

bool EffectPlayer3D::MakeEffect(Zip::Handle* package) {
  effect_.reset();
  drawer_ = nullptr;
  factory_.reset();
  ReleaseTextures();
  const uint8_t* definition = package->getCount() > 0 ? package->getData(0) : nullptr;
  if (definition != nullptr)
    factory_ = dav::effect::EffectFactory::Create(definition, package->getLoadedSize(0));
  if (!factory_) {
    const char* name = package->getCount() > 0 ? package->getName(0) : nullptr;
    native::Log("[EffectPlayer3D] %s: the effect definition is not accepted\n",
                name != nullptr ? name : "(none)");
    return false;
  }
  if (screen_) {
    auto drawer = factory_->CreateDrawer2d();
    drawer_ = drawer.get();
    effect_ = std::move(drawer);
  } else {
    auto drawer = factory_->CreateDrawer();
    drawer_ = drawer.get();
    effect_ = std::move(drawer);
  }
  if (effect_->GetEndFrame() == dav::effect::kEndless)
    native::Log("[EffectPlayer3D] エフェクトに寿命が設定されていません。\n");
  return true;
}

void EffectPlayer3D::LoadWithTextures(Zip::Handle* package, const TextureTable& table) {
  if (package == nullptr) return;
  if (MakeEffect(package)) ApplyTextureTable(table);
  flags_ |= kFlagLoaded;
}

void EffectPlayer3D::ApplyTextureTable(const TextureTable& table) {
  if (!factory_) return;
  boundNames_.clear();
  for (const auto& [name, texture] : table) {
    factory_->SetTexture(name, texture);
    if (effect_) effect_->SetTexture(name, texture);
    boundNames_.push_back(name);
  }
}

void EffectPlayer3D::UnbindTextures() {
  if (!factory_) return;
  for (const std::string& name : boundNames_) {
    factory_->SetTexture(name, nullptr);
    if (effect_) effect_->SetTexture(name, nullptr);
  }
}

void EffectPlayer3D::Load(Zip::Handle* package) {
  if (package == nullptr) return;
  if (!MakeEffect(package)) {
    flags_ |= kFlagLoaded;
    return;
  }
  for (int entry = 1; entry < package->getCount(); ++entry) {
    const char* name = package->getName(entry);
    const uint8_t* bytes = package->getData(entry);
    if (name == nullptr || bytes == nullptr || !IsEffectTextureEntry(name)) continue;
    Drawing::Texture texture = Drawing::Texture::FromData(bytes, package->getLoadedSize(entry));
    if (texture.IsEmpty()) continue;
    // The definition only refers to the texture; the player owns it.
    const dav::TexturePtr binding(texture.texture, [](dav::Texture*) {});
    factory_->SetTexture(name, binding);
    effect_->SetTexture(name, binding);
    textures_.push_back(texture);
    boundNames_.emplace_back(name);
  }
  flags_ |= kFlagLoaded;
}

bool EffectPlayer3D::IsPlaying() const { return effect_ && effect_->IsPlaying(); }

float EffectPlayer3D::GetTime() const { return effect_ ? effect_->GetTime() : 0.0f; }

void EffectPlayer3D::Rewind() {
  if (!effect_) return;
  effect_->seekFrame = 0;
  effect_->seekPending = true;
}

void EffectPlayer3D::Stop() {
  effect_.reset();
  drawer_ = nullptr;
  factory_.reset();
  ReleaseTextures();
}

void EffectPlayer3D::SetTime(float seconds) {
  if (!effect_) return;
  const double frame = std::floor(double{seconds} * kPackageFramesPerSecond);
  effect_->seekFrame = static_cast<int32_t>(std::fmax(0.0, std::fmin(frame, 2147483647.0)));
  effect_->seekPending = true;
}

void EffectPlayer3D::SetLoop(bool loop) {
  if (effect_) effect_->loop = loop;
}

void EffectPlayer3D::SetPause(bool pause) {
  paused_ = pause;
  if (effect_) effect_->speed = pause ? 0.0f : speed;
}

bool EffectPlayer3D::IsPaused() const { return !effect_ || effect_->speed == 0.0f; }

void EffectPlayer3D::SetAngle(float degrees) {
  if (screen_) return;
  angle_ = degrees;
  if (degrees == 0.0f) {
    rotation_ = dav::math::Quaternion{};
    return;
  }
  const double half = double{degrees * kRotationDegreesToRadians} / 2.0;
  rotation_ = dav::math::Quaternion{0.0f, static_cast<float>(std::sin(half)), 0.0f,
                                    static_cast<float>(std::cos(half))};
}

void EffectPlayer3D::SetUniformScale(float scale) {
  SetScale(screen_ ? dav::math::Vector3{scale, scale, 1.0f}
                   : dav::math::Vector3{scale, 1.0f, scale});
}

int32_t EffectPlayer3D::AddLoopRange(float, float) {
  native::Log(kNoLoopMessage);
  return -1;
}

bool EffectPlayer3D::ExitLoop() {
  native::Log(kNoLoopMessage);
  return true;
}

void EffectPlayer3D::SetColor(float r, float g, float b, float a) {
  EffectPlayerBase::SetColor(r * a, g * a, b * a, a);
}

dav::math::Vector3 EffectPlayer3D::GetScale() const {
  dav::math::Vector3 scale = scale_;
  const bool flipV = (flags_ & kFlagFlipVertical) != 0;
  if (flipV && screen_) scale.y = -scale.y;
  if (flipV && !screen_) scale.z = -scale.z;
  if ((flags_ & kFlagFlipHorizontal) != 0) scale.x = -scale.x;
  return scale;
}

float EffectPlayer3D::GetDuration() const {
  return effect_ ? static_cast<float>(effect_->GetEndFrame()) / kPackageFramesPerSecond : 0.0f;
}

bool EffectPlayer3D::IsLoop() const { return effect_ && effect_->loop; }

bool EffectPlayer3D::Draw(dav::RenderNode* parent) {
  if (!effect_ || drawer_ == nullptr || !IsVisible() || !dav::effect::IsInitialized()) return false;
  dav::Layer* layer =
      screen_ ? dav::DrawManager::Get2dLayer().layer : dav::DrawManager::Get3dLayers().defaultLayer;
  if (layer == nullptr || layer->scene == nullptr) return false;
  const dav::math::Vector3 scale = GetScale();
  if (screen_) {
    // A screen effect plays at the centre of the screen, wherever its
    // owner placed the player (the map places its effects by their
    // cells); it shares the 2-D animations' screen scale.
    const dav::math::Vector3 screenScale = GetScreenEffectScale();
    const dav::math::Size2 screen = dav::DrawManager::GetScreenSize();
    auto* drawer = static_cast<dav::effect::EffectDrawer2d*>(drawer_);
    drawer->SetPosition(screen.width * 0.5f, screen.height * 0.5f);
    drawer->scale = dav::math::Scale2{scale.x * screenScale.x, scale.y * screenScale.y};
  } else {
    auto* drawer = static_cast<dav::effect::EffectDrawer*>(drawer_);
    drawer->SetPosition(position.x, position.y, position.z);
    drawer->SetRotation(rotation_);
    drawer->scale = dav::math::Scale3{scale.x, scale.y, scale.z};
    // The player's render flag goes to the effect's render batches.
    drawer->SetRenderFlag((flags_ & kFlagRenderFlag) != 0);
  }
  drawer_->GetTemplate().priority = priority_;
  drawer_->SetColor(color_[0], color_[1], color_[2], color_[3]);
  drawer_->MarkDirty();
  layer->Draw(drawer_, parent);
  return true;
}
