#include "engine/effect/nodeinstance.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/drawer/modeldrawer.h"
#include "engine/effect/effect.h"
#include "engine/effect/effectmath.h"
#include "engine/effect/effectshaders.h"
#include "engine/effect/emitter.h"
#include "engine/effect/root.h"
#include "engine/math/matrix4x4.h"
#include "engine/scenegraph/scene.h"

namespace dav::effect {

namespace {

constexpr uint32_t kMaxBatchCount = std::numeric_limits<uint32_t>::max() / sizeof(EffectVertex);

// Blend state of the effect blend modes: equations (colour, alpha), then
// source and destination factors (colour, alpha), in the renderer's
// codes. 1 premultiplied normal; 2 additive; 3 subtractive; 4 and 5
// additive that adds to the target's alpha too; 6 multiply. Additive
// particles leave the target's alpha as it was, so that a layer drawn
// into a texture keeps its coverage where only glow was added, unless
// their effect is drawn with the render flag: then they cover the target
// as premultiplied particles do. Any other mode draws as 4.
void SetEffectBlend(RenderObject& object, int32_t mode, bool renderFlag) {
  struct Blend {
    uint8_t equationRgb, equationAlpha, srcRgb, dstRgb, srcAlpha, dstAlpha;
  };
  static constexpr Blend kModes[] = {
      {0, 0, 1, 7, 1, 7}, {0, 0, 1, 1, 0, 1}, {2, 0, 6, 1, 1, 7},
      {0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 1, 1}, {0, 0, 5, 0, 1, 7},
  };
  static constexpr Blend kCoveringAdditive = {0, 0, 1, 1, 1, 7};
  const Blend& b = mode == 2 && renderFlag  ? kCoveringAdditive
                   : mode >= 1 && mode <= 6 ? kModes[mode - 1]
                                            : kModes[3];
  object.SetBlendMode(1);
  RenderState& s = object.renderState;
  s.m_blend_equation_rgb = b.equationRgb;
  s.m_blend_equation_alpha = b.equationAlpha;
  s.m_blend_src_factor_rgb = b.srcRgb;
  s.m_blend_dst_factor_rgb = b.dstRgb;
  s.m_blend_src_factor_alpha = b.srcAlpha;
  s.m_blend_dst_factor_alpha = b.dstAlpha;
}

uint32_t SaturatingAdd(uint32_t a, uint64_t b) {
  return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{a} + b, kMaxBatchCount));
}

uint32_t Feeding(const std::vector<AbstractEmitter*>& emitters) {
  return static_cast<uint32_t>(emitters.size());
}

uint32_t PoolOf(const NodeCoreParameter& p) {
  return static_cast<uint32_t>(std::max(p.m_pool_size, 0));
}

// Sets 0/1 (3/4): a corner of the current and next cell; sets 2 (5):
// the weights.
void PutLayerCorner(const LayerUv& layer, float u, float v, float uNext, float vNext,
                    float (*uv)[2]) {
  uv[0][0] = u;
  uv[0][1] = v;
  uv[1][0] = uNext;
  uv[1][1] = vNext;
  uv[2][0] = layer.currentWeight;
  uv[2][1] = layer.nextWeight;
}

void PutQuadCorner(const TextureUv& uv, bool uMax, bool vMax, EffectVertex& out) {
  for (int l = 0; l < 2; ++l) {
    const LayerUv& layer = uv.layers[l];
    PutLayerCorner(layer, uMax ? layer.current.u_max : layer.current.u_min,
                   vMax ? layer.current.v_max : layer.current.v_min,
                   uMax ? layer.next.u_max : layer.next.u_min,
                   vMax ? layer.next.v_max : layer.next.v_min, &out.uv[l * 3]);
  }
}

void SetVertex(EffectVertex& v, const math::Vector3& p, const math::Vector3& c, float alpha) {
  v.position[0] = p.x;
  v.position[1] = p.y;
  v.position[2] = p.z;
  v.color[0] = c.x;
  v.color[1] = c.y;
  v.color[2] = c.z;
  v.color[3] = alpha;
}

}  // namespace

