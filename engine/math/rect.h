#pragma once
// A rectangle as (left, top, right, bottom), y growing downwards.

#include <limits>

namespace dav::math {

struct Rect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;

  // The start value of a bounds accumulation: inverted at the float limits,
  // so the first point included makes a rectangle of zero size there.
  static const Rect& Empty() {
    static const Rect empty{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    return empty;
  }
  // Grows the rectangle to contain (x, y).
  void Include(float x, float y) {
    if (x < left) left = x;
    if (x > right) right = x;
    if (y < top) top = y;
    if (y > bottom) bottom = y;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace dav::math
