#pragma once
// Node instances and render batches of a playing effect.
//
// Every node of an effect has one instance per playing effect: its
// generator, the emitters that feed it, its shared goal states and, for
// the drawing kinds, a slice of its render batch's vertex and index
// arrays into which it writes its particles' geometry each drawn frame.
// Null instances hold the instances of their node's children.
//
// A render batch is one run of drawing instances with equal render keys
// (blend mode, render flag and texture layers). Its arrays are sized once
// from the pool sizes when the effect is made; each drawn frame the
// instances write into their slices and the batch builds one geometry
// over them. Effect vertices are world positions.
//
// ResetNode, UpdateNode and AfterUpdateNode run on the worker that
// advances the effect; the geometry and batch work on the main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/effect/definition.h"
#include "engine/effect/forcefieldinstance.h"
#include "engine/effect/particlevertex.h"
#include "engine/renderer/devicetexture.h"
#include "engine/scenegraph/renderobject.h"

namespace dav::effect {

class AbstractEmitter;
class Root;

// The effect vertex as the renderer reads it: position (location 0),
// colour (3) and the six coordinate pairs (8 to 13). Built once.
const VertexLayout& GetEffectVertexLayout();

// Whether two nodes may share a render batch.
bool SameRenderKey(const NodeCoreParameter& a, const NodeCoreParameter& b);

// Writes the index strip of `count` quads whose vertices start at
// `firstVertex` (the first quad of vertex 0 takes five indices, every
// other quad six: a leading joint index and a trailing repeat, so that the
// quads of one strip meet in degenerate triangles). Returns the indices
// written.
uint32_t WriteQuadStrip(uint32_t firstVertex, uint32_t count, uint32_t* out);

class RenderBatch {
 public:
  struct Slice {
    uint32_t firstVertex = 0;
    uint32_t firstIndex = 0;
  };

  explicit RenderBatch(const NodeCoreParameter& parameter);

  // Takes the next `vertices` and `indices` of the batch (one index less
  // for the batch's very first strip, which needs no joint).
  Slice Reserve(uint32_t vertices, uint32_t indices);
  // Sizes the arrays from what was reserved; false (and empty arrays)
  // when the counts overflow.
  bool AllocateBuffers();
  // Every index zero (unwritten slices draw degenerate triangles).
  void ClearIndices();
  // Binds the texture to the layers whose file name is `name`.
  void BindTexture(const std::string& name, const TexturePtr& texture);
  // Takes the effect drawer's placement-free settings (priority, fog,
  // scissor) and selects the program for the bound textures.
  void ApplyTemplate(const RenderObject& source);
  // The effect's render flag (clear at first): with it additive batches
  // add to the target's alpha too.
  void SetRenderFlag(bool on);
  bool RenderFlag() const { return renderFlag_; }
  // One geometry over the whole arrays, attached to the render object;
  // false when nothing was written or the renderer refused it.
  bool BuildGeometry();
  // A geometry over part of the arrays (a depth slice or one trail).
  bool BuildRangeGeometry(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndex,
                          uint32_t indexCount);

  EffectVertex* Vertices() { return vertices_.data(); }
  uint32_t* Indices() { return indices_.data(); }
  uint32_t VertexCount() const { return vertexCount_; }
  uint32_t IndexCount() const { return indexCount_; }
  void MarkIndicesWritten() { indicesWritten_ = true; }
  bool IndicesWritten() const { return indicesWritten_; }
  RenderObject& Object() { return object_; }
  const RenderObject& Object() const { return object_; }
  const TexturePtr& LayerTexture(int layer) const { return layers_[layer].texture; }
  int32_t BlendMode() const { return blendMode_; }

 private:
  struct TextureSlot {
    std::string name;
    TexturePtr texture;
    uint8_t filter = 1;
    uint8_t address = 2;
  };

  RenderObject object_;
  uint32_t vertexCount_ = 0;
  uint32_t indexCount_ = 0;
  std::vector<EffectVertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<uint32_t> rangeIndices_;
  bool settingsChanged_ = true;
  bool indicesWritten_ = false;
  bool renderFlag_ = false;
  int32_t blendMode_ = 0;
  int32_t combineMode_ = 0;
  TextureSlot layers_[2];
};

// What the particles of playing effects hold, by category: particles
// kept in the pools (and their bytes) and particles alive this frame.
// Model nodes count as particles, ribbons as stripes.
struct EffectStatistics {
  struct Category {
    uint64_t kept = 0;
    uint64_t bytes = 0;
    uint64_t alive = 0;
  };
  Category nulls, particles, quads, stripes;
};

class NodeInstance {
 public:
  NodeInstance(Root& root, const NodeDefinition& node);
  virtual ~NodeInstance();
  NodeInstance(const NodeInstance&) = delete;
  NodeInstance& operator=(const NodeInstance&) = delete;

  // Per start: seeds the generator, resets the shared goal states and
  // the feeding emitters (then the children's).
  void ResetNode();
  // Per frame (worker): every feeding emitter emits and collects its alive
  // particles; then the shared goals advance and the particles move.
  void UpdateNode(int32_t frame, uint8_t subStep);
  void AfterUpdateNode(int32_t frame);

  // Per drawn frame (main thread).
  virtual void AllocateBuffers(RenderBatch&) {}
  virtual void BuildGeometry() {}
  virtual void DrawRange(float, float) {}
  virtual void Submit() {}
  virtual void GetDepthRange(std::vector<float>&, std::vector<float>&) {}
  // Whether the instance writes vertices (and is in the root's list of
  // drawing instances).
  virtual bool Draws() const { return false; }