const VertexLayout& GetEffectVertexLayout() {
  static const VertexLayout layout = [] {
    VertexLayout l;
    l.AddAttribute(3, kVertexElementFloat, 0);
    l.AddAttribute(4, kVertexElementFloat, 3);
    for (uint8_t k = 0; k < 6; ++k) l.AddAttribute(2, kVertexElementFloat, 8 + k);
    return l;
  }();
  return layout;
}

bool SameRenderKey(const NodeCoreParameter& a, const NodeCoreParameter& b) {
  return a.m_render_flag == b.m_render_flag && a.m_blend_mode == b.m_blend_mode &&
         TextureSettingsEqual(a.m_texture_setting, b.m_texture_setting);
}

uint32_t WriteQuadStrip(uint32_t firstVertex, uint32_t count, uint32_t* out) {
  uint32_t written = 0;
  uint32_t v = firstVertex;
  for (uint32_t q = 0; q < count; ++q, v += 4) {
    // A quad after others joins them with a leading repeat; the batch's
    // first quad has nothing to join.
    if (v != 0) out[written++] = v;
    for (uint32_t k = 0; k < 4; ++k) out[written++] = v + k;
    out[written++] = v + 3;
  }
  return written;
}

// --- RenderBatch -------------------------------------------------------------

RenderBatch::RenderBatch(const NodeCoreParameter& p) {
  blendMode_ = p.m_blend_mode;
  SetEffectBlend(object_, blendMode_, false);
  // Particles face every way and never hide one another through depth.
  object_.renderState.m_cull_face_enable = false;
  object_.renderState.m_depth_mask = false;
  const TextureSetting& setting = p.m_texture_setting;
  combineMode_ = setting.m_combine_mode;
  for (std::size_t l = 0; l < setting.m_layers.size() && l < 2; ++l) {
    layers_[l].name = setting.m_layers[l].m_texture_name;
    layers_[l].filter = setting.m_layers[l].m_filter;
    layers_[l].address = setting.m_layers[l].m_address_mode;
  }
}

RenderBatch::Slice RenderBatch::Reserve(uint32_t vertices, uint32_t indices) {
  Slice slice{vertexCount_, indexCount_};
  if (indexCount_ == 0 && indices > 0) --indices;
  vertexCount_ = SaturatingAdd(vertexCount_, vertices);
  indexCount_ = SaturatingAdd(indexCount_, indices);
  return slice;
}

bool RenderBatch::AllocateBuffers() {
  if (vertexCount_ >= kMaxBatchCount || indexCount_ >= kMaxBatchCount) {
    vertices_.clear();
    indices_.clear();
    vertexCount_ = indexCount_ = 0;
    return false;
  }
  vertices_.assign(vertexCount_, EffectVertex{});
  indices_.assign(indexCount_, 0u);
  return true;
}

void RenderBatch::ClearIndices() {
  std::fill(indices_.begin(), indices_.end(), 0u);
  indicesWritten_ = false;
}

void RenderBatch::BindTexture(const std::string& name, const TexturePtr& texture) {
  for (TextureSlot& layer : layers_) {
    if (layer.name.empty() || layer.name != name) continue;
    layer.texture = texture;
    settingsChanged_ = true;
  }
}

void RenderBatch::SetRenderFlag(bool on) {
  if (on == renderFlag_) return;
  renderFlag_ = on;
  SetEffectBlend(object_, blendMode_, on);
}

void RenderBatch::ApplyTemplate(const RenderObject& source) {
  object_.priority = source.priority;
  object_.secondaryKey = source.secondaryKey;
  object_.hasScissor = source.hasScissor;
  object_.scissor = source.scissor;
  const FogParameter& fog = source.GetFogParameter();
  if (object_.SetFogParameter(fog)) settingsChanged_ = true;
  // The shader families are made and deleted with the effect system:
  // look the program up again while there is none.
  if (!settingsChanged_ && object_.shader != nullptr) return;
  settingsChanged_ = false;
  const bool first = layers_[0].texture != nullptr;
  const bool second = first && layers_[1].texture != nullptr;
  object_.material.samplers.clear();
  for (int l = 0; l < (second ? 2 : first ? 1 : 0); ++l) {
    TextureSampler sampler;
    sampler.texture = layers_[l].texture.get();
    sampler.usage = l == 0 ? kTextureUsageAmbient : kTextureUsageDiffuse;
    sampler.minFilter = sampler.magFilter = layers_[l].filter == 0 ? 0 : 1;
    const uint8_t wrap = layers_[l].address == 0 ? 0 : layers_[l].address == 1 ? 1 : 2;
    sampler.wrapS = sampler.wrapT = sampler.wrapR = wrap;
    object_.material.samplers.push_back(sampler);
  }
  BuiltinShader* family = GetEffectShader(SlotForTextures(first, second, combineMode_));
  object_.shader =
      family != nullptr ? SelectFogProgram(family, fog.enable ? 1 : 0, fog.mode) : nullptr;
}

