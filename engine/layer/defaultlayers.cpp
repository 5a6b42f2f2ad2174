#include "engine/layer/defaultlayers.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "engine/math/quaternion.h"
#include "engine/renderer/pixelformat.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/shaderset.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/scene.h"

namespace dav {
namespace DrawManager {

Layer2dHolder& Get2dLayer() {
  static Layer2dHolder holder;
  return holder;
}

Layer3dHolder& Get3dLayers() {
  static Layer3dHolder holder;
  return holder;
}

ScreenLayerHolder& GetScreenLayers() {
  static ScreenLayerHolder holder;
  return holder;
}

DisplayLayerHolder& GetDisplayLayer() {
  static DisplayLayerHolder holder;
  return holder;
}

NullLayerHolder& GetNullLayer() {
  static NullLayerHolder holder;
  return holder;
}

}  // namespace DrawManager

namespace defaultlayers {
namespace {

// Frame-buffer descriptions of the default views.
FrameBufferDescription Description2d(const math::Size2& s) {
  return LayerFrameBuffer(s, 1, true, true, 0);
}
FrameBufferDescription Description3d(const math::Size2& s) {
  return LayerFrameBuffer(s, 2, true, true, 3);
}
// The screen asks for a stencil buffer: the 3-D layer's anti-aliasing
// drawn into it uses the stencil to run its costly part only on edge
// pixels (PostEffectChain::DrawDeferredInto). The device gives it depth in
// the same buffer; nothing drawn into the screen tests depth.
FrameBufferDescription DescriptionScreen(const math::Size2& s) {
  return LayerFrameBuffer(s, 1, false, true, 0);
}

// Orthographic over (0, 0, width, height), y down; near and far as given.
void MakeOrthographic(Camera* camera, const math::Size2& size, float nearPlane, float farPlane) {
  camera->projection = Camera::kOrthographic;
  camera->nearPlane = nearPlane;
  camera->farPlane = farPlane;
  camera->rect = math::Rect{0.0f, 0.0f, size.width, size.height};
  camera->aspect = size.width / size.height;
  camera->matricesDirty = true;
}

Camera* CameraOf(const Layer* layer) {
  return layer && layer->view ? layer->view->camera : nullptr;
}

void Create3d(const math::Size2& size) {
  DrawManager::Layer3dHolder& h = DrawManager::Get3dLayers();
  const FrameBufferDescription description = Description3d(size);

  h.defaultLayer = BuildLayer("3DDefaultScene", Scene::kSortByDepth, "3DSceneDefaultCamera",
                              "3DSceneDefaultView", size, &description);
  Scene* scene = h.defaultLayer->scene;
  Camera* camera = CameraOf(h.defaultLayer);
  camera->SetPosition({0.0f, 50.0f, 200.0f});
  camera->LookAt({0.0f, 50.0f, 0.0f});
  camera->rect = math::Rect{-size.width / 2, -size.height / 2, size.width / 2, size.height / 2};
  camera->aspect = size.width / size.height;
  camera->matricesDirty = true;
  Light* light = scene->CreateLight("3DSceneDefaultLight");
  light->SetTransform(light->position,
                      math::LookRotation({-1.0f, -1.0f, -1.0f}, {0.0f, 1.0f, 0.0f}),
                      math::Scale3{1.0f, 1.0f, 1.0f});

  h.nearLayer = BuildLayer("3DNearDefaultScene", Scene::kSortByDepth, nullptr, "3DSceneDefaultView",
                           size, &description);

  h.defaultChain.Setup(h.defaultLayer, size);
  h.defaultChain.Finish();
  h.nearChain.Setup(h.nearLayer, size);
  h.nearChain.Finish();
}

void Create2d(const math::Size2& size) {
  const FrameBufferDescription description = Description2d(size);
  Layer* layer = BuildLayer("2DScene", Scene::kSortByPriority, "2DSceneCamera", "2DSceneView", size,
                            &description);
  MakeOrthographic(CameraOf(layer), size, -10000.0f, 10000.0f);
  DrawManager::Get2dLayer().layer = layer;
}

void CreateDisplay(const math::Size2& size) {
  DrawManager::DisplayLayerHolder& h = DrawManager::GetDisplayLayer();
  h.width = size.width;
  h.height = size.height;
  Layer* layer = BuildLayer("DisplayScene", Scene::kSortByPriority, "DisplaySceneCamera",
                            "DisplaySceneView", size, nullptr);
  Camera* camera = CameraOf(layer);
  MakeOrthographic(camera, size, camera->nearPlane, camera->farPlane);
  h.layer = layer;
  h.view = layer->view;
}

// The colour texture a quad shows of a layer: texture 0 of its view's
// frame buffer, or null.
Texture* ColorTextureOf(const Layer* layer) {
  if (!layer || !layer->view) return nullptr;
  DeviceFrameBuffer* frameBuffer = layer->view->GetFrameBuffer();
  if (!frameBuffer) return nullptr;
  TexturePtr texture = frameBuffer->GetColorTexture(0);
  return texture.get();
}

bool AllFinite(const float* values, size_t count) {
  return std::all_of(values, values + count, [](float v) { return std::isfinite(v); });
}

// Whether a transparent black texel of the layer's image composites as no
// change at all: the image is RGBA (other formats sample with an opaque
// alpha), the layer's blend mode (1 premultiplied, 2 additive,
// 3 subtractive) keeps the target as it is under a transparent black
// source, and the quad's program turns a transparent black texel into
// transparent black whatever its corner colours and colour adjustment, as
// long as they are finite.
bool BlackCompositesAsNothing(const Layer* source, const DeviceFrameBuffer& frameBuffer) {
  const uint32_t format = frameBuffer.GetDescription().colorFormat;
  if (format != kPixelFormatRgba8888 && format != kPixelFormatArgb8888 &&
      format != kPixelFormatBgra8888)
    return false;
  if (source->blendMode < 1 || source->blendMode > 3) return false;
  const ColorCorrectionParameter& adjust = source->colorAdjust;
  const float adjustValues[] = {adjust.brightness, adjust.contrast, adjust.hue,
                                adjust.color.r,    adjust.color.g,  adjust.color.b};
  return AllFinite(&source->cornerColors.colors[0][0], 16) &&
         (!adjust.enable || AllFinite(adjustValues, std::size(adjustValues)));
}

// Whether compositing the layer's image can leave the target unchanged
// only: its image is transparent black everywhere and such texels
// composite as nothing.
bool ContributesNothing(const Layer* source) {
  if (!View::IsSkipUnchanged() || !source->view) return false;
  const DeviceFrameBuffer* frameBuffer = source->view->GetFrameBuffer();
  static const float kTransparentBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (!frameBuffer || !frameBuffer->IsBlankIn(kTransparentBlack)) return false;
  return BlackCompositesAsNothing(source, *frameBuffer);
}

// Bounds the quad that composites the source layer's image into the
// target view to the target pixels that can change: those whose linearly
// filtered samples reach the source's content box (grown by a texel for
// the filter) mapped through the quad and the viewport, rounded outwards.
// Without a known box, or when transparent black would not composite as
// nothing, the quad stays unbounded.
void BoundQuad(FullScreenQuad& quad, const Layer* source, const View& target, bool offscreen) {
  RenderObject& object = quad.GetTemplate();
  object.hasScissor = false;
  const DeviceFrameBuffer* frameBuffer = source->view ? source->view->GetFrameBuffer() : nullptr;
  PixelRect box;
  if (!View::IsBoundContent() || !frameBuffer || !frameBuffer->GetContentBox(&box) ||
      !BlackCompositesAsNothing(source, *frameBuffer))
    return;
  const FrameBufferDescription& d = frameBuffer->GetDescription();
  const auto width = static_cast<float>(static_cast<int32_t>(d.width));
  const auto height = static_cast<float>(static_cast<int32_t>(d.height));
  if (!(width > 0.0f && height > 0.0f)) return;
  box = box.Grown(1);
  // Texture coordinates of the box, then the quad's clip space: u 0..1
  // spans x -w..w (mirrored by flipU), v 0..1 spans y h..-h, negated when
  // drawing into a frame buffer.
  const float u[2] = {static_cast<float>(box.left) / width, static_cast<float>(box.right) / width};
  const float v[2] = {static_cast<float>(box.bottom) / height,
                      static_cast<float>(box.top) / height};
  const float w = quad.halfSize[0];
  const float h = quad.halfSize[1];
  // The viewport as the device takes it (whole pixels).
  const float* vp = target.viewport;
  const float viewport[2] = {std::trunc(vp[0]), std::trunc(vp[1])};
  const float vw = std::trunc(vp[2] - vp[0]);
  const float vh = std::trunc(vp[3] - vp[1]);
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    const float uu = quad.flipU ? 1.0f - u[i & 1] : u[i & 1];
    float x = -w + 2.0f * w * uu;
    float y = h - 2.0f * h * v[i >> 1];
    if (offscreen) y = -y;
    x = viewport[0] + (x + 1.0f) * 0.5f * vw;
    y = viewport[1] + (y + 1.0f) * 0.5f * vh;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    minX = i == 0 ? x : std::min(minX, x);
    maxX = i == 0 ? x : std::max(maxX, x);
    minY = i == 0 ? y : std::min(minY, y);
    maxY = i == 0 ? y : std::max(maxY, y);
  }
  auto pixel = [](float value) {
    constexpr float kFar = 1.0e8f;
    return static_cast<int32_t>(std::clamp(value, -kFar, kFar));
  };
  object.hasScissor = true;
  object.scissor = PixelRect{pixel(std::floor(minX) - 1.0f), pixel(std::floor(minY) - 1.0f),
                             pixel(std::ceil(maxX) + 1.0f), pixel(std::ceil(maxY) + 1.0f)};
}

template <typename T>
void Assign(FullScreenQuad& quad, T& field, const T& value) {
  if (field == value) return;
  field = value;
  quad.MarkDirty();
}

// Layer blend modes (RenderObject::SetBlendMode).
constexpr int kNoBlending = 0;
constexpr int kPremultipliedBlending = 1;

// Whether the quad, drawn over the whole target view, puts each texel of
// the source layer's image on one pixel: the image is the viewport's size,
// the quad covers the viewport, and the viewport starts on a pixel. Each
// pixel centre then samples its texel's centre, where linear filtering
// reads that texel alone, so nearest filtering gives the same colours for
// less work.
bool CopiesTexelForTexel(const Layer* source, float scaleX, float scaleY, const View& target) {
  const DeviceFrameBuffer* frameBuffer = source->view ? source->view->GetFrameBuffer() : nullptr;
  if (!frameBuffer || scaleX != 1.0f || scaleY != 1.0f) return false;
  const FrameBufferDescription& d = frameBuffer->GetDescription();
  const float* vp = target.viewport;
  return vp[0] == std::trunc(vp[0]) && vp[1] == std::trunc(vp[1]) &&
         vp[2] - vp[0] == static_cast<float>(d.width) &&
         vp[3] - vp[1] == static_cast<float>(d.height);
}

// Points the quad at the source layer's image with the layer's
// compositing parameters, sampled without filtering where it copies texel
// for texel into `target`, and without blending when it is to `replace`
// the target's pixels; every change marks the quad dirty. False when the
// source has no image to show, or when drawing it could not change the
// target.
bool PrepareQuad(FullScreenQuad& quad, const Layer* source, float scaleX, float scaleY,
                 const View* target, bool replace = false) {
  if (ContributesNothing(source)) return false;
  Texture* texture = ColorTextureOf(source);
  if (!texture) return false;
  TextureSampler& binding = quad.textureBinding;
  constexpr uint8_t kNearest = 0;
  constexpr uint8_t kLinear = 1;
  const uint8_t filter =
      View::IsSkipUnchanged() && target && CopiesTexelForTexel(source, scaleX, scaleY, *target)
          ? kNearest
          : kLinear;
  Assign<uint8_t>(quad, binding.minFilter, filter);
  Assign<uint8_t>(quad, binding.magFilter, filter);
  Assign(quad, quad.halfSize[0], scaleX);
  Assign(quad, quad.halfSize[1], scaleY);
  Assign(quad, quad.cornerColors, source->cornerColors);
  Assign(quad, quad.colorCorrection, source->colorAdjust);
  Assign(quad, binding.texture, texture);
  Assign<uint8_t>(quad, binding.usage, kTextureUsageDiffuse);
  quad.SetBlendMode(replace ? kNoBlending : source->blendMode);
  return true;
}

// Adds every light of the map, then the frame lights, to the layer's
// frame light list.
void AddLights(Layer* layer, const Layer::LightMap& lights, const std::vector<Light*>& frame) {
  if (!layer || !layer->scene) return;
  std::vector<Light*>& list = layer->scene->frameLights;
  for (const auto& [name, light] : lights) list.push_back(light);
  list.insert(list.end(), frame.begin(), frame.end());
}

// Whether the 3-D default layer's deferred anti-aliasing can be drawn
// straight into the screen layer instead of into a target of its own that
// is then composited: the result is the same when that composition would
// copy the image unchanged onto transparent black. So: unchanged work is
// being left out (otherwise every pass runs as a reference), nothing else
// is queued in the screen layer yet (the anti-aliasing is its first draw),
// the screen layer is cleared to transparent black, and the image's
// compositing quad is neutral (premultiplied blending, neutral corner
// colours, no colour adjustment, the whole target, not mirrored) between
// targets of one size and format.
bool CanAntiAliasIntoScreen(const PostEffectChain& chain, const Layer& screen,
                            const FullScreenQuad& quad) {
  const Layer* source = chain.GetOutputLayer();
  if (!View::IsSkipUnchanged() || !source || !source->view || !screen.scene || !screen.view)
    return false;
  const View& view = *screen.view;
  if (!screen.scene->renderList.empty() || !view.renderScene || (view.clearFlags & 1u) == 0 ||
      std::any_of(std::begin(view.clearColor), std::end(view.clearColor),
                  [](float c) { return c != 0.0f; }))
    return false;
  const DeviceFrameBuffer* from = source->view->GetFrameBuffer();
  const DeviceFrameBuffer* to = view.GetFrameBuffer();
  if (!from || !to) return false;
  const FrameBufferDescription& a = from->GetDescription();
  const FrameBufferDescription& b = to->GetDescription();
  const math::Size2& size = chain.GetSize();
  return source->blendMode == 1 && GetColorMode(source->cornerColors) == 5 &&
         !source->colorAdjust.enable && source->screenScale[0] == 1.0f &&
         source->screenScale[1] == 1.0f && !quad.flipU && a.colorFormat == b.colorFormat &&
         a.width == b.width && a.height == b.height && static_cast<float>(a.width) == size.width &&
         static_cast<float>(a.height) == size.height;
}

// Whether the screen's image can replace the window's pixels outright
// instead of the window being cleared and the image composited over it.
// The pixels are the same when: unchanged work is being left out
// (otherwise every step runs as a reference); nothing else is queued in
// the window; the window is cleared to transparent black, over which
// premultiplied blending leaves the quad's colour as it is; the quad turns
// transparent black into transparent black (as it does where the screen
// holds nothing); and the quad covers the whole window: the viewport is
// the window and the quad spans at least the viewport. The quad's scale
// does not matter: each pixel gets the colour the blended quad gives it,
// texel for texel or filtered. The window's depth and stencil are then
// not cleared either: nothing drawn into it reads them.
bool CanReplaceWindow(const Layer& display, const Layer& screen, float scaleX, float scaleY,
                      const math::Size2& window) {
  if (!View::IsSkipUnchanged() || !display.scene || !display.view) return false;
  const View& view = *display.view;
  if (view.GetFrameBuffer() || !display.scene->renderList.empty() || !view.renderScene ||
      (view.clearFlags & kClearColor) == 0 ||
      std::any_of(std::begin(view.clearColor), std::end(view.clearColor),
                  [](float c) { return c != 0.0f; }))
    return false;
  const DeviceFrameBuffer* frameBuffer = screen.view ? screen.view->GetFrameBuffer() : nullptr;
  if (!frameBuffer || screen.blendMode != kPremultipliedBlending ||
      !BlackCompositesAsNothing(&screen, *frameBuffer) || !(scaleX >= 1.0f) || !(scaleY >= 1.0f))
    return false;
  const float* vp = view.viewport;
  return vp[0] == 0.0f && vp[1] == 0.0f && vp[2] == window.width && vp[3] == window.height &&
         window.width > 0.0f && window.height > 0.0f;
}

void DiscardLayerFrame(Layer* layer) {
  if (layer && layer->scene) layer->scene->Render(nullptr);
}

}  // namespace

void Create(const math::Size2& screenSize) {
  Create3d(screenSize);
  Create2d(screenSize);
  DrawManager::GetNullLayer().layer = new NullLayer;
  DrawManager::BuildScreenLayer(screenSize);
  CreateDisplay(screenSize);
}

void Destroy() {
  DrawManager::DisplayLayerHolder& display = DrawManager::GetDisplayLayer();
  Layer::Destroy(display.layer);
  display.layer = nullptr;
  display.view = nullptr;
  display.quad.ReleaseDeviceObjects();

  DrawManager::ScreenLayerHolder& screen = DrawManager::GetScreenLayers();
  Layer::Destroy(screen.layer);
  screen.layer = nullptr;
  Layer::Destroy(screen.antiAliasLayer);
  screen.antiAliasLayer = nullptr;
  for (FullScreenQuad& quad : screen.quads) quad.ReleaseDeviceObjects();

  DrawManager::NullLayerHolder& null = DrawManager::GetNullLayer();
  delete null.layer;
  null.layer = nullptr;

  DrawManager::Layer2dHolder& layer2d = DrawManager::Get2dLayer();
  Layer::Destroy(layer2d.layer);
  layer2d.layer = nullptr;

  DrawManager::Layer3dHolder& layers3d = DrawManager::Get3dLayers();
  layers3d.defaultChain.Release();
  Layer::Destroy(layers3d.defaultLayer);
  layers3d.defaultLayer = nullptr;
  layers3d.nearChain.Release();
  Layer::Destroy(layers3d.nearLayer);
  layers3d.nearLayer = nullptr;
}

void Render3d(Renderer* renderer) {
  DrawManager::Layer3dHolder& h = DrawManager::Get3dLayers();
  Layer* defaultLayer = h.defaultLayer;
  Layer* nearLayer = h.nearLayer;
  if (!defaultLayer || !nearLayer) return;
  // Both lists are copied before either render empties them.
  const Layer::LightMap nearLights = nearLayer->GetLights();
  const std::vector<Light*> nearFrame = nearLayer->GetFrameLights();
  const Layer::LightMap defaultLights = defaultLayer->GetLights();
  const std::vector<Light*> defaultFrame = defaultLayer->GetFrameLights();

  AddLights(defaultLayer, nearLights, nearFrame);
  defaultLayer->Render(renderer);
  // The screen composition finishes the anti-aliasing (ComposeScreen).
  h.defaultChain.SetDeferAntiAliasing(View::IsSkipUnchanged());
  h.defaultChain.Draw(renderer);

  if (nearLayer->view) nearLayer->view->camera = CameraOf(defaultLayer);
  AddLights(nearLayer, defaultLights, defaultFrame);
  nearLayer->Render(renderer);
  h.nearChain.Draw(renderer);
}

void Render2d(Renderer* renderer) {
  if (Layer* layer = DrawManager::Get2dLayer().layer) layer->Render(renderer);
}

void RenderNull(Renderer* renderer) {
  if (Layer* layer = DrawManager::GetNullLayer().layer) layer->Render(renderer);
}

namespace {

// The display quad's scale over the screen image.
void DisplayScale(const Layer& display, const Layer& screen, float* scaleX, float* scaleY) {
  *scaleX = display.screenScale[0] * screen.screenScale[0];
  *scaleY = display.screenScale[1] * screen.screenScale[1];
}

// Queues the compositions the holder records into the screen layer: the
// quads bounded for a target of the window's or of the layer's own rows,
// except `whole`, which is to write every pixel of its target.
void QueueComposedQuads(DrawManager::ScreenLayerHolder& h, const Layer* const sources[3],
                        bool intoWindow, int whole = -1) {
  for (int i = 0; i < 3; ++i) {
    if (!h.composed[i]) continue;
    if (i == whole) {
      h.quads[i].GetTemplate().hasScissor = false;
    } else if (h.layer->view) {
      BoundQuad(h.quads[i], sources[i], *h.layer->view, !intoWindow);
    }
    h.layer->Draw(&h.quads[i]);
  }
}

// The one image the screen composes this frame (an index of the holder's
// quads), or -1 when it composes none or several.
int SoleComposition(const DrawManager::ScreenLayerHolder& h) {
  int sole = -1;
  for (int i = 0; i < 3; ++i) {
    if (!h.composed[i]) continue;
    if (sole >= 0) return -1;
    sole = i;
  }
  return sole;
}

// Whether the source's image, composed alone into the screen layer as it
// goes into the window, can replace the window's pixels instead of the
// window being cleared and the image blended over it. The pixels are the
// same when nothing else is queued in the screen layer; its view clears
// the colour to transparent black, over which premultiplied blending
// leaves the quad's colour as it is; and the quad spans at least the
// view's viewport, which is the whole window (ComposesIntoWindow). The
// window's depth and stencil are then not cleared either: nothing drawn
// into it reads them.
bool ReplacesWindowAlone(const Layer& screen, const Layer& source) {
  const View& view = *screen.view;
  return screen.scene->renderList.empty() && view.renderScene &&
         (view.clearFlags & kClearColor) != 0 &&
         std::all_of(std::begin(view.clearColor), std::end(view.clearColor),
                     [](float c) { return c == 0.0f; }) &&
         source.blendMode == kPremultipliedBlending && source.screenScale[0] >= 1.0f &&
         source.screenScale[1] >= 1.0f;
}

// Whether the screen layer can be rendered into the window in place of its
// frame buffer, with the display then left out: the display would copy
// its image into the whole window unchanged, and the screen's view clears
// its colour and renders over its whole frame buffer, so the window, drawn
// the same way, holds the same image.
bool ComposesIntoWindow(const Layer& screen, const math::Size2& window) {
  const Layer* display = DrawManager::GetDisplayLayer().layer;
  const View* view = screen.view;
  const DeviceFrameBuffer* frameBuffer = view ? view->GetFrameBuffer() : nullptr;
  if (!display || !frameBuffer || (view->clearFlags & kClearColor) == 0) return false;
  const FrameBufferDescription& d = frameBuffer->GetDescription();
  const float* vp = view->viewport;
  if (vp[0] != 0.0f || vp[1] != 0.0f || vp[2] != static_cast<float>(d.width) ||
      vp[3] != static_cast<float>(d.height))
    return false;
  float scaleX = 0.0f;
  float scaleY = 0.0f;
  DisplayScale(*display, screen, &scaleX, &scaleY);
  return display->view && CopiesTexelForTexel(&screen, scaleX, scaleY, *display->view) &&
         CanReplaceWindow(*display, screen, scaleX, scaleY, window);
}

void ComposedSources(const Layer* sources[3]) {
  DrawManager::Layer3dHolder& layers3d = DrawManager::Get3dLayers();
  sources[0] = layers3d.defaultChain.GetOutputLayer();
  sources[1] = layers3d.nearChain.GetOutputLayer();
  sources[2] = DrawManager::Get2dLayer().layer;
}

}  // namespace

void ComposeScreen(Renderer* renderer, const math::Size2& window) {
  DrawManager::ScreenLayerHolder& h = DrawManager::GetScreenLayers();
  PostEffectChain& chain = DrawManager::Get3dLayers().defaultChain;
  h.inWindow = false;
  h.antiAliased = false;
  std::fill(std::begin(h.composed), std::end(h.composed), false);
  const bool intoWindow = h.layer && ComposesIntoWindow(*h.layer, window);
  // The 3-D default layer's anti-aliasing, when deferred, is drawn into
  // the screen layer in place of its image's composition, or else run now.
  if (chain.HasDeferredAntiAliasing()) {
    if (h.layer && CanAntiAliasIntoScreen(chain, *h.layer, h.quads[0])) {
      chain.DrawDeferredInto(h.layer, intoWindow);
      h.antiAliased = true;
    } else {
      chain.RunDeferred(renderer);
    }
  }
  if (!h.layer) return;
  const Layer* sources[3];
  ComposedSources(sources);
  for (int i = h.antiAliased ? 1 : 0; i < 3; ++i) {
    const Layer* source = sources[i];
    if (source)
      h.composed[i] = PrepareQuad(h.quads[i], source, source->screenScale[0],
                                  source->screenScale[1], h.layer->view);
  }
  if (!intoWindow) {
    QueueComposedQuads(h, sources, false);
    h.layer->Render(renderer);
    return;
  }
  // One image alone (no anti-aliasing drawn first) may write the window
  // whole, unblended, in place of the clear.
  const int sole = h.antiAliased ? -1 : SoleComposition(h);
  const Layer* alone = sole >= 0 ? sources[sole] : nullptr;
  const bool replace = alone && ReplacesWindowAlone(*h.layer, *alone) &&
                       PrepareQuad(h.quads[sole], alone, alone->screenScale[0],
                                   alone->screenScale[1], h.layer->view, true);
  QueueComposedQuads(h, sources, true, replace ? sole : -1);
  View& view = *h.layer->view;
  const uint32_t clearFlags = view.clearFlags;
  if (replace) view.clearFlags = 0;
  view.RenderIntoWindow(renderer, h.layer->overglowFilter.enable ? 2 : 1);
  view.clearFlags = clearFlags;
  h.inWindow = true;
}

void ComposeDisplay(Renderer* renderer, const math::Size2& window) {
  DrawManager::DisplayLayerHolder& h = DrawManager::GetDisplayLayer();
  const Layer* screen = DrawManager::GetScreenLayers().layer;
  if (!h.layer) return;
  if (DrawManager::GetScreenLayers().inWindow) {
    // The window holds the screen's image already.
    DiscardLayerFrame(h.layer);
    return;
  }
  bool replaced = false;
  if (screen) {
    float scaleX = 0.0f;
    float scaleY = 0.0f;
    DisplayScale(*h.layer, *screen, &scaleX, &scaleY);
    const bool replace = CanReplaceWindow(*h.layer, *screen, scaleX, scaleY, window);
    if (PrepareQuad(h.quad, screen, scaleX, scaleY, h.layer->view, replace)) {
      if (replace) {
        h.quad.GetTemplate().hasScissor = false;
      } else if (h.layer->view) {
        BoundQuad(h.quad, screen, *h.layer->view, h.layer->view->GetFrameBuffer() != nullptr);
      }
      h.layer->Draw(&h.quad);
      replaced = replace;
    }
  }
  if (!replaced || !h.layer->view) {
    h.layer->Render(renderer);
    return;
  }
  // The quad writes every pixel of the window: no clear.
  View& view = *h.layer->view;
  const uint32_t clearFlags = view.clearFlags;
  view.clearFlags = 0;
  h.layer->Render(renderer);
  view.clearFlags = clearFlags;
}

void DiscardFrame() {
  DrawManager::Layer3dHolder& layers3d = DrawManager::Get3dLayers();
  DiscardLayerFrame(layers3d.defaultLayer);
  DiscardLayerFrame(layers3d.nearLayer);
  DiscardLayerFrame(DrawManager::Get2dLayer().layer);
  DiscardLayerFrame(DrawManager::GetScreenLayers().layer);
  DiscardLayerFrame(DrawManager::GetDisplayLayer().layer);
}

void PlaceDisplay(const math::Size2& window, const math::Size2& screen, float pixelAspect,
                  int fitMode) {
  View* view = DrawManager::GetDisplayLayer().view;
  if (!view) return;
  const float W = window.width;
  const float H = window.height;
  const float w = screen.width;
  const float h = screen.height;
  if (fitMode == 0) {
    view->viewport[0] = 0.0f;
    view->viewport[1] = H - h;
    view->viewport[2] = w;
    view->viewport[3] = H;
  } else if (fitMode == 1) {
    const float m = std::min(H / h, W / w);
    const float width = w * m / std::max(1.0f, pixelAspect);
    const float height = h * std::min(1.0f, pixelAspect) * m;
    const float left = (W - width) / 2.0f;
    const float bottom = (H - height) / 2.0f;
    view->viewport[0] = left;
    view->viewport[1] = bottom;
    view->viewport[2] = left + width;
    view->viewport[3] = bottom + height;
  }
}

}  // namespace defaultlayers

