#include "engine/layer/fullscreenquad.h"

#include "engine/renderer/shaderset.h"
#include "engine/scenegraph/geometry.h"

namespace dav {

FullScreenQuad::FullScreenQuad() {
  cornerColors.Reset(0);
  // 2-D drawers do not cull; the quad turns culling on when it builds.
  renderObject.renderState.m_cull_face_enable = false;
}

void FullScreenQuad::Update() {
  DrawerBase::Update();
  renderObject.SetColorMatrix(ColorCorrectionMatrix(colorCorrection));

  Material& material = renderObject.GetMaterial();
  material.samplers.clear();
  material.samplers.push_back(textureBinding);
  uint32_t transparencyMode = 0;
  for (const AuxiliaryTexture& aux : auxiliaryTextures) {
    if (aux.kind != kTextureUsageTransparent) continue;
    TextureSampler sampler = textureBinding;
    sampler.texture = aux.texture;
    sampler.usage = aux.kind;
    material.samplers.push_back(sampler);
    transparencyMode = invertAlphaTexture ? 2 : 1;
    break;
  }

  const float w = halfSize[0];
  const float h = halfSize[1];
  const float uLeft = flipU ? 1.0f : 0.0f;
  const float uRight = 1.0f - uLeft;
  const float corners[4][4] = {
      {-w, h, uLeft, 0.0f}, {-w, -h, uLeft, 1.0f}, {w, -h, uRight, 1.0f}, {w, h, uRight, 0.0f}};
  std::vector<SpriteVertex> vertices(4);
  for (int i = 0; i < 4; ++i) {
    SpriteVertex& v = vertices[i];
    v.x = corners[i][0];
    v.y = corners[i][1];
    v.z = 0.0f;
    v.r = cornerColors.colors[i][0];
    v.g = cornerColors.colors[i][1];
    v.b = cornerColors.colors[i][2];
    v.a = cornerColors.colors[i][3];
    v.u = corners[i][2];
    v.v = corners[i][3];
  }
  static const std::vector<uint16_t> kIndices = {0, 1, 2, 0, 2, 3};
  auto* geometry = new Geometry(kPrimitiveTriangles, vertices, kIndices);
  renderObject.ownedGeometry.reset(geometry);
  renderObject.geometry = geometry;

  renderObject.renderState.m_cull_face_enable = true;
  renderObject.renderState.m_depth_test_enable = false;
  renderObject.shader =
      GetFullScreenQuadShaderProgram(renderObject, cornerColors, transparencyMode);
}

void FullScreenQuad::ReleaseDeviceObjects() {
  renderObject.ownedGeometry.reset();
  renderObject.geometry = nullptr;
  renderObject.shader = nullptr;
  renderObject.GetMaterial().samplers.clear();
  textureBinding.texture = nullptr;
  auxiliaryTextures.clear();
  dirty = true;
}

}  // namespace dav