bool RenderBatch::BuildGeometry() {
  if (!indicesWritten_ || vertexCount_ == 0 || indexCount_ == 0) return false;
  GeometryPtr geometry(new Geometry);
  if (!geometry->Build(kPrimitiveTriangleStrip, GetEffectVertexLayout(), vertices_.data(),
                       vertexCount_, indices_.data(), indexCount_, sizeof(uint32_t)))
    return false;
  object_.ownedGeometry = geometry;
  object_.geometry = geometry.get();
  return true;
}

bool RenderBatch::BuildRangeGeometry(uint32_t firstVertex, uint32_t vertexCount,
                                     uint32_t firstIndex, uint32_t indexCount) {
  if (vertexCount == 0 || indexCount == 0 || uint64_t{firstVertex} + vertexCount > vertexCount_ ||
      uint64_t{firstIndex} + indexCount > indexCount_)
    return false;
  // The range's indices count from its own first vertex; unwritten ones
  // (zero) become degenerate joints at that vertex.
  rangeIndices_.assign(indices_.begin() + firstIndex, indices_.begin() + firstIndex + indexCount);
  for (uint32_t& index : rangeIndices_) index = index >= firstVertex ? index - firstVertex : 0;
  GeometryPtr geometry(new Geometry);
  if (!geometry->Build(kPrimitiveTriangleStrip, GetEffectVertexLayout(),
                       vertices_.data() + firstVertex, vertexCount, rangeIndices_.data(),
                       indexCount, sizeof(uint32_t)))
    return false;
  object_.ownedGeometry = geometry;
  object_.geometry = geometry.get();
  return true;
}

// --- NodeInstance -----------------------------------------------------------

NodeInstance::NodeInstance(Root& root, const NodeDefinition& node) : root_(&root), node_(&node) {
  for (const auto& field : node.sharedFields) {
    if (const auto* goal = dynamic_cast<const GoalField*>(field.get()))
      sharedGoals_.push_back(CreateSharedGoalState(*goal));
  }
  for (SharedGoalState& state : sharedGoals_) sharedGoalPointers_.push_back(&state);
}

NodeInstance::~NodeInstance() = default;

void NodeInstance::ResetNode() {
  const NodeCoreParameter& p = node_->core;
  random_.Seed(p.m_use_fixed_seed == 1 ? static_cast<uint32_t>(p.m_fixed_seed)
                                       : NextSharedRandom());
  for (SharedGoalState& state : sharedGoals_) ResetSharedGoalState(state);
  for (AbstractEmitter* emitter : emitters_) emitter->ResetEmitter();
  for (auto& child : children_)
    if (child) child->ResetNode();
}

void NodeInstance::UpdateNode(int32_t frame, uint8_t subStep) {
  visible_.clear();
  for (AbstractEmitter* emitter : emitters_) emitter->UpdateEmitter(frame, subStep);
  for (auto& child : children_)
    if (child) child->UpdateNode(frame, subStep);
}

void NodeInstance::AfterUpdateNode(int32_t frame) {
  for (SharedGoalState& state : sharedGoals_) AdvanceSharedGoalState(state, frame);
  for (AbstractEmitter* emitter : emitters_) emitter->MoveParticles();
  for (auto& child : children_)
    if (child) child->AfterUpdateNode(frame);
}

