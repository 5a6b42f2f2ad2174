#pragma once
// Emitters: the particles of one node for one parent. The root makes one
// emitter per top-level node (its parent is the effect frame); every null
// particle has one emitter per child node of its node. An emitter builds
// its whole pool when it is made and reuses the slots in cyclic order, so
// no particle is allocated while the effect plays.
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
  std::size_t PoolSize() const { return pool_.size(); }
  // Null for a slot that holds no particle (a model slot without a
  // drawer).
  const Particle* PoolSlot(std::size_t i) const { return pool_[i].get(); }
  const Particle& PoolParticle(std::size_t i) const { return *pool_[i]; }

 protected:
  // Builds the pool (called by the subclasses' constructors).
  template <typename P>
  void FillPool();
  void EmitStep(int32_t frame, uint8_t subStep);
  Particle* NextSlot();

  Root* root_;
  const NodeDefinition* node_;
  NodeInstance* instance_;
  const IParentable* parent_;
  std::vector<std::unique_ptr<Particle>> pool_;
  std::vector<Particle*> alive_;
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
