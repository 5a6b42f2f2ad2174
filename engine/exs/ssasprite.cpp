#include "engine/exs/ssasprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/shaderset.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/cornercolors.h"
#include "engine/scenegraph/geometry.h"
#include "engine/scenegraph/scene.h"

namespace dav {
namespace {

constexpr uint16_t kQuadIndices[] = {0, 1, 3, 3, 1, 2};

// Render-state codes.
constexpr uint8_t kEquationAdd = 0;
constexpr uint8_t kEquationReverseSubtract = 2;
constexpr uint8_t kFactorZero = 0;
constexpr uint8_t kFactorOne = 1;
constexpr uint8_t kFactorSrcColor = 2;
constexpr uint8_t kFactorSrcAlpha = 6;
constexpr uint8_t kFactorOneMinusSrcAlpha = 7;
constexpr uint8_t kStencilAlways = 7;
constexpr uint8_t kStencilEqual = 5;
constexpr uint8_t kStencilNotEqual = 6;
constexpr uint8_t kStencilKeep = 0;
constexpr uint8_t kStencilReplace = 2;
constexpr uint32_t kStencilMask = 0xFF;
constexpr uint8_t kAlphaGreater = 4;
constexpr uint8_t kWrapRepeat = 0;
constexpr uint8_t kWrapMirroredRepeat = 1;
constexpr uint8_t kWrapClamp = 2;
constexpr int kColorBlendOps = 4;

// Position, premultiplied colour, texture coordinate, (rate, 0).
struct SsaVertex {
  float x, y, z;
  float r, g, b, a;
  float u, v;
  float rate, unused;
};
static_assert(sizeof(SsaVertex) == 44, "an SSA vertex is 11 floats");

const VertexLayout& SsaVertexLayout() {
  static const VertexLayout layout = [] {
    VertexLayout l;
    l.AddAttribute(3, kVertexElementFloat, 0);
    l.AddAttribute(4, kVertexElementFloat, 3);
    l.AddAttribute(2, kVertexElementFloat, 8);
    l.AddAttribute(2, kVertexElementFloat, 9);
    return l;
  }();
  return layout;
}

// Writes `value` into `field` when it differs; true when it did.
template <typename T>
bool Put(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

struct BlendBytes {
  uint8_t equationRgb, sourceRgb, destinationRgb, equationAlpha, sourceAlpha, destinationAlpha;
};

// The blending of the part blend ops Normal, Multiply, Add and Subtract.
constexpr BlendBytes kPartBlends[] = {
    {kEquationAdd, kFactorOne, kFactorOneMinusSrcAlpha, kEquationAdd, kFactorOne,
     kFactorOneMinusSrcAlpha},
    {kEquationAdd, kFactorZero, kFactorSrcColor, kEquationAdd, kFactorZero, kFactorSrcAlpha},
    {kEquationAdd, kFactorOne, kFactorOne, kEquationAdd, kFactorOne, kFactorOneMinusSrcAlpha},
    {kEquationReverseSubtract, kFactorSrcAlpha, kFactorOne, kEquationAdd, kFactorOne,
     kFactorOneMinusSrcAlpha},
};

ColorCorrectionParameter ToCorrection(const Exs::DrawParams::ColorCorrection& c) {
  ColorCorrectionParameter p;
  p.enable = c.enable != 0;
  p.monochrome = c.monochrome != 0;
  p.negative = c.negative != 0;
  p.brightness = c.brightness;
  p.contrast = c.contrast;
  p.hue = c.hue;
  p.color = {c.color[0], c.color[1], c.color[2]};
  return p;
}

// Draws the sprite under the parameters' node and scene, else into the
// fallback layer.
void DrawSprite(SsaSprite* sprite, const Exs::DrawParams& params, Layer* fallback) {
  if (params.parentNode && params.scene) {
    sprite->Draw(params.parentNode, params.scene);
  } else if (fallback && fallback->scene) {
    fallback->Draw(sprite);
  }
}

Layer* Default3dLayer() { return DrawManager::Get3dLayers().defaultLayer; }

}  // namespace

SsaSprite::SsaSprite() {
  sampler.minFilter = 0;
  sampler.magFilter = 0;
  sampler.wrapS = sampler.wrapT = sampler.wrapR = kWrapClamp;
}

void SsaSprite::ApplyPartState(const Exs::PartState& state, const Exs::DrawParams& params,
                               SsaSprite* sprite) {
  RenderObject& object = sprite->renderObject;
  RenderState& rs = object.renderState;
  bool dirty = false;
  dirty |= Put(object.priority, params.sortPriority);
  dirty |= Put(object.secondaryKey, state.drawRank);
  dirty |= Put(sprite->sampler.texture, state.texture);
  sprite->uvRect[0] = state.uvRect[0];
  sprite->uvRect[1] = state.uvRect[1];
  sprite->uvRect[2] = state.uvRect[0] + state.uvRect[2];
  sprite->uvRect[3] = state.uvRect[1] + state.uvRect[3];

  const float a = params.color[3] * state.alpha;
  sprite->SetColor(params.color[0], params.color[1], params.color[2], a);

  const auto& blend = params.blendOverride;
  if (blend.enable) {
    rs.m_blend_equation_rgb = blend.equationRgb;
    rs.m_blend_equation_alpha = blend.equationAlpha;
    rs.m_blend_src_factor_rgb = blend.sourceRgb;
    rs.m_blend_dst_factor_rgb = blend.destinationRgb;
    rs.m_blend_src_factor_alpha = blend.sourceAlpha;
    rs.m_blend_dst_factor_alpha = blend.destinationAlpha;
  } else if (params.blendModeOverride != 0) {
    sprite->SetBlendMode(params.blendModeOverride);
  } else if (state.blendOp < std::size(kPartBlends)) {
    const BlendBytes& b = kPartBlends[state.blendOp];
    dirty |= Put(rs.m_blend_enable, true);
    dirty |= Put(rs.m_blend_equation_rgb, b.equationRgb);
    dirty |= Put(rs.m_blend_src_factor_rgb, b.sourceRgb);
    dirty |= Put(rs.m_blend_dst_factor_rgb, b.destinationRgb);
    dirty |= Put(rs.m_blend_equation_alpha, b.equationAlpha);
    dirty |= Put(rs.m_blend_src_factor_alpha, b.sourceAlpha);
    dirty |= Put(rs.m_blend_dst_factor_alpha, b.destinationAlpha);
    dirty |= Put(rs.m_depth_mask, false);
  }

  dirty |= Put(rs.m_color_mask_red, params.colorMask[0] != 0);
  dirty |= Put(rs.m_color_mask_green, params.colorMask[1] != 0);
  dirty |= Put(rs.m_color_mask_blue, params.colorMask[2] != 0);
  dirty |= Put(rs.m_color_mask_alpha, params.colorMask[3] != 0);

  for (int k = 0; k < 4; ++k) {
    const float* c = state.cornerColors[kSsaVertexCorner[k]];
    sprite->cornerColors[k][0] = c[0] * c[3];
    sprite->cornerColors[k][1] = c[1] * c[3];
    sprite->cornerColors[k][2] = c[2] * c[3];
    sprite->cornerColors[k][3] = c[3];
    sprite->cornerRates[k] = c[4];
  }
  if (state.colorBlendOp < kColorBlendOps) sprite->colorBlendOp = state.colorBlendOp;
  dirty |= Put(sprite->flipH, state.flipH);
  dirty |= Put(sprite->flipV, state.flipV);

  TextureSampler& s = sprite->sampler;
  const uint8_t wraps[] = {kWrapClamp, kWrapRepeat, kWrapMirroredRepeat};
  if (state.wrap < std::size(wraps)) {
    dirty |= Put(s.wrapS, wraps[state.wrap]);
    dirty |= Put(s.wrapT, wraps[state.wrap]);
    dirty |= Put(s.wrapR, wraps[state.wrap]);
  }
  if (state.filter <= 1) {
    dirty |= Put(s.minFilter, state.filter);
    dirty |= Put(s.magFilter, state.filter);
  }

  const auto& stencil = params.stencilOverride;
  auto setStencil = [&](uint8_t function, uint32_t reference, uint32_t mask, uint8_t fail,
                        uint8_t depthFail, uint8_t pass) {
    dirty |= Put(rs.m_stencil_test_enable, true);
    dirty |= Put(rs.m_stencil_test_func, function);
    dirty |= Put(rs.m_stencil_test_ref, reference);
    dirty |= Put(rs.m_stencil_test_mask, mask);
    dirty |= Put(rs.m_stencil_op_fail, fail);
    dirty |= Put(rs.m_stencil_op_depth_fail, depthFail);
    dirty |= Put(rs.m_stencil_op_depth_pass, pass);
  };
  const auto reference = static_cast<uint32_t>(state.stencilRef);
  if (stencil.enable) {
    setStencil(stencil.function, static_cast<uint32_t>(stencil.reference),
               static_cast<uint32_t>(stencil.mask), stencil.failOp, stencil.depthFailOp,
               stencil.passOp);
  } else if (state.stencilRole == static_cast<int32_t>(Exs::StencilRole::Mask)) {
    setStencil(kStencilAlways, reference, kStencilMask, kStencilKeep, kStencilKeep,
               kStencilReplace);
  } else if (state.stencilRole == static_cast<int32_t>(Exs::StencilRole::Inside)) {
    setStencil(kStencilEqual, reference, kStencilMask, kStencilKeep, kStencilKeep, kStencilKeep);
  } else if (state.stencilRole == static_cast<int32_t>(Exs::StencilRole::Outside)) {
    setStencil(kStencilNotEqual, reference, kStencilMask, kStencilKeep, kStencilKeep, kStencilKeep);
  }

  dirty |= Put(rs.m_alpha_test_enable, params.alphaTestEnable != 0);
  dirty |= Put(rs.m_alpha_test_func, kAlphaGreater);
  dirty |= Put(rs.m_alpha_test_ref, 0.0f);
  dirty |= Put(rs.m_front_polygon_mode, params.polygonMode);
  dirty |= Put(rs.m_back_polygon_mode, params.polygonMode);
  dirty |= Put(sprite->colorCorrection, ToCorrection(params.colorCorrection));
  if (!(object.GetFogParameter() == params.fog)) dirty |= object.SetFogParameter(params.fog);
  dirty |= Put(rs.m_cull_face_enable, params.cullFaceEnable != 0);
  dirty |= Put(rs.m_cull_face, params.cullFace);
  dirty |= Put(rs.m_depth_test_enable, params.depthTestEnable != 0);

  const float w = state.width;
  const float h = state.height;
  const float(*o)[2] = state.cornerOffsets;
  const float corners[4][2] = {{o[0][0], o[0][1]},
                               {o[2][0], o[2][1] - h},
                               {o[3][0] + w, o[3][1] - h},
                               {o[1][0] + w, o[1][1]}};
  std::memcpy(sprite->corners, corners, sizeof(corners));

  OverglowParameter overglow;
  overglow.enable = params.overglow != 0;
  if (!(object.GetOverglowParameter() == overglow)) dirty |= object.SetOverglowParameter(overglow);
  if (dirty) sprite->MarkDirty();
}

void SsaSprite::BuildQuad(bool keepZ) {
  Material& material = renderObject.GetMaterial();
  material.samplers.clear();
  material.samplers.push_back(sampler);

  math::Vector3 positions[4];
  for (int k = 0; k < 4; ++k) {
    positions[k] = worldMatrix.TransformPoint({corners[k][0], corners[k][1], 0.0f});
    if (!keepZ) positions[k].z = 0.0f;
  }
  const DeviceTexture* device = sampler.texture ? sampler.texture->Get() : nullptr;
  if (!sampler.texture) {
    VertexColorVertex vertices[4];
    for (int k = 0; k < 4; ++k) {
      vertices[k] = {positions[k].x,     positions[k].y,     positions[k].z,    cornerColors[k][0],
                     cornerColors[k][1], cornerColors[k][2], cornerColors[k][3]};
    }
    BuildGeometry(kPrimitiveTriangles, GetVertexColorVertexLayout(), vertices, 4, kQuadIndices, 6);
    renderObject.shader = GetSimpleShaderProgram(renderObject);
    return;
  }
  // Texel rectangle over the texture's size (a texture without a device
  // texture maps the rectangle as if it were one texel).
  float width = 1, height = 1;
  if (device && device->GetWidth() > 0 && device->GetHeight() > 0) {
    width = static_cast<float>(device->GetWidth());
    height = static_cast<float>(device->GetHeight());
  }
  float uLeft = uvRect[0] / width;
  float vTop = uvRect[1] / height;
  float du = (uvRect[2] - uvRect[0]) / width;
  float dv = (uvRect[3] - uvRect[1]) / height;
  if (flipH) {
    uLeft += du;
    du = -du;
  }
  if (flipV) {
    vTop += dv;
    dv = -dv;
  }
  const float uRight = uLeft + du;
  const float vBottom = vTop + dv;
  const float uv[4][2] = {{uLeft, vTop}, {uLeft, vBottom}, {uRight, vBottom}, {uRight, vTop}};
  SsaVertex vertices[4];
  for (int k = 0; k < 4; ++k) {
    vertices[k] = {positions[k].x,
                   positions[k].y,
                   positions[k].z,
                   cornerColors[k][0],
                   cornerColors[k][1],
                   cornerColors[k][2],
                   cornerColors[k][3],
                   uv[k][0],
                   uv[k][1],
                   cornerRates[k],
                   0.0f};
  }
  BuildGeometry(kPrimitiveTriangles, SsaVertexLayout(), vertices, 4, kQuadIndices, 6);
  CornerColors mode;
  mode.mode = colorBlendOp;
  renderObject.shader = GetSsaShaderProgram(renderObject, mode);
}

void SsaSprite::Update() {
  DrawerBase::Update();
  BuildQuad(false);
}

void SsaSprite3d::Update() {
  if (camera) {
    camera->RefreshWorldTransform();
    math::Vector3 parentPosition;
    if (placementParent) {
      placementParent->RefreshWorldTransform();
      parentPosition = placementParent->worldPosition;
    }
    // worldMatrix = T(origin offset) x part placement: the part's own
    // origin lands at `at`.
    const math::Vector3 offset{-quadOrigin[0], quadOrigin[1], -quadOrigin[2]};
    const math::Vector3 at = worldMatrix.TransformPoint({-offset.x, -offset.y, -offset.z});
    const math::Vector3 d = at + parentPosition - camera->worldPosition;
    // The view matrix of a camera at the part looking along d holds the
    // camera axes in its columns: its transpose turns the part's own axes
    // onto them, so the quad's front (+z) faces the camera.
    const math::Matrix4x4 view = math::LookAtMatrix({0, 0, 0}, d, {0, 1, 0});
    math::Matrix4x4 facing;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) facing(r, c) = view(c, r);
    }
    math::Matrix4x4 turned = worldMatrix;
    turned(3, 0) = turned(3, 1) = turned(3, 2) = 0;
    turned = math::Matrix4x4::Multiply(turned, facing);
    const math::Vector3 shifted = turned.TransformPoint(offset);
    turned(3, 0) = shifted.x + at.x;
    turned(3, 1) = shifted.y + at.y;
    turned(3, 2) = shifted.z + at.z;
    worldMatrix = turned;
    if (renderObject.inheritOrientation) {
      renderObject.inheritOrientation = false;
      RenderNode::UpdateSubtree(&renderObject, false);
      renderObject.Invalidate();
    }
  }
  DrawerBase::Update();
  BuildQuad(true);
}

