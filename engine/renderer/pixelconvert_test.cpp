#include "engine/renderer/pixelconvert.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/renderer/pixelformat.h"

namespace dav {
namespace {

struct Case {
  const char* what;
  uint32_t format;
  uint32_t width;
  uint32_t height;
  std::vector<uint8_t> source;
  std::vector<uint8_t> expected;
};

std::vector<uint8_t> Convert(uint8_t* (*convert)(uint32_t, uint32_t, uint32_t, const uint8_t*),
                             const Case& c) {
  std::unique_ptr<uint8_t[]> out(convert(c.format, c.width, c.height, c.source.data()));
  EXPECT_NE(out, nullptr);
  return std::vector<uint8_t>(out.get(), out.get() + c.expected.size());
}

TEST(PixelConvertTest, PremultiplyTable) {
  const Case cases[] = {
      {"RGBA half alpha", kPixelFormatRgba8888, 1, 1, {200, 100, 50, 128}, {100, 50, 25, 128}},
      {"RGBA opaque unchanged",
       kPixelFormatRgba8888,
       1,
       1,
       {200, 100, 50, 255},
       {200, 100, 50, 255}},
      {"RGBA transparent", kPixelFormatRgba8888, 1, 1, {200, 100, 50, 0}, {0, 0, 0, 0}},
      {"RGBA truncates", kPixelFormatRgba8888, 1, 1, {255, 1, 254, 1}, {1, 0, 0, 1}},
      {"BGRA every pixel",
       kPixelFormatBgra8888,
       2,
       1,
       {200, 100, 50, 128, 10, 20, 30, 255},
       {100, 50, 25, 128, 10, 20, 30, 255}},
      {"ARGB alpha first",
       kPixelFormatArgb8888,
       1,
       2,
       {128, 200, 100, 50, 0, 9, 9, 9},
       {128, 100, 50, 25, 0, 0, 0, 0}},
      {"luminance-alpha",
       kPixelFormatLuminanceAlpha88,
       2,
       1,
       {200, 128, 77, 255},
       {100, 128, 77, 255}},
      {"other formats are copied", kPixelFormatRgb888, 1, 1, {1, 2, 3}, {1, 2, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(PremultiplyAlpha, c), c.expected) << c.what;
}

TEST(PixelConvertTest, SwapTable) {
  const Case cases[] = {
      {"ARGB reversed", kPixelFormatArgb8888, 1, 1, {255, 1, 2, 3}, {3, 2, 1, 255}},
      {"RGBA every pixel",
       kPixelFormatRgba8888,
       2,
       1,
       {1, 2, 3, 4, 5, 6, 7, 8},
       {4, 3, 2, 1, 8, 7, 6, 5}},
      {"BGRA", kPixelFormatBgra8888, 1, 1, {9, 8, 7, 6}, {6, 7, 8, 9}},
      {"RGB outer bytes", kPixelFormatRgb888, 2, 1, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
      {"luminance-alpha copied", kPixelFormatLuminanceAlpha88, 1, 1, {1, 2}, {1, 2}},
      {"luminance copied", kPixelFormatLuminance8, 3, 1, {1, 2, 3}, {1, 2, 3}},
      {"empty image", kPixelFormatRgba8888, 0, 0, {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(SwapPixelBytes, c), c.expected) << c.what;
}

TEST(PixelConvertTest, SourceIsLeftAlone) {
  const std::vector<uint8_t> source = {200, 100, 50, 128};
  std::vector<uint8_t> copy = source;
  delete[] PremultiplyAlpha(kPixelFormatRgba8888, 1, 1, copy.data());
  delete[] SwapPixelBytes(kPixelFormatRgba8888, 1, 1, copy.data());
  EXPECT_EQ(copy, source);
}

}  // namespace
}  // namespace dav
