#include "common/source/utility/drawing/effectplayer/effectplayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/source/system/file/zip.h"
#include "common/source/utility/drawing/effectplayer/effectplayer3d.h"
#include "engine/exs/animationset.h"
#include "engine/exs/exsfile.h"
#include "engine/layer/layer.h"
#include "engine/math/matrix4x4.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegreesToRadians = kPi / 180.0f;

// A name up to its last '.'.
std::string_view WithoutExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

dav::math::Vector3 GetScreenEffectScale() { return {2.0f, 2.0f, 1.0f}; }

bool IsCellImageName(std::string_view imageName, std::string_view cellName) {
  return EqualsIgnoringCase(WithoutExtension(imageName), WithoutExtension(cellName));
}

// ---- EffectPlayerBase ----------------------------------------------------------

EffectPlayerBase::EffectPlayerBase() = default;
EffectPlayerBase::~EffectPlayerBase() = default;

void EffectPlayerBase::Update(float elapsed) {
  if (IsLoaded()) ssa_.Update(speed * elapsed);
}

void EffectPlayerBase::SetStopOnInput(bool on) {
  flags_ = static_cast<uint8_t>(on ? flags_ | kFlagStopOnInput : flags_ & ~kFlagStopOnInput);
}

bool EffectPlayerBase::StopOnInput(uint32_t buttonsTriggered, uint32_t pointerReleased) {
  constexpr uint32_t kDecide = 0x80;
  constexpr uint32_t kPrimary = 0x1;
  if (!IsStopOnInput() || ((buttonsTriggered & kDecide) == 0 && (pointerReleased & kPrimary) == 0))
    return false;
  Stop();
  return true;
}

void EffectPlayerBase::Load(Zip::Handle* package) {
  if (package == nullptr) return;
  const uint8_t* animation = package->getCount() > 0 ? package->getData(0) : nullptr;
  if (animation != nullptr) {
    const uint32_t size = package->getLoadedSize(0);
    const int32_t result = ssa_.SetData(std::vector<uint8_t>(animation, animation + size));
    if (result != Exs::kLoaded) {
      native::Log("[EffectPlayerBase] %s: the animation does not load (%d)\n", package->getName(0),
                  result);
    }
    for (int cell = 0; result == Exs::kLoaded && cell < ssa_.GetCellCount(); ++cell) {
      const char* cellName = ssa_.GetCellName(cell);
      if (cellName == nullptr) continue;
      for (int entry = 1; entry < package->getCount(); ++entry) {
        const char* entryName = package->getName(entry);
        if (entryName == nullptr || std::strcmp(entryName, "config.luac") == 0) continue;
        if (!IsCellImageName(entryName, cellName)) {
          continue;
        }
        const uint8_t* image = package->getData(entry);
        if (image != nullptr) ssa_.SetCellImage(cell, image, package->getLoadedSize(entry));
        break;
      }
    }
  }
  flags_ |= kFlagLoaded;
}

void EffectPlayerBase::Rewind() {
  ssa_.time = 0.0f;
  ssa_.Update(0.0f);
}

void EffectPlayerBase::Replay() {
  Rewind();
  if (animationIndex_ >= 0 && animationIndex_ < ssa_.GetAnimationCount()) {
    ssa_.Exs::Player::SetAnimation(animationIndex_);
  }
}

void EffectPlayerBase::setSSAIndex(int index) {
  if (index < 0 || index >= ssa_.GetAnimationCount()) {
    native::Log("[EffectPlayerBase] setSSAIndexに指定された値(%d)が不正です。\n", index);
    index = 0;
  }
  if (index == animationIndex_) return;
  ssa_.time = 0.0f;
  ssa_.SetAnimation(index);
  ssa_.Update(0.0f);
  animationIndex_ = index;
}

void EffectPlayerBase::SetTime(float seconds) {
  ssa_.time = seconds;
  ssa_.Update(0.0f);
}

int32_t EffectPlayerBase::AddLoopRange(float start, float end) {
  return ssa_.AddLoopSection(start, end);
}

bool EffectPlayerBase::ExitLoop() {
  if (!ssa_.GetCurrentLoopSection(nullptr)) return false;
  ssa_.LeaveLoopSection();
  return true;
}

void EffectPlayerBase::SetRenderFlag(bool on) {
  flags_ = on ? (flags_ | kFlagRenderFlag) : (flags_ & ~kFlagRenderFlag);
}

void EffectPlayerBase::SetVisible(bool visible) {
  flags_ = visible ? (flags_ | kFlagVisible) : (flags_ & ~kFlagVisible);
}

void EffectPlayerBase::SetFlip(bool horizontal, bool vertical) {
  flags_ &= ~(kFlagFlipHorizontal | kFlagFlipVertical);
  if (horizontal) flags_ |= kFlagFlipHorizontal;
  if (vertical) flags_ |= kFlagFlipVertical;
}

