#include "engine/layer/posteffectchain.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/drawer/fullscreenquad.h"
#include "engine/effect/heathazesphere.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/posteffect/antialiasdrawers.h"
#include "engine/posteffect/posteffectdrawers.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/renderer.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/scene.h"

namespace dav {
namespace {

// Effects append to the heat-haze list from worker threads; every read
// and the clear after a draw take the same lock.
bool HasHeatHaze(const Layer::HeatHaze& haze) {
  const HeatHazeListLock lock;
  return !haze.drawers.empty();
}

// The list's drawers, leaving it empty (drawing happens outside the lock).
std::vector<DrawerBase*> TakeHeatHaze(Layer::HeatHaze& haze) {
  std::vector<DrawerBase*> drawers;
  const HeatHazeListLock lock;
  drawers.swap(haze.drawers);
  return drawers;
}

constexpr float kPoolScales[] = {0.5f, 0.25f, 0.125f, 0.0625f};
// Idle layers made ahead of use per pool.
constexpr int kPreallocated[] = {4, 2, 2, 0};
constexpr uint8_t kFilterLinear = 1;
constexpr uint8_t kWrapClamp = 2;
constexpr uint8_t kCornerAdd = 2;
constexpr uint8_t kStencilEqual = 5;
constexpr uint8_t kStencilNotEqual = 6;
constexpr uint32_t kHazeMark = 255;
constexpr uint8_t kFactorOne = 1;
constexpr uint8_t kFactorOneMinusSrcAlpha = 7;
constexpr uint8_t kEquationAdd = 0;
// RenderObject::SetBlendMode's mode that writes without blending.
constexpr int kBlendModeNone = 0;
constexpr int kMaxWindCopies = 100;
constexpr float kLeastWindWeight = 0.1f;
constexpr float kPercent = 100.0f;

// Shared by every chain: the overglow pass stamps its mask into the trail
// every interval-th frame of this counter.
uint32_t g_overglowFrame = 0;

// Colour texture `index` of a layer's render target, or null.
Texture* ColorTexture(const Layer* layer, uint32_t index) {
  if (!layer || !layer->view) return nullptr;
  DeviceFrameBuffer* frameBuffer = layer->view->GetFrameBuffer();
  if (!frameBuffer || index >= frameBuffer->GetDescription().colorCount) return nullptr;
  return frameBuffer->GetColorTexture(index).get();
}

// Points a textured drawer at an image, linearly filtered.
void Show(TextureDrawerBase& drawer, Texture* texture) {
  TextureSampler& s = drawer.textureBinding;
  s.texture = texture;
  s.usage = kTextureUsageDiffuse;
  s.minFilter = s.magFilter = kFilterLinear;
  drawer.MarkDirty();
}

// Writes the material colour as it is (already premultiplied).
void StoreColor(DrawerBase& drawer, float r, float g, float b, float a) {
  Material& m = drawer.GetTemplate().GetMaterial();
  m.ambient = {r, g, b};
  m.alpha = a;
  drawer.MarkDirty();
}

void Blend(DrawerBase& drawer, uint8_t srcRgb, uint8_t dstRgb, uint8_t srcAlpha, uint8_t dstAlpha) {
  RenderState& s = drawer.GetTemplate().renderState;
  s.m_blend_enable = true;
  s.m_blend_equation_rgb = kEquationAdd;
  s.m_blend_equation_alpha = kEquationAdd;
  s.m_blend_src_factor_rgb = srcRgb;
  s.m_blend_dst_factor_rgb = dstRgb;
  s.m_blend_src_factor_alpha = srcAlpha;
  s.m_blend_dst_factor_alpha = dstAlpha;
  s.m_depth_mask = false;
  drawer.MarkDirty();
}

// Blurs the image of `x` horizontally into `y`, then that vertically back
// into `x`.
void BlurBothWays(GaussianBlurDrawer& blur, Layer* x, Layer* y, Renderer* renderer) {
  blur.direction = GaussianBlurDrawer::kHorizontal;
  Show(blur, ColorTexture(x, 0));
  y->Draw(&blur);
  y->Render(renderer);
  blur.direction = GaussianBlurDrawer::kVertical;
  Show(blur, ColorTexture(y, 0));
  x->Draw(&blur);
  x->Render(renderer);
}

struct Level {
  float limit;
  int pool;
};

// Bounds a pass into a target cleared to transparent black by the
// source's content: the drawer writes transparent black (or nothing)
// wherever the texels it reads within `reach` texels of a pixel (or of its
// mirror image across the vertical centre line) are transparent black, so
// it needs to run only over the content grown by `reach`, mirrored when
// the pass mirrors. Left unbounded while the source's content is not known.
void BoundBySource(DrawerBase& drawer, const Layer* source, const math::Size2& size, int32_t reach,
                   bool mirrored) {
  RenderObject& object = drawer.GetTemplate();
  object.hasScissor = false;
  PixelRect box;
  const DeviceFrameBuffer* frameBuffer =
      source && source->view ? source->view->GetFrameBuffer() : nullptr;
  if (!View::IsBoundContent() || !frameBuffer || !frameBuffer->GetContentBox(&box)) return;
  const auto width = static_cast<int32_t>(size.width);
  box = box.Grown(reach);
  if (mirrored) box = PixelRect{width - box.right, box.bottom, width - box.left, box.top};
  object.hasScissor = true;
  object.scissor =
      PixelRect::Intersect(box, PixelRect{0, 0, width, static_cast<int32_t>(size.height)});
}

// A pixel whose own texel and four diagonal neighbours are transparent
// black has no contrast, so anti-aliasing writes it as transparent black,
// which its cleared target already holds; farther taps are taken only
// where there is contrast. So the pass needs to run only over the image's
// content grown by one texel, and one more for a neighbour tap that the
// filtering rounds into the next texel.
constexpr int32_t kFxaaReach = 2;

// Points the anti-aliasing at the source's image over its content.
void AimFxaa(FxaaDrawer& fxaa, const Layer* source, const math::Size2& size) {
  Show(fxaa, ColorTexture(source, 0));
  BoundBySource(fxaa, source, size, kFxaaReach, false);
}

bool AllFinite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Whether the vignetting program writes transparent black for a
// transparent black texel: outside its ellipse it weighs, adds or
// subtracts the colour against the texel's colour and keeps the texel's
// alpha. Multiplying (1, 4) and leaving the image (5) keep black; mixing
// towards (0) or adding (2) the colour only when it is black; subtracting
// (3) only a colour without negative parts, which the target clamps to 0.
// Every parameter must be finite and the ellipse's axes positive, so that
// no step of the program's arithmetic makes infinities or NaNs.
bool VignettingKeepsBlack(const Layer::Vignetting& v) {
  const float* c = v.color;
  if (!AllFinite({v.points[0], v.points[1], v.points[2], v.points[3], c[0], c[1], c[2], v.value}) ||
      !(v.points[2] > 0.0f && v.points[3] > 0.0f))
    return false;
  switch (v.variant) {
    case 1:
    case 4:
    case 5:
      return true;
    case 0:
    case 2:
      return c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f;
    case 3:
      return c[0] >= 0.0f && c[1] >= 0.0f && c[2] >= 0.0f;
    default:
      return false;
  }
}

// ChooseBlurLevels over a pass's level table.
void ChooseLevels(const Level (&levels)[3], float strength, int* k, int* p, float* w) {
  const float limits[3] = {levels[0].limit, levels[1].limit, levels[2].limit};
  const BlurLevelChoice choice = ChooseBlurLevels(limits, strength);
  *k = choice.start;
  *p = choice.previous;
  *w = choice.weight;
}

}  // namespace

BlurLevelChoice ChooseBlurLevels(const float (&limits)[3], float strength) {
  BlurLevelChoice c;
  for (int i = 0; i < 3; ++i) {
    if (limits[i] < strength) {
      c.start = i;
      break;
    }
  }
  c.previous = std::max(c.start - 1, 0);
  const float span = limits[c.start] - limits[c.previous];
  c.weight = span == 0 ? 1.0f : std::min((strength - limits[c.previous]) / span, 1.0f);
  return c;
}

std::vector<float> WindBlurCopyWeights(float weight) {
  // A weight that is not a number draws the single copy of weight 0.
  const float first = weight >= 0.0f ? std::min(weight, 1.0f) : 0.0f;
  std::vector<float> weights;
  float w = first;
  for (int i = 0; i < kMaxWindCopies; ++i) {
    weights.push_back(w);
    w *= first;
    if (w < kLeastWindWeight) break;
  }
  return weights;
}

PostEffectChain::PostEffectChain() = default;

PostEffectChain::~PostEffectChain() {
  // Owners release the chain before their layer and the device go; a
  // chain never set up, or already released, holds nothing.
  if (layer_ || spare_) Release();
}

Layer* PostEffectChain::CreateOffscreenLayer(float width, float height, bool stencil) {
  const math::Size2 size{width, height};
  const FrameBufferDescription description = LayerFrameBuffer(size, 1, stencil, stencil, 0);
  Layer* layer = BuildLayer("Scene", Scene::kSortByPriority, "Camera", "View", size, &description);
  Camera* camera = layer->view->camera;
  camera->projection = Camera::kOrthographic;
  camera->rect = math::Rect{0.0f, 0.0f, width, height};
  camera->aspect = height != 0 ? width / height : 1.0f;
  camera->matricesDirty = true;
  return layer;
}

void PostEffectChain::Setup(Layer* layer, const math::Size2& size) {
  for (Layer** owned : {&spare_, &smaaEdges_, &smaaWeights_}) {
    if (*owned) Layer::Destroy(*owned);
    *owned = nullptr;
  }
  layer_ = layer;
  output_ = layer;
  size_ = size;
  DestroyPools();
  for (int i = 0; i < kPoolCount; ++i) {
    pools_[i] = std::make_unique<LayerPool>();
    pools_[i]->width = size.width * kPoolScales[i];
    pools_[i]->height = size.height * kPoolScales[i];
  }
  if (!brightPass_) {
    brightPass_ = std::make_unique<HighBrightnessFilterDrawer>();
    gaussianBlur_ = std::make_unique<GaussianBlurDrawer>();
    gaussianBlurFilter_ = std::make_unique<GaussianBlurFilterDrawer>();
    concentratedBlur_ = std::make_unique<ConcentratedBlurDrawer>();
    copyQuad_ = std::make_unique<FullScreenQuad>();
    vignetting_ = std::make_unique<VignettingDrawer>();
    vignetting_->textureBinding.minFilter = vignetting_->textureBinding.magFilter = kFilterLinear;
  }
}

void PostEffectChain::Finish() {
  for (int i = 0; i < kPoolCount; ++i) {
    if (!pools_[i]) continue;
    for (int n = 0; n < kPreallocated[i]; ++n) {
      pools_[i]->idle.push_back(CreateOffscreenLayer(pools_[i]->width, pools_[i]->height, false));
    }
  }
}

PostEffectChain::LayerHandle PostEffectChain::Acquire(PoolIndex index) {
  LayerPool* pool = pools_[index].get();
  LayerHandle handle{nullptr, pool};
  if (!pool) return handle;
  if (!pool->idle.empty()) {
    handle.layer = pool->idle.back();
    pool->idle.pop_back();
  } else {
    handle.layer = CreateOffscreenLayer(pool->width, pool->height, false);
  }
  return handle;
}

void PostEffectChain::ReleaseHandle(LayerHandle& handle) {
  if (handle.layer && handle.pool) handle.pool->idle.push_back(handle.layer);
  handle.layer = nullptr;
}

void PostEffectChain::DestroyPools() {
  for (auto& pool : pools_) {
    if (!pool) continue;
    for (Layer* layer : pool->idle) Layer::Destroy(layer);
    pool.reset();
  }
}

void PostEffectChain::Release() {
  if (overglowTrail_) ReleaseHandle(*overglowTrail_);
  if (motionTrail_) ReleaseHandle(*motionTrail_);
  overglowTrail_.reset();
  motionTrail_.reset();
  brightPass_.reset();
  gaussianBlur_.reset();
  gaussianBlurFilter_.reset();
  concentratedBlur_.reset();
  copyQuad_.reset();
  vignetting_.reset();
  for (std::unique_ptr<FxaaDrawer>& drawer : deferredFxaa_) drawer.reset();
  deferred_ = nullptr;
  queued_ = nullptr;
  for (Layer** owned : {&spare_, &smaaEdges_, &smaaWeights_}) {
    if (*owned) Layer::Destroy(*owned);
    *owned = nullptr;
  }
  DestroyPools();
  layer_ = nullptr;
  output_ = nullptr;
}

size_t PostEffectChain::GetIdleCount(int pool) const {
  if (pool < 0 || pool >= kPoolCount || !pools_[pool]) return 0;
  return pools_[pool]->idle.size();
}

math::Size2 PostEffectChain::GetPoolSize(int pool) const {
  if (pool < 0 || pool >= kPoolCount || !pools_[pool]) return {0.0f, 0.0f};
  return {pools_[pool]->width, pools_[pool]->height};
}

Layer* PostEffectChain::Spare() {
  if (!spare_ && layer_) spare_ = CreateOffscreenLayer(size_.width, size_.height, true);
  return spare_;
}

Layer* PostEffectChain::Other(Layer* current) { return current == layer_ ? Spare() : layer_; }

bool PostEffectChain::SourceHasContent() const {
  if (!View::IsSkipUnchanged() || !layer_->view) return true;
  const DeviceFrameBuffer* frameBuffer = layer_->view->GetFrameBuffer();
  static const float kTransparentBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  return !frameBuffer || !frameBuffer->IsBlankIn(kTransparentBlack);
}

Layer* PostEffectChain::PrepareTarget() {
  if (!layer_) return nullptr;
  const Layer& l = *layer_;
  const bool overglow = l.overglowFilter.enable && ColorTexture(layer_, 1) != nullptr;
  const int count =
      (overglow ? 1 : 0) + (DrawManager::IsGlowEnabled() && l.glow.enable) +
      (DrawManager::IsBlurFilterEnabled() && l.blurFilter.enable) +
      (DrawManager::IsAfterimageEnabled() && l.afterimage.enable) +
      (DrawManager::IsConcentratedBlurEnabled() && l.concentratedBlur.enable) +
      (DrawManager::IsHeatHazeEnabled() && l.heatHaze.enable && HasHeatHaze(l.heatHaze)) + l.flip +
      (l.fxaa || l.smaa) + l.vignetting.enable + l.windBlur.enable;
  return count % 2 != 0 ? Spare() : layer_;
}

void PostEffectChain::Draw(Renderer* renderer) {
  if (!layer_) return;
  Layer& l = *layer_;
  Layer* current = layer_;
  deferred_ = nullptr;
  queued_ = nullptr;
  if (!renderer || !SourceHasContent()) {
    // Nothing to process: the output is still the layer the owner expects
    // (PrepareTarget), blank when it is the spare.
    Layer* target = PrepareTarget();
    if (target != layer_ && target && renderer) target->Render(renderer);
    current = target ? target : layer_;
    TakeHeatHaze(l.heatHaze);
  } else {
    current = OverglowPass(current, renderer, l.overglowFilter.enable);
    if (DrawManager::IsGlowEnabled() && l.glow.enable) current = GlowPass(current, renderer);
    current = MotionBlurPass(current, renderer,
                             DrawManager::IsAfterimageEnabled() && l.afterimage.enable);
    current =
        HeatHazePass(current, renderer, DrawManager::IsHeatHazeEnabled() && l.heatHaze.enable);
    if (DrawManager::IsBlurFilterEnabled() && l.blurFilter.enable) {
      current = GaussianBlurPass(current, renderer);
    }
    if (DrawManager::IsConcentratedBlurEnabled() && l.concentratedBlur.enable) {
      current = ConcentratedBlurPass(current, renderer);
    }
    if (l.vignetting.enable) current = VignettingPass(current, renderer);
    if (l.windBlur.enable) current = WindBlurPass(current, renderer);
    if (l.flip) current = MirrorPass(current, renderer);
    if (l.smaa) {
      current = SmaaPass(current, renderer);
    } else if (l.fxaa && deferAntiAliasing_) {
      deferred_ = current;
    } else if (l.fxaa) {
      current = FxaaPass(current, renderer);
    }
  }
  l.overglowRestart = false;
  l.afterimageRestart = false;
  SetOutput(current);
}

void PostEffectChain::SetOutput(Layer* current) {
  const Layer& l = *layer_;
  output_ = current;
  if (current != layer_) {
    current->cornerColors = l.cornerColors;
    current->colorAdjust = l.colorAdjust;
    current->blendMode = l.blendMode;
    current->screenScale[0] = l.screenScale[0];
    current->screenScale[1] = l.screenScale[1];
  }
}

Layer* PostEffectChain::OverglowPass(Layer* current, Renderer* renderer, bool enable) {
  const Layer::OverglowFilter& s = layer_->overglowFilter;
  const bool reset = layer_->overglowRestart;
  Texture* mask = ColorTexture(current, 1);
  if (!enable || !mask) {
    if (reset && overglowTrail_) {
      overglowTrail_->layer->Render(renderer);
      ReleaseHandle(*overglowTrail_);
      overglowTrail_.reset();
    }
    return current;
  }
  if (!overglowTrail_) overglowTrail_ = Acquire(kHalf);
  ++g_overglowFrame;
  Layer* out = Spare();
  Texture* image = ColorTexture(current, 0);
  Texture* trail = ColorTexture(overglowTrail_->layer, 0);

  OverglowFilterDrawer filter;
  Show(filter, image);
  filter.auxiliaryTextures.push_back({mask, kTextureUsageTransparent});
  filter.SetColor(s.tint[0], s.tint[1], s.tint[2], s.tint[3]);
  out->Draw(&filter);
  if (!reset) {
    // The trail, weighted by one minus the mask: it stays off what glows
    // now, and adds to the image.
    FullScreenQuad quad;
    Show(quad, trail);
    quad.auxiliaryTextures.push_back({mask, kTextureUsageTransparent});
    quad.invertAlphaTexture = true;
    Blend(quad, kFactorOne, kFactorOne, kFactorOne, kFactorOneMinusSrcAlpha);
    out->Draw(&quad);
  }
  out->Render(renderer);

  LayerHandle next = Acquire(kHalf);
  if (!reset) {
    FullScreenQuad previous;
    Show(previous, trail);
    previous.SetColor(1.0f, 1.0f, 1.0f, s.alpha);
    next.layer->Draw(&previous);
    if (g_overglowFrame % static_cast<uint32_t>(std::max(1, s.interval)) == 0) {
      FullScreenQuad stamp;
      Show(stamp, mask);
      stamp.cornerColors.Reset(kCornerAdd);
      for (auto& corner : stamp.cornerColors.colors) {
        corner[0] = s.addColor[0] * s.addColor[3];
        corner[1] = s.addColor[1] * s.addColor[3];
        corner[2] = s.addColor[2] * s.addColor[3];
        corner[3] = s.addColor[3];
      }
      next.layer->Draw(&stamp);
    }
  }
  next.layer->Render(renderer);
  ReleaseHandle(*overglowTrail_);
  overglowTrail_ = next;
  return out;
}

Layer* PostEffectChain::GlowPass(Layer* current, Renderer* renderer) {
  const float threshold = layer_->glow.threshold;
  const float strength = layer_->glow.blurAmount;
  static constexpr Level kLevels[3] = {{100.0f, kEighth}, {50.0f, kQuarter}, {0.0f, kHalf}};
  Layer* out = Other(current);
  Texture* image = ColorTexture(current, 0);
  FullScreenQuad& copy = *copyQuad_;
  Show(copy, image);
  copy.SetColor(1, 1, 1, 1);
  out->Draw(&copy);

  int k = 0, p = 0;
  float w = 1;
  ChooseLevels(kLevels, strength, &k, &p, &w);
  copy.textureBinding.wrapS = copy.textureBinding.wrapT = kWrapClamp;
  BlurSettings blur;
  blur.strength = strength;
  gaussianBlur_->SetBlurSettings(blur);

  // One level: in two layers of the level's pool, `source` copied in (the
  // bright pass of the image, made there, when `source` is null), blurred
  // both ways and drawn into `target`.
  auto blurLevel = [&](const Level& level, Texture* source, Layer* target) {
    LayerHandle x = Acquire(static_cast<PoolIndex>(level.pool));
    LayerHandle y = Acquire(static_cast<PoolIndex>(level.pool));
    if (!source) {
      Show(*brightPass_, image);
      y.layer->Draw(brightPass_.get());
      y.layer->Render(renderer);
      source = ColorTexture(y.layer, 0);
    }
    Show(copy, source);
    x.layer->Draw(&copy);
    x.layer->Render(renderer);
    BlurBothWays(*gaussianBlur_, x.layer, y.layer, renderer);
    Show(copy, ColorTexture(x.layer, 0));
    target->Draw(&copy);
    ReleaseHandle(y);
    ReleaseHandle(x);
  };

  LayerHandle a = Acquire(kHalf);
  LayerHandle b = Acquire(kHalf);
  Show(*brightPass_, image);
  brightPass_->threshold = threshold;
  b.layer->Draw(brightPass_.get());
  b.layer->Render(renderer);
  for (int j = k; j <= 2; ++j) blurLevel(kLevels[j], ColorTexture(b.layer, 0), a.layer);
  a.layer->Render(renderer);
  LayerHandle e = Acquire(kHalf);
  Show(copy, ColorTexture(a.layer, 0));
  e.layer->Draw(&copy);
  if (k > 0) blurLevel(kLevels[p], nullptr, e.layer);
  e.layer->Render(renderer);

  Show(copy, ColorTexture(a.layer, 0));
  StoreColor(copy, w, w, w, w);
  out->Draw(&copy);
  Show(copy, ColorTexture(e.layer, 0));
  StoreColor(copy, 1 - w, 1 - w, 1 - w, 1 - w);
  out->Draw(&copy);
  out->Render(renderer);
  copy.SetColor(1, 1, 1, 1);
  ReleaseHandle(e);
  ReleaseHandle(b);
  ReleaseHandle(a);
  return out;
}

Layer* PostEffectChain::MotionBlurPass(Layer* current, Renderer* renderer, bool enable) {
  const bool reset = layer_->afterimageRestart;
  if (!enable) {
    if (reset && motionTrail_) {
      motionTrail_->layer->Render(renderer);
      ReleaseHandle(*motionTrail_);
      motionTrail_.reset();
    }
    return current;
  }
  if (!motionTrail_) motionTrail_ = Acquire(kHalf);
  Layer* out = Other(current);
  FullScreenQuad& copy = *copyQuad_;
  Show(copy, ColorTexture(current, 0));
  copy.SetColor(1, 1, 1, 1);
  out->Draw(&copy);
  if (!reset) {
    Show(copy, ColorTexture(motionTrail_->layer, 0));
    copy.SetColor(1, 1, 1, layer_->afterimage.alpha);
    out->Draw(&copy);
  }
  out->Render(renderer);
  Show(copy, ColorTexture(out, 0));
  copy.SetColor(1, 1, 1, 1);
  motionTrail_->layer->Draw(&copy);
  motionTrail_->layer->Render(renderer);
  return out;
}

Layer* PostEffectChain::HeatHazePass(Layer* current, Renderer* renderer, bool enable) {
  const Layer::HeatHaze& haze = layer_->heatHaze;
  const std::vector<DrawerBase*> drawers = TakeHeatHaze(layer_->heatHaze);
  if (!enable || drawers.empty()) {
    heatHazeFrame_ = 0;
    return current;
  }
  Layer* out = Other(current);
  Camera* saved = out->view ? out->view->camera : nullptr;
  Layer* layer3d = DrawManager::Get3dLayers().defaultLayer;
  if (out->view && layer3d && layer3d->view && layer3d->view->camera) {
    out->view->camera = layer3d->view->camera;
  }
  for (DrawerBase* drawer : drawers) {
    if (drawer) out->Draw(drawer);
  }
  Texture* image = ColorTexture(current, 0);
  FullScreenQuad outside;
  Show(outside, image);
  RenderObject& o = outside.GetTemplate();
  o.priority = 1;
  o.renderState.m_stencil_test_enable = true;
  o.renderState.m_stencil_test_func = kStencilNotEqual;
  o.renderState.m_stencil_test_ref = kHazeMark;
  o.renderState.m_stencil_test_mask = kHazeMark;
  out->Draw(&outside);

  HeatHazeDrawer distortion;
  distortion.GetTemplate().priority = 2;
  distortion.frame = heatHazeFrame_;
  distortion.speed = haze.speed;
  distortion.strength = haze.strength;
  TextureSampler source = distortion.sourceBinding;
  source.texture = image;
  std::vector<TextureSampler>& samplers = distortion.GetTemplate().GetMaterial().samplers;
  auto it = std::find_if(samplers.begin(), samplers.end(),
                         [](const TextureSampler& s) { return s.usage == kTextureUsageAmbient; });
  if (it != samplers.end()) {
    *it = source;
  } else {
    samplers.push_back(source);
  }
  distortion.MarkDirty();
  out->Draw(&distortion);
  out->Render(renderer);
  if (out->view) out->view->camera = saved;
  ++heatHazeFrame_;
  return out;
}

Layer* PostEffectChain::GaussianBlurPass(Layer* current, Renderer* renderer) {
  const Layer::BlurFilter& f = layer_->blurFilter;
  BlurSettings block;
  block.enabled = f.enable;
  block.strength = f.parameters[0];
  block.mode = static_cast<int32_t>(f.parameters[1]);
  block.point[0] = f.parameters[2];
  block.point[1] = f.parameters[3];
  block.radius = f.parameters[4];
  block.smoothness = f.parameters[5];
  block.angle = f.parameters[6];
  static constexpr Level kLevels[3] = {{66.6f, kEighth}, {33.3f, kQuarter}, {0.0f, kHalf}};
  int k = 0, p = 0;
  float w = 1;
  ChooseLevels(kLevels, block.strength, &k, &p, &w);
  FullScreenQuad& copy = *copyQuad_;
  copy.textureBinding.wrapS = copy.textureBinding.wrapT = kWrapClamp;
  gaussianBlur_->SetBlurSettings(block);
  Texture* image = ColorTexture(current, 0);

  LayerHandle a = Acquire(kHalf);
  for (int j = k; j >= p; --j) {
    LayerHandle x = Acquire(static_cast<PoolIndex>(kLevels[j].pool));
    LayerHandle y = Acquire(static_cast<PoolIndex>(kLevels[j].pool));
    Show(copy, image);
    copy.SetColor(1, 1, 1, 1);
    copy.SetBlendMode(1);
    x.layer->Draw(&copy);
    x.layer->Render(renderer);
    BlurBothWays(*gaussianBlur_, x.layer, y.layer, renderer);
    Show(copy, ColorTexture(x.layer, 0));
    StoreColor(copy, w, w, w, w);
    Blend(copy, kFactorOne, kFactorOne, kFactorOne, kFactorOne);
    a.layer->Draw(&copy);
    w = 1 - w;
    ReleaseHandle(y);
    ReleaseHandle(x);
  }
  a.layer->Render(renderer);
  gaussianBlurFilter_->SetBlurSettings(block);
  Show(*gaussianBlurFilter_, ColorTexture(a.layer, 0));
  gaussianBlurFilter_->auxiliaryTextures.assign(1, {image, kTextureUsageTransparent});
  Layer* out = Other(current);
  out->Draw(gaussianBlurFilter_.get());
  out->Render(renderer);
  copy.SetBlendMode(1);
  copy.SetColor(1, 1, 1, 1);
  ReleaseHandle(a);
  return out;
}

Layer* PostEffectChain::ConcentratedBlurPass(Layer* current, Renderer* renderer) {
  const Layer::ConcentratedBlur& c = layer_->concentratedBlur;
  ConcentratedBlurDrawer& d = *concentratedBlur_;
  Show(d, ColorTexture(current, 0));
  d.amount = c.amount / kPercent;
  d.strength[0] = c.parameters[0];
  d.strength[1] = c.parameters[1];
  d.startAngle = c.parameters[2];
  d.blurAngle = c.parameters[3];
  d.smoothAngle = c.parameters[4];
  d.point[0] = c.center[0];
  d.point[1] = c.center[1];
  Layer* out = Other(current);
  out->Draw(&d);
  out->Render(renderer);
  return out;
}

Layer* PostEffectChain::VignettingPass(Layer* current, Renderer* renderer) {
  const Layer::Vignetting& v = layer_->vignetting;
  VignettingDrawer& d = *vignetting_;
  Show(d, ColorTexture(current, 0));
  d.SetVignettingSettings(v.enable, v.points, v.points + 2, v.color, v.variant, v.value);
  // Each pixel reads its own texel (a texel more for the filtering).
  d.GetTemplate().hasScissor = false;
  if (VignettingKeepsBlack(v)) BoundBySource(d, current, size_, 1, false);
  Layer* out = Other(current);
  out->Draw(&d);
  out->Render(renderer);
  return out;
}

Layer* PostEffectChain::WindBlurPass(Layer* current, Renderer* renderer) {
  const Layer::WindBlur& wind = layer_->windBlur;
  Texture* image = ColorTexture(current, 0);
  LayerHandle a = Acquire(kHalf);
  WindBlur1Drawer seeds;
  Show(seeds, image);
  seeds.density = std::clamp(wind.amounts[1], 0.0f, 1.0f);
  a.layer->Draw(&seeds);
  a.layer->Render(renderer);

  LayerHandle b = Acquire(kHalf);
  WindBlur2Drawer streak;
  Show(streak, ColorTexture(a.layer, 0));
  float dx = -std::sin(wind.angle), dy = std::cos(wind.angle);
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length > 0) {
    dx /= length;
    dy /= length;
  }
  const std::vector<float> weights = WindBlurCopyWeights(wind.amounts[0]);
  for (size_t i = 0; i < weights.size(); ++i) {
    const auto step = static_cast<float>(i + 1);
    streak.offset[0] = step * dx;
    streak.offset[1] = step * dy;
    StoreColor(streak, weights[i], weights[i], weights[i], weights[i]);
    b.layer->Draw(&streak);
  }
  b.layer->Render(renderer);

