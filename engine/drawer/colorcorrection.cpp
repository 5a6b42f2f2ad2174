#include "engine/drawer/colorcorrection.h"

#include <cmath>

namespace dav {
namespace {

math::Matrix4x4 Diagonal(float a, float b, float c) {
  math::Matrix4x4 m;
  m(0, 0) = a;
  m(1, 1) = b;
  m(2, 2) = c;
  return m;
}

math::Matrix4x4 HueRotation(float hue) {
  math::Matrix4x4 m;
  if (hue == 0.0f) return m;
  const float c = std::cos(hue);
  const float s = std::sin(hue);
  const float third = (1.0f - c) / 3.0f;
  const float k = s / std::sqrt(3.0f);
  for (int i = 0; i < 3; ++i) {
    m(i, i) = c + third;
    m(i, (i + 1) % 3) = third + k;
    m(i, (i + 2) % 3) = third - k;
  }
  return m;
}

}  // namespace

math::Matrix4x4 ColorCorrectionMatrix(const ColorCorrectionParameter& p) {
  using math::Matrix4x4;
  Matrix4x4 m;
  if (!p.enable) return m;
  m = Matrix4x4::Multiply(m, HueRotation(p.hue));
  m = Matrix4x4::Multiply(m, Diagonal(p.brightness, p.brightness, p.brightness));
  Matrix4x4 contrast = Diagonal(p.contrast, p.contrast, p.contrast);
  const float h = (1.0f - p.contrast) * 0.5f;
  contrast(3, 0) = h;
  contrast(3, 1) = h;
  contrast(3, 2) = h;
  m = Matrix4x4::Multiply(m, contrast);
  if (p.negative) {
    Matrix4x4 negative = Diagonal(-1.0f, -1.0f, -1.0f);
    negative(3, 0) = 1.0f;
    negative(3, 1) = 1.0f;
    negative(3, 2) = 1.0f;
    m = Matrix4x4::Multiply(m, negative);
  }
  if (p.monochrome) {
    Matrix4x4 grey;
    const float weights[3] = {0.299f, 0.587f, 0.114f};
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) grey(row, column) = weights[row];
    }
    m = Matrix4x4::Multiply(m, grey);
  }
  m = Matrix4x4::Multiply(m, Diagonal(p.color.r, p.color.g, p.color.b));
  return m;
}

}  // namespace dav
