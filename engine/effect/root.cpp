#include "engine/effect/root.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "engine/drawer/modeldrawer.h"
#include "engine/effect/effectdrawerbase.h"
#include "engine/effect/emitter.h"
#include "engine/effect/nodeinstance.h"
#include "engine/layer/layer.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/scenegraph/scene.h"

namespace dav::effect {

namespace {

constexpr float kHighest = std::numeric_limits<float>::max();
// Overlapping depth ranges are cut into this many slices.
constexpr int kSlicesPerOverlap = 19;
// The heat-haze ellipsoid's radii in half extents of the particles' box.
constexpr float kHazeReach = 1.75f;

// The warm-up count of a definition, kept in int range: a hostile
// pre-roll must not wrap the frame arithmetic.
int32_t WarmUpOf(const RootDefinition* definition) {
  const uint32_t limit = 100000;
  return static_cast<int32_t>(std::min(definition->preroll, limit));
}

// The view's rotation rows of a row-vector view matrix.
Mat3 ViewRotation(const math::Matrix4x4& view) {
  const float* m = view.m;
  return {{m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]}};
}

// Gives `target` (a copy of the attached model) the pose `source` shows:
// its template, colour correction, animation tables and clock.
void CopyPose(ModelDrawer& target, const ModelDrawer& source) {
  target.renderObject = source.renderObject;
  target.renderObject.SetRimLightParameter(source.renderObject.GetRimLightParameter());
  target.renderObject.SetHemisphereLightParameter(
      source.renderObject.GetHemisphereLightParameter());
  target.SetColorCorrection(source.colorCorrection);
  target.MarkDirty();
  Scene* to = target.GetScene();
  const Scene* from = source.GetScene();
  if (to == nullptr || from == nullptr) return;
  Scene::CopyAnimationsAndTextures(to, from);
  to->animate = from->animate;
  if (RenderNode* top = to->GetRoot(); top != nullptr && from->GetRoot() != nullptr)
    RenderNode::SetAnimationTimeRecursive(top, from->GetRoot()->animationTime, false);
}

}  // namespace

Root::Root(EffectDrawerBase* owner, const RootDefinition* definition)
    : definition_(definition), owner_(owner), warmUp_(WarmUpOf(definition)) {
  for (const NodeDefinition* node : definition->topLevel) {
    std::unique_ptr<NodeInstance> instance = CreateNodeInstance(*this, *node);
    if (!instance) continue;
    std::unique_ptr<AbstractEmitter> emitter = CreateEmitter(*this, *node, *instance, frame_);
    if (emitter) emitters_.push_back(std::move(emitter));
    instances_.push_back(std::move(instance));
  }
  std::stable_sort(drawInstances_.begin(), drawInstances_.end(),
                   [](const NodeInstance* a, const NodeInstance* b) {
                     return a->Parameter().m_draw_order < b->Parameter().m_draw_order;
                   });
  FormBatches();
  Restart();
}

Root::~Root() = default;

void Root::FormBatches() {
  std::size_t begin = 0;
  while (begin < drawInstances_.size()) {
    const NodeCoreParameter& key = drawInstances_[begin]->Parameter();
    std::size_t end = begin + 1;
    while (end < drawInstances_.size() && SameRenderKey(key, drawInstances_[end]->Parameter()))
      ++end;
    auto batch = std::make_unique<RenderBatch>(key);
    for (std::size_t i = begin; i < end; ++i) drawInstances_[i]->AllocateBuffers(*batch);
    batch->AllocateBuffers();
    batches_.push_back(std::move(batch));
    begin = end;
  }
}

void Root::Step(uint8_t subStep) {
  for (auto& instance : instances_) instance->UpdateNode(frameCounter_, subStep);
  for (auto& instance : instances_) instance->AfterUpdateNode(frameCounter_);
  if (definition_->lifetime <= CurrentFrame()) finished_ = true;
  frame_.finished = finished_;
}

void Root::StepN(int32_t n) {
  frame_.subSteps = n;
  for (int32_t i = 0; i < n; ++i) {
    ++frameCounter_;
    Step(static_cast<uint8_t>(i));
  }
}

