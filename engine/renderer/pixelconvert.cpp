#include "engine/renderer/pixelconvert.h"

#include <cstddef>
#include <cstring>

#include "engine/renderer/glpixelformat.h"
#include "engine/renderer/pixelformat.h"

namespace dav {
namespace {

size_t ImageBytes(uint32_t format, uint32_t width, uint32_t height) {
  return size_t{width} * size_t{height} * GetBytesPerPixel(format);
}

uint8_t Scale(uint8_t value, uint8_t alpha) {
  return static_cast<uint8_t>(unsigned{value} * unsigned{alpha} / 255u);
}

}  // namespace

uint8_t* SwapPixelBytes(uint32_t format, uint32_t width, uint32_t height, const uint8_t* source) {
  const size_t bytes = ImageBytes(format, width, height);
  auto* out = new uint8_t[bytes];
  const size_t pixels = size_t{width} * height;
  switch (format) {
    case kPixelFormatRgba8888:
    case kPixelFormatArgb8888:
    case kPixelFormatBgra8888:
      for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* s = source + i * 4;
        uint8_t* d = out + i * 4;
        d[0] = s[3];
        d[1] = s[2];
        d[2] = s[1];
        d[3] = s[0];
      }
      break;
    case kPixelFormatRgb888:
      for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* s = source + i * 3;
        uint8_t* d = out + i * 3;
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      }
      break;
    default:
      if (bytes) std::memcpy(out, source, bytes);
      break;
  }
  return out;
}

void PremultiplyAlphaInPlace(uint32_t format, uint8_t* pixels, uint64_t pixelCount) {
  switch (format) {
    case kPixelFormatRgba8888:
    case kPixelFormatBgra8888:
      for (uint64_t i = 0; i < pixelCount; ++i, pixels += 4) {
        pixels[0] = Scale(pixels[0], pixels[3]);
        pixels[1] = Scale(pixels[1], pixels[3]);
        pixels[2] = Scale(pixels[2], pixels[3]);
      }
      break;
    case kPixelFormatArgb8888:
      for (uint64_t i = 0; i < pixelCount; ++i, pixels += 4) {
        pixels[1] = Scale(pixels[1], pixels[0]);
        pixels[2] = Scale(pixels[2], pixels[0]);
        pixels[3] = Scale(pixels[3], pixels[0]);
      }
      break;
    case kPixelFormatLuminanceAlpha88:
      for (uint64_t i = 0; i < pixelCount; ++i, pixels += 2)
        pixels[0] = Scale(pixels[0], pixels[1]);
      break;
    default:
      // Other formats are not premultiplied.
      break;
  }
}

uint8_t* PremultiplyAlpha(uint32_t format, uint32_t width, uint32_t height, const uint8_t* source) {
  const size_t bytes = ImageBytes(format, width, height);
  auto* out = new uint8_t[bytes];
  if (bytes) std::memcpy(out, source, bytes);
  PremultiplyAlphaInPlace(format, out, uint64_t{width} * height);
  return out;
}

}  // namespace dav
