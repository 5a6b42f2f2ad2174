#include "engine/effect/effectfactory.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/effect/effect.h"

namespace dav::effect {

namespace {
// Frame of a time: truncated, with a margin for the rounding of
// frame × (1/30), which would otherwise read frame 31 back as 30.
int32_t FrameOf(double time) {
  const double frames = std::floor(time / kFrameSeconds + 1e-6);
  const double limit = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(frames, -limit, limit));
}
}  // namespace

PlayingEffect::PlayingEffect(const EffectDefinition* definition) : definition_(definition) {
  root_ = std::make_unique<Root>(this, definition->Root());
  CriticalSection& lock = GetEffectListLock();
  lock.Enter();
  RegisterEffect(this);
  lock.Leave();
}

PlayingEffect::~PlayingEffect() {
  CriticalSection& lock = GetEffectListLock();
  lock.Enter();
  UnregisterEffect(this);
  root_.reset();
  lock.Leave();
}

void PlayingEffect::AdvanceTime(float elapsed) {
  if (seekPending) {
    frame_ = seekFrame;
    time_ = frame_ * kFrameSeconds;
    seekPending = false;
  } else {
    if (speed == 0.0f) return;
    const float step = std::min(elapsed, kMaxStepSeconds) * speed;
    time_ += static_cast<double>(step);
    frame_ = FrameOf(time_);
  }
  if (frame_ < 0) return;
  root_->AdvanceTo(frame_);
  if (root_->IsFinished() && loop) {
    root_->Restart();
    time_ = 0.0;
    frame_ = 0;
  }
}

void PlayingEffect::ExpireSounds() { root_->StopEndedSeCues(); }

void PlayingEffect::BuildFrame() {
  if (root_->IsFinished()) return;
  root_->TriggerSounds();
}

std::unique_ptr<EffectFactory> EffectFactory::Create(const uint8_t* data, std::size_t size) {
  if (data == nullptr || size == 0) return nullptr;
  std::unique_ptr<EffectDefinition> definition = ParseEffectDefinition(data, size);
  if (!definition) return nullptr;
  return std::unique_ptr<EffectFactory>(new EffectFactory(std::move(definition)));
}

std::unique_ptr<PlayingEffect> EffectFactory::CreatePlayingEffect() const {
  return std::make_unique<PlayingEffect>(definition_.get());
}

bool EffectFactory::SetTexture(const std::string& name, TexturePtr texture) {
  return definition_->BindTexture(name, std::move(texture));
}

int32_t EffectFactory::GetShockCount() const {
  return static_cast<int32_t>(definition_->Root()->shocks.size());
}

ShockEntry EffectFactory::GetShock(int32_t index) const {
  if (index < 0 || index >= GetShockCount()) return ShockEntry{0, 0, -1, 0};
  return definition_->Root()->shocks[static_cast<std::size_t>(index)];
}

}  // namespace dav::effect
