#include "engine/scenegraph/renderobject.h"

#include <span>

#include "engine/renderer/cgglprogram.h"
#include "engine/scenegraph/blockpool.h"

namespace dav {
namespace {

// Immortal (see geometry.cpp).
BlockPool& Pool() {
  static BlockPool* pool = new BlockPool(sizeof(RenderObject));
  return *pool;
}

struct PoolReleaseAtExit {
  ~PoolReleaseAtExit() { Pool().Release(); }
} g_releaseAtExit;

std::span<const TextureSampler> MaterialSamplers(const RenderObject& object) {
  return object.GetMaterial().samplers;
}

// Copies `source` into `*block` when the effective values differ, making
// the block when there is none.
template <typename T>
bool AssignBlock(std::shared_ptr<T>* block, const T& current, const T& value) {
  if (current == value) return false;
  if (*block) {
    **block = value;
  } else {
    *block = std::make_shared<T>(value);
  }
  return true;
}

bool SameMatrix(const math::Matrix4x4& a, const math::Matrix4x4& b) {
  return math::Matrix4x4::Equals(a, b);
}

}  // namespace

void RenderObject::InstallMaterialSamplerSource() { SetMaterialSamplerSource(&MaterialSamplers); }

RenderObject::RenderObject(const RenderObject& other) = default;

RenderObject& RenderObject::operator=(const RenderObject& other) {
  if (this == &other) return *this;
  RenderNode::operator=(other);
  geometry = other.geometry;
  ownedGeometry = other.ownedGeometry;
  material = other.material;
  sharedMaterial = other.sharedMaterial;
  shader = other.shader;
  priority = other.priority;
  secondaryKey = other.secondaryKey;
  renderState = other.renderState;
  hasScissor = other.hasScissor;
  scissor = other.scissor;
  if (!SameMatrix(GetColorMatrix(), other.GetColorMatrix())) {
    SetColorMatrix(other.GetColorMatrix());
  }
  SetFogParameter(other.GetFogParameter());
  SetOverglowParameter(other.GetOverglowParameter());
  return *this;
}

RenderObject::~RenderObject() = default;

void* RenderObject::operator new(size_t size) {
  if (size > Pool().GetBlockSize()) return ::operator new(size);
  return Pool().Allocate();
}

void RenderObject::operator delete(void* block, size_t size) {
  if (!block) return;
  if (size > Pool().GetBlockSize()) {
    ::operator delete(block);
    return;
  }
  Pool().Free(block);
}

void RenderObject::ReleasePool() { Pool().Release(); }

BlockPool& RenderObject::GetPool() { return Pool(); }

const math::Matrix4x4& RenderObject::GetColorMatrix() const {
  return m_color_matrix ? *m_color_matrix : math::Matrix4x4::Identity();
}

const RimLightParameter& RenderObject::DefaultRimLightParameter() {
  static const RimLightParameter value;
  return value;
}

const HemisphereLightParameter& RenderObject::DefaultHemisphereLightParameter() {
  static const HemisphereLightParameter value;
  return value;
}

const FogParameter& RenderObject::DefaultFogParameter() {
  static const FogParameter value;
  return value;
}

const OverglowParameter& RenderObject::DefaultOverglowParameter() {
  static const OverglowParameter value;
  return value;
}

const RimLightParameter& RenderObject::GetRimLightParameter() const {
  return m_rim_light_parameter ? *m_rim_light_parameter : DefaultRimLightParameter();
}

const HemisphereLightParameter& RenderObject::GetHemisphereLightParameter() const {
  return m_hemisphere_light_parameter ? *m_hemisphere_light_parameter
                                      : DefaultHemisphereLightParameter();
}

const FogParameter& RenderObject::GetFogParameter() const {
  return m_fog_parameter ? *m_fog_parameter : DefaultFogParameter();
}

const OverglowParameter& RenderObject::GetOverglowParameter() const {
  return m_overglow_parameter ? *m_overglow_parameter : DefaultOverglowParameter();
}

bool RenderObject::SetColorMatrix(const math::Matrix4x4& value) {
  if (SameMatrix(GetColorMatrix(), value)) return false;
  if (m_color_matrix) {
    *m_color_matrix = value;
  } else {
    m_color_matrix = std::make_shared<math::Matrix4x4>(value);
  }
  return true;
}

bool RenderObject::SetRimLightParameter(const RimLightParameter& value) {
  return AssignBlock(&m_rim_light_parameter, GetRimLightParameter(), value);
}

bool RenderObject::SetHemisphereLightParameter(const HemisphereLightParameter& value) {
  return AssignBlock(&m_hemisphere_light_parameter, GetHemisphereLightParameter(), value);
}

bool RenderObject::SetFogParameter(const FogParameter& value) {
  return AssignBlock(&m_fog_parameter, GetFogParameter(), value);
}

bool RenderObject::SetOverglowParameter(const OverglowParameter& value) {
  return AssignBlock(&m_overglow_parameter, GetOverglowParameter(), value);
}

const TextureSampler* RenderObject::FindTextureBinding(const Material& material, uint8_t usage,
                                                       uint32_t index) {
  for (const TextureSampler& sampler : material.samplers) {
    if (sampler.usage != usage) continue;
    if (index == 0) return &sampler;
    --index;
  }
  return nullptr;
}

bool RenderObject::SetBlendMode(int mode) {
  RenderState next = renderState;
  next.m_blend_enable = mode != 0;
  next.m_depth_mask = mode == 0;
  struct Blend {
    uint8_t equationRgb, equationAlpha, srcRgb, dstRgb, srcAlpha, dstAlpha;
  };
  static const Blend kModes[] = {
      {0, 0, 1, 7, 1, 7},  // 1 premultiplied normal
      {0, 0, 1, 1, 1, 7},  // 2 additive
      {2, 0, 6, 1, 1, 7},  // 3 subtractive
      {0, 0, 0, 2, 0, 6},  // 4 multiply
      {0, 0, 5, 0, 1, 7},  // 5 inverse
  };
  if (mode >= 1 && mode <= 5) {
    const Blend& b = kModes[mode - 1];
    next.m_blend_equation_rgb = b.equationRgb;
    next.m_blend_equation_alpha = b.equationAlpha;
    next.m_blend_src_factor_rgb = b.srcRgb;
    next.m_blend_dst_factor_rgb = b.dstRgb;
    next.m_blend_src_factor_alpha = b.srcAlpha;
    next.m_blend_dst_factor_alpha = b.dstAlpha;
  }
  if (next == renderState) return false;
  renderState = next;
  return true;
}

}  // namespace dav
