#pragma once
// Pixel-copy conversions that prepare images for upload. Both return a new
// buffer of width x height x bytes-per-pixel bytes (delete[] it); the
// source is left as it is.

#include <cstdint>

namespace dav {

// Formats 0-2 (RGBA_8888, ARGB_8888, BGRA_8888): each 4-byte pixel's bytes
// reversed. Format 3 (RGB_888): first and third byte of each pixel
// exchanged. Other formats: copied unchanged.
uint8_t* SwapPixelBytes(uint32_t format, uint32_t width, uint32_t height, const uint8_t* source);
// Colour times alpha / 255, truncated: formats 0 and 2 (c0 c1 c2 a),
// format 1 (a c1 c2 c3), format 4 (l a). Other formats: copied unchanged.
uint8_t* PremultiplyAlpha(uint32_t format, uint32_t width, uint32_t height, const uint8_t* source);
// The same conversion over pixelCount pixels in place.
void PremultiplyAlphaInPlace(uint32_t format, uint8_t* pixels, uint64_t pixelCount);

}  // namespace dav