void EffectPlayerBase::SetColor(float r, float g, float b, float a) {
  color_[0] = r;
  color_[1] = g;
  color_[2] = b;
  color_[3] = a;
}

dav::math::Vector3 EffectPlayerBase::GetScale() const {
  dav::math::Vector3 scale = scale_;
  if ((flags_ & kFlagFlipVertical) != 0) scale.y = -scale.y;
  if ((flags_ & kFlagFlipHorizontal) != 0) scale.x = -scale.x;
  return scale;
}

float EffectPlayerBase::GetDuration() const {
  return ssa_.GetAnimationCount() > 0 ? ssa_.GetAnimationLength(0) : 0.0f;
}

// ---- EffectPlayerScreen --------------------------------------------------------

EffectPlayerScreen::EffectPlayerScreen() {
  ssa_.SetDrawMode2d();
  drawer_.player = &ssa_;
}

EffectPlayerScreen::~EffectPlayerScreen() { drawer_.player = nullptr; }

void EffectPlayerScreen::SetAngle(float degrees) {
  angle_ = degrees;
  if (degrees == 0.0f) {
    rotation_ = dav::math::Quaternion{};
    return;
  }
  const float half = degrees * kDegreesToRadians * 0.5f;
  rotation_ = dav::math::Quaternion{0.0f, 0.0f, std::sin(half), std::cos(half)};
}

void EffectPlayerScreen::SetRotation(const dav::math::Quaternion& rotation) {
  rotation_ = rotation;
  angle_ = 2.0f * std::atan2(rotation.z, rotation.w) / kDegreesToRadians;
}

void EffectPlayerScreen::SetStencil(bool on, uint8_t function, uint32_t reference, uint32_t mask,
                                    uint8_t fail, uint8_t depthFail, uint8_t pass) {
  dav::RenderState& state = drawer_.GetTemplate().renderState;
  if (state.m_stencil_test_enable != on) {
    state.m_stencil_test_enable = on;
    drawer_.MarkDirty();
  }
  drawer_.SetStencilFunc(function, reference, mask);
  drawer_.SetStencilOp(fail, depthFail, pass);
}

void EffectPlayerScreen::DrawAt(int32_t priority, dav::RenderNode* parent) {
  if (!IsLoaded() || !IsVisible()) return;
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (layer == nullptr || layer->scene == nullptr) return;
  dav::RenderObject& object = drawer_.GetTemplate();
  if (object.priority != priority) {
    object.priority = priority;
    drawer_.MarkDirty();
  }
  const dav::math::Vector3 scale = GetScale();
  const dav::math::Vector3 screen = GetScreenEffectScale();
  const dav::math::Scale2 drawn{scale.x * screen.x, scale.y * screen.y};
  if (!(drawer_.scale == drawn)) {
    drawer_.scale = drawn;
    drawer_.MarkDirty();
  }
  const float radians = angle_ * kDegreesToRadians;
  if (drawer_.angle != radians) {
    drawer_.angle = radians;
    drawer_.MarkDirty();
  }
  drawer_.SetPosition(position.x + pivot.x, position.y + pivot.y);
  drawer_.SetPivot(pivot.x, pivot.y);
  drawer_.SetColor(color_[0], color_[1], color_[2], color_[3]);
  if (blendMode_ >= 0) drawer_.SetBlendMode(blendMode_);
  layer->Draw(&drawer_, parent);
}

// ---- EffectPlayerMap ------------------------------------------------------------

EffectPlayerMap::EffectPlayerMap(int32_t flags) : flags3d_(flags) {
  ssa_.SetDrawMode3d();
  drawer_.player = &ssa_;
  screenDrawer_.player = &ssa_;
}

EffectPlayerMap::~EffectPlayerMap() {
  drawer_.player = nullptr;
  screenDrawer_.player = nullptr;
}

void EffectPlayerMap::SetOnScreen(bool onScreen) {
  if (onScreen_ == onScreen) return;
  onScreen_ = onScreen;
  if (onScreen) {
    ssa_.SetDrawMode2d();
  } else {
    ssa_.SetDrawMode3d();
  }
}

bool EffectPlayerMap::Draw(dav::RenderNode* parent) {
  if (!IsLoaded() || !IsVisible()) return false;
  dav::Layer* layer = onScreen_ ? dav::DrawManager::Get2dLayer().layer
                                : dav::DrawManager::Get3dLayers().defaultLayer;
  if (layer == nullptr || layer->scene == nullptr) return false;
  const dav::math::Vector3 scale = GetScale();
  if (onScreen_) {
    screenDrawer_.GetTemplate().priority = priority_;
    screenDrawer_.scale = dav::math::Scale2{scale.x, scale.y};
    screenDrawer_.SetPosition(position.x, position.y);
    screenDrawer_.SetColor(color_[0], color_[1], color_[2], color_[3]);
    screenDrawer_.MarkDirty();
    layer->Draw(&screenDrawer_, parent);
    return true;
  }
  drawer_.GetTemplate().priority = priority_;
  drawer_.SetPosition(position.x, position.y, position.z);
  drawer_.SetRotation(rotation_);
  drawer_.scale = dav::math::Scale3{scale.x, scale.y, scale.z};
  drawer_.SetColor(color_[0], color_[1], color_[2], color_[3]);
  drawer_.MarkDirty();
  layer->Draw(&drawer_, parent);
  DrawAttachedEffects(parent);
  return true;
}

