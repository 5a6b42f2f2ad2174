#include "engine/posteffect/posteffectdrawers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/renderer/devicetexture.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/shaderset.h"
#include "engine/scenegraph/geometry.h"

namespace dav {
namespace {

// One triangle over the whole target: clip-space corners and texture
// coordinates such that the screen square maps onto the texture with v 0
// at the top edge.
constexpr float kTrianglePositions[3][3] = {{-1, -3, 0}, {-1, 1, 0}, {3, 1, 0}};
constexpr float kTriangleCoordinates[3][2] = {{0, 2}, {0, 0}, {2, 0}};
constexpr uint16_t kTriangleIndices[] = {2, 1, 0};
constexpr uint16_t kQuadIndices[] = {0, 1, 2, 0, 2, 3};

constexpr uint8_t kWrapMirroredRepeat = 1;
constexpr uint8_t kWrapClamp = 2;
constexpr uint8_t kFilterLinear = 1;
constexpr float kFullTurn = 6.2831855f;
constexpr float kDegreesPerRadian = 180.0f / std::numbers::pi_v<float>;
constexpr int kBlurTaps = 7;
constexpr float kNoiseScroll = 256.0f;
constexpr uint8_t kStencilEqual = 5;
constexpr uint32_t kHazeStencil = 255;

VertexLayout MakeLayout(std::initializer_list<std::pair<uint8_t, uint8_t>> attributes) {
  VertexLayout layout;
  for (const auto& [count, semantic] : attributes) {
    layout.AddAttribute(count, kVertexElementFloat, semantic);
  }
  return layout;
}

// Position, texture coordinate, (threshold, 0).
const VertexLayout& BrightPassLayout() {
  static const VertexLayout layout = MakeLayout({{3, 0}, {2, 8}, {2, 9}});
  return layout;
}
// Position, the four tap weights, seven tap coordinates.
const VertexLayout& BlurLayout() {
  static const VertexLayout layout =
      MakeLayout({{3, 0}, {4, 1}, {2, 8}, {2, 9}, {2, 10}, {2, 11}, {2, 12}, {2, 13}, {2, 14}});
  return layout;
}
// Position, texture coordinate.
const VertexLayout& HeatHazeLayout() {
  static const VertexLayout layout = MakeLayout({{3, 0}, {2, 8}});
  return layout;
}

// Culling on, depth test off, optionally the stencil test off.
void FullScreenState(RenderObject& object, bool stencilOff) {
  object.renderState.m_cull_face_enable = true;
  object.renderState.m_depth_test_enable = false;
  if (stencilOff) object.renderState.m_stencil_test_enable = false;
}

void LinearClamped(TextureSampler& sampler, uint8_t wrap) {
  sampler.wrapS = sampler.wrapT = sampler.wrapR = wrap;
  sampler.minFilter = sampler.magFilter = kFilterLinear;
}

// Texture coordinates of the triangle shifted by (du, dv).
struct ScreenVertex {
  float x, y, z, u, v, r, g, b, a;
};

void ScreenTriangle(ScreenVertex (&out)[3], float du = 0, float dv = 0) {
  for (int i = 0; i < 3; ++i) {
    out[i] = {kTrianglePositions[i][0],
              kTrianglePositions[i][1],
              kTrianglePositions[i][2],
              kTriangleCoordinates[i][0] + du,
              kTriangleCoordinates[i][1] + dv,
              0,
              0,
              0,
              0};
  }
}

}  // namespace

const VertexLayout& GetScreenPassVertexLayout() {
  static const VertexLayout layout = MakeLayout({{3, 0}, {2, 8}, {4, 3}});
  return layout;
}

void GaussianBlurWeights(float strength, float weights[4]) {
  const float spread = 2.0f * std::max(1.0f, strength);
  float sum = 0;
  for (int i = 0; i < 4; ++i) {
    const auto d = static_cast<float>(2 * i + 1);
    weights[i] = std::exp(-(d * d) / spread);
    sum += i == 0 ? weights[i] : 2 * weights[i];
  }
  for (int i = 0; i < 4; ++i) weights[i] /= sum;
}

// --- Bright pass -------------------------------------------------------------

HighBrightnessFilterDrawer::HighBrightnessFilterDrawer() { FullScreenState(renderObject, false); }

void HighBrightnessFilterDrawer::Update() {
  TextureDrawerBase::Update();
  struct Vertex {
    float x, y, z, u, v, threshold, unused;
  } vertices[3];
  for (int i = 0; i < 3; ++i) {
    vertices[i] = {kTrianglePositions[i][0],
                   kTrianglePositions[i][1],
                   kTrianglePositions[i][2],
                   kTriangleCoordinates[i][0],
                   kTriangleCoordinates[i][1],
                   threshold,
                   0};
  }
  BuildGeometry(kPrimitiveTriangles, BrightPassLayout(), vertices, 3, kTriangleIndices, 3);
  renderObject.shader = GetHighBrightnessFilterShaderProgram();
  FullScreenState(renderObject, false);
}

// --- Gaussian blur -----------------------------------------------------------

GaussianBlurDrawer::GaussianBlurDrawer() { FullScreenState(renderObject, true); }

void GaussianBlurDrawer::SetBlurSettings(const BlurSettings& settings) {
  if (blurSettings == settings) return;
  blurSettings = settings;
  dirty = true;
}

void GaussianBlurDrawer::Update() {
  LinearClamped(textureBinding, kWrapClamp);
  TextureDrawerBase::Update();
  float dx = 0, dy = 0;
  const DeviceTexture* device = textureBinding.texture ? textureBinding.texture->Get() : nullptr;
  if (device && device->GetWidth() > 0 && device->GetHeight() > 0) {
    if (direction == kHorizontal) dx = 1.0f / static_cast<float>(device->GetWidth());
    if (direction == kVertical) dy = 1.0f / static_cast<float>(device->GetHeight());
  }
  float weights[4];
  GaussianBlurWeights(blurSettings.strength, weights);
  struct Vertex {
    float x, y, z;
    float w[4];
    float taps[kBlurTaps][2];
  } vertices[3];
  // Tap k sits at b + s d with s = 0, 1, -1, 2, -2, 3, -3.
  constexpr float kSteps[kBlurTaps] = {0, 1, -1, 2, -2, 3, -3};
  for (int i = 0; i < 3; ++i) {
    Vertex& v = vertices[i];
    v.x = kTrianglePositions[i][0];
    v.y = kTrianglePositions[i][1];
    v.z = kTrianglePositions[i][2];
    std::copy(weights, weights + 4, v.w);
    for (int k = 0; k < kBlurTaps; ++k) {
      v.taps[k][0] = kTriangleCoordinates[i][0] + kSteps[k] * dx;
      v.taps[k][1] = kTriangleCoordinates[i][1] + kSteps[k] * dy;
    }
  }
  BuildGeometry(kPrimitiveTriangles, BlurLayout(), vertices, 3, kTriangleIndices, 3);
  renderObject.shader = GetGaussianBlurShaderProgram();
  FullScreenState(renderObject, true);
}

// --- Shaped blur composite ---------------------------------------------------

GaussianBlurFilterDrawer::GaussianBlurFilterDrawer() { FullScreenState(renderObject, true); }

void GaussianBlurFilterDrawer::SetBlurSettings(const BlurSettings& settings) {
  if (blurSettings == settings) return;
  blurSettings = settings;
  dirty = true;
}

void GaussianBlurFilterDrawer::Update() {
  LinearClamped(textureBinding, kWrapClamp);
  TextureDrawerBase::Update();
  ScreenVertex vertices[3];
  ScreenTriangle(vertices);
  BuildGeometry(kPrimitiveTriangles, GetScreenPassVertexLayout(), vertices, 3, kTriangleIndices, 3);
  Material& m = renderObject.GetMaterial();
  m.uvOffset = {blurSettings.point[0], blurSettings.point[1]};
  m.ambient = {blurSettings.radius, blurSettings.smoothness, std::tan(blurSettings.angle)};
  renderObject.shader =
      GetGaussianBlurFilterShaderProgram(static_cast<uint32_t>(blurSettings.mode));
  FullScreenState(renderObject, true);
}

// --- Concentrated blur -------------------------------------------------------

ConcentratedBlurDrawer::ConcentratedBlurDrawer() { FullScreenState(renderObject, true); }

void ConcentratedBlurDrawer::Update() {
  LinearClamped(textureBinding, kWrapMirroredRepeat);
  TextureDrawerBase::Update();
  ScreenVertex vertices[3];
  ScreenTriangle(vertices);
  BuildGeometry(kPrimitiveTriangles, GetScreenPassVertexLayout(), vertices, 3, kTriangleIndices, 3);
  Material& m = renderObject.GetMaterial();
  m.ambient = {strength[0], strength[1], 0};
  m.uvScale = {amount, 0};
  // The program takes the sector's angles in degrees.
  m.diffuse = {startAngle * kDegreesPerRadian, blurAngle * kDegreesPerRadian,
               smoothAngle * kDegreesPerRadian};
  m.uvOffset = {point[0], point[1]};
  renderObject.shader = GetConcentratedBlurShaderProgram(blurAngle < kFullTurn ? 1 : 0);
  FullScreenState(renderObject, true);
  renderObject.renderState.m_blend_enable = false;
}

// --- Vignetting --------------------------------------------------------------

VignettingDrawer::VignettingDrawer() { FullScreenState(renderObject, false); }

void VignettingDrawer::SetVignettingSettings(bool enable, const float newPoint[2],
                                             const float newRadius[2], const float newColor[3],
                                             int32_t newMode, float newSmoothness) {
  if (enabled == enable && std::equal(point, point + 2, newPoint) &&
      std::equal(radius, radius + 2, newRadius) && std::equal(color, color + 3, newColor) &&
      mode == newMode && smoothness == newSmoothness) {
    return;
  }
  enabled = enable;
  std::copy(newPoint, newPoint + 2, point);
  std::copy(newRadius, newRadius + 2, radius);
  std::copy(newColor, newColor + 3, color);
  mode = newMode;
  smoothness = newSmoothness;
  dirty = true;
}

void VignettingDrawer::Update() {
  textureBinding.wrapS = textureBinding.wrapT = textureBinding.wrapR = kWrapClamp;
  TextureDrawerBase::Update();
  ScreenVertex vertices[3];
  ScreenTriangle(vertices);
  BuildGeometry(kPrimitiveTriangles, GetScreenPassVertexLayout(), vertices, 3, kTriangleIndices, 3);
  Material& m = renderObject.GetMaterial();
  m.uvOffset = {point[0], point[1]};
  m.uvScale = {radius[0], radius[1]};
  m.ambient = {color[0], color[1], color[2]};
  m.diffuse = {smoothness, 0, 0};
  renderObject.shader = GetVignettingShaderProgram(static_cast<uint32_t>(mode));
}

// --- Wind blur ---------------------------------------------------------------

WindBlur1Drawer::WindBlur1Drawer() { FullScreenState(renderObject, false); }

void WindBlur1Drawer::Update() {
  TextureDrawerBase::Update();
  ScreenVertex vertices[3];
  ScreenTriangle(vertices);
  BuildGeometry(kPrimitiveTriangles, GetScreenPassVertexLayout(), vertices, 3, kTriangleIndices, 3);
  renderObject.GetMaterial().uvScale = {density, 0};
  renderObject.shader = GetWindBlur1ShaderProgram();
}

WindBlur2Drawer::WindBlur2Drawer() {
  FullScreenState(renderObject, false);
  textureBinding.wrapS = textureBinding.wrapT = textureBinding.wrapR = kWrapClamp;
}

void WindBlur2Drawer::Update() {
  TextureDrawerBase::Update();
  float du = 0, dv = 0;
  const DeviceTexture* device = textureBinding.texture ? textureBinding.texture->Get() : nullptr;
  if (device && device->GetWidth() > 0 && device->GetHeight() > 0) {
    du = offset[0] / static_cast<float>(device->GetWidth());
    dv = offset[1] / static_cast<float>(device->GetHeight());
  }
  ScreenVertex vertices[3];
  ScreenTriangle(vertices, du, dv);
  BuildGeometry(kPrimitiveTriangles, GetScreenPassVertexLayout(), vertices, 3, kTriangleIndices, 3);
  renderObject.shader = GetWindBlur2ShaderProgram();
}

// --- Overglow filter ---------------------------------------------------------

OverglowFilterDrawer::OverglowFilterDrawer() { FullScreenState(renderObject, false); }

void OverglowFilterDrawer::Update() {
  TextureDrawerBase::Update();
  const Material& m = renderObject.GetMaterial();
  constexpr float kCorners[4][4] = {{-1, 1, 0, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}, {1, 1, 1, 0}};
  SpriteVertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    SpriteVertex& v = vertices[i];
    v.x = kCorners[i][0];
    v.y = kCorners[i][1];
    v.z = 0;
    v.r = m.ambient.r;
    v.g = m.ambient.g;
    v.b = m.ambient.b;
    v.a = m.alpha;
    v.u = kCorners[i][2];
    v.v = kCorners[i][3];
  }
  BuildGeometry(kPrimitiveTriangles, GetSpriteVertexLayout(), vertices, 4, kQuadIndices, 6);
  renderObject.shader = GetOverglowFilterShaderProgram();
  FullScreenState(renderObject, false);
}

