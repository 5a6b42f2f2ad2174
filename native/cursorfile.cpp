#include "native/cursorfile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

namespace native {

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

constexpr size_t kDirHeader = 6;
constexpr size_t kDirEntry = 16;
constexpr uint32_t kInfoHeader = 40;
constexpr int kMaxSide = 256;

// Decodes one bitmap entry of `size` bytes.
bool DecodeBitmap(const uint8_t* p, uint64_t size, CursorImage* out) {
  if (size < kInfoHeader) return false;
  uint32_t headerSize = U32(p);
  int32_t width = I32(p + 4);
  int32_t doubleHeight = I32(p + 8);
  uint16_t planes = U16(p + 12);
  uint16_t bpp = U16(p + 14);
  uint32_t compression = U32(p + 16);
  uint32_t colorsUsed = U32(p + 32);
  if (headerSize < kInfoHeader || headerSize > size) return false;
  // The height covers the colour image and the mask below it.
  if (width < 1 || width > kMaxSide || doubleHeight < 2 || doubleHeight > 2 * kMaxSide ||
      doubleHeight % 2 != 0) {
    return false;
  }
  if (planes != 1 || compression != 0) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  const int height = doubleHeight / 2;

  uint64_t paletteCount = 0;
  if (bpp <= 8) {
    uint64_t full = 1ull << bpp;
    paletteCount = (colorsUsed == 0 || colorsUsed > full) ? full : colorsUsed;
  }
  const uint64_t colorStride = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
  const uint64_t maskStride = ((static_cast<uint64_t>(width) + 31) / 32) * 4;
  const uint64_t paletteAt = headerSize;
  const uint64_t colorAt = paletteAt + paletteCount * 4;
  const uint64_t maskAt = colorAt + colorStride * static_cast<uint64_t>(height);
  const uint64_t end = maskAt + maskStride * static_cast<uint64_t>(height);
  if (end > size) return false;

  out->width = width;
  out->height = height;
  out->rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up.
    const uint8_t* row = p + colorAt + colorStride * static_cast<uint64_t>(height - 1 - y);
    uint8_t* dst = out->rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    for (int x = 0; x < width; ++x, dst += 4) {
      if (bpp == 32) {
        const uint8_t* s = row + x * 4;
        dst[0] = s[2], dst[1] = s[1], dst[2] = s[0], dst[3] = s[3];
        anyAlpha = anyAlpha || s[3] != 0;
      } else if (bpp == 24) {
        const uint8_t* s = row + x * 3;
        dst[0] = s[2], dst[1] = s[1], dst[2] = s[0], dst[3] = 255;
      } else {
        uint32_t bitPos = static_cast<uint32_t>(x) * bpp;
        uint32_t byte = row[bitPos / 8];
        uint32_t shift = 8 - bpp - (bitPos % 8);
        uint32_t index = (byte >> shift) & ((1u << bpp) - 1);
        if (index >= paletteCount) return false;
        const uint8_t* c = p + paletteAt + index * 4;
        dst[0] = c[2], dst[1] = c[1], dst[2] = c[0], dst[3] = 255;
      }
    }
  }
  // 32-bit images with an alpha channel carry their own transparency;
  // all others take it from the mask (a set bit is transparent).
  if (!(bpp == 32 && anyAlpha)) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = p + maskAt + maskStride * static_cast<uint64_t>(height - 1 - y);
      uint8_t* dst = out->rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
      for (int x = 0; x < width; ++x, dst += 4) {
        bool transparent = (row[x / 8] >> (7 - x % 8)) & 1;
        if (transparent)
          dst[0] = dst[1] = dst[2] = dst[3] = 0;
        else
          dst[3] = 255;
      }
    }
  }
  return true;
}

}  // namespace

bool ParseCursorFile(const uint8_t* data, size_t size, CursorImage* out) {
  if (!data || !out || size < kDirHeader) return false;
  if (U16(data) != 0 || U16(data + 2) != 2) return false;
  const size_t count = U16(data + 4);
  if (count == 0 || kDirHeader + count * kDirEntry > size) return false;

  // The entry nearest the usual cursor size of 32 x 32.
  size_t pick = 0;
  int pickDistance = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = data + kDirHeader + i * kDirEntry;
    int w = e[0] == 0 ? 256 : e[0];
    int h = e[1] == 0 ? 256 : e[1];
    int distance = std::abs(w - 32) + std::abs(h - 32);
    if (i == 0 || distance < pickDistance) {
      pick = i;
      pickDistance = distance;
    }
  }
  const uint8_t* e = data + kDirHeader + pick * kDirEntry;
  const int hotX = U16(e + 4);
  const int hotY = U16(e + 6);
  const uint64_t length = U32(e + 8);
  const uint64_t offset = U32(e + 12);
  if (offset < kDirHeader + count * kDirEntry || offset > size || length > size - offset) {
    return false;
  }
  const uint8_t* image = data + offset;
  if (length >= 8 && image[0] == 0x89 && image[1] == 'P' && image[2] == 'N' && image[3] == 'G') {
    return false;  // PNG entries are not supported
  }
  CursorImage decoded;
  if (!DecodeBitmap(image, length, &decoded)) return false;
  if (hotX >= decoded.width || hotY >= decoded.height) return false;
  decoded.hotX = hotX;
  decoded.hotY = hotY;
  *out = std::move(decoded);
  return true;
}

bool LoadCursorFile(const std::string& path, CursorImage* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  return ParseCursorFile(bytes.data(), bytes.size(), out);
}

}  // namespace native
