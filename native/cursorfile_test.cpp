#include "native/cursorfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "native/testsupport/cursorbuilder.h"

namespace native {
namespace {

using testing::BuildCursorFile;
using testing::CursorEntry;
using testing::PutU16;
using testing::PutU32;
using testing::SmallCursor;

// RGBA of pixel (x, y), y counted from the top.
uint32_t Pixel(const CursorImage& img, int x, int y) {
  const uint8_t* p = img.rgba.data() + (static_cast<size_t>(y) * img.width + x) * 4;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool Parse(const std::vector<uint8_t>& file, CursorImage* img) {
  return ParseCursorFile(file.data(), file.size(), img);
}

// 3 x 2 images in every depth: top row A B C, bottom row D E F, with E
// masked out. Each case lays the same colours out in its own format.
struct DepthCase {
  const char* name;
  CursorEntry entry;
};

CursorEntry Indexed(int bpp) {
  CursorEntry e;
  e.width = 3, e.height = 2, e.hotX = 2, e.hotY = 1, e.bpp = bpp;
  e.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  if (bpp == 8) e.palette.resize(256, 0x123456);
  if (bpp == 4) e.palette.resize(16, 0x123456);
  // Indices: top row 1 2 3, bottom row 3 0 1 (1 bpp: top 1 0 1, bottom 0 1 0).
  if (bpp == 1) {
    e.palette = {0x000000, 0xFFFFFF};
    e.pixelRows = {0x40, 0, 0, 0, 0xA0, 0, 0, 0};
  } else if (bpp == 4) {
    e.pixelRows = {0x30, 0x10, 0, 0, 0x12, 0x30, 0, 0};
  } else {
    e.pixelRows = {3, 0, 1, 0, 1, 2, 3, 0};
  }
  e.maskRows = {0x40, 0, 0, 0, 0x00, 0, 0, 0};
  return e;
}

TEST(CursorFile, DecodesEveryDepthWithMaskAndHotspot) {
  CursorEntry rgb24;
  rgb24.width = 3, rgb24.height = 2, rgb24.hotX = 2, rgb24.hotY = 1, rgb24.bpp = 24;
  rgb24.pixelRows = {0xFF, 0, 0,    0, 0,    0, 0,    0, 0xFF, 0, 0, 0,   // blue, black, red + pad
                     0,    0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0,    0, 0, 0};  // red, green, blue + pad
  rgb24.maskRows = {0x40, 0, 0, 0, 0x00, 0, 0, 0};
  CursorEntry noAlpha32 = rgb24;
  noAlpha32.bpp = 32;
  noAlpha32.pixelRows = {0xFF, 0, 0,    0, 0, 0,    0, 0, 0,    0, 0xFF, 0,
                         0,    0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0,    0};

  struct Case {
    const char* name;
    CursorEntry entry;
    uint32_t top[3];
    uint32_t bottom[3];
  };
  const Case cases[] = {
      {"1bpp", Indexed(1), {0xFFFFFFFF, 0x000000FF, 0xFFFFFFFF}, {0x000000FF, 0, 0x000000FF}},
      {"4bpp", Indexed(4), {0xFF0000FF, 0x00FF00FF, 0x0000FFFF}, {0x0000FFFF, 0, 0xFF0000FF}},
      {"8bpp", Indexed(8), {0xFF0000FF, 0x00FF00FF, 0x0000FFFF}, {0x0000FFFF, 0, 0xFF0000FF}},
      {"24bpp", rgb24, {0xFF0000FF, 0x00FF00FF, 0x0000FFFF}, {0x0000FFFF, 0, 0xFF0000FF}},
      {"32bpp without alpha uses the mask",
       noAlpha32,
       {0xFF0000FF, 0x00FF00FF, 0x0000FFFF},
       {0x0000FFFF, 0, 0xFF0000FF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CursorImage img;
    ASSERT_TRUE(Parse(BuildCursorFile({c.entry}), &img));
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 2);
    EXPECT_EQ(img.hotX, 2);
    EXPECT_EQ(img.hotY, 1);
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(Pixel(img, x, 0), c.top[x]) << "top " << x;
      EXPECT_EQ(Pixel(img, x, 1), c.bottom[x]) << "bottom " << x;
    }
  }
}

TEST(CursorFile, AlphaChannelOverridesMask) {
  CursorEntry e;
  e.width = 1, e.height = 1, e.bpp = 32;
  e.pixelRows = {0x10, 0x20, 0x30, 0x80};  // B G R A, half transparent
  e.maskRows = {0x80, 0, 0, 0};            // the mask would hide it
  CursorImage img;
  ASSERT_TRUE(Parse(BuildCursorFile({e}), &img));
  EXPECT_EQ(Pixel(img, 0, 0), 0x30201080u);
}

TEST(CursorFile, PicksTheEntryNearest32) {
  CursorEntry small = SmallCursor();
  CursorEntry big;
  big.width = 32, big.height = 32, big.bpp = 1, big.hotX = 5, big.hotY = 6;
  big.palette = {0, 0xFFFFFF};
  big.pixelRows.assign(4 * 32, 0);
  big.maskRows.assign(4 * 32, 0);
  CursorImage img;
  ASSERT_TRUE(Parse(BuildCursorFile({small, big}), &img));
  EXPECT_EQ(img.width, 32);
  EXPECT_EQ(img.hotX, 5);
  EXPECT_EQ(img.hotY, 6);
}

TEST(CursorFile, RejectsMalformedFiles) {
  const std::vector<uint8_t> good = BuildCursorFile({SmallCursor()});
  CursorImage img;
  ASSERT_TRUE(Parse(good, &img));

  // Every truncation fails cleanly.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(ParseCursorFile(good.data(), n, &img)) << "length " << n;
  }

  struct Case {
    const char* name;
    size_t at;  // byte offset to patch
    int width;  // 2 or 4 bytes
    uint32_t value;
  };
  const size_t bmp = 6 + 16;  // the single image follows the directory
  const Case cases[] = {
      {"icon, not cursor", 2, 2, 1},
      {"no entries", 4, 2, 0},
      {"more entries than data", 4, 2, 500},
      {"offset past the end", 6 + 12, 4, 0xFFFFFFF0u},
      {"offset inside the directory", 6 + 12, 4, 4},
      {"length past the end", 6 + 8, 4, 0xFFFFFFFFu},
      {"length too small for the pixels", 6 + 8, 4, 60},
      {"hotspot outside", 6 + 4, 2, 2},
      {"header size past the image", bmp, 4, 1000},
      {"header size too small", bmp, 4, 12},
      {"zero width", bmp + 4, 4, 0},
      {"negative width", bmp + 4, 4, 0xFFFFFFFEu},
      {"huge width", bmp + 4, 4, 100000},
      {"odd height", bmp + 8, 4, 3},
      {"top-down height", bmp + 8, 4, 0xFFFFFFFCu},
      {"two planes", bmp + 12, 2, 2},
      {"16 bits per pixel", bmp + 14, 2, 16},
      {"compressed", bmp + 16, 4, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.width == 2) {
      PutU16(bad, c.at, c.value);
    } else {
      PutU32(bad, c.at, c.value);
    }
    EXPECT_FALSE(Parse(bad, &img)) << c.name;
  }

  // A palette index beyond the colours the image declares.
  CursorEntry shortPalette = Indexed(8);
  shortPalette.colorsUsed = 2;
  shortPalette.palette.resize(2);
  EXPECT_FALSE(Parse(BuildCursorFile({shortPalette}), &img));

  // PNG images are not read.
  std::vector<uint8_t> png = good;
  const uint8_t sig[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::copy(std::begin(sig), std::end(sig), png.begin() + static_cast<std::ptrdiff_t>(bmp));
  EXPECT_FALSE(Parse(png, &img));
}

TEST(CursorFile, LoadsFromFile) {
  char dir[] = "/tmp/curfileXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/arrow.cur";
  const std::vector<uint8_t> bytes = BuildCursorFile({SmallCursor()});
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);

  CursorImage img;
  EXPECT_TRUE(LoadCursorFile(path, &img));
  EXPECT_EQ(img.hotX, 1);
  EXPECT_EQ(Pixel(img, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(Pixel(img, 1, 1), 0u);
  EXPECT_FALSE(LoadCursorFile(std::string(dir) + "/missing.cur", &img));
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace native
