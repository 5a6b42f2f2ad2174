#pragma once
// Passes over a whole render target.
//
// FullScreenQuad: a textured quad covering the view it is drawn into; the
// drawer that composites layer images (the screen and display layers) and
// the base of full-screen passes. Its vertices are given in clip space, so
// neither the camera nor the drawer's transform moves it; `halfSize`
// (1, 1) covers the whole target, smaller values a centred part of it.
// The owner writes the fields directly and marks the drawer dirty.
//
// FullScreenClear: overwrites colour and depth of the whole target with
// the drawer colour and `depth`, whatever is there (blending and the depth
// test off, depth writes on). Owners change the colour with SetColor and
// may restrict channels with the template's colour masks.

#include <cstdint>

#include "engine/drawer/drawer2dbase.h"

namespace dav {

class FullScreenQuad : public TextureDrawerBase {
 public:
  // No texture, nearest filters, clamped wraps, corner colours reset to
  // mode 0 (neutral), no colour correction.
  FullScreenQuad() = default;
  ~FullScreenQuad() override = default;

  // Texture base update (samplers); four vertices at (+-halfSize) with the
  // corner colours, u mirrored by flipU; face culling on and depth test
  // off; the FullScreenQuadShader program for the template, the corner
  // colours and the transparency mode (0 without a transparency texture,
  // else 1, or 2 with invertAlphaTexture).
  void Update() override;

  // Drops the geometry, the program and the textures: the device objects
  // they refer to are about to go (graphics shutdown). The next draw
  // rebuilds everything.
  void ReleaseDeviceObjects();

  bool flipU = false;
  float halfSize[2] = {1.0f, 1.0f};
  // With a transparency texture: weight by one minus its alpha instead of
  // by its alpha.
  bool invertAlphaTexture = false;
};

class FullScreenClear : public DrawerBase {
 public:
  // Depth 1 with its clear quad; blending off, depth writes on, depth
  // test off; transparent black.
  FullScreenClear();
  ~FullScreenClear() override = default;

  // When d differs from the current depth: stores it and rebuilds the
  // clear quad at once; otherwise nothing.
  void SetDepth(float d);
  float GetDepth() const { return depth; }

  // Colour correction and the ClearShader program; also builds the quad
  // again when it was built before there was a device to hold it.
  void Update() override;

 private:
  void BuildQuad();

  float depth = 0.0f;
};

}  // namespace dav
