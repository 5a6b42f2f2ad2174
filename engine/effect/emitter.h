#pragma once
// Emitters: the particles of one node for one parent. The root makes one
// emitter per top-level node (its parent is the effect frame); every null
// particle has one emitter per child node of its node. A pool has the
// capacity its node's pool rule gives and reuses its slots in cyclic
// order. Sprite, quad and trail pools make a slot's particle when the
// first emission reaches it (a looping node without an emission interval
// is given the largest pool but may fill one slot), on the effect worker
// that emits, and only made slots are stepped; a slot never emitted into
// would only have stayed unborn. Null and model pools make every slot
// when they are made: a null slot's child emitters and a model slot's
// model drawer are taken in slot order, before the next emitter takes
// its own.
//
// UpdateEmitter, EmitStep and MoveParticles run on the effect worker that
// advances the owning effect; PrepareEmitterDraw on the main thread while
// the effect's frame is prepared. One thread uses an emitter at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/effect/definition.h"
#include "engine/effect/particle.h"

namespace dav::effect {

class NodeInstance;
class Root;

class AbstractEmitter : public ChildEmitter {
 public:
  // Adds itself to the instance's feeding emitters.
  AbstractEmitter(Root& root, const NodeDefinition& node, NodeInstance& instance,
                  const IParentable& parent);
  ~AbstractEmitter() override;
  AbstractEmitter(const AbstractEmitter&) = delete;
  AbstractEmitter& operator=(const AbstractEmitter&) = delete;

  // Cycle count and cursor 0, no particle alive, every slot unborn.
  void ResetEmitter();
  // Draws the start frame from the instance's generator.
  virtual void StartEmitter();
  // Emits what is due at `frame`, tells every slot the time and collects
  // the alive ones; nothing while the parent is inactive.
  void UpdateEmitter(int32_t frame, uint8_t subStep);
  // Steps every pooled particle by one frame.
  void MoveParticles();
  // Places the alive particles for drawing (and sorts them by depth when
  // the node asks for it).
  virtual void PrepareEmitterDraw();

  // ChildEmitter: what a null particle asks of the emitters of its
  // children.
  void Reset() override { ResetEmitter(); }
  void Start() override { StartEmitter(); }
  bool HasActiveParticle() const override { return !alive_.empty(); }

  const std::vector<Particle*>& Alive() const { return alive_; }
  const IParentable& Parent() const { return *parent_; }
  const NodeCoreParameter& Parameter() const { return node_->core; }
  int32_t LocalTime() const { return localTime_; }
  int32_t StartFrame() const { return startFrame_; }
  int32_t NextEmissionFrame() const { return nextEmission_; }
  int32_t CycleCount() const { return cycleCount_; }
  // The pool's capacity (the node's pool rule).
  std::size_t PoolSize() const { return capacity_; }
  // Null for a slot that holds no particle (a model slot without a
  // drawer, or a slot no emission has reached yet).
  const Particle* PoolSlot(std::size_t i) const {
    return i < pool_.size() ? pool_[i].get() : nullptr;
  }
  // The particle of a slot below PoolSize; a slot no emission has reached
  // reads as an unborn particle of the node. For inspection while no
  // worker advances the effect.
  const Particle& PoolParticle(std::size_t i) const;

 protected:
  // Sizes the pool by the pool rule; its particles of type P are made as
  // the emissions reach their slots (called by the subclasses'
  // constructors).
  template <typename P>
  void OpenPool();
  // Sizes the pool and makes every slot's particle now.
  template <typename P>
  void FillPool();
  void EmitStep(int32_t frame, uint8_t subStep);
  Particle* NextSlot();

  Root* root_;
  const NodeDefinition* node_;
  NodeInstance* instance_;
  const IParentable* parent_;
  // The made slots: a prefix of the pool (all of it after FillPool).
  std::vector<std::unique_ptr<Particle>> pool_;
  std::vector<Particle*> alive_;
  std::size_t capacity_ = 0;
  // Makes the particle of a slot (set by OpenPool).
  std::unique_ptr<Particle> (*makeParticle_)(const AbstractEmitter&) = nullptr;
  // What PoolParticle shows for a slot not made yet.
  mutable std::unique_ptr<Particle> unborn_;
  XorShift128 random_;
  int32_t localTime_ = 0;
  int32_t startFrame_ = 0;
  int32_t nextEmission_ = kEndless;
  int32_t cycleCount_ = 0;
  int32_t cursor_ = 0;
  // Emission order of stripe points.
  int32_t emitted_ = 0;
};

class ParticleEmitter final : public AbstractEmitter {
 public:
  ParticleEmitter(Root& root, const NodeDefinition& node, NodeInstance& instance,
                  const IParentable& parent);
};

class QuadEmitter final : public AbstractEmitter {
 public:
  QuadEmitter(Root& root, const NodeDefinition& node, NodeInstance& instance,
              const IParentable& parent);
};

class ModelEmitter final : public AbstractEmitter {
 public:
  ModelEmitter(Root& root, const NodeDefinition& node, NodeInstance& instance,
               const IParentable& parent);
};

// Null particles parent the emitters of their node's children: this
// emitter owns those emitters (one set per pooled particle).
class NullEmitter final : public AbstractEmitter {
 public:
  NullEmitter(Root& root, const NodeDefinition& node, NodeInstance& instance,
              const IParentable& parent);
  ~NullEmitter() override;
  void PrepareEmitterDraw() override;

 private:
  std::vector<std::unique_ptr<AbstractEmitter>> children_;
};

// One trail: its points and the colour and alpha of the whole stripe.
class StripeEmitter : public AbstractEmitter {
 public:
  StripeEmitter(Root& root, const NodeDefinition& node, NodeInstance& instance,
                const IParentable& parent);
  void StartEmitter() override;
  // Orders the points by emission, places them and their edges, and
  // computes the stripe's colours and alpha.
  void PrepareEmitterDraw() override;

  math::Vector3 StartColour() const { return startColour_; }
  math::Vector3 EndColour() const { return endColour_; }
  float Alpha() const { return alpha_; }
  uint32_t TextureSeed() const { return textureSeed_; }

 protected:
  void ComputeColours();

  const StripeParameter* stripe_;
  float alpha_ = 0.0f;
  math::Vector3 startColour_, endColour_;
  math::Vector3 startOffset_, endOffset_;
  float alphaOffset_ = 0.0f;
  uint32_t textureSeed_ = 0;
};

// A ribbon: one band from the parent to its first alive particle.
class RibbonEmitter final : public StripeEmitter {
 public:
  using StripeEmitter::StripeEmitter;
  void PrepareEmitterDraw() override;
};

// The emitter of a node's kind; null for a kind without one (or a
// stripe or ribbon node without its block).
std::unique_ptr<AbstractEmitter> CreateEmitter(Root& root, const NodeDefinition& node,
                                               NodeInstance& instance, const IParentable& parent);

}  // namespace dav::effect
