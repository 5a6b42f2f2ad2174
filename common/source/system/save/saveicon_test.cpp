#include "common/source/system/save/saveicon.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/renderer/pixelformat.h"

namespace SaveLoad {
namespace {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

Rgb At(const std::vector<uint8_t>& rgb, uint32_t x, uint32_t y) {
  const uint8_t* p = rgb.data() + (size_t{y} * kSaveIconWidth + x) * 3;
  return {p[0], p[1], p[2]};
}

TEST(SaveIconShrinkTest, EachIconPixelIsTheTruncatedMeanOfItsBlock) {
  // 1440 x 540 is three columns by two rows per icon pixel. In every
  // block: red 7 in one pixel (7 / 6 = 1), green 5 in five pixels
  // (25 / 6 = 4), blue the block's own number, alpha ignored.
  const uint32_t w = 1440, h = 540;
  for (uint32_t format : {dav::kPixelFormatRgba8888, dav::kPixelFormatArgb8888}) {
    std::vector<uint8_t> src(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const bool first = x % 3 == 0 && y % 2 == 0;
        const uint8_t r = first ? 7 : 0;
        const uint8_t g = first ? 0 : 5;
        const uint8_t b = static_cast<uint8_t>(x / 3 + y / 2);
        uint8_t* p = src.data() + (size_t{y} * w + x) * 4;
        if (format == dav::kPixelFormatArgb8888) {
          p[0] = 0x80, p[1] = b, p[2] = g, p[3] = r;
        } else {
          p[0] = r, p[1] = g, p[2] = b, p[3] = 0x80;
        }
      }
    }
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ShrinkToIcon(src.data(), format, w, h, w * 4, &rgb)) << format;
    ASSERT_EQ(rgb.size(), size_t{480} * 270 * 3);
    for (auto [x, y] :
         {std::pair<uint32_t, uint32_t>{0, 0}, {1, 0}, {479, 0}, {17, 33}, {479, 269}})
      EXPECT_EQ(At(rgb, x, y), (Rgb{1, 4, static_cast<uint8_t>(x + y)}))
          << format << " " << x << "," << y;
  }
}

TEST(SaveIconShrinkTest, ASourceSmallerThanTheIconRepeatsItsPixels) {
  // 64 x 48 RGB rows padded to 4 bytes: icon pixel x takes source column
  // floor(x * 64 / 480); the block never becomes empty.
  const uint32_t w = 64, h = 48, row = 192 + 4;
  std::vector<uint8_t> src(size_t{row} * h, 0xEE);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = src.data() + size_t{y} * row + x * 3;
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 9;
    }
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(ShrinkToIcon(src.data(), dav::kPixelFormatRgb888, w, h, row, &rgb));
  EXPECT_EQ(At(rgb, 0, 0), (Rgb{0, 0, 9}));
  EXPECT_EQ(At(rgb, 8, 0), (Rgb{1, 0, 9}));  // floor(8 * 0.1333) = 1
  EXPECT_EQ(At(rgb, 479, 269), (Rgb{63, 47, 9}));
  EXPECT_EQ(At(rgb, 240, 135), (Rgb{32, 24, 9}));
}

TEST(SaveIconShrinkTest, UnreadableInputIsRefused) {
  std::vector<uint8_t> rgb, src(16, 0);
  EXPECT_FALSE(ShrinkToIcon(src.data(), dav::kPixelFormatLuminance8, 4, 4, 4, &rgb));
  EXPECT_FALSE(ShrinkToIcon(src.data(), dav::kPixelFormatBc1, 4, 4, 8, &rgb));
  EXPECT_FALSE(ShrinkToIcon(nullptr, dav::kPixelFormatRgba8888, 1, 1, 4, &rgb));
  EXPECT_FALSE(ShrinkToIcon(src.data(), dav::kPixelFormatRgba8888, 0, 4, 16, &rgb));
  EXPECT_FALSE(ShrinkToIcon(src.data(), dav::kPixelFormatRgba8888, 4, 1, 8, &rgb));  // short rows
}

}  // namespace
}  // namespace SaveLoad
