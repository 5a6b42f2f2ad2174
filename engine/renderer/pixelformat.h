#pragma once
// The engine's pixel-format numbering, shared by image decoders, fonts,
// texture caches, device textures and frame-buffer descriptions.

#include <cstdint>

namespace dav {

enum PixelFormat : uint32_t {
  kPixelFormatRgba8888 = 0,
  kPixelFormatArgb8888 = 1,
  kPixelFormatBgra8888 = 2,
  kPixelFormatRgb888 = 3,
  kPixelFormatLuminanceAlpha88 = 4,
  kPixelFormatLuminance8 = 5,
  kPixelFormatBc1 = 6,
  kPixelFormatBc2 = 7,
  kPixelFormatBc3 = 8,
  kPixelFormatBc4 = 9,
  kPixelFormatBc5 = 10,
  kPixelFormatBc6 = 11,
  kPixelFormatBc7 = 12,
  kPixelFormatYuv420P2 = 13,
  kPixelFormatYuv420P3 = 14,
  kPixelFormatDepth24Stencil8 = 15,
  kPixelFormatP8Argb = 16,
  kPixelFormatYuv420Y8 = 17,
  kPixelFormatYuv420UorV8 = 18,
  kPixelFormatYuv420Uv88 = 19,
  // 20 and 21 are unused ("Unknown").
  kPixelFormatPvrtc2Bpp = 22,
  kPixelFormatPvrtc4Bpp = 23,
};

// The format's name ("RGBA_8888", "BC1", ...); "Unknown" for 20, 21 and
// any value above 23.
const char* GetPixelFormatName(uint32_t format);

}  // namespace dav
