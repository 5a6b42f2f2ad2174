#pragma once
// An RGB colour of three floats.

namespace dav {

struct ColorRGB {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;

  friend bool operator==(const ColorRGB&, const ColorRGB&) = default;
};

}  // namespace dav
