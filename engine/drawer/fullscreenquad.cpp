#include "engine/drawer/fullscreenquad.h"

#include "engine/renderer/renderer.h"
#include "engine/renderer/shaderset.h"
#include "engine/scenegraph/geometry.h"

namespace dav {
namespace {

constexpr uint16_t kQuadIndices[] = {0, 1, 2, 0, 2, 3};
constexpr uint32_t kNoTransparency = 0;
constexpr uint32_t kTransparencyAlpha = 1;
constexpr uint32_t kTransparencyInverted = 2;

}  // namespace

void FullScreenQuad::Update() {
  TextureDrawerBase::Update();

  const float w = halfSize[0];
  const float h = halfSize[1];
  const float uLeft = flipU ? 1.0f : 0.0f;
  const float uRight = 1.0f - uLeft;
  const float corners[4][4] = {
      {-w, h, uLeft, 0.0f}, {-w, -h, uLeft, 1.0f}, {w, -h, uRight, 1.0f}, {w, h, uRight, 0.0f}};
  SpriteVertex vertices[4];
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
  BuildGeometry(kPrimitiveTriangles, GetSpriteVertexLayout(), vertices, 4, kQuadIndices, 6);

  renderObject.renderState.m_cull_face_enable = true;
  renderObject.renderState.m_depth_test_enable = false;
  uint32_t transparencyMode = kNoTransparency;
  for (const AuxiliaryTexture& entry : auxiliaryTextures) {
    if (entry.kind != kTextureUsageTransparent) continue;
    transparencyMode = invertAlphaTexture ? kTransparencyInverted : kTransparencyAlpha;
    break;
  }
  renderObject.shader =
      GetFullScreenQuadShaderProgram(renderObject, cornerColors, transparencyMode);
}

void FullScreenQuad::ReleaseDeviceObjects() {
  renderObject.ownedGeometry.reset();
  renderObject.geometry = nullptr;
  renderObject.shader = nullptr;
  renderObject.GetMaterial().samplers.clear();
  textureBinding.texture = nullptr;
  paletteTexture = nullptr;
  auxiliaryTextures.clear();
  dirty = true;
}

FullScreenClear::FullScreenClear() {
  SetDepth(1.0f);
  if (renderObject.SetBlendMode(0)) dirty = true;  // blending off, depth writes on
  if (renderObject.renderState.m_depth_test_enable) {
    renderObject.renderState.m_depth_test_enable = false;
    dirty = true;
  }
  SetColor(0.0f, 0.0f, 0.0f, 0.0f);
}

void FullScreenClear::SetDepth(float d) {
  if (d == depth) return;
  depth = d;
  BuildQuad();
}

void FullScreenClear::BuildQuad() {
  const float positions[4][3] = {
      {-1.0f, 1.0f, depth}, {-1.0f, -1.0f, depth}, {1.0f, -1.0f, depth}, {1.0f, 1.0f, depth}};
  BuildGeometry(kPrimitiveTriangles, GetPositionVertexLayout(), positions, 4, kQuadIndices, 6);
}

void FullScreenClear::Update() {
  DrawerBase::Update();
  // A clear made before graphics start-up has a quad without buffers.
  if (renderObject.geometry && !renderObject.geometry->vertexBuffer && Renderer::GetInstance())
    BuildQuad();
  renderObject.shader = GetClearShaderProgram();
}

}  // namespace dav
