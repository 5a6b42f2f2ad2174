#pragma once
// A textured quad covering the view it is drawn into: the drawer that
// composites layer images (the screen and display layers) and the base of
// full-screen passes. Its vertices are given in clip space, so neither the
// camera nor the drawer's transform moves it; `halfSize` (1, 1) covers the
// whole target, smaller values a centred part of it.
//
// The owner writes the fields directly and marks the drawer dirty; Update
// (run by Draw when dirty) rebuilds the material, the geometry and the
// program.

#include <cstdint>
#include <vector>

#include "engine/layer/colorcorrection.h"
#include "engine/renderer/texturesampler.h"
#include "engine/scenegraph/cornercolors.h"
#include "engine/scenegraph/drawerbase.h"

namespace dav {

class Texture;

class FullScreenQuad : public DrawerBase {
 public:
  // A further texture the quad samples; `kind` is the usage of the sampler
  // it feeds. Only a transparency texture (usage 5) is bound here.
  struct AuxiliaryTexture {
    Texture* texture = nullptr;
    uint8_t kind = kTextureUsageTransparent;
  };

  // No texture, nearest filters, clamped wraps, corner colours reset to
  // mode 0 (neutral), no colour correction.
  FullScreenQuad();

  // Colour correction into the colour matrix; the material's samplers
  // (the main texture, then a transparency texture); four vertices at
  // (+-halfSize) with the corner colours, u mirrored by flipU; face culling
  // on and depth test off; the FullScreenQuadShader program for the
  // template, the corner colours and the transparency mode.
  void Update() override;

  // Drops the geometry, the program and the texture: the device objects
  // they refer to are about to go (graphics shutdown). The next draw
  // rebuilds everything.
  void ReleaseDeviceObjects();

  TextureSampler textureBinding;
  std::vector<AuxiliaryTexture> auxiliaryTextures;
  CornerColors cornerColors;
  ColorCorrectionParameter colorCorrection;
  bool flipU = false;
  float halfSize[2] = {1.0f, 1.0f};
  // With a transparency texture: weight by one minus its alpha instead of
  // by its alpha.
  bool invertAlphaTexture = false;
};

}  // namespace dav