namespace DrawManager {

void ComposeScreenImage() {
  ScreenLayerHolder& h = GetScreenLayers();
  Renderer* renderer = Renderer::GetInstance();
  if (!h.inWindow || !h.layer || !renderer) return;
  // The sources still hold the images the window was composed from: they
  // change only when the next frame is drawn.
  if (h.antiAliased) Get3dLayers().defaultChain.RedrawDeferredInto(h.layer);
  const Layer* sources[3];
  defaultlayers::ComposedSources(sources);
  defaultlayers::QueueComposedQuads(h, sources, false);
  h.layer->Render(renderer);
  h.inWindow = false;
}

void BuildScreenLayer(const math::Size2& size) {
  ScreenLayerHolder& h = GetScreenLayers();
  const FrameBufferDescription description = defaultlayers::DescriptionScreen(size);
  Layer* layer = BuildLayer("ScreenScene", Scene::kSortByPriority, "ScreenSceneCamera",
                            "ScreenSceneView", size, &description);
  Camera* camera = layer->view->camera;
  defaultlayers::MakeOrthographic(camera, size, camera->nearPlane, camera->farPlane);
  // The previous screen layer goes at once with its view and frame
  // buffer (its scene at the next update); the quads take the new image
  // at the next composition.
  Layer* previous = h.layer;
  h.layer = layer;
  h.inWindow = false;  // the last frame's image is not to be made again
  Layer::Destroy(previous);
}

}  // namespace DrawManager
}  // namespace dav
