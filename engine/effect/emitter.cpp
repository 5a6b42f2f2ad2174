#include "engine/effect/emitter.h"

#include <algorithm>
#include <cmath>

#include "engine/effect/effectmath.h"
#include "engine/effect/nodeinstance.h"
#include "engine/effect/root.h"

namespace dav::effect {

namespace {

// The unit random of a generator word: word x 2^-31.
float UnitOf(uint32_t word) { return static_cast<float>(word) * 4.656612873077393e-10f; }

// Whole part of a float frame value, kept in int range.
int32_t WholeFrames(float value) {
  if (!(value == value)) return 0;  // NaN
  return static_cast<int32_t>(std::clamp(value, -2.0e9f, 2.0e9f));
}

int32_t AddFrames(int32_t a, int64_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, kEndless));
}

math::Vector3 LerpColour(const math::Vector3& a, const math::Vector3& b, float f) {
  return a + (b - a) * f;
}

math::Vector3 Clamp01(const math::Vector3& v) {
  return {std::clamp(v.x, 0.0f, 1.0f), std::clamp(v.y, 0.0f, 1.0f), std::clamp(v.z, 0.0f, 1.0f)};
}

}  // namespace

AbstractEmitter::AbstractEmitter(Root& root, const NodeDefinition& node, NodeInstance& instance,
                                 const IParentable& parent)
    : root_(&root), node_(&node), instance_(&instance), parent_(&parent) {
  instance.AddEmitter(this);
}

AbstractEmitter::~AbstractEmitter() = default;

template <typename P>
void AbstractEmitter::OpenPool() {
  capacity_ = static_cast<std::size_t>(std::max(node_->core.m_pool_size, 0));
  makeParticle_ = [](const AbstractEmitter& e) -> std::unique_ptr<Particle> {
    return std::make_unique<P>(*e.node_, e.parent_, &e.root_->Frame(), e.instance_->SharedGoals());
  };
}

template <typename P>
void AbstractEmitter::FillPool() {
  OpenPool<P>();
  pool_.reserve(capacity_);
  alive_.reserve(capacity_);
  for (std::size_t i = 0; i < capacity_; ++i) pool_.push_back(makeParticle_(*this));
}

const Particle& AbstractEmitter::PoolParticle(std::size_t i) const {
  if (i < pool_.size()) return *pool_[i];
  if (!unborn_) unborn_ = makeParticle_(*this);
  return *unborn_;
}

void AbstractEmitter::ResetEmitter() {
  cycleCount_ = 0;
  cursor_ = 0;
  emitted_ = 0;
  alive_.clear();
  for (auto& particle : pool_)
    if (particle) particle->m_birth_frame = kEndless;
}

void AbstractEmitter::StartEmitter() {
  const uint32_t v = instance_->Random().Next();
  random_.Seed(v);
  const float u = UnitOf(random_.Next());
  const NodeCoreParameter& p = node_->core;
  const int64_t delay =
      int64_t{p.m_start_delay} + WholeFrames(u * static_cast<float>(p.m_start_delay_random));
  startFrame_ = nextEmission_ = AddFrames(parent_->GetBirthFrame(), delay);
}

Particle* AbstractEmitter::NextSlot() {
  if (capacity_ == 0) return nullptr;
  if (static_cast<std::size_t>(cursor_) >= capacity_) cursor_ = 0;
  const auto slot = static_cast<std::size_t>(cursor_++);
  // The cursor runs through the slots in order: the first slot not made
  // yet is the next one.
  if (slot == pool_.size()) pool_.push_back(makeParticle_(*this));
  return pool_[slot].get();
}

