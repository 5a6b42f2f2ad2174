#pragma once
// Builds cursor (.cur) files byte by byte for tests.

#include <cstdint>
#include <vector>

namespace native::testing {

inline void PutU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// One bitmap image: `pixelRows` and `maskRows` are already padded rows in
// file order (bottom row first).
struct CursorEntry {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  int bpp = 24;
  uint32_t colorsUsed = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint8_t> pixelRows;
  std::vector<uint8_t> maskRows;
};

// The image bytes of an entry: info header, palette, pixels, mask.
inline std::vector<uint8_t> BuildBitmap(const CursorEntry& e) {
  std::vector<uint8_t> b(40, 0);
  PutU32(b, 0, 40);
  PutU32(b, 4, static_cast<uint32_t>(e.width));
  PutU32(b, 8, static_cast<uint32_t>(e.height * 2));
  PutU16(b, 12, 1);
  PutU16(b, 14, static_cast<uint32_t>(e.bpp));
  PutU32(b, 32, e.colorsUsed);
  for (uint32_t c : e.palette) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
    b.push_back(static_cast<uint8_t>(c >> 16));
    b.push_back(0);
  }
  b.insert(b.end(), e.pixelRows.begin(), e.pixelRows.end());
  b.insert(b.end(), e.maskRows.begin(), e.maskRows.end());
  return b;
}

// A whole file: directory, then the images in order.
inline std::vector<uint8_t> BuildCursorFile(const std::vector<CursorEntry>& entries) {
  const size_t count = entries.size();
  std::vector<uint8_t> file(6 + 16 * count, 0);
  PutU16(file, 2, 2);
  PutU16(file, 4, static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const CursorEntry& e = entries[i];
    std::vector<uint8_t> image = BuildBitmap(e);
    size_t d = 6 + 16 * i;
    file[d] = static_cast<uint8_t>(e.width);
    file[d + 1] = static_cast<uint8_t>(e.height);
    PutU16(file, d + 4, static_cast<uint32_t>(e.hotX));
    PutU16(file, d + 6, static_cast<uint32_t>(e.hotY));
    PutU32(file, d + 8, static_cast<uint32_t>(image.size()));
    PutU32(file, d + 12, static_cast<uint32_t>(file.size()));
    file.insert(file.end(), image.begin(), image.end());
  }
  return file;
}

// A 2 x 2, 24-bit cursor: top row red, green; bottom row blue, white; the
// white pixel is transparent by the mask. Hotspot (1, 0).
inline CursorEntry SmallCursor() {
  CursorEntry e;
  e.width = 2;
  e.height = 2;
  e.hotX = 1;
  e.hotY = 0;
  e.bpp = 24;
  // Rows padded to 8 bytes, bottom row first, pixels B G R.
  e.pixelRows = {0xFF, 0, 0,    0xFF, 0xFF, 0xFF, 0, 0,   // blue, white
                 0,    0, 0xFF, 0,    0xFF, 0,    0, 0};  // red, green
  e.maskRows = {0x40, 0, 0, 0,                            // bottom row: second pixel transparent
                0x00, 0, 0, 0};
  return e;
}

}  // namespace native::testing