  Layer* out = Other(current);
  FullScreenQuad base;
  Show(base, image);
  out->Draw(&base);
  FullScreenQuad streaks;
  Show(streaks, ColorTexture(b.layer, 0));
  out->Draw(&streaks);
  out->Render(renderer);
  ReleaseHandle(b);
  ReleaseHandle(a);
  return out;
}

Layer* PostEffectChain::MirrorPass(Layer* current, Renderer* renderer) {
  FullScreenQuad mirror;
  Show(mirror, ColorTexture(current, 0));
  mirror.flipU = true;
  // Each pixel reads the texel of its mirror image (a texel more for the
  // filtering); the quad's neutral colours keep transparent black.
  BoundBySource(mirror, current, size_, 1, true);
  Layer* out = Other(current);
  out->Draw(&mirror);
  out->Render(renderer);
  return out;
}

Layer* PostEffectChain::FxaaPass(Layer* current, Renderer* renderer) {
  FxaaDrawer fxaa;
  AimFxaa(fxaa, current, size_);
  Layer* out = Other(current);
  out->Draw(&fxaa);
  out->Render(renderer);
  return out;
}

Layer* PostEffectChain::SmaaPass(Layer* current, Renderer* renderer) {
  // The edge and weight passes write only where there are edges; their
  // layers clear to transparent black at every render.
  if (!smaaEdges_) smaaEdges_ = CreateOffscreenLayer(size_.width, size_.height, false);
  if (!smaaWeights_) smaaWeights_ = CreateOffscreenLayer(size_.width, size_.height, false);
  Texture* image = ColorTexture(current, 0);
  SmaaDrawer edges;
  edges.pass = SmaaDrawer::kEdgeDetection;
  Show(edges, image);
  smaaEdges_->Draw(&edges);
  smaaEdges_->Render(renderer);
  SmaaDrawer weights;
  weights.pass = SmaaDrawer::kBlendingWeights;
  weights.edges = ColorTexture(smaaEdges_, 0);
  weights.MarkDirty();
  smaaWeights_->Draw(&weights);
  smaaWeights_->Render(renderer);
  SmaaDrawer blend;
  blend.pass = SmaaDrawer::kNeighborhoodBlending;
  Show(blend, image);
  blend.weights = ColorTexture(smaaWeights_, 0);
  Layer* out = Other(current);
  out->Draw(&blend);
  out->Render(renderer);
  return out;
}