void AbstractEmitter::EmitStep(int32_t frame, uint8_t subStep) {
  const NodeCoreParameter& p = node_->core;
  if (frame != nextEmission_) return;
  if (p.m_loop == 0 && cycleCount_ >= p.m_repeat_count) return;
  // Stripe points carry their emission order: the trail joins them in it.
  auto spawn = [&](Particle* particle, int32_t birth) {
    const auto seed = static_cast<int32_t>(random_.Next());
    if (particle == nullptr) return;
    particle->Spawn(birth, subStep, seed);
    if (auto* point = dynamic_cast<StripeParticle*>(particle)) point->m_stripe_index = emitted_++;
  };
  if (p.m_use_emission_table == 0) {
    float t = static_cast<float>(frame);
    for (int32_t i = 0; i < p.m_emit_count; ++i) {
      spawn(NextSlot(), WholeFrames(t));
      t += p.m_emit_interval;
    }
    const float w = UnitOf(random_.Next());
    const int64_t step = int64_t{WholeFrames(w * static_cast<float>(p.m_repeat_interval_random))} +
                         p.m_repeat_interval + p.m_emit_duration;
    nextEmission_ = AddFrames(nextEmission_, step);
  } else {
    for (const EmissionEntry& entry : p.m_emission_table) {
      if (entry.count <= 0) continue;
      const int32_t birth = WholeFrames(static_cast<float>(frame) + entry.offset);
      for (int32_t i = 0; i < entry.count; ++i) spawn(NextSlot(), birth);
    }
    if (!p.m_emission_table.empty())
      nextEmission_ = AddFrames(nextEmission_, WholeFrames(p.m_emission_table.back().offset));
  }
  ++cycleCount_;
}

void AbstractEmitter::UpdateEmitter(int32_t frame, uint8_t subStep) {
  alive_.clear();
  localTime_ = AddFrames(frame, -int64_t{startFrame_});
  if (parent_->IsFinished()) return;
  EmitStep(frame, subStep);
  for (auto& particle : pool_) {
    if (!particle) continue;
    particle->SetTime(frame);
    if (particle->IsActive()) alive_.push_back(particle.get());
  }
  instance_->AddVisible(this);
}

void AbstractEmitter::MoveParticles() {
  for (auto& particle : pool_)
    if (particle) particle->Update();
}

void AbstractEmitter::PrepareEmitterDraw() {
  for (Particle* particle : alive_) particle->PrepareDraw();
  if (node_->core.m_sort_particles == 0 || root_->DepthSorted()) return;
  for (Particle* particle : alive_) particle->ComputeDepth();
  std::sort(alive_.begin(), alive_.end(),
            [](const Particle* a, const Particle* b) { return a->m_depth < b->m_depth; });
}

ParticleEmitter::ParticleEmitter(Root& root, const NodeDefinition& node, NodeInstance& instance,
                                 const IParentable& parent)
    : AbstractEmitter(root, node, instance, parent) {
  OpenPool<Particle>();
}

QuadEmitter::QuadEmitter(Root& root, const NodeDefinition& node, NodeInstance& instance,
                         const IParentable& parent)
    : AbstractEmitter(root, node, instance, parent) {
  OpenPool<QuadParticle>();
}

ModelEmitter::ModelEmitter(Root& root, const NodeDefinition& node, NodeInstance& instance,
                           const IParentable& parent)
    : AbstractEmitter(root, node, instance, parent) {
  // One model drawer of the root per slot; a slot the root has no drawer
  // for stays empty: what is emitted into it is not born.
  OpenPool<ModelParticle>();
  pool_.reserve(capacity_);
  alive_.reserve(capacity_);
  for (std::size_t i = 0; i < capacity_; ++i) {
    const int32_t index = root.NewModelDrawer();
    if (index == kNoModelDrawer) {
      pool_.push_back(nullptr);
      continue;
    }
    auto particle =
        std::make_unique<ModelParticle>(*node_, parent_, &root_->Frame(), instance_->SharedGoals());
    particle->m_model_index = index;
    pool_.push_back(std::move(particle));
  }
}

NullEmitter::NullEmitter(Root& root, const NodeDefinition& node, NodeInstance& instance,
                         const IParentable& parent)
    : AbstractEmitter(root, node, instance, parent) {
  FillPool<NullParticle>();
  for (auto& particle : pool_) {
    auto* null = static_cast<NullParticle*>(particle.get());
    for (std::size_t c = 0; c < node.children.size(); ++c) {
      NodeInstance* child = instance.Child(c);
      if (child == nullptr) continue;
      std::unique_ptr<AbstractEmitter> emitter =
          CreateEmitter(root, *node.children[c], *child, *null);
      if (!emitter) continue;
      null->m_child_emitters.push_back(emitter.get());
      children_.push_back(std::move(emitter));
    }
  }
}

NullEmitter::~NullEmitter() {
  // The particles only refer to the child emitters.
  for (auto& particle : pool_) static_cast<NullParticle*>(particle.get())->m_child_emitters.clear();
}