void Root::AdvanceTo(int32_t target) {
  int32_t current = CurrentFrame();
  if (target < current) {
    Restart();
    current = CurrentFrame();
  }
  if (finished_) return;
  // A target past the end steps only as far as the end: the frames after
  // it change nothing and a far seek must not spin.
  const int64_t wanted = int64_t{target} - current;
  const int64_t toEnd = int64_t{definition_->lifetime} - current;
  StepN(static_cast<int32_t>(std::clamp<int64_t>(std::min(wanted, std::max<int64_t>(toEnd, 0)), 0,
                                                 std::numeric_limits<int32_t>::max())));
}

void Root::Restart() {
  frameCounter_ = 0;
  finished_ = false;
  frame_.finished = false;
  // The frames stepped before the restart are not this run's: their cues
  // must not start again.
  frame_.subSteps = 0;
  sounds_.StopAll(owner_);
  for (auto& instance : instances_) instance->ResetNode();
  for (auto& emitter : emitters_) {
    emitter->ResetEmitter();
    emitter->StartEmitter();
  }
  Step(0);
  for (int32_t i = 0; i < warmUp_; ++i) {
    ++frameCounter_;
    frame_.subSteps = 1;
    Step(0);
  }
}

void Root::PrepareFrame(RenderObject* placement) {
  if (camera_ != nullptr) {
    camera_->Refresh();
    const Mat3 view = ViewRotation(camera_->view);
    frame_.cameraRotation = view.Transposed();
    const float* m = camera_->view.m;
    frame_.cameraPosition = math::Vector3{-m[12], -m[13], -m[14]} * frame_.cameraRotation;
    frame_.depthAxis = {m[2], m[6], m[10], m[14]};
  } else {
    frame_.cameraRotation = Mat3::Identity();
    frame_.cameraPosition = {};
    frame_.depthAxis = {0.0f, 0.0f, 1.0f, 0.0f};
  }
  if (placement != nullptr) {
    placement->RefreshWorldTransform();
    const float* w = placement->worldMatrix.m;
    math::Vector3 rows[3] = {{w[0], w[1], w[2]}, {w[4], w[5], w[6]}, {w[8], w[9], w[10]}};
    const float det = math::Dot(math::Cross(rows[0], rows[1]), rows[2]);
    float scale[3];
    for (int r = 0; r < 3; ++r) {
      scale[r] = math::Length(rows[r]);
      if (scale[r] > 0.0f) rows[r] = rows[r] * (1.0f / scale[r]);
    }
    // A mirrored placement turns the x axis over: the particles mirror
    // themselves by the sign.
    const float sx = det < 0.0f ? -scale[0] : scale[0];
    if (sx < 0.0f) rows[0] = rows[0] * -1.0f;
    frame_.mirror = sx > 0.0f ? 1.0f : sx < 0.0f ? -1.0f : 0.0f;
    Transform3 world;
    world.matrix = {{w[0], w[1], w[2], w[4], w[5], w[6], w[8], w[9], w[10]}};
    world.translation = {w[12], w[13], w[14]};
    frame_.Place(world,
                 {{rows[0].x, rows[0].y, rows[0].z, rows[1].x, rows[1].y, rows[1].z, rows[2].x,
                   rows[2].y, rows[2].z}},
                 {std::fabs(sx), scale[1], scale[2]});
  }
  for (auto& batch : batches_) {
    batch->ClearIndices();
    batch->SetRenderFlag(renderFlag_);
    if (placement != nullptr) batch->ApplyTemplate(*placement);
  }
  boundsMin_ = {kHighest, kHighest, kHighest};
  boundsMax_ = {-kHighest, -kHighest, -kHighest};
  // Null particles first: their children read their draw frame.
  for (auto& instance : instances_)
    if (!instance->Draws()) instance->BuildGeometry();
  for (NodeInstance* instance : drawInstances_) instance->BuildGeometry();
}

void Root::ExtendBounds(const math::Vector3& p) {
  boundsMin_ = {std::min(boundsMin_.x, p.x), std::min(boundsMin_.y, p.y),
                std::min(boundsMin_.z, p.z)};
  boundsMax_ = {std::max(boundsMax_.x, p.x), std::max(boundsMax_.y, p.y),
                std::max(boundsMax_.z, p.z)};
}

void Root::TriggerSounds() {
  sounds_.PlayDue(ownCues_ ? *ownCues_ : definition_->seCues, CurrentFrame(), frame_.subSteps,
                  volume_, owner_);
  frame_.subSteps = 0;
}

void Root::Submit(const RenderObject& object) {
  if (owner_ != nullptr) owner_->SubmitRenderObject(object);
}