namespace {

// The category a node kind counts in and the size of one of its pooled
// particle objects.
EffectStatistics::Category& CategoryOf(NodeKind kind, EffectStatistics& statistics,
                                       std::size_t* objectSize) {
  switch (kind) {
    case NodeKind::kNull:
      *objectSize = sizeof(NullParticle);
      return statistics.nulls;
    case NodeKind::kQuad:
      *objectSize = sizeof(QuadParticle);
      return statistics.quads;
    case NodeKind::kStripe:
    case NodeKind::kRibbon:
      *objectSize = sizeof(StripeParticle);
      return statistics.stripes;
    case NodeKind::kModel:
      *objectSize = sizeof(ModelParticle);
      return statistics.particles;
    case NodeKind::kParticle:
      break;
  }
  *objectSize = sizeof(Particle);
  return statistics.particles;
}

}  // namespace

void NodeInstance::CountPool(EffectStatistics& statistics) const {
  std::size_t objectSize = 0;
  EffectStatistics::Category& category = CategoryOf(node_->core.m_kind, statistics, &objectSize);
  uint64_t kept = emitters_.size();
  if (node_->core.m_kind != NodeKind::kRibbon) kept *= PoolOf(node_->core);
  category.kept += kept;
  category.bytes += kept * objectSize;
  for (const auto& child : children_)
    if (child) child->CountPool(statistics);
}

void NodeInstance::CountAlive(EffectStatistics& statistics) const {
  std::size_t objectSize = 0;
  EffectStatistics::Category& category = CategoryOf(node_->core.m_kind, statistics, &objectSize);
  uint64_t alive = 0;
  for (const AbstractEmitter* emitter : visible_) alive += emitter->Alive().size();
  if (const auto* ribbon = dynamic_cast<const RibbonNodeInstance*>(this))
    alive *= static_cast<uint64_t>(ribbon->Segments()) + 1;
  category.alive += alive;
  for (const auto& child : children_)
    if (child) child->CountAlive(statistics);
}

NullNodeInstance::NullNodeInstance(Root& root, const NodeDefinition& node)
    : NodeInstance(root, node) {
  for (const NodeDefinition* child : node.children)
    children_.push_back(CreateNodeInstance(root, *child));
}

void NullNodeInstance::BuildGeometry() {
  // Null particles hand their draw frame, colour and alpha to their
  // children's particles: placed before any child writes. The drawing
  // children are built by the root in draw order.
  for (AbstractEmitter* emitter : visible_) emitter->PrepareEmitterDraw();
  for (auto& child : children_)
    if (child && !child->Draws()) child->BuildGeometry();
}

// --- Quadrilateral instances --------------------------------------------------

QuadrilateralNodeInstance::QuadrilateralNodeInstance(Root& root, const NodeDefinition& node)
    : NodeInstance(root, node) {
  root.AddDrawInstance(this);
}

void QuadrilateralNodeInstance::AllocateBuffers(RenderBatch& batch) {
  const uint64_t n = uint64_t{Feeding(emitters_)} * PoolOf(node_->core);
  const uint64_t limit = kMaxBatchCount / 6;
  const auto count = static_cast<uint32_t>(std::min(n, limit));
  batch_ = &batch;
  slice_ = batch.Reserve(4 * count, 6 * count);
  sorted_.reserve(count);
}

void QuadrilateralNodeInstance::BuildGeometry() {
  if (batch_ == nullptr || batch_->Vertices() == nullptr) return;
  EffectVertex* out = batch_->Vertices() + slice_.firstVertex;
  const EffectVertex* end = batch_->Vertices() + batch_->VertexCount();
  if (root_->DepthSorted()) {
    sorted_.clear();
    for (AbstractEmitter* emitter : visible_) {
      emitter->PrepareEmitterDraw();
      for (Particle* particle : emitter->Alive()) {
        particle->ComputeDepth();
        sorted_.push_back(particle);
      }
    }
    std::sort(sorted_.begin(), sorted_.end(),
              [](const Particle* a, const Particle* b) { return a->m_depth < b->m_depth; });
    for (const Particle* particle : sorted_) {
      if (out + 4 > end) break;
      WriteQuad(*particle, out);
      out += 4;
    }
    return;
  }
  uint32_t written = 0;
  for (AbstractEmitter* emitter : visible_) {
    emitter->PrepareEmitterDraw();
    for (const Particle* particle : emitter->Alive()) {
      if (out + 4 > end) break;
      WriteQuad(*particle, out);
      out += 4;
      ++written;
    }
  }
  if (written == 0) return;
  WriteQuadStrip(slice_.firstVertex, written, batch_->Indices() + slice_.firstIndex);
  batch_->MarkIndicesWritten();
}

