#pragma once
// The default layers the draw manager creates at start-up and renders
// every frame, held in function-local holders that game code reads
// directly:
//  - the 3-D default layer ("3DDefaultScene", depth-sorted, perspective
//    camera "3DSceneDefaultCamera", light "3DSceneDefaultLight") and the
//    3-D near layer ("3DNearDefaultScene", which renders through the
//    default layer's camera), each with its post-effect chain;
//  - the 2-D layer ("2DScene", orthographic over the design area, y down);
//  - the null layer, which draws nothing;
//  - the screen layer ("ScreenScene"), into which the images of the two
//    3-D layers and the 2-D layer are composed at the design resolution;
//  - the display layer ("DisplayScene"), which puts the screen image into
//    the window, letterboxed by DrawManager::SetWindowSize.
// The holders live from DrawManager::Initialize to DrawManager::Finalize;
// their quads live until process exit.

#include "engine/drawer/fullscreenquad.h"
#include "engine/layer/layer.h"
#include "engine/layer/posteffectchain.h"
#include "engine/layer/view.h"
#include "engine/math/size2.h"

namespace dav {

class Renderer;

namespace DrawManager {

struct Layer2dHolder {
  Layer* layer = nullptr;
};

struct Layer3dHolder {
  Layer* defaultLayer = nullptr;
  PostEffectChain defaultChain;
  Layer* nearLayer = nullptr;
  PostEffectChain nearChain;
};

struct ScreenLayerHolder {
  Layer* layer = nullptr;
  Layer* antiAliasLayer = nullptr;              // always empty
  Layer* chainOutputs[2] = {nullptr, nullptr};  // always empty
  // Composite the default 3-D, the near 3-D and the 2-D image, in order.
  FullScreenQuad quads[3];
  // What the last composition drew: the 3-D default layer's deferred
  // anti-aliasing, and which quads. When the display would only have
  // copied the screen's image into the whole window, texel for texel, the
  // composition goes straight into the window instead (`inWindow`), and
  // the layer's frame buffer does not hold that image until
  // ComposeScreenImage makes it.
  bool antiAliased = false;
  bool composed[3] = {false, false, false};
  bool inWindow = false;
};

struct DisplayLayerHolder {
  Layer* layer = nullptr;
  View* view = nullptr;  // the layer's view, whose viewport SetWindowSize places
  float width = 0.0f;    // the screen size the layer was built for
  float height = 0.0f;
  FullScreenQuad quad;
};

struct NullLayerHolder {
  Layer* layer = nullptr;
};

Layer2dHolder& Get2dLayer();
Layer3dHolder& Get3dLayers();
ScreenLayerHolder& GetScreenLayers();
DisplayLayerHolder& GetDisplayLayer();
NullLayerHolder& GetNullLayer();

// (Re)builds the screen layer at the size; a previous screen layer is
// destroyed (its view and frame buffer at once, its scene at the next
// update).
void BuildScreenLayer(const math::Size2& size);

// Main thread, between frames: makes the screen layer's frame buffer hold
// the last frame's screen image (for reading it back) when that frame was
// composed straight into the window, by composing it again from the same
// images. Otherwise nothing happens.
void ComposeScreenImage();

}  // namespace DrawManager

// The draw manager's share of the default layers (called by it only).
namespace defaultlayers {

// Builds all default layers at the screen size, in the order 3-D pair
// (with chains), 2-D, null, screen, display.
void Create(const math::Size2& screenSize);
// Destroys them in the order display, screen, null, 2-D, 3-D default,
// 3-D near (each chain released first), and lets the holders' quads drop
// their device objects.
void Destroy();
// The 3-D pair, each lit by the lights of both and the near layer seen
// through the default camera; then their chains.
void Render3d(Renderer* renderer);
void Render2d(Renderer* renderer);
void RenderNull(Renderer* renderer);
// The three images drawn into the screen layer, which is rendered: into
// the window of the given size when the display would copy it there
// unchanged (ScreenLayerHolder::inWindow).
void ComposeScreen(Renderer* renderer, const math::Size2& window);
// The screen image drawn into the display layer, rendered into the window
// of the given size; nothing when the screen went there already.
void ComposeDisplay(Renderer* renderer, const math::Size2& window);
// Forgets this frame's instances of the default scenes without drawing
// them (frames in which nothing can be rendered).
void DiscardFrame();
// Places the display viewport: fit 0 unscaled at the window's upper left,
// 1 scaled to fit and centred with the pixel aspect applied, others leave
// it. Rectangle: left, bottom, right, top in window pixels.
void PlaceDisplay(const math::Size2& window, const math::Size2& screen, float pixelAspect,
                  int fitMode);

}  // namespace defaultlayers
}  // namespace dav
