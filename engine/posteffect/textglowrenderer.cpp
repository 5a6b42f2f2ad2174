#include "engine/posteffect/textglowrenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/drawer/textdrawer.h"
#include "engine/font/fontdescription.h"
#include "engine/layer/layer.h"
#include "engine/layer/offscreenlayer.h"
#include "engine/layer/view.h"
#include "engine/posteffect/posteffectdrawers.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/shaderset.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/geometry.h"

namespace dav {
namespace {

constexpr uint8_t kWrapClamp = 2;
constexpr uint8_t kFilterLinear = 1;
constexpr uint8_t kFactorZero = 0;
constexpr uint8_t kFactorOneMinusSrcAlpha = 7;
constexpr uint8_t kEquationAdd = 0;
// Font sizes up to this many pixels render the halo at full resolution;
// larger ones at size / this of it.
constexpr float kFullResolutionFontSize = 18.0f;
// Extra texels of margin round the halo beyond the glow radius.
constexpr int32_t kHaloMargin = 3;
constexpr float kFixedPointOne = 256.0f;
constexpr float kHaloBlurStrength = 10.0f;

// One triangle over the whole target, texture v 0 at its top edge.
constexpr float kTriangle[3][5] = {{-1, -3, 0, 0, 2}, {-1, 1, 0, 0, 0}, {3, 1, 0, 2, 0}};
constexpr uint16_t kTriangleIndices[] = {2, 1, 0};

void Linear(TextureSampler& sampler) { sampler.minFilter = sampler.magFilter = kFilterLinear; }

}  // namespace

// ---------------------------------------------------------------------------
// Drawers.

FattenDrawer::FattenDrawer() {
  textureBinding.wrapS = textureBinding.wrapT = textureBinding.wrapR = kWrapClamp;
}

void FattenDrawer::Update() {
  textureBinding.wrapS = textureBinding.wrapT = textureBinding.wrapR = kWrapClamp;
  FullScreenQuad::Update();
  Material& m = renderObject.GetMaterial();
  m.uvScale = {size[0] > 0 ? 1.0f / size[0] : 0.0f, size[1] > 0 ? 1.0f / size[1] : 0.0f};
  m.uvOffset = {static_cast<float>(radius), 0.0f};
  renderObject.shader = GetFattenShaderProgram();
}

void CopyAlphaToRgb::Update() {
  FullScreenQuad::Update();
  renderObject.shader = GetCopyAlphaToRgbShaderProgram();
}

TextureBlendDrawer::TextureBlendDrawer() {
  renderObject.renderState.m_cull_face_enable = true;
  renderObject.renderState.m_depth_test_enable = false;
  renderObject.renderState.m_stencil_test_enable = false;
}

void TextureBlendDrawer::Update() {
  const AuxiliaryTexture* second = nullptr;
  for (const AuxiliaryTexture& entry : auxiliaryTextures) {
    if (entry.kind == kTextureUsageAmbient) {
      second = &entry;
      break;
    }
  }
  if (!textureBinding.texture || !second) return;
  Linear(textureBinding);
  TextureDrawerBase::Update();
  RenderState& s = renderObject.renderState;
  s.m_cull_face_enable = true;
  s.m_depth_test_enable = false;
  s.m_stencil_test_enable = false;
  float vertices[3][9];
  for (int i = 0; i < 3; ++i) {
    const float v[9] = {kTriangle[i][0],
                        kTriangle[i][1],
                        kTriangle[i][2],
                        kTriangle[i][3],
                        kTriangle[i][4],
                        0.0f,
                        0.0f,
                        0.0f,
                        factor};
    std::copy(std::begin(v), std::end(v), vertices[i]);
  }
  BuildGeometry(kPrimitiveTriangles, GetScreenPassVertexLayout(), vertices, 3, kTriangleIndices, 3);
  TextureSampler sampler;
  sampler.texture = second->texture;
  sampler.usage = kTextureUsageAmbient;
  sampler.minFilter = sampler.magFilter = kFilterLinear;
  sampler.wrapS = sampler.wrapT = sampler.wrapR = kWrapClamp;
  std::vector<TextureSampler>& samplers = renderObject.GetMaterial().samplers;
  const auto it = std::find_if(samplers.begin(), samplers.end(), [](const TextureSampler& x) {
    return x.usage == kTextureUsageAmbient;
  });
  if (it != samplers.end()) {
    *it = sampler;
  } else {
    samplers.push_back(sampler);
  }
  renderObject.shader = GetTextureBlendShaderProgram();
}

// ---------------------------------------------------------------------------
// TextGlowRenderer.

TextGlowRenderer::~TextGlowRenderer() { ReleaseAll(); }

void TextGlowRenderer::Init(TextDrawer* newText) {
  ReleaseAll();
  text = newText;
  blendTexture = nullptr;
  glowEnabled = 0;
  blendFactor = 1.0f;
  origin[0] = origin[1] = 0.0f;
  glowRadius = 0;
  dirty = 1;
}

int32_t TextGlowRenderer::EffectiveRadius() const {
  return glowEnabled ? std::clamp(glowRadius, 0, kMaxGlowRadius) : -1;
}

TextGlowRenderer::Bounds TextGlowRenderer::ComputeBounds(TextDrawer* t, int32_t radius) {
  Bounds b;
  if (!t) return b;
  if (t->IsDirty()) t->Update();
  const float left = t->bounds[0], top = t->bounds[1];
  const float width = t->bounds[2] - t->bounds[0];
  const float height = t->bounds[3] - t->bounds[1];
  if (!(width >= 1.0f) || !(height >= 1.0f)) return b;
  const int fontId = static_cast<int>(t->fontKey & 0xFFFFu);
  const float size = static_cast<float>(GetFontDescription(fontId).height) / kFixedPointOne;
  if (size == 0.0f) return b;
  b.scale = std::max(1.0f, size / kFullResolutionFontSize);
  const float margin = (t->outline ? static_cast<float>(t->outlineWidth) : 0.0f) +
                       (radius < 0 ? 0.0f : static_cast<float>(radius + kHaloMargin) * b.scale);
  const float sx = t->shadow ? t->shadowOffset[0] : 0.0f;
  const float sy = t->shadow ? t->shadowOffset[1] : 0.0f;
  // A shadow towards the upper left grows the image to the left and top, one
  // towards the lower right to the right and bottom, by its offset.
  b.left = left - margin + std::min(0.0f, sx);
  b.top = top - margin + std::min(0.0f, sy);
  b.right = b.left + width + 2 * margin + std::abs(sx);
  b.bottom = b.top + height + 2 * margin + std::abs(sy);
  return b;
}

void TextGlowRenderer::GetOrigin(float* x, float* y) const {
  const Bounds b = ComputeBounds(text, EffectiveRadius());
  if (x) *x = b.left;
  if (y) *y = b.top;
}

void TextGlowRenderer::EnsureLayer(OffscreenLayer** slot, float left, float top, float right,
                                   float bottom) {
  if (*slot) {
    const Layer* layer = (*slot)->GetLayer();
    const Camera* camera = layer && layer->view ? layer->view->camera : nullptr;
    if (camera && camera->rect == math::Rect{left, top, right, bottom}) return;
    ReleaseLayer(slot);
  }
  *slot = OffscreenLayer::Create(left, top, right, bottom, false, false);
}

void TextGlowRenderer::ReleaseLayer(OffscreenLayer** slot) {
  if (*slot) OffscreenLayer::Release(*slot);
  *slot = nullptr;
}

void TextGlowRenderer::ReleaseAll() {
  for (OffscreenLayer** slot :
       {&textLayer, &blendLayer, &alphaLayer, &fattenLayer, &blurLayerA, &blurLayerB, &glowLayer}) {
    ReleaseLayer(slot);
  }
}

void TextGlowRenderer::Render() {
  if (!text || (!dirty && !text->IsDirty())) return;
  // Without a device no layer gets a frame buffer, and no frame ends to
  // draw or free the layers: nothing would come of the passes but layers
  // piling up. The images stay due for the first frame with a device.
  if (!Renderer::GetInstance()) return;
  const int32_t radius = EffectiveRadius();
  const Bounds b = ComputeBounds(text, radius);
  if (b.scale <= 0.0f) {
    ReleaseAll();
    return;
  }
  origin[0] = b.left;
  origin[1] = b.top;
  dirty = 0;

  EnsureLayer(&textLayer, b.left, b.top, b.right, b.bottom);
  textLayer->GetLayer()->Draw(text);
  textLayer->RequestDraw();
  Texture* textImage = textLayer->GetTexture();
  const float w = b.right - b.left;
  const float h = b.bottom - b.top;

  if (blendTexture) {
    EnsureLayer(&blendLayer, 0, 0, w, h);
    TextureBlendDrawer blend;
    blend.textureBinding.texture = textImage;
    blend.auxiliaryTextures.push_back({blendTexture, kTextureUsageAmbient});
    blend.factor = blendFactor;
    blendLayer->GetLayer()->Draw(&blend);
    blendLayer->RequestDraw();
  }
  if (!glowEnabled) return;

  const float rw = std::ceil(w / b.scale);
  const float rh = std::ceil(h / b.scale);
  EnsureLayer(&alphaLayer, 0, 0, rw, rh);
  CopyAlphaToRgb coverage;
  coverage.textureBinding.texture = textImage;
  Linear(coverage.textureBinding);
  alphaLayer->GetLayer()->Draw(&coverage);
  alphaLayer->RequestDraw();
  Texture* source = alphaLayer->GetTexture();

  if (radius >= 1) {
    EnsureLayer(&fattenLayer, 0, 0, rw, rh);
    FattenDrawer fatten;
    fatten.radius = radius;
    fatten.size[0] = rw;
    fatten.size[1] = rh;
    fatten.textureBinding.texture = source;
    fattenLayer->GetLayer()->Draw(&fatten);
    fattenLayer->RequestDraw();
    source = fattenLayer->GetTexture();
  } else {
    ReleaseLayer(&fattenLayer);
  }

  EnsureLayer(&blurLayerA, 0, 0, rw, rh);
  EnsureLayer(&blurLayerB, 0, 0, rw, rh);
  GaussianBlurDrawer blur;
  Linear(blur.textureBinding);
  BlurSettings settings;
  settings.enabled = true;
  settings.strength = kHaloBlurStrength;
  blur.SetBlurSettings(settings);
  blur.direction = GaussianBlurDrawer::kHorizontal;
  blur.textureBinding.texture = source;
  blurLayerA->GetLayer()->Draw(&blur);
  blurLayerA->RequestDraw();
  blur.direction = GaussianBlurDrawer::kVertical;
  blur.textureBinding.texture = blurLayerA->GetTexture();
  blur.MarkDirty();
  blurLayerB->GetLayer()->Draw(&blur);
  blurLayerB->RequestDraw();

  EnsureLayer(&glowLayer, b.left, b.top, b.right, b.bottom);
  FullScreenQuad halo;
  Linear(halo.textureBinding);
  halo.textureBinding.wrapS = halo.textureBinding.wrapT = kWrapClamp;
  halo.textureBinding.texture = blurLayerB->GetTexture();
  halo.GetTemplate().priority = 0;
  glowLayer->GetLayer()->Draw(&halo);
  // The same quad erases the halo under the glyphs: colour and alpha
  // times one minus the text's alpha.
  halo.textureBinding.texture = textImage;
  RenderState& s = halo.GetTemplate().renderState;
  s.m_blend_enable = true;
  s.m_blend_equation_rgb = s.m_blend_equation_alpha = kEquationAdd;
  s.m_blend_src_factor_rgb = s.m_blend_src_factor_alpha = kFactorZero;
  s.m_blend_dst_factor_rgb = s.m_blend_dst_factor_alpha = kFactorOneMinusSrcAlpha;
  halo.GetTemplate().priority = 1;
  halo.MarkDirty();
  glowLayer->GetLayer()->Draw(&halo);
  glowLayer->RequestDraw();
}

TexturePtr TextGlowRenderer::TakeTextImage() {
  OffscreenLayer** slot = (blendLayer && blendTexture) ? &blendLayer : &textLayer;
  if (!*slot) return nullptr;
  TexturePtr image = (*slot)->GetSharedTexture();
  if (!image) return nullptr;
  ReleaseLayer(slot);
  dirty = 1;
  return image;
}

TexturePtr TextGlowRenderer::TakeGlowImage() {
  if (!glowLayer) return nullptr;
  TexturePtr image = glowLayer->GetSharedTexture();
  if (!image) return nullptr;
  ReleaseLayer(&glowLayer);
  dirty = 1;
  return image;
}

}  // namespace dav
