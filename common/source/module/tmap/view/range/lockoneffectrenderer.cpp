#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"

#include <algorithm>

#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/range/rangerenderer.h"
#include "engine/drawer/splitsprite.h"

namespace TMap {

namespace {

constexpr float kLockOverhangCells = 0.2f;
constexpr float kLockStagger = 0.125f;
// Pop-in: 0.25 s (4 per second), the outer frame from 1.8 to 1.2.
constexpr float kLockPopRate = 4.0f;
constexpr float kLockPopStart = 1.8f;
constexpr float kLockPopEnd = 1.2f;
// Pulse: every 0.7 s the outer frame from 1.2 to 1.0, the last third
// flashing toward white.
constexpr float kLockPulseSeconds = 0.7f;
constexpr float kLockPulseEnd = 1.0f;
constexpr float kLockFlashRise = 3.0f;
constexpr float kLockFlashIdle = -2.0f;
constexpr float kLockSplit = 0.5f;
constexpr float kLockInnerScale = 0.5f;
constexpr float kLockOuterStartScale = 1.8f;
// Size classes up to this one get the wider outer frame (h - 0.5).
constexpr uint8_t kLockLargestSmallClass = 3;

void SetLockColour(dav::Sprite3dMiddleSplit3x3& sprite, float r, float g, float b, float a) {
  sprite.SetColor(r, g, b, a);
}

std::unique_ptr<dav::Sprite3dMiddleSplit3x3> MakeLockFrame(dav::Texture* texture, float w,
                                                           float h) {
  auto sprite = std::make_unique<dav::Sprite3dMiddleSplit3x3>();
  if (texture != nullptr) sprite->SetTexture(texture);
  sprite->size = {2.0f * w, 2.0f * h};
  sprite->splitU = kLockSplit;
  sprite->splitV = kLockSplit;
  SetLockColour(*sprite, 0.0f, 0.0f, 0.0f, 0.0f);
  sprite->MarkDirty();
  return sprite;
}

}  // namespace

LockonEffectRenderer::LockonEffectRenderer(const std::vector<Unit*>& units) {
  useUnitColour_ = true;
  Build(units, true);
}

LockonEffectRenderer::LockonEffectRenderer(const std::vector<Unit*>& units, const Colour& colour)
    : colour_(colour) {
  Build(units, true);
}

LockonEffectRenderer::~LockonEffectRenderer() = default;

void LockonEffectRenderer::Rebuild(const std::vector<Unit*>& units, const Colour& colour) {
  colour_ = colour;
  useUnitColour_ = false;
  hiddenUnits_.clear();
  Build(units, true);
}

void LockonEffectRenderer::Build(const std::vector<Unit*>& units, bool fresh) {
  dav::Texture* innerTexture = RangeDraw::CommonTexture("cursor03a");
  dav::Texture* outerTexture = RangeDraw::CommonTexture("cursor03b");
  if (fresh) {
    inner_.clear();
    outer_.clear();
    targets_.clear();
  }
  const float grid = GetMapConstants().gridSize;
  int32_t index = 0;
  for (Unit* unit : units) {
    if (unit == nullptr) continue;
    const Footprint footprint = unit->GetFootprint();
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    if (!footprint.IsEmpty()) {
      offsetX = footprint.offsets.front().x;
      offsetY = footprint.offsets.front().y;
      for (const CellPos& o : footprint.offsets) {
        offsetX = std::min<int32_t>(offsetX, o.x);
        offsetY = std::min<int32_t>(offsetY, o.y);
      }
    }
    const float x = (static_cast<float>(unit->cell.x + offsetX) - kLockOverhangCells) * grid;
    const float z = (static_cast<float>(unit->cell.y + offsetY) - kLockOverhangCells) * grid;
    const float w = (static_cast<float>(footprint.width) + 2.0f * kLockOverhangCells) * grid;
    const float h = (static_cast<float>(footprint.height) + 2.0f * kLockOverhangCells) * grid;
    auto inner = MakeLockFrame(innerTexture, w, h);
    inner->SetPosition(x, 0.0f, z);
    inner->SetScale(kLockInnerScale);
    inner->renderObject.secondaryKey = index;
    auto outer = MakeLockFrame(outerTexture, w, h);
    outer->pivot = {w, 0.0f, h};
    outer->SetPosition(x + w / 2.0f, 0.0f, z + h / 2.0f);
    outer->SetScale(kLockOuterStartScale);
    outer->renderObject.secondaryKey = index;
    inner_.push_back(std::move(inner));
    outer_.push_back(std::move(outer));
    targets_.push_back({unit, -kLockStagger * static_cast<float>(index), kWaiting});
    ++index;
  }
}

void LockonEffectRenderer::AddTarget(Unit* unit) {
  if (unit == nullptr) return;
  if (HasTarget(unit)) {
    SetTargetVisible(true, unit);
    return;
  }
  Build({unit}, false);
}

bool LockonEffectRenderer::HasTarget(const Unit* unit) const {
  return std::any_of(targets_.begin(), targets_.end(),
                     [unit](const Target& t) { return t.unit == unit; });
}

bool LockonEffectRenderer::IsUnitHidden(const Unit* unit) const {
  return std::find(hiddenUnits_.begin(), hiddenUnits_.end(), unit) != hiddenUnits_.end();
}

void LockonEffectRenderer::SetTargetVisible(bool visible, Unit* unit) {
  const auto it = std::find(hiddenUnits_.begin(), hiddenUnits_.end(), unit);
  if (visible && it != hiddenUnits_.end()) hiddenUnits_.erase(it);
  if (!visible && it == hiddenUnits_.end()) hiddenUnits_.push_back(unit);
}

void LockonEffectRenderer::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (hidden) return;
  for (size_t i = 0; i < targets_.size(); ++i) {
    targets_[i].state = kWaiting;
    targets_[i].timer = -kLockStagger * static_cast<float>(i);
    SetLockColour(*inner_[i], 0.0f, 0.0f, 0.0f, 0.0f);
    SetLockColour(*outer_[i], 0.0f, 0.0f, 0.0f, 0.0f);
  }
}

