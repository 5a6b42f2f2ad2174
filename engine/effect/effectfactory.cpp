#include "engine/effect/effectfactory.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/effect/effect.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"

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
  root_->SetLayer(DrawManager::Get3dLayers().defaultLayer);
  for (const auto& [name, texture] : definition->Textures()) root_->SetTexture(name, texture);
  CriticalSection& lock = GetEffectListLock();
  lock.Enter();
  RegisterEffect(this);
  registered_ = true;
  lock.Leave();
}

PlayingEffect::~PlayingEffect() {
  Unregister();
  root_.reset();
}

void PlayingEffect::Unregister() {
  if (!registered_) return;
  CriticalSection& lock = GetEffectListLock();
  lock.Enter();
  UnregisterEffect(this);
  registered_ = false;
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

void PlayingEffect::DrawIntoLayer(DrawerBase& drawer) {
  dav::Layer* layer = root_->GetLayer();
  if (layer != nullptr && layer->scene != nullptr) layer->Draw(&drawer);
}

void PlayingEffect::ExpireSounds() { root_->StopEndedSeCues(); }

void PlayingEffect::PrepareFrame() {
  if (root_->IsFinished()) return;
  root_->PrepareFrame(frameObject_);
}

void PlayingEffect::BuildFrame() {
  if (!root_->IsFinished()) {
    root_->TriggerSounds();
    root_->Build();
  }
  // The render object goes back to its scene's pool with the frame.
  frameObject_ = nullptr;
  frameScene_ = nullptr;
}

EffectDrawer::EffectDrawer(const EffectDefinition* definition) : PlayingEffect(definition) {
  // The placement node carries no geometry: the batches below it draw.
  SetBlendMode(0);
}

EffectDrawer::~EffectDrawer() { Unregister(); }

RenderObject* EffectDrawer::Draw(RenderNode* parent, Scene* scene) {
  GetRoot().SetAlpha(renderObject.GetMaterial().alpha);
  frameObject_ = DrawerBase::Draw(parent, scene);
  frameScene_ = scene;
  AddToDrawList(this);
  return frameObject_;
}

// Effect vertices are world positions: the batches hang at the scene's
// root, where no transform is applied to them a second time.
void EffectDrawer::SubmitRenderObject(const RenderObject& object) {
  if (frameScene_ != nullptr) Instantiate(object, nullptr, frameScene_);
}

EffectDrawer2d::EffectDrawer2d(const EffectDefinition* definition) : PlayingEffect(definition) {
  SetBlendMode(0);
  GetRoot().SetCamera(GetCamera2d());
  GetRoot().SetLayer(DrawManager::Get2dLayer().layer);
}

EffectDrawer2d::~EffectDrawer2d() { Unregister(); }

RenderObject* EffectDrawer2d::Draw(RenderNode* parent, Scene* scene) {
  frameObject_ = DrawerBase::Draw(parent, scene);
  frameScene_ = scene;
  AddToDrawList(this);
  return frameObject_;
}

void EffectDrawer2d::SubmitRenderObject(const RenderObject& object) {
  if (frameScene_ != nullptr) Instantiate(object, nullptr, frameScene_);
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

std::unique_ptr<EffectDrawer> EffectFactory::CreateDrawer() const {
  return std::make_unique<EffectDrawer>(definition_.get());
}

std::unique_ptr<EffectDrawer2d> EffectFactory::CreateDrawer2d() const {
  return std::make_unique<EffectDrawer2d>(definition_.get());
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
