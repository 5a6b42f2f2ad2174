#pragma once
// Anti-aliasing passes over an image in a render target: FXAA in one pass,
// SMAA in three (edge detection, blending weights, neighbourhood
// blending). Both draw one full-screen triangle whose texels line up with
// the target's pixels; their programs keep the position as it comes, so
// the triangle is given in the target's own orientation (row 0 of the
// texture first) and the drawers are only drawn into render targets.
//
// SMAA reads the screen size for its pixel metrics: its images are of the
// draw manager's screen size.

#include <cstdint>

#include "engine/drawer/drawer2dbase.h"

namespace dav {

class FxaaDrawer : public TextureDrawerBase {
 public:
  // Which pixels the drawer writes. A pass split in two writes the same
  // image as the whole pass into a target with a stencil buffer cleared to
  // 0: first the flat pixels (those FXAA leaves unchanged), marking them
  // with stencil 1, then the edge pixels, where the stencil is not 1. A
  // renderer that skips blocks of pixels failing an early stencil test
  // then runs the costly edge taps only near edges.
  enum Part : int32_t { kWhole = 0, kFlatPixels = 1, kEdgePixels = 2 };
  static constexpr uint32_t kFlatStencil = 1;

  // Linear filters, clamped wraps, no culling, no depth test; a stencil
  // test only for the parts of a split pass.
  FxaaDrawer();
  void Update() override;

  Part part = kWhole;
};

class SmaaDrawer : public TextureDrawerBase {
 public:
  enum Pass : int32_t { kEdgeDetection = 0, kBlendingWeights = 1, kNeighborhoodBlending = 2 };

  SmaaDrawer();
  // The pass's inputs: edge detection reads the colour image (the
  // drawer's texture); blending weights read `edges` with the family's
  // area and search tables; neighbourhood blending reads the colour image
  // and `weights`. Blending is off: each pass writes its result as it is.
  void Update() override;

  int32_t pass = kEdgeDetection;
  Texture* edges = nullptr;    // not owned
  Texture* weights = nullptr;  // not owned
};

}  // namespace dav
