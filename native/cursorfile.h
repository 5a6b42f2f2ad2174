#pragma once
// Reader of cursor files (.cur): a directory of images, each a device-
// independent bitmap (1, 4, 8, 24 or 32 bits per pixel, uncompressed)
// followed by its 1-bit transparency mask, with the hotspot in the
// directory entry. Every offset and size is checked against the data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace native {

struct CursorImage {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  // 4 bytes per pixel, R G B A, rows top to bottom.
  std::vector<uint8_t> rgba;
};

// Decodes the directory entry whose size is nearest 32 x 32 (the first of
// equals). False for anything malformed or unsupported (PNG entries,
// compressed bitmaps, a hotspot outside the image).
bool ParseCursorFile(const uint8_t* data, size_t size, CursorImage* out);
// Reads the file and parses it.
bool LoadCursorFile(const std::string& path, CursorImage* out);

}  // namespace native
