#pragma once
// Colours of three and four floats.

namespace dav {

struct ColorRGB {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;

  friend bool operator==(const ColorRGB&, const ColorRGB&) = default;
};

struct ColorRGBA {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  friend bool operator==(const ColorRGBA&, const ColorRGBA&) = default;
};

}  // namespace dav