math::Matrix4x4 SsaPartMatrix(const Exs::PartState& state, const math::Matrix4x4& drawMatrix,
                              bool screenSpace) {
  math::Matrix4x4 origin;
  origin(3, 0) = -state.quadOrigin[0];
  origin(3, 1) = state.quadOrigin[1];
  origin(3, 2) = -state.quadOrigin[2];
  math::Matrix4x4 draw = drawMatrix;
  if (screenSpace) {
    // Conjugation by a mirror of y: the draw matrix is given with y down.
    draw(0, 1) = -draw(0, 1);
    draw(1, 0) = -draw(1, 0);
    draw(3, 1) = -draw(3, 1);
  }
  return math::Matrix4x4::Multiply(math::Matrix4x4::Multiply(origin, state.matrix), draw);
}

void DrawSsaPart2d(Exs::PartState* state, Exs::DrawParams* params, int32_t /*userData*/) {
  if (!state || !params) return;
  SsaSprite sprite;
  SsaSprite::ApplyPartState(*state, *params, &sprite);
  sprite.worldMatrix = SsaPartMatrix(*state, params->matrix, true);
  DrawSprite(&sprite, *params, DrawManager::Get2dLayer().layer);
}

void SetupSsaSprite3d(SsaSprite3d* sprite, const Exs::PartState& state,
                      const Exs::DrawParams& params, bool billboard) {
  SsaSprite::ApplyPartState(state, params, sprite);
  sprite->worldMatrix = SsaPartMatrix(state, params.matrix, false);
  std::copy(std::begin(state.quadOrigin), std::end(state.quadOrigin), sprite->quadOrigin);
  if (!billboard) return;
  Layer* layer = Default3dLayer();
  Camera* camera = layer && layer->view ? layer->view->camera : nullptr;
  if (sprite->camera != camera) {
    sprite->camera = camera;
    sprite->MarkDirty();
  }
  if (params.parentNode && params.scene) {
    sprite->placementParent = params.parentNode;
  } else if (layer && layer->scene) {
    sprite->placementParent = layer->scene->GetRoot();
  }
}

namespace {

void Draw3d(Exs::PartState* state, Exs::DrawParams* params, bool billboard) {
  if (!state || !params) return;
  SsaSprite3d sprite;
  SetupSsaSprite3d(&sprite, *state, *params, billboard);
  DrawSprite(&sprite, *params, Default3dLayer());
}

}  // namespace

void DrawSsaPart3d(Exs::PartState* state, Exs::DrawParams* params, int32_t /*userData*/) {
  Draw3d(state, params, false);
}

void DrawSsaPartBillboard(Exs::PartState* state, Exs::DrawParams* params, int32_t /*userData*/) {
  Draw3d(state, params, true);
}

Exs::DrawCallback GetSsaDrawCallback(int kind) {
  switch (kind) {
    case 0:
      return &DrawSsaPart2d;
    case 1:
      return &DrawSsaPart3d;
    case 2:
      return &DrawSsaPartBillboard;
    default:
      return nullptr;
  }
}

}  // namespace dav
