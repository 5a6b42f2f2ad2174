#pragma once
// Full-screen image operations, one drawer each: the bright pass, the
// separable Gaussian blur, the shaped blur composite, the concentrated
// (radial) blur, vignetting, the two wind-blur steps, the overglow filter
// and heat-haze distortion. Post-effect chains draw them into their work
// layers; the text glow renderer uses the Gaussian blur.
//
// Each reads its input image as its texture (the texture binding of
// TextureDrawerBase; the heat-haze drawer's source binding), covers the
// whole target with one clip-space triangle (the overglow filter with a
// quad), hands its parameters to the program through fields of its
// material (UV scale and offset, ambient and diffuse colours) and picks a
// built-in program. Owners set the fields and the input and mark the
// drawer dirty (the Set...Settings calls compare first).

#include <cstdint>
#include <memory>

#include "engine/drawer/drawer2dbase.h"
#include "engine/drawer/drawerbase.h"
#include "engine/renderer/texturesampler.h"

namespace dav {

class Geometry;
struct VertexLayout;

// The vertex layout of the full-screen passes that carry a colour:
// position (3 floats, semantic 0), texture coordinate (2 floats, 8),
// colour (4 floats, 3). Built once.
const VertexLayout& GetScreenPassVertexLayout();

// The blur parameters a layer's Gaussian blur filter keeps.
struct BlurSettings {
  bool enabled = false;
  float strength = 20;
  int32_t mode = 0;  // GaussianBlurFilterDrawer shapes
  float point[2] = {0.5f, 0.5f};
  float radius = 0;
  float smoothness = 0.1f;
  float angle = 0;  // radians

  friend bool operator==(const BlurSettings&, const BlurSettings&) = default;
};

// The four normalised tap weights of the seven-tap blur for a strength:
// w_i = exp(-(2i + 1)^2 / (2 max(1, strength))), over w0 + 2 (w1 + w2 + w3).
void GaussianBlurWeights(float strength, float weights[4]);

// Keeps the texels whose luminance reaches the threshold, else black.
class HighBrightnessFilterDrawer : public TextureDrawerBase {
 public:
  HighBrightnessFilterDrawer();
  void Update() override;
  float threshold = 0.5f;
};

// One direction of the separable blur: seven taps a texel apart.
class GaussianBlurDrawer : public TextureDrawerBase {
 public:
  static constexpr int32_t kHorizontal = 0;
  static constexpr int32_t kVertical = 1;  // other values: no offset

  GaussianBlurDrawer();
  // Stores the block; dirty only when it differs.
  void SetBlurSettings(const BlurSettings& settings);
  void Update() override;

  int32_t direction = kHorizontal;
  BlurSettings blurSettings;
};

// The blurred image (texture) and the sharp one (auxiliary texture of
// kind 5) mixed by a shape: 0 blurred, 1 blurred inside the circle, 2
// blurred outside it, 3 blurred away from the line through the point.
class GaussianBlurFilterDrawer : public TextureDrawerBase {
 public:
  GaussianBlurFilterDrawer();
  void SetBlurSettings(const BlurSettings& settings);
  void Update() override;
  BlurSettings blurSettings;
};

// Five taps towards the point; with a blur angle below a full turn only
// inside the sector the three angles (radians) give.
class ConcentratedBlurDrawer : public TextureDrawerBase {
 public:
  ConcentratedBlurDrawer();
  void Update() override;
  float amount = 0;
  float strength[2] = {0, 0};
  float startAngle = 0, blurAngle = 0, smoothAngle = 0;
  float point[2] = {0.5f, 0.5f};
};

// Outside an ellipse (half axes in texture units) the image goes towards
// a colour: 0 mixed, 1 and 4 multiplied, 2 added, 3 subtracted.
class VignettingDrawer : public TextureDrawerBase {
 public:
  VignettingDrawer();
  // Enable byte and the nine values; dirty only on a change.
  void SetVignettingSettings(bool enable, const float point[2], const float radius[2],
                             const float color[3], int32_t mode, float smoothness);
  void Update() override;
  bool enabled = false;
  float point[2] = {0.5f, 0.5f};
  float radius[2] = {0.4f, 0.4f};
  float color[3] = {0, 0, 0};
  int32_t mode = 0;
  float smoothness = 0.125f;
};

// Keeps a pseudo-random fraction `density` of the texels (streak seeds).
class WindBlur1Drawer : public TextureDrawerBase {
 public:
  WindBlur1Drawer();
  void Update() override;
  float density = 0;
};

// The image shifted by `offset` texels, times the drawer colour.
class WindBlur2Drawer : public TextureDrawerBase {
 public:
  WindBlur2Drawer();
  void Update() override;
  float offset[2] = {0, 0};
};

// The image plus the drawer colour where the mask (auxiliary texture of
// kind 5) and the image are opaque.
class OverglowFilterDrawer : public TextureDrawerBase {
 public:
  OverglowFilterDrawer();
  void Update() override;
};

// The source image distorted by the scrolling noise texture, only where
// the stencil buffer holds 255 (what the heat-haze shapes wrote).
class HeatHazeDrawer : public DrawerBase {
 public:
  HeatHazeDrawer();
  void Update() override;

  // The source image (usage 1); its owner puts it into the material.
  TextureSampler sourceBinding;
  // The noise texture (usage 0).
  TextureSampler noiseBinding;
  int32_t frame = 0;
  int32_t speed = 1;
  float strength = 1;

 private:
  std::shared_ptr<Geometry> triangle_;
};

}  // namespace dav