void QuadrilateralNodeInstance::GetDepthRange(std::vector<float>& low, std::vector<float>& high) {
  if (sorted_.empty()) return;
  low.push_back(sorted_.front()->m_depth);
  high.push_back(sorted_.back()->m_depth);
}

void QuadrilateralNodeInstance::DrawRange(float low, float high) {
  if (batch_ == nullptr || sorted_.empty()) return;
  auto key = [](const Particle* p, float value) { return p->m_depth < value; };
  const auto b = static_cast<uint32_t>(std::lower_bound(sorted_.begin(), sorted_.end(), low, key) -
                                       sorted_.begin());
  const auto e = static_cast<uint32_t>(std::lower_bound(sorted_.begin(), sorted_.end(), high, key) -
                                       sorted_.begin());
  if (e <= b) return;
  // The slice's strip numbers its vertices from the slice's own first
  // quad, the one its geometry starts at.
  const uint32_t first = slice_.firstVertex + 4 * b;
  const uint32_t indices = WriteQuadStrip(first, e - b, batch_->Indices() + slice_.firstIndex);
  if (batch_->BuildRangeGeometry(first, 4 * (e - b), slice_.firstIndex, indices))
    root_->Submit(batch_->Object());
}

void ParticleNodeInstance::WriteQuad(const Particle& particle, EffectVertex* out) {
  WriteSpriteQuad(particle, node_->core.m_texture_setting, out);
  if (!root_->HeatHaze() || out[0].color[3] == 0.0f) return;
  for (int i = 0; i < 4; ++i)
    root_->ExtendBounds({out[i].position[0], out[i].position[1], out[i].position[2]});
}

void QuadNodeInstance::WriteQuad(const Particle& particle, EffectVertex* out) {
  const float alpha = particle.GetParticleAlpha();
  if (alpha == 0.0f) {
    std::memset(out, 0, sizeof(EffectVertex) * 4);
    return;
  }
  const auto& quad = static_cast<const QuadParticle&>(particle);
  const TextureUv uv =
      EvaluateTextureSetting(node_->core.m_texture_setting, particle.m_age, particle.m_random.s3);
  const NodeCoreParameter& p = node_->core;
  const math::Vector3 parentColour = particle.m_parent->GetColor();
  static constexpr bool kUMax[4] = {false, true, false, true};
  static constexpr bool kVMax[4] = {true, true, false, false};
  // The colour block of each corner point (lower-left, lower-right,
  // upper-left, upper-right): the blocks run across the quad's diagonal,
  // the first at the lower-left and the last at the upper-right corner.
  static constexpr int kBlockOfCorner[4] = {0, 2, 1, 3};
  for (int k = 0; k < 4; ++k) {
    math::Vector3 colour = particle.GetParticleColor();
    if (quad.m_quad != nullptr) {
      // Each corner takes its own colour block (the last one for all with
      // a single colour), offset by its random draw.
      const int block = quad.m_quad->singleColour != 0 ? 3 : kBlockOfCorner[k];
      const ColourBlock& c = quad.m_quad->colours[block];
      const math::Vector3 base =
          (p.m_color_mode == 1 ? c.curve.Evaluate3(static_cast<float>(particle.m_age)) : c.colour) +
          quad.m_corner_color_offsets[block];
      colour = base + (parentColour - base) * p.m_color_inherit;
    }
    const math::Vector3 corner = quad.CornerAt(k);
    SetVertex(out[k], corner, colour, alpha);
    PutQuadCorner(uv, kUMax[k], kVMax[k], out[k]);
    if (root_->HeatHaze()) root_->ExtendBounds(corner);
  }
}

// --- Stripe and ribbon instances ----------------------------------------------