LockonEffectRenderer::Colour LockonEffectRenderer::SourceColour(const Unit* unit) const {
  return useUnitColour_ && unit != nullptr ? unit->GetSideColor() : colour_;
}

void LockonEffectRenderer::Update(const TaskParam& param) {
  // The spans are single-precision values, as the animation was tuned.
  const float popSpan = kLockPopStart - kLockPopEnd;
  const float pulseSpan = kLockPopEnd - kLockPulseEnd;
  for (size_t i = 0; i < targets_.size(); ++i) {
    Target& t = targets_[i];
    t.timer += param.deltaTime;
    float h = 0.0f;
    if (t.state == kWaiting) {
      if (t.timer > 0.0f) t.state = kPoppingIn;
      continue;
    }
    const Colour c = SourceColour(t.unit);
    if (t.state == kPoppingIn) {
      float g = kLockPopRate * t.timer;
      h = kLockPopStart - popSpan * kLockPopRate * t.timer;
      if (h < kLockPopEnd) {
        h = kLockPopEnd;
        g = 1.0f;
        t.timer = 0.0f;
        t.state = kPulsing;
      }
      SetLockColour(*inner_[i], c[0], c[1], c[2], g);
      SetLockColour(*outer_[i], c[0], c[1], c[2], g);
    } else {
      h = kLockPopEnd - pulseSpan * t.timer / kLockPulseSeconds;
      float w = kLockFlashRise * t.timer / kLockPulseSeconds - 2.0f;
      if (h < kLockPulseEnd) {
        h = kLockPulseEnd;
        w = kLockFlashIdle;
        t.timer = 0.0f;
      }
      float rgb[3] = {c[0], c[1], c[2]};
      if (w > 0.0f) {
        for (float& v : rgb) v = (1.0f - v) * w + v;
      }
      const float a = c[3];
      SetLockColour(*inner_[i], rgb[0], rgb[1], rgb[2], a);
      SetLockColour(*outer_[i], rgb[0], rgb[1], rgb[2], a);
    }
    const bool small = t.unit != nullptr && t.unit->GetSizeClass() <= kLockLargestSmallClass;
    outer_[i]->SetScale(small ? (h - 1.0f + h) * 0.5f : h * 0.5f);
  }
}

void LockonEffectRenderer::Draw(const TaskParam& param) {
  (void)param;
  drawn_ = 0;
  if (hidden_) return;
  for (size_t i = 0; i < targets_.size(); ++i) {
    const Target& t = targets_[i];
    if (t.state == kWaiting || IsUnitHidden(t.unit)) continue;
    inner_[i]->renderObject.priority = priority;
    RangeDraw::ToDefaultLayer(inner_[i].get());
    outer_[i]->renderObject.priority = priority + 1;
    RangeDraw::ToDefaultLayer(outer_[i].get());
    ++drawn_;
  }
}

}  // namespace TMap