// --- Heat haze ---------------------------------------------------------------

namespace {

// The triangle every heat-haze drawer shares while one lives; rebuilt
// when it was made without a device.
std::shared_ptr<Geometry> SharedHeatHazeTriangle() {
  static std::weak_ptr<Geometry> shared;
  std::shared_ptr<Geometry> geometry = shared.lock();
  if (geometry && (geometry->vertexBuffer || !Renderer::GetInstance())) return geometry;
  struct Vertex {
    float x, y, z, u, v;
  } vertices[3];
  for (int i = 0; i < 3; ++i) {
    vertices[i] = {kTrianglePositions[i][0], kTrianglePositions[i][1], kTrianglePositions[i][2],
                   kTriangleCoordinates[i][0], kTriangleCoordinates[i][1]};
  }
  geometry = std::shared_ptr<Geometry>(new Geometry);
  if (!geometry->Build(kPrimitiveTriangles, HeatHazeLayout(), vertices, 3, kTriangleIndices, 3,
                       sizeof(uint16_t))) {
    return nullptr;
  }
  shared = geometry;
  return geometry;
}

void PutSampler(Material& material, const TextureSampler& sampler) {
  for (TextureSampler& existing : material.samplers) {
    if (existing.usage == sampler.usage) {
      existing = sampler;
      return;
    }
  }
  material.samplers.push_back(sampler);
}

}  // namespace

