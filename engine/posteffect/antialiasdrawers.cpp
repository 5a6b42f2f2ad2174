#include "engine/posteffect/antialiasdrawers.h"

#include "engine/posteffect/posteffectdrawers.h"
#include "engine/renderer/shaderset.h"
#include "engine/scenegraph/geometry.h"
#include "engine/shaders/postshaders.h"

namespace dav {
namespace {

// The full-screen triangle in the target's orientation: clip y -1 is the
// target's row 0, which shows texture row 0 (v 0).
constexpr float kTarget[3][5] = {{-1, 3, 0, 0, 2}, {-1, -1, 0, 0, 0}, {3, -1, 0, 2, 0}};
constexpr uint16_t kIndices[] = {0, 1, 2};
constexpr uint8_t kWrapClamp = 2;
constexpr uint8_t kFilterNearest = 0;
constexpr uint8_t kFilterLinear = 1;
// Render-state codes (renderstate.h).
constexpr uint8_t kStencilNotEqual = 6;
constexpr uint8_t kStencilAlways = 7;
constexpr uint8_t kStencilKeep = 0;
constexpr uint8_t kStencilReplace = 2;
constexpr uint32_t kStencilAllBits = 0xFFu;

struct Vertex {
  float x, y, z, u, v, r, g, b, a;
};

void PassState(RenderObject& object) {
  RenderState& s = object.renderState;
  s.m_cull_face_enable = false;
  s.m_depth_test_enable = false;
  s.m_stencil_test_enable = false;
}

TextureSampler Sampler(Texture* texture, uint8_t usage, uint8_t filter) {
  TextureSampler s;
  s.texture = texture;
  s.usage = usage;
  s.minFilter = s.magFilter = filter;
  s.wrapS = s.wrapT = s.wrapR = kWrapClamp;
  return s;
}

}  // namespace

FxaaDrawer::FxaaDrawer() {
  textureBinding = Sampler(nullptr, kTextureUsageDiffuse, kFilterLinear);
  PassState(renderObject);
}

void FxaaDrawer::Update() {
  TextureDrawerBase::Update();
  Vertex vertices[3];
  for (int i = 0; i < 3; ++i) {
    vertices[i] = {
        kTarget[i][0], kTarget[i][1], kTarget[i][2], kTarget[i][3], kTarget[i][4], 0, 0, 0, 0};
  }
  BuildGeometry(kPrimitiveTriangles, GetScreenPassVertexLayout(), vertices, 3, kIndices, 3);
  renderObject.shader = GetFxaaShaderProgram(part == kFlatPixels ? FxaaShader::kFlatPart : 0);
  PassState(renderObject);
  RenderState& s = renderObject.renderState;
  s.m_stencil_test_ref = kFlatStencil;
  s.m_stencil_test_mask = kStencilAllBits;
  s.m_stencil_mask = kStencilAllBits;
  s.m_stencil_op_fail = kStencilKeep;
  s.m_stencil_op_depth_fail = kStencilKeep;
  switch (part) {
    case kWhole:
      break;
    case kFlatPixels:
      s.m_stencil_test_enable = true;
      s.m_stencil_test_func = kStencilAlways;
      s.m_stencil_op_depth_pass = kStencilReplace;
      break;
    case kEdgePixels:
      s.m_stencil_test_enable = true;
      s.m_stencil_test_func = kStencilNotEqual;
      s.m_stencil_op_depth_pass = kStencilKeep;
      break;
  }
}

SmaaDrawer::SmaaDrawer() {
  textureBinding = Sampler(nullptr, kTextureUsageDiffuse, kFilterLinear);
  PassState(renderObject);
  SetBlendMode(0);
}

void SmaaDrawer::Update() {
  TextureDrawerBase::Update();
  Material& material = renderObject.GetMaterial();
  material.samplers.clear();
  ShaderFamily* family = GetSmaaShader();
  switch (pass) {
    case kEdgeDetection:
      material.samplers.push_back(
          Sampler(textureBinding.texture, kTextureUsageDiffuse, kFilterLinear));
      break;
    case kBlendingWeights:
      material.samplers.push_back(Sampler(edges, kTextureUsageAmbient, kFilterLinear));
      if (family) {
        material.samplers.push_back(Sampler(family->GetTexture(SmaaShader::kAreaTexture),
                                            kTextureUsageSpecular, kFilterLinear));
        material.samplers.push_back(Sampler(family->GetTexture(SmaaShader::kSearchTexture),
                                            kTextureUsageEmissive, kFilterNearest));
      }
      break;
    default:
      material.samplers.push_back(
          Sampler(textureBinding.texture, kTextureUsageDiffuse, kFilterLinear));
      material.samplers.push_back(Sampler(weights, kTextureUsageDiffuse1, kFilterLinear));
      break;
  }
  Vertex vertices[3];
  for (int i = 0; i < 3; ++i) {
    vertices[i] = {
        kTarget[i][0], kTarget[i][1], kTarget[i][2], kTarget[i][3], kTarget[i][4], 0, 0, 0, 0};
  }
  BuildGeometry(kPrimitiveTriangles, GetScreenPassVertexLayout(), vertices, 3, kIndices, 3);
  renderObject.shader = GetSmaaShaderProgram(static_cast<uint32_t>(pass));
  PassState(renderObject);
}

}  // namespace dav
