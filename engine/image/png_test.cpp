// PNG decoder and encoder without the render device.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <string>

#include "engine/image/pngdecoder.h"
#include "engine/image/pngencoder.h"
#include "engine/image/testsupport/imagebytes.h"
#include "engine/image/testsupport/pngwriter.h"
#include "engine/renderer/pixelformat.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using testing::PngFixture;
using testing::Ramp;
using testing::WritePng;

bool Decode(const std::vector<uint8_t>& file, DecodedImage* image) {
  PngDecoder decoder(file.data(), static_cast<uint32_t>(file.size()));
  EXPECT_EQ(decoder.GetImageCount(), 1);
  return decoder.ReadImage(image, 0);
}

// Colour type byte of the IHDR chunk.
int ColorTypeOf(const std::vector<uint8_t>& file) { return file.size() > 25 ? file[25] : -1; }

// Every colour type and depth arrives as 8-bit channels.
TEST(PngDecoderTest, ColourTypesArriveAsBytes) {
  struct Case {
    const char* name;
    PngFixture fixture;
    uint32_t format;
    std::vector<uint8_t> pixels;
  };
  const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  const Case cases[] = {
      {"grey 8",
       {PNG_COLOR_TYPE_GRAY, 8, 3, 1, {0, 128, 255}},
       kPixelFormatLuminance8,
       {0, 128, 255}},
      {"grey 1-bit",
       {PNG_COLOR_TYPE_GRAY, 1, 4, 1, {0xA0}},
       kPixelFormatLuminance8,
       {255, 0, 255, 0}},
      {"grey with a key",
       {PNG_COLOR_TYPE_GRAY, 8, 2, 1, {7, 9}, {}, {}, 9},
       kPixelFormatLuminanceAlpha88,
       {7, 255, 9, 0}},
      {"grey alpha",
       {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, 1, {200, 128, 100, 0}},
       kPixelFormatLuminanceAlpha88,
       {200, 128, 100, 0}},
      {"RGB 16-bit",
       {PNG_COLOR_TYPE_RGB, 16, 1, 1, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}},
       kPixelFormatRgb888,
       {0x12, 0x56, 0x9A}},
      {"palette",
       {PNG_COLOR_TYPE_PALETTE, 8, 3, 1, {2, 0, 1}, palette},
       kPixelFormatRgb888,
       {0, 0, 255, 255, 0, 0, 0, 255, 0}},
      {"palette 2-bit with alpha",
       {PNG_COLOR_TYPE_PALETTE, 2, 3, 1, {0b00011000}, palette, {10, 20}},
       kPixelFormatRgba8888,
       {255, 0, 0, 10, 0, 255, 0, 20, 0, 0, 255, 255}},
      {"RGBA", {PNG_COLOR_TYPE_RGB_ALPHA, 8, 2, 1, Ramp(8)}, kPixelFormatRgba8888, Ramp(8)},
      {"RGBA interlaced",
       {PNG_COLOR_TYPE_RGB_ALPHA, 8, 9, 9, Ramp(324), {}, {}, -1, true},
       kPixelFormatRgba8888,
       Ramp(324)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = WritePng(c.fixture);
    DecodedImage image;
    image.pixels.assign(1000, 1);
    ASSERT_TRUE(Decode(file, &image));
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(image.width, c.fixture.width);
    EXPECT_EQ(image.height, c.fixture.height);
    EXPECT_EQ(image.pixels, c.pixels);
  }
}