HeatHazeDrawer::HeatHazeDrawer() {
  sourceBinding.usage = kTextureUsageAmbient;
  LinearClamped(sourceBinding, kWrapMirroredRepeat);
  noiseBinding.usage = kTextureUsageDiffuse;
  LinearClamped(noiseBinding, kWrapMirroredRepeat);
  noiseBinding.texture = GetHeatHazeNoiseTexture();
  PutSampler(renderObject.GetMaterial(), noiseBinding);
  renderObject.shader = GetHeatHazeShaderProgram();
  RenderState& s = renderObject.renderState;
  s.m_cull_face_enable = true;
  s.m_depth_test_enable = false;
  s.m_stencil_test_enable = true;
  s.m_stencil_test_func = kStencilEqual;
  s.m_stencil_test_ref = kHazeStencil;
  s.m_stencil_test_mask = kHazeStencil;
}

void HeatHazeDrawer::Update() {
  DrawerBase::Update();
  // Drawers made before the device have neither noise nor program yet.
  if (!noiseBinding.texture) {
    noiseBinding.texture = GetHeatHazeNoiseTexture();
    if (noiseBinding.texture) PutSampler(renderObject.GetMaterial(), noiseBinding);
  }
  if (!renderObject.shader) renderObject.shader = GetHeatHazeShaderProgram();
  Material& m = renderObject.GetMaterial();
  m.uvOffset = {0, static_cast<float>(static_cast<int64_t>(speed) * frame) / kNoiseScroll};
  m.uvScale = {2, strength};
  triangle_ = SharedHeatHazeTriangle();
  SetGeometry(triangle_);
}

}  // namespace dav
