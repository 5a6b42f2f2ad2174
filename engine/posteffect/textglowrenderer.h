#pragma once
// Renders a text drawer once into an off-screen texture, optionally mixed
// with a second texture, and optionally a soft glow halo round the glyphs
// as a second texture. Owners (effect texts of layouts and of the map)
// create one, configure it, call Render, and after the next frame's draw
// take the two images and draw them as ordinary sprites.
//
// Every intermediate image lives in an off-screen layer of its own, drawn
// by the draw manager in the next frame, in this order: the text, the
// blend, the coverage (alpha as grey, at a reduced size for large fonts),
// its dilation by the glow radius, a horizontal and a vertical blur, and
// the halo with the glyphs cut out of it. Main thread only.

#include <cstdint>

#include "engine/drawer/fullscreenquad.h"
#include "engine/renderer/devicetexture.h"

namespace dav {

class OffscreenLayer;
class TextDrawer;

// Dilates its input's coverage: a texel becomes opaque white when any
// texel within `radius` texels (a square) has alpha above 0.
class FattenDrawer : public FullScreenQuad {
 public:
  FattenDrawer();
  void Update() override;

  float size[2] = {1.0f, 1.0f};  // input width and height in texels
  int32_t radius = 0;
};

// The input's alpha as a grey image: (a, a, a, a).
class CopyAlphaToRgb : public FullScreenQuad {
 public:
  void Update() override;
};

// Mixes the texture of an auxiliary entry of kind 1 into the image (the
// drawer's texture) by `factor`, masked by the image's alpha:
// image (1 - factor) + second factor image.a. Draws nothing without both.
class TextureBlendDrawer : public TextureDrawerBase {
 public:
  TextureBlendDrawer();
  void Update() override;

  float factor = 1.0f;
};

class TextGlowRenderer {
 public:
  // Dilation beyond this many texels is not done (the dilation reads a
  // square of (2 r + 1)^2 texels per texel); larger radii are cut here.
  static constexpr int32_t kMaxGlowRadius = 16;

  // The image area: scale 0 means nothing to draw.
  struct Bounds {
    float scale = 0.0f;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  };

  TextGlowRenderer() = default;
  // ReleaseAll.
  ~TextGlowRenderer();
  TextGlowRenderer(const TextGlowRenderer&) = delete;
  TextGlowRenderer& operator=(const TextGlowRenderer&) = delete;

  // Starts over with `text`: no blend texture, no layers, glow off, blend
  // factor 1, origin (0, 0), radius 0, dirty.
  void Init(TextDrawer* text);
  // Left and top of the image relative to the text drawer for the current
  // settings.
  void GetOrigin(float* x, float* y) const;
  // When this or the text drawer is dirty: lays the images out and
  // queues their layers for the next frame's draw. A text without extent
  // (or a font of size 0) releases every layer instead. Without a
  // renderer it does nothing and the images stay due.
  void Render();
  // The blended image when there is one, else the text image, else null
  // (nothing changes then); the layer that held it is released and the
  // renderer marked dirty. The image holds from the next frame's draw on.
  TexturePtr TakeTextImage();
  // The halo image; the glow layer is released and the renderer marked
  // dirty. Null, nothing changed, without one.
  TexturePtr TakeGlowImage();
  // Releases the seven layers.
  void ReleaseAll();

  // The text's bounds grown by its outline, the halo's reach (radius
  // r >= 0; none for a negative r) and its shadow offset; the scale is the
  // font size over 18, at least 1.
  static Bounds ComputeBounds(TextDrawer* text, int32_t radius);

  TextDrawer* text = nullptr;       // not owned
  Texture* blendTexture = nullptr;  // not owned; may be null
  OffscreenLayer* textLayer = nullptr;
  OffscreenLayer* blendLayer = nullptr;
  OffscreenLayer* fattenLayer = nullptr;
  OffscreenLayer* alphaLayer = nullptr;
  OffscreenLayer* blurLayerA = nullptr;
  OffscreenLayer* blurLayerB = nullptr;
  OffscreenLayer* glowLayer = nullptr;
  uint8_t glowEnabled = 0;
  float blendFactor = 1.0f;
  float origin[2] = {0.0f, 0.0f};
  int32_t glowRadius = 0;
  uint8_t dirty = 1;

 private:
  // The glow radius as used: within 0..kMaxGlowRadius while the glow is
  // on, -1 (no halo margin) while it is off.
  int32_t EffectiveRadius() const;
  // Keeps the slot's layer when its camera spans exactly the rectangle,
  // else replaces it by a new layer over the rectangle.
  static void EnsureLayer(OffscreenLayer** slot, float left, float top, float right, float bottom);
  static void ReleaseLayer(OffscreenLayer** slot);
};

}  // namespace dav