void EffectPlayerMap::DrawAttachedEffects(dav::RenderNode* parent) {
  if (attached_.empty()) return;
  const int animation = animationIndex_ < 0 ? 0 : animationIndex_;
  if (static_cast<size_t>(animation) >= attachments_.size()) return;
  const std::vector<int32_t>& points = attachments_[static_cast<size_t>(animation)];
  const Exs::AnimationSet* set = ssa_.GetAnimationSet();
  const Exs::PartState* parts = set != nullptr ? set->GetPartStates(animation) : nullptr;
  if (parts == nullptr) return;
  const dav::math::Vector3 scale = GetScale();
  // The animation's placement, as its drawer hands it to the parts.
  const dav::math::Matrix4x4 placement = dav::math::Matrix4x4::Compose(
      position, rotation_, dav::math::Scale3{scale.x, scale.y, scale.z});
  const size_t count = std::min(attached_.size(), points.size());
  for (size_t i = 0; i < count; ++i) {
    const Exs::PartState& part = parts[points[i]];
    if (part.hidden != 0) continue;
    // The effect stands upright at the point's origin, wherever the
    // animation's plane lies; the plane's x and y scale its ground axes.
    const dav::math::Matrix4x4 at = dav::math::Matrix4x4::Multiply(part.matrix, placement);
    EffectPlayer3D& effect = *attached_[i];
    effect.position = {at.m[12], at.m[13], at.m[14]};
    effect.SetScale({scale.x, scale.z, scale.y});
    effect.SetColor(color_[0], color_[1], color_[2], color_[3] * part.alpha);
    effect.SetPriority(priority_);
    effect.SetRenderFlag((flags_ & kFlagRenderFlag) != 0);
    effect.Draw(parent);
  }
}

std::vector<std::string> EffectPlayerMap::GetAttachPointNames(int animation) {
  std::vector<std::string> names;
  const Exs::AnimationSet* set = ssa_.GetAnimationSet();
  if (set == nullptr || set->GetAnimationCount() == 0) return names;
  if (animation < 0 || animation >= set->GetAnimationCount()) animation = 0;
  if (attachments_.size() <= static_cast<size_t>(animation))
    attachments_.resize(static_cast<size_t>(animation) + 1);
  const Exs::PartState* parts = set->GetPartStates(animation);
  for (int32_t i = 0; parts != nullptr && i < set->GetPartCount(animation); ++i) {
    if (parts[i].name == nullptr) continue;
    const std::string_view name = parts[i].name;
    const size_t at = name.find("Null_@");
    if (at == std::string_view::npos) continue;
    names.emplace_back(name.substr(at + 5));
    attachments_[static_cast<size_t>(animation)].push_back(i);
  }
  return names;
}

void EffectPlayerMap::AddAttachedEffect(Zip::Handle* package) {
  auto effect = std::make_unique<EffectPlayer3D>(false);
  effect->Load(package);
  effect->SetPause(true);
  attached_.push_back(std::move(effect));
}

void EffectPlayerMap::Update(float elapsed) {
  EffectPlayerBase::Update(elapsed);
  if (elapsed == 0.0f || IsPaused() || attached_.empty()) return;
  const int animation = animationIndex_ < 0 ? 0 : animationIndex_;
  if (static_cast<size_t>(animation) >= attachments_.size()) return;
  const std::vector<int32_t>& points = attachments_[static_cast<size_t>(animation)];
  const Exs::AnimationSet* set = ssa_.GetAnimationSet();
  const Exs::PartState* parts = set != nullptr ? set->GetPartStates(animation) : nullptr;
  if (parts == nullptr) return;
  // Only as many effects as the animation has points: the rest have no
  // part to follow.
  const size_t count = std::min(attached_.size(), points.size());
  for (size_t i = 0; i < count; ++i) {
    EffectPlayer3D& effect = *attached_[i];
    if (parts[points[i]].hidden == 0) effect.SetPause(false);
    effect.SetColor(color_[0], color_[1], color_[2], color_[3]);
    effect.Update(elapsed);
  }
}

void EffectPlayerMap::SetLoop(bool loop) {
  EffectPlayerBase::SetLoop(loop);
  for (auto& effect : attached_) effect->SetLoop(loop);
}

void EffectPlayerMap::SetRenderFlag(bool on) {
  EffectPlayerBase::SetRenderFlag(on);
  for (auto& effect : attached_) effect->SetRenderFlag(on);
}