void PostEffectChain::DrawDeferredInto(Layer* target, bool intoWindow) {
  if (!deferred_ || !target) return;
  Queue(deferred_, target, intoWindow);
  queued_ = deferred_;
  deferred_ = nullptr;
}

void PostEffectChain::RedrawDeferredInto(Layer* target) {
  if (queued_ && target) Queue(queued_, target, false);
}

void PostEffectChain::Queue(Layer* source, Layer* target, bool intoWindow) {
  // A target that clears a stencil buffer of its own takes the pass in two
  // parts, flat pixels then edge pixels; the image is the same.
  const View* view = target->view;
  const DeviceFrameBuffer* frameBuffer = view ? view->GetFrameBuffer() : nullptr;
  const Renderer* renderer = Renderer::GetInstance();
  const bool stencil = intoWindow ? renderer && renderer->WindowHasStencil()
                                  : frameBuffer && frameBuffer->GetDescription().stencil;
  const bool split = stencil && view && (view->clearFlags & kClearStencil) != 0;
  auto queue = [&](size_t slot, FxaaDrawer::Part part) {
    std::unique_ptr<FxaaDrawer>& drawer = deferredFxaa_[slot];
    if (!drawer) {
      drawer = std::make_unique<FxaaDrawer>();
      // Over the transparent black the target holds where the pass writes,
      // premultiplied blending gives the pass's colour as it is, and each
      // pixel is written once (the parts split the pixels between them), so
      // the pass writes unblended: the same pixels, without reading the
      // target's (a software renderer's blending reads and mixes every
      // pixel).
      drawer->SetBlendMode(kBlendModeNone);
    }
    if (drawer->part != part) {
      drawer->part = part;
      drawer->MarkDirty();
    }
    AimFxaa(*drawer, source, size_);
    RenderObject& object = drawer->GetTemplate();
    if (intoWindow && object.hasScissor) {
      // The box counts the image's rows; the window's run the other way.
      const auto height = static_cast<int32_t>(size_.height);
      const PixelRect box = object.scissor;
      object.scissor = PixelRect{box.left, height - box.top, box.right, height - box.bottom};
    }
    target->Draw(drawer.get());
  };
  if (split) {
    queue(0, FxaaDrawer::kFlatPixels);
    queue(1, FxaaDrawer::kEdgePixels);
  } else {
    queue(0, FxaaDrawer::kWhole);
  }
}

void PostEffectChain::RunDeferred(Renderer* renderer) {
  if (!deferred_) return;
  Layer* source = deferred_;
  deferred_ = nullptr;
  SetOutput(FxaaPass(source, renderer));
}

}  // namespace dav