// The encoder's output decodes back to the pixels given, converted to the
// output kind, with rows in the order asked for.
TEST(PngEncoderTest, RoundTripThroughTheDecoder) {
  const uint32_t w = 5, h = 3;
  const auto rgba = Ramp(w * h * 4, 3);
  const auto rgb = Ramp(w * h * 3, 9);
  auto dropAlpha = [&] {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < rgba.size(); i += 4) v.insert(v.end(), &rgba[i], &rgba[i] + 3);
    return v;
  };
  auto addAlpha = [&] {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < rgb.size(); i += 3) {
      v.insert(v.end(), &rgb[i], &rgb[i] + 3);
      v.push_back(255);
    }
    return v;
  };
  auto flipRows = [&](std::vector<uint8_t> v, size_t bytesPerPixel) {
    const size_t row = w * bytesPerPixel;
    std::vector<uint8_t> out;
    for (uint32_t y = h; y-- > 0;) out.insert(out.end(), &v[y * row], &v[y * row] + row);
    return out;
  };
  struct Case {
    const char* name;
    bool hasAlpha;
    PngEncoderSettings settings;
    int colorType;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"RGBA as is", true, {false, PngEncoderSettings::kOutputSame}, 6, rgba},
      {"RGBA to RGBA", true, {false, PngEncoderSettings::kOutputRgba}, 6, rgba},
      {"RGBA to RGB", true, {false, PngEncoderSettings::kOutputRgb}, 2, dropAlpha()},
      {"RGB as is", false, {false, PngEncoderSettings::kOutputSame}, 2, rgb},
      {"RGB to RGBA", false, {false, PngEncoderSettings::kOutputRgba}, 6, addAlpha()},
      {"RGBA flipped", true, {true, PngEncoderSettings::kOutputSame}, 6, flipRows(rgba, 4)},
      {"RGB to RGBA flipped",
       false,
       {true, PngEncoderSettings::kOutputRgba},
       6,
       flipRows(addAlpha(), 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> png = {1, 2, 3};  // emptied first
    ASSERT_TRUE(PngEncoder(c.settings)
                    .EncodePixels(c.hasAlpha, w, h, c.hasAlpha ? rgba.data() : rgb.data(), &png));
    EXPECT_EQ(png_sig_cmp(png.data(), 0, 8), 0);
    EXPECT_EQ(ColorTypeOf(png), c.colorType);
    DecodedImage image;
    ASSERT_TRUE(Decode(png, &image));
    EXPECT_EQ(image.format, c.colorType == 6 ? kPixelFormatRgba8888 : kPixelFormatRgb888);
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    EXPECT_EQ(image.pixels, c.expected);
  }

  std::vector<uint8_t> png = {1};
  native::testing::LogCapture logged;
  EXPECT_FALSE(PngEncoder().EncodePixels(true, 0, 1, rgba.data(), &png));
  EXPECT_TRUE(png.empty());
  EXPECT_FALSE(PngEncoder({false, 3}).EncodePixels(true, 1, 1, rgba.data(), &png));
  EXPECT_FALSE(PngEncoder().EncodePixels(true, 1, 1, nullptr, &png));
  const std::string out = logged.Text();
  EXPECT_NE(out.find("## dav::PngEncoder::EncodePixels - unknown output kind 3"), std::string::npos)
      << out;
}

// Cut, damaged and lying files fail with a diagnostic and leave the image
// untouched.
TEST(PngDecoderTest, RefusesBadFiles) {
  // Noise compresses badly, so the image data spans many bytes.
  std::vector<uint8_t> noise(64 * 64 * 4);
  uint32_t seed = 12345;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  const auto good = WritePng({PNG_COLOR_TYPE_RGB_ALPHA, 8, 64, 64, noise});
  // Chunks: signature 8, IHDR 25, then IDAT from byte 33.
  ASSERT_EQ(std::string(good.begin() + 37, good.begin() + 41), "IDAT");
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  std::vector<uint8_t> badCrc = good;
  badCrc[good.size() / 2] ^= 0x40;  // inside the image data
  std::vector<uint8_t> notPng = good;
  notPng[1] = 'p';
  // Header claims 16000 x 16000 RGBA over a few bytes of data.
  auto lying = WritePng({PNG_COLOR_TYPE_RGB_ALPHA, 8, 1, 1, {1, 2, 3, 4}});
  auto patchSize = [](std::vector<uint8_t> file, uint32_t w, uint32_t h) {
    for (int i = 0; i < 4; ++i) {
      file[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
      file[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    const uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + 12, 17));
    for (int i = 0; i < 4; ++i) file[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return file;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
  };
  const Case cases[] = {
      {"7 bytes", cut(7), "not a PNG image (7 bytes)"},
      {"wrong signature", notPng, "not a PNG image"},
      {"cut in the header", cut(20), "data cut short"},
      {"cut in the image data", cut(good.size() / 2), "data cut short"},
      {"damaged image data", badCrc, "CRC"},
      {"size the data cannot fill", patchSize(lying, 16000, 16000), "image data too short"},
      {"wider than allowed", patchSize(lying, 16385, 1), "Invalid IHDR data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedImage image;
    image.width = 9;
    native::testing::LogCapture logged;
    EXPECT_FALSE(Decode(c.file, &image));
    const std::string out = logged.Text();
    EXPECT_EQ(out.rfind("## dav::PngDecoder::ReadImage - ", 0), 0u) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(image.width, 9u);
  }
  // The pixels are complete without the end chunk, which is not read.
  DecodedImage whole;
  ASSERT_TRUE(Decode(cut(good.size() - 12), &whole));
  EXPECT_EQ(whole.pixels, noise);
}

}  // namespace
}  // namespace dav
