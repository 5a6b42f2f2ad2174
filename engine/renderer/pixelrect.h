#pragma once
// A rectangle of whole pixels of a render target in the device's window
// coordinates (x to the right, y up from the target's first row), half
// open: pixels x in [left, right), y in [bottom, top). Used for the part of
// a target that holds anything but transparent black and for scissor
// boxes.

#include <algorithm>
#include <cstdint>

namespace dav {

struct PixelRect {
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;
  int32_t top = 0;

  bool IsEmpty() const { return right <= left || top <= bottom; }
  int32_t Width() const { return IsEmpty() ? 0 : right - left; }
  int32_t Height() const { return IsEmpty() ? 0 : top - bottom; }

  // The smallest rectangle holding both (an empty one adds nothing).
  static PixelRect Union(const PixelRect& a, const PixelRect& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return {std::min(a.left, b.left), std::min(a.bottom, b.bottom), std::max(a.right, b.right),
            std::max(a.top, b.top)};
  }
  // The common part; empty rectangles come out as {0, 0, 0, 0}.
  static PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    const PixelRect r{std::max(a.left, b.left), std::max(a.bottom, b.bottom),
                      std::min(a.right, b.right), std::min(a.top, b.top)};
    return r.IsEmpty() ? PixelRect{} : r;
  }
  // Grown by `margin` pixels on every side (an empty one stays empty).
  PixelRect Grown(int32_t margin) const {
    if (IsEmpty()) return {};
    return {left - margin, bottom - margin, right + margin, top + margin};
  }

  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace dav