StripeNodeInstance::StripeNodeInstance(Root& root, const NodeDefinition& node)
    : NodeInstance(root, node), stripe_(dynamic_cast<const StripeParameter*>(node.kind.get())) {
  const int32_t word = stripe_ != nullptr ? stripe_->subdivision : 0;
  subdivision_ = word >= 2 ? std::min(word - 1, 64) : 0;
  root.AddDrawInstance(this);
}

uint32_t StripeNodeInstance::PairsPerEmitter() const {
  const uint64_t p = PoolOf(node_->core);
  const uint64_t pairs = p == 0 ? 0 : p + (p - 1) * static_cast<uint64_t>(subdivision_);
  return static_cast<uint32_t>(std::min<uint64_t>(pairs, kMaxBatchCount / 4));
}

void StripeNodeInstance::AllocateBuffers(RenderBatch& batch) {
  const uint64_t e = Feeding(emitters_);
  const uint64_t pairs = uint64_t{PairsPerEmitter()} * e;
  batch_ = &batch;
  reservedVertices_ = static_cast<uint32_t>(std::min<uint64_t>(2 * pairs, kMaxBatchCount));
  reservedIndices_ = static_cast<uint32_t>(std::min<uint64_t>(2 * (pairs + e), kMaxBatchCount));
  const bool firstOfBatch = batch.IndexCount() == 0;
  slice_ = batch.Reserve(reservedVertices_, reservedIndices_);
  if (firstOfBatch && reservedIndices_ > 0) --reservedIndices_;
}

void StripeNodeInstance::WritePair(EffectVertex* out, const math::Vector3& a,
                                   const math::Vector3& b, const math::Vector3& colour, float alpha,
                                   float h, const TextureUv& uv) {
  SetVertex(out[0], a, colour, alpha);
  SetVertex(out[1], b, colour, alpha);
  for (int side = 0; side < 2; ++side) {
    for (int l = 0; l < 2; ++l) {
      const LayerUv& layer = uv.layers[l];
      const float u = side == 0 ? layer.current.u_max : layer.current.u_min;
      const float un = side == 0 ? layer.next.u_max : layer.next.u_min;
      const float v = layer.current.v_min + (layer.current.v_max - layer.current.v_min) * h;
      const float vn = layer.next.v_min + (layer.next.v_max - layer.next.v_min) * h;
      PutLayerCorner(layer, u, v, un, vn, &out[side].uv[l * 3]);
    }
  }
  root_->ExtendBounds(a);
  root_->ExtendBounds(b);
}

uint32_t StripeNodeInstance::WriteEmitter(AbstractEmitter& emitter, EffectVertex* out) {
  if (emitter.Alive().size() < 2) return 0;
  emitter.PrepareEmitterDraw();
  auto& stripe = static_cast<StripeEmitter&>(emitter);
  if (stripe.Alpha() == 0.0f) return 0;
  const TextureUv uv = EvaluateTextureSetting(node_->core.m_texture_setting, emitter.LocalTime(),
                                              stripe.TextureSeed());
  const std::vector<Particle*>& points = emitter.Alive();
  const auto n = static_cast<uint32_t>(points.size());
  auto edge = [&](uint32_t i, int side) {
    return static_cast<const StripeParticle*>(points[i])->m_edges[side];
  };
  auto colourAt = [&](float h) {
    return stripe.StartColour() + (stripe.EndColour() - stripe.StartColour()) * h;
  };
  const float last = static_cast<float>(n - 1);
  uint32_t pairs = 0;
  auto put = [&](const math::Vector3& a, const math::Vector3& b, float h) {
    WritePair(out + 2 * pairs, a, b, colourAt(h), stripe.Alpha(), h, uv);
    ++pairs;
  };
  if (n == 2 || subdivision_ == 0) {
    for (uint32_t i = 0; i < n; ++i) put(edge(i, 0), edge(i, 1), static_cast<float>(i) / last);
    return pairs;
  }
  // Each edge follows its own chain of Hermite segments through the
  // points.
  HermiteSegment seg[2];
  put(edge(0, 0), edge(0, 1), 0.0f);
  for (uint32_t k = 0; k + 1 < n; ++k) {
    for (int side = 0; side < 2; ++side) {
      if (k == 0)
        seg[side] = HermiteSegment::FromThree(edge(0, side), edge(1, side), edge(2, side));
      else if (k + 2 < n)
        seg[side] = HermiteSegment::Continue(seg[side], edge(k + 1, side), edge(k + 2, side));
      else
        seg[side] = HermiteSegment::End(seg[side], edge(k + 1, side));
    }
    const float h0 = static_cast<float>(k) / last, h1 = static_cast<float>(k + 1) / last;
    for (int32_t j = 1; j <= subdivision_; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(subdivision_);
      put(seg[0].At(t), seg[1].At(t), h0 + (h1 - h0) * t);
    }
    put(edge(k + 1, 0), edge(k + 1, 1), h1);
  }
  return pairs;
}