  // Adds the pooled particles of the feeding emitters (pool size each; a
  // ribbon counts one per emitter, its band) to their category, then the
  // children's.
  void CountPool(EffectStatistics& statistics) const;
  // Adds the alive particles of this frame's visible emitters to their
  // category (a ribbon's times its segments + 1), then the children's.
  void CountAlive(EffectStatistics& statistics) const;

  void AddEmitter(AbstractEmitter* emitter) { emitters_.push_back(emitter); }
  void AddVisible(AbstractEmitter* emitter) { visible_.push_back(emitter); }
  XorShift128& Random() { return random_; }
  const std::vector<SharedGoalState*>* SharedGoals() const { return &sharedGoalPointers_; }
  // The instance of child node i (null instances only).
  NodeInstance* Child(std::size_t i) const {
    return i < children_.size() ? children_[i].get() : nullptr;
  }
  const NodeCoreParameter& Parameter() const { return node_->core; }
  const std::vector<AbstractEmitter*>& Emitters() const { return emitters_; }
  const std::vector<AbstractEmitter*>& VisibleEmitters() const { return visible_; }

 protected:
  Root* root_;
  const NodeDefinition* node_;
  XorShift128 random_;
  std::vector<AbstractEmitter*> emitters_;
  std::vector<AbstractEmitter*> visible_;
  std::vector<std::unique_ptr<NodeInstance>> children_;
  std::vector<SharedGoalState> sharedGoals_;
  std::vector<SharedGoalState*> sharedGoalPointers_;
};

// Null nodes: no geometry; their visible emitters' particles are placed
// before the children build theirs.
class NullNodeInstance final : public NodeInstance {
 public:
  NullNodeInstance(Root& root, const NodeDefinition& node);
  void BuildGeometry() override;
};

// Particle and quad nodes: four vertices per particle.
class QuadrilateralNodeInstance : public NodeInstance {
 public:
  QuadrilateralNodeInstance(Root& root, const NodeDefinition& node);
  void AllocateBuffers(RenderBatch& batch) override;
  void BuildGeometry() override;
  void DrawRange(float low, float high) override;
  void GetDepthRange(std::vector<float>& low, std::vector<float>& high) override;
  virtual void WriteQuad(const Particle& particle, EffectVertex* out) = 0;
  bool Draws() const override { return true; }
  const std::vector<Particle*>& Sorted() const { return sorted_; }

 protected:
  RenderBatch* batch_ = nullptr;
  RenderBatch::Slice slice_;
  std::vector<Particle*> sorted_;
};

class ParticleNodeInstance final : public QuadrilateralNodeInstance {
 public:
  using QuadrilateralNodeInstance::QuadrilateralNodeInstance;
  void WriteQuad(const Particle& particle, EffectVertex* out) override;
};

class QuadNodeInstance final : public QuadrilateralNodeInstance {
 public:
  using QuadrilateralNodeInstance::QuadrilateralNodeInstance;
  void WriteQuad(const Particle& particle, EffectVertex* out) override;
};

// Trails: one vertex pair per point (and per interpolated position).
class StripeNodeInstance : public NodeInstance {
 public:
  StripeNodeInstance(Root& root, const NodeDefinition& node);
  void AllocateBuffers(RenderBatch& batch) override;
  void BuildGeometry() override;
  void Submit() override;
  bool Draws() const override { return true; }

 protected:
  // Pairs one trail can write; the sum over the feeding emitters is
  // reserved.
  virtual uint32_t PairsPerEmitter() const;
  // Writes one emitter's pairs from `v`; returns the pairs written.
  virtual uint32_t WriteEmitter(AbstractEmitter& emitter, EffectVertex* out);
  void WritePair(EffectVertex* out, const math::Vector3& a, const math::Vector3& b,
                 const math::Vector3& colour, float alpha, float h, const TextureUv& uv);

  const StripeParameter* stripe_;
  int32_t subdivision_ = 0;
  RenderBatch* batch_ = nullptr;
  RenderBatch::Slice slice_;
  uint32_t reservedVertices_ = 0;
  uint32_t reservedIndices_ = 0;
};

// Ribbons: a band of g segments from the parent to the ribbon's end.
class RibbonNodeInstance final : public StripeNodeInstance {
 public:
  RibbonNodeInstance(Root& root, const NodeDefinition& node);
  int32_t Segments() const { return segments_; }

 protected:
  uint32_t PairsPerEmitter() const override;
  uint32_t WriteEmitter(AbstractEmitter& emitter, EffectVertex* out) override;

 private:
  int32_t segments_ = 1;
};

// Model nodes: each particle shows the root's model drawer of its slot
// (a copy of the model the caller attached), placed by the particle's draw
// matrix. The root draws every alive one once a frame; in depth-sort mode
// the particles are also kept in depth order, for drawing by depth
// range. Model instances are not drawing instances: they write no
// vertices.
class ModelNodeInstance final : public NodeInstance {
 public:
  // Adds itself to the root's model instances.
  ModelNodeInstance(Root& root, const NodeDefinition& node);
  void BuildGeometry() override;
  // The sorted particles with low <= depth < high.
  void DrawRange(float low, float high) override;
  void GetDepthRange(std::vector<float>& low, std::vector<float>& high) override;
  // Per visible emitter, in alive order.
  void DrawAllModelParticles();
  const std::vector<Particle*>& Sorted() const { return sorted_; }

 private:
  // Nothing for a slot without a drawer or a particle younger than one
  // frame.
  void DrawModelParticle(const Particle& particle);

  std::vector<Particle*> sorted_;
};

// The instance of a node's kind (with its children's for a null node);
// null for a kind without one.
std::unique_ptr<NodeInstance> CreateNodeInstance(Root& root, const NodeDefinition& node);

}  // namespace dav::effect
