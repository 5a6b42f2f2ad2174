#pragma once

namespace dav::math {

// A width and a height in floats (design or window sizes).
struct Size2 {
  float width = 0.0f;
  float height = 0.0f;
};

}  // namespace dav::math
