#pragma once
// Writes PNG files of any colour type with libpng for the decoder tests.

#include <png.h>

#include <cstdint>
#include <vector>

namespace dav::testing {

struct PngFixture {
  int colorType;
  int bitDepth;
  uint32_t width, height;
  std::vector<uint8_t> rows;  // packed rows in the file's sample layout
  std::vector<png_color> palette = {};
  std::vector<uint8_t> paletteAlpha = {};  // tRNS for palettes
  int greyKey = -1;                        // tRNS for grey images
  bool interlace = false;
};

// The PNG bytes; empty (and a test failure) when libpng refuses the fixture.
std::vector<uint8_t> WritePng(const PngFixture& fixture);

}  // namespace dav::testing
