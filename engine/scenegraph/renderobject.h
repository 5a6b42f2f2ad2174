#pragma once
// One drawable mesh instance: a render node with a geometry, a material,
// the program it is drawn with, a fixed-function render state, two sort
// keys and five optional shared parameter blocks (colour matrix, rim
// light, hemisphere light, fog, overglow). An absent block means its
// default, which the Get...Parameter readers return instead of null.
//
// Render objects come from a block pool (operator new/delete): drawers
// instantiate thousands per frame as pooled copies of their templates.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/math/matrix4x4.h"
#include "engine/renderer/pixelrect.h"
#include "engine/renderer/shader.h"
#include "engine/scenegraph/geometry.h"
#include "engine/scenegraph/material.h"
#include "engine/scenegraph/rendernode.h"
#include "engine/scenegraph/renderstate.h"

namespace dav {

class BlockPool;

class RenderObject : public RenderNode {
 public:
  RenderObject() = default;
  // Copies every field; the optional blocks and the owned geometry are
  // shared with the source.
  RenderObject(const RenderObject& other);
  // Instantiation of a template: the render-node assignment, then
  // geometry, material, shared material, shader, sort keys, render state
  // and scissor; the colour matrix, fog and overglow are copied into blocks of
  // the target's own when their effective values differ; rim and
  // hemisphere light are not copied.
  RenderObject& operator=(const RenderObject& other);
  ~RenderObject() override;

  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);
  // Returns the pool's free blocks to the heap.
  static void ReleasePool();
  static BlockPool& GetPool();
  // Installs the sampler source through which shader programs bind the
  // textures of the material in use. DrawRenderObject does it before the
  // first object is drawn; code that draws render objects by other paths,
  // or replaced the source, calls it itself.
  static void InstallMaterialSamplerSource();

  // The material in use: the shared one when set, else the object's own.
  const Material& GetMaterial() const { return sharedMaterial ? *sharedMaterial : material; }
  Material& GetMaterial() { return sharedMaterial ? *sharedMaterial : material; }

  // Effective blocks (defaults when unset).
  const math::Matrix4x4& GetColorMatrix() const;
  const RimLightParameter& GetRimLightParameter() const;
  const HemisphereLightParameter& GetHemisphereLightParameter() const;
  const FogParameter& GetFogParameter() const;
  const OverglowParameter& GetOverglowParameter() const;
  static const RimLightParameter& DefaultRimLightParameter();
  static const HemisphereLightParameter& DefaultHemisphereLightParameter();
  static const FogParameter& DefaultFogParameter();
  static const OverglowParameter& DefaultOverglowParameter();

  // Each compares with the effective value first; on a difference the
  // object's own block (made when missing) takes the value in place, so
  // copies sharing the block see it too. True when something changed.
  bool SetColorMatrix(const math::Matrix4x4& value);
  bool SetRimLightParameter(const RimLightParameter& value);
  bool SetHemisphereLightParameter(const HemisphereLightParameter& value);
  bool SetFogParameter(const FogParameter& value);
  bool SetOverglowParameter(const OverglowParameter& value);

  // The index-th sampler (from 0) of the material with that usage, or null.
  static const TextureSampler* FindTextureBinding(const Material& material, uint8_t usage,
                                                  uint32_t index = 0);

  // Blend modes: 0 blending off, depth writes on (equations and factors
  // kept); 1 premultiplied normal, 2 additive, 3 subtractive, 4 multiply,
  // 5 inverse, each blending on with depth writes off; above 5 blending on,
  // depth writes off, equations and factors kept. True when a byte changed.
  bool SetBlendMode(int mode);

  // Whether the object is drawn: its own flag, and-ed up the parent chain
  // while inheriting visibility.
  bool IsVisibleInHierarchy() const { return IsVisibleInTree(); }

  // Not owning; normally the same object as ownedGeometry.
  Geometry* geometry = nullptr;
  GeometryPtr ownedGeometry;
  Material material;
  Material* sharedMaterial = nullptr;  // not owned; wins over `material`
  Shader* shader = nullptr;            // not owned
  int32_t priority = 0;                // primary sort key
  int32_t secondaryKey = 0;
  RenderState renderState;
  // When set, the object writes only inside `scissor` (target pixels).
  bool hasScissor = false;
  PixelRect scissor;
  std::shared_ptr<math::Matrix4x4> m_color_matrix;
  std::shared_ptr<RimLightParameter> m_rim_light_parameter;
  std::shared_ptr<HemisphereLightParameter> m_hemisphere_light_parameter;
  std::shared_ptr<FogParameter> m_fog_parameter;
  std::shared_ptr<OverglowParameter> m_overglow_parameter;
};

}  // namespace dav