void StripeNodeInstance::BuildGeometry() {
  if (batch_ == nullptr || batch_->Vertices() == nullptr || reservedVertices_ == 0) return;
  const uint32_t perEmitter = PairsPerEmitter();
  uint32_t v = slice_.firstVertex;
  uint32_t* index = batch_->Indices() + slice_.firstIndex;
  const uint32_t* indexEnd = index + reservedIndices_;
  const uint32_t vertexEnd = slice_.firstVertex + reservedVertices_;
  bool wrote = false;
  for (AbstractEmitter* emitter : visible_) {
    if (v + 2 * perEmitter > vertexEnd) break;
    const uint32_t pairs = WriteEmitter(*emitter, batch_->Vertices() + v);
    if (pairs == 0) continue;
    const uint32_t needed = 2 * pairs + (v != 0 ? 2 : 1);
    if (needed > static_cast<uint32_t>(indexEnd - index)) break;
    if (v != 0) *index++ = v;
    for (uint32_t i = 0; i < pairs; ++i, v += 2) {
      *index++ = v;
      *index++ = v + 1;
    }
    *index++ = v - 1;
    wrote = true;
  }
  if (wrote) batch_->MarkIndicesWritten();
}

void StripeNodeInstance::Submit() {
  if (batch_ == nullptr || reservedVertices_ == 0 || reservedIndices_ == 0) return;
  if (batch_->BuildRangeGeometry(slice_.firstVertex, reservedVertices_, slice_.firstIndex,
                                 reservedIndices_))
    root_->Submit(batch_->Object());
}

RibbonNodeInstance::RibbonNodeInstance(Root& root, const NodeDefinition& node)
    : StripeNodeInstance(root, node) {
  // A ribbon of no segment would divide by zero: one at least.
  const int32_t word = stripe_ != nullptr ? stripe_->subdivision : 1;
  segments_ = std::clamp(word, 1, 256);
}

uint32_t RibbonNodeInstance::PairsPerEmitter() const {
  return static_cast<uint32_t>(segments_ + 1);
}

uint32_t RibbonNodeInstance::WriteEmitter(AbstractEmitter& emitter, EffectVertex* out) {
  if (emitter.Alive().empty() || emitter.LocalTime() <= 1) return 0;
  emitter.PrepareEmitterDraw();
  auto& ribbon = static_cast<StripeEmitter&>(emitter);
  if (ribbon.Alpha() == 0.0f) return 0;
  const auto* block = dynamic_cast<const RibbonParameter*>(stripe_);
  const TextureUv uv = EvaluateTextureSetting(node_->core.m_texture_setting, emitter.LocalTime(),
                                              ribbon.TextureSeed());
  const auto& end = *static_cast<const StripeParticle*>(emitter.Alive().front());
  const IParentable& parent = emitter.Parent();
  HermiteSegment band;
  band.p0 = parent.GetDrawPosition();
  band.t0 = math::Normalize(parent.GetMovement()) * (block ? block->parentTangentScale : 0.0f);
  band.p1 = end.m_draw_position;
  band.t1 = math::Normalize(end.m_world_movement) * (block ? block->particleTangentScale : 0.0f);
  const auto g = static_cast<float>(segments_);
  math::Vector3 points[257];
  for (int32_t k = 0; k <= segments_; ++k)
    points[k] = k == 0 ? band.p0 : k == segments_ ? band.p1 : band.At(static_cast<float>(k) / g);
  for (int32_t i = 0; i <= segments_; ++i) {
    const math::Vector3& p = points[i];
    const math::Vector3& q = i < segments_ ? points[i + 1] : points[i - 1];
    const math::Vector3 w = end.GetRibbonWidthVector(p, q, i == 0);
    const float h = static_cast<float>(i) / g;
    WritePair(out + 2 * i, p + w, p - w,
              ribbon.StartColour() + (ribbon.EndColour() - ribbon.StartColour()) * h,
              ribbon.Alpha(), h, uv);
  }
  return static_cast<uint32_t>(segments_ + 1);
}