void NullEmitter::PrepareEmitterDraw() {
  for (Particle* particle : alive_) particle->PrepareDraw();
}

StripeEmitter::StripeEmitter(Root& root, const NodeDefinition& node, NodeInstance& instance,
                             const IParentable& parent)
    : AbstractEmitter(root, node, instance, parent),
      stripe_(dynamic_cast<const StripeParameter*>(node.kind.get())) {
  OpenPool<StripeParticle>();
}

void StripeEmitter::StartEmitter() {
  AbstractEmitter::StartEmitter();
  alphaOffset_ = (static_cast<float>(random_.Next()) * 9.313225746154785e-10f - 1.0f) *
                 node_->core.m_alpha_random;
  startOffset_ = RandomVector(random_, stripe_->startColour.random);
  endOffset_ = RandomVector(random_, stripe_->endColour.random);
  startColour_ = stripe_->startColour.colour + startOffset_;
  endColour_ = stripe_->singleColour != 0 ? startColour_ : stripe_->endColour.colour + endOffset_;
  textureSeed_ = random_.s3;
}

void StripeEmitter::ComputeColours() {
  const NodeCoreParameter& p = node_->core;
  const auto t = static_cast<float>(localTime_);
  math::Vector3 start, end;
  if (p.m_color_mode == 1) {
    start = stripe_->startColour.curve.Evaluate3(t) + startOffset_;
    end = stripe_->singleColour != 0 ? start : stripe_->endColour.curve.Evaluate3(t) + endOffset_;
  } else {
    start = stripe_->startColour.colour + startOffset_;
    end = stripe_->singleColour != 0 ? start : stripe_->endColour.colour + endOffset_;
  }
  const math::Vector3 parentColour = parent_->GetColor();
  startColour_ = Clamp01(LerpColour(start, parentColour, p.m_color_inherit));
  endColour_ = Clamp01(LerpColour(end, parentColour, p.m_color_inherit));
  float a = (p.m_alpha_mode == 1 ? p.m_alpha_curve.Evaluate1(t) : p.m_alpha) + alphaOffset_;
  a = a + (parent_->GetAlpha() - a) * p.m_alpha_inherit;
  alpha_ = std::clamp(a, 0.0f, 1.0f) * root_->Frame().alpha;
}

void StripeEmitter::PrepareEmitterDraw() {
  if (alive_.size() < 2) return;
  std::sort(alive_.begin(), alive_.end(), [](const Particle* a, const Particle* b) {
    return static_cast<uint32_t>(static_cast<const StripeParticle*>(a)->m_stripe_index) <
           static_cast<uint32_t>(static_cast<const StripeParticle*>(b)->m_stripe_index);
  });
  for (Particle* point : alive_) point->PrepareDraw();
  const std::size_t n = alive_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const math::Vector3 segment = i == 0
                                      ? alive_[1]->m_draw_position - alive_[0]->m_draw_position
                                      : alive_[i]->m_draw_position - alive_[i - 1]->m_draw_position;
    static_cast<StripeParticle*>(alive_[i])->UpdateEdges(segment);
  }
  ComputeColours();
}

void RibbonEmitter::PrepareEmitterDraw() {
  if (alive_.empty()) return;
  alive_.front()->PrepareDraw();
  ComputeColours();
}

std::unique_ptr<AbstractEmitter> CreateEmitter(Root& root, const NodeDefinition& node,
                                               NodeInstance& instance, const IParentable& parent) {
  const bool hasStripe = dynamic_cast<const StripeParameter*>(node.kind.get()) != nullptr;
  switch (node.core.m_kind) {
    case NodeKind::kNull:
      return std::make_unique<NullEmitter>(root, node, instance, parent);
    case NodeKind::kQuad:
      return std::make_unique<QuadEmitter>(root, node, instance, parent);
    case NodeKind::kParticle:
      return std::make_unique<ParticleEmitter>(root, node, instance, parent);
    case NodeKind::kStripe:
      if (!hasStripe) return nullptr;
      return std::make_unique<StripeEmitter>(root, node, instance, parent);
    case NodeKind::kRibbon:
      if (!hasStripe) return nullptr;
      return std::make_unique<RibbonEmitter>(root, node, instance, parent);
    case NodeKind::kModel:
      return std::make_unique<ModelEmitter>(root, node, instance, parent);
  }
  return nullptr;
}

}  // namespace dav::effect
