#pragma once
// Plain rectangles drawn straight into the engine's 2-D layer for the
// current frame: the map's flashes, dims and screen covers. Nothing is
// kept between frames (the layer's scene holds the frame's copy). Main
// thread only.

#include <cstdint>

namespace TMap {

// An RGBA colour, straight (not premultiplied) alpha.
struct RectColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

// One filled rectangle at (x, y) (screen units, y down) of the given size,
// sorted by `priority` in the 2-D layer; red, green and blue are
// multiplied by alpha before drawing. Nothing without a 2-D layer or for
// an empty or negative size.
void DrawRect(int32_t priority, float x, float y, float width, float height,
              const RectColor& color);
// DrawRect over the whole logical screen.
void DrawFullScreenRect(int32_t priority, const RectColor& color);

}  // namespace TMap