// --- Model instances ------------------------------------------------------------

ModelNodeInstance::ModelNodeInstance(Root& root, const NodeDefinition& node)
    : NodeInstance(root, node) {
  root.AddModelInstance(this);
}

void ModelNodeInstance::BuildGeometry() {
  sorted_.clear();
  for (AbstractEmitter* emitter : visible_) emitter->PrepareEmitterDraw();
  if (!root_->DepthSorted()) return;
  for (AbstractEmitter* emitter : visible_) {
    for (Particle* particle : emitter->Alive()) {
      particle->ComputeDepth();
      sorted_.push_back(particle);
    }
  }
  std::sort(sorted_.begin(), sorted_.end(),
            [](const Particle* a, const Particle* b) { return a->m_depth < b->m_depth; });
}

void ModelNodeInstance::GetDepthRange(std::vector<float>& low, std::vector<float>& high) {
  if (sorted_.empty()) return;
  low.push_back(sorted_.front()->m_depth);
  high.push_back(sorted_.back()->m_depth);
}

void ModelNodeInstance::DrawRange(float low, float high) {
  auto key = [](const Particle* p, float value) { return p->m_depth < value; };
  auto first = std::lower_bound(sorted_.begin(), sorted_.end(), low, key);
  const auto last = std::lower_bound(first, sorted_.end(), high, key);
  for (; first != last; ++first) DrawModelParticle(**first);
}

void ModelNodeInstance::DrawAllModelParticles() {
  for (AbstractEmitter* emitter : visible_)
    for (const Particle* particle : emitter->Alive()) DrawModelParticle(*particle);
}

void ModelNodeInstance::DrawModelParticle(const Particle& particle) {
  const auto& model = static_cast<const ModelParticle&>(particle);
  ModelDrawer* drawer = root_->GetModelDrawer(model.m_model_index);
  if (drawer == nullptr || drawer->GetScene() == nullptr || model.m_age < 1) return;
  // The model's clock follows the particle's age, at 30 frames a second,
  // looping.
  if (RenderNode* top = drawer->GetScene()->GetRoot()) {
    top->animationLoop = true;
    RenderNode::SetAnimationTimeRecursive(top, static_cast<float>(model.m_age) * 0.033333f, false);
  }
  const Mat3& m = model.m_draw_matrix;
  const math::Vector3& t = model.m_draw_position;
  drawer->SetMatrix(
      math::Matrix4x4::FromRows({m.m[0], m.m[1], m.m[2], 0.0f}, {m.m[3], m.m[4], m.m[5], 0.0f},
                                {m.m[6], m.m[7], m.m[8], 0.0f}, {t.x, t.y, t.z, 1.0f}));
  root_->DrawIntoLayer(*drawer);
}

std::unique_ptr<NodeInstance> CreateNodeInstance(Root& root, const NodeDefinition& node) {
  switch (node.core.m_kind) {
    case NodeKind::kNull:
      return std::make_unique<NullNodeInstance>(root, node);
    case NodeKind::kQuad:
      return std::make_unique<QuadNodeInstance>(root, node);
    case NodeKind::kParticle:
      return std::make_unique<ParticleNodeInstance>(root, node);
    case NodeKind::kStripe:
      return std::make_unique<StripeNodeInstance>(root, node);
    case NodeKind::kRibbon:
      return std::make_unique<RibbonNodeInstance>(root, node);
    case NodeKind::kModel:
      return std::make_unique<ModelNodeInstance>(root, node);
  }
  return nullptr;
}

}  // namespace dav::effect
