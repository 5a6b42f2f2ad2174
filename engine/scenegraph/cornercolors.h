#pragma once
// The vertex colours of a drawer's four corners and how they combine with
// the texel colour t (vertex colour v):
//   0 blend     t.rgb = t.a v.rgb + (1 - v.a) t.rgb   neutral: every v.a = 0
//   1 multiply  t.rgb = t.rgb v.rgb                   neutral: every v.rgb = 1
//   2 add       t.rgb = t.rgb + t.a v.rgb             neutral: every v.rgb = 0
//   3 subtract  t.rgb = t.rgb - t.a v.rgb             neutral: every v.rgb = 0
//   4 multiply all four channels                      neutral: every v = 1
//   5 none (what a block of neutral corners resolves to)

#include <cstdint>

namespace dav {

struct CornerColors {
  float colors[4][4] = {};  // corners 0..3, r g b a
  int32_t mode = 0;

  // Stores the mode and the mode's reset colours: opaque white for modes 1
  // and 4, all zero otherwise.
  void Reset(int32_t newMode);
  friend bool operator==(const CornerColors&, const CornerColors&) = default;
};

}  // namespace dav
