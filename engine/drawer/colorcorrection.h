#pragma once
// A drawer's colour correction: a colour transform folded into the colour
// matrix of what it draws. Layers carry one too, which the quad that
// composites the layer's image takes over.

#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"

namespace dav {

struct ColorCorrectionParameter {
  bool enable = false;               // off: the identity
  bool monochrome = false;           // grey with the weights 0.299, 0.587, 0.114
  bool negative = false;             // 1 - c
  float brightness = 1.0f;           // factor on red, green and blue
  float contrast = 1.0f;             // factor about the mid-grey 0.5
  float hue = 0.0f;                  // radians, rotation about the grey axis
  ColorRGB color{1.0f, 1.0f, 1.0f};  // per-channel factor

  friend bool operator==(const ColorCorrectionParameter&,
                         const ColorCorrectionParameter&) = default;
};

// The colour matrix of the correction, for row colours (r, g, b, 1): the
// hue acts first, then brightness, contrast, negative, monochrome and the
// colour factor last. The identity while `enable` is off.
math::Matrix4x4 ColorCorrectionMatrix(const ColorCorrectionParameter& correction);

}  // namespace dav