void Root::DrawIntoLayer(DrawerBase& drawer) {
  if (owner_ != nullptr) owner_->DrawIntoLayer(drawer);
}

int32_t Root::NewModelDrawer() {
  if (modelDrawers_.size() >= kMaxModelDrawers) return kNoModelDrawer;
  auto* drawer = new (std::nothrow) ModelDrawer;
  if (drawer == nullptr) return kNoModelDrawer;
  modelDrawers_.emplace_back(drawer);
  return static_cast<int32_t>(modelDrawers_.size() - 1);
}

ModelDrawer* Root::GetModelDrawer(int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= modelDrawers_.size()) return nullptr;
  return modelDrawers_[static_cast<std::size_t>(index)].get();
}

void Root::AttachModel(ModelDrawer* drawer) {
  Scene* model = drawer != nullptr ? drawer->GetScene() : nullptr;
  if (model != nullptr) {
    if (attached_ != nullptr && attachedScene_ == model) {
      for (auto& slot : modelDrawers_)
        if (slot) CopyPose(*slot, *drawer);
    } else {
      for (auto& slot : modelDrawers_) slot.reset(drawer->Clone());
    }
  } else if (attached_ != nullptr) {
    for (auto& slot : modelDrawers_) slot.reset();
  }
  attached_ = model != nullptr ? drawer : nullptr;
  attachedScene_ = model;
}

std::vector<float> DepthSliceBounds(std::vector<float> low, std::vector<float> high) {
  std::sort(low.begin(), low.end(), std::greater<>());
  std::sort(high.begin(), high.end(), std::greater<>());
  std::vector<float> bounds{-kHighest};
  int counter = 0;
  float previous = 0.0f;
  while (!low.empty() || !high.empty()) {
    const bool fromHigh = low.empty() || (!high.empty() && high.back() <= low.back());
    std::vector<float>& list = fromHigh ? high : low;
    const float e = list.back();
    list.pop_back();
    counter += fromHigh ? -1 : 1;
    if (counter > 1) {
      const float d = (e - previous) / static_cast<float>(kSlicesPerOverlap);
      for (int m = 1; m < kSlicesPerOverlap; ++m) bounds.push_back(previous + m * d);
    }
    bounds.push_back(e);
    previous = e;
  }
  bounds.push_back(kHighest);
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  return bounds;
}

void Root::Build() {
  for (ModelNodeInstance* instance : modelInstances_) instance->DrawAllModelParticles();
  if (DepthSorted()) {
    for (NodeInstance* instance : drawInstances_) instance->Submit();
    std::vector<float> low, high;
    for (NodeInstance* instance : drawInstances_) instance->GetDepthRange(low, high);
    sliceBounds_ = DepthSliceBounds(std::move(low), std::move(high));
    for (std::size_t s = 0; s + 1 < sliceBounds_.size(); ++s)
      for (NodeInstance* instance : drawInstances_)
        instance->DrawRange(sliceBounds_[s], sliceBounds_[s + 1]);
  } else {
    for (auto& batch : batches_)
      if (batch->BuildGeometry()) Submit(batch->Object());
  }
  if (!heatHaze_ || layer_ == nullptr || boundsMin_.x > boundsMax_.x) return;
  const math::Vector3 centre = (boundsMin_ + boundsMax_) * 0.5f;
  const math::Vector3 a = boundsMax_ - centre, b = centre - boundsMin_;
  // An ellipsoid through the box's faces would leave its corners out:
  // 1.75 times the half extent per axis reaches past them (3 / 1.75^2 < 1).
  const float k = kHazeReach * heatHazeScale_;
  sphere_.SetPosition(centre);
  sphere_.SetExtent({std::max(a.x, b.x) * k, std::max(a.y, b.y) * k, std::max(a.z, b.z) * k});
  const HeatHazeListLock lock;
  layer_->heatHaze.drawers.push_back(&sphere_);
}

void Root::CountPool(EffectStatistics& statistics) const {
  for (const auto& instance : instances_) instance->CountPool(statistics);
}

void Root::CountAlive(EffectStatistics& statistics) const {
  for (const auto& instance : instances_) instance->CountAlive(statistics);
}

void Root::SetTexture(const std::string& name, const TexturePtr& texture) {
  for (auto& batch : batches_) batch->BindTexture(name, texture);
}

}  // namespace dav::effect
