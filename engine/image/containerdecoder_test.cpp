// GXT and GTF containers read to pixels (GNF needs the device: see
// imagetexture_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "engine/image/gtfdecoder.h"
#include "engine/image/gxtdecoder.h"
#include "engine/image/testsupport/imagebytes.h"
#include "engine/renderer/pixelformat.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using testing::Bytes;
using testing::Ramp;

struct GxtTexture {
  uint32_t format;  // GXT texture format
  uint32_t type;
  uint16_t width, height;
  uint8_t mipCount;
  std::vector<uint8_t> data;
};

// Header, records, then each texture's data in order. Offsets and sizes
// can be overridden to make lying records.
std::vector<uint8_t> MakeGxt(const std::vector<GxtTexture>& textures, int64_t countOverride = -1,
                             int64_t offsetOverride = -1, int64_t sizeOverride = -1) {
  const uint32_t count = static_cast<uint32_t>(textures.size());
  uint32_t offset = 32 + 32 * count;
  uint32_t total = 0;
  for (const auto& t : textures) total += static_cast<uint32_t>(t.data.size());
  Bytes b;
  b.Text(std::string("GXT\0", 4)).U32Le(0x10000003);
  b.U32Le(countOverride >= 0 ? uint32_t(countOverride) : count).U32Le(offset).U32Le(total);
  b.U32Le(0).U32Le(0).U32Le(0);
  for (const auto& t : textures) {
    b.U32Le(offsetOverride >= 0 ? uint32_t(offsetOverride) : offset);
    b.U32Le(sizeOverride >= 0 ? uint32_t(sizeOverride) : uint32_t(t.data.size()));
    b.U32Le(0xFFFFFFFF).U32Le(0).U32Le(t.type).U32Le(t.format);
    b.U16Le(t.width).U16Le(t.height).U8(t.mipCount).Zeros(3);
    offset += static_cast<uint32_t>(t.data.size());
  }
  for (const auto& t : textures) b.Raw(t.data);
  return b.Get();
}

TEST(GxtDecoderTest, ReadsEachTextureFromItsRecord) {
  const auto rgba = Ramp(2 * 2 * 4, 1);
  const auto argb = Ramp(3 * 1 * 4, 100);
  const auto file =
      MakeGxt({{0x0C000000, 0x60000000, 2, 2, 1, rgba}, {0x0C003000, 0x40000000, 3, 1, 1, argb}});
  GxtDecoder decoder(file.data(), static_cast<uint32_t>(file.size()));
  ASSERT_EQ(decoder.GetImageCount(), 2);
  DecodedImage image;
  ASSERT_TRUE(decoder.ReadImage(&image, 1));
  EXPECT_EQ(image.format, kPixelFormatArgb8888);
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 1u);
  EXPECT_EQ(image.pixels, argb);
  ASSERT_TRUE(decoder.ReadImage(&image, 0));
  EXPECT_EQ(image.format, kPixelFormatRgba8888);
  EXPECT_EQ(image.pixels, rgba);
}

TEST(GxtDecoderTest, FormatAndLayoutCodes) {
  const std::pair<uint32_t, uint32_t> formats[] = {
      {0x00005000, 5},  {0x07002000, 4},  {0x0C000000, 0},  {0x0C001000, 2},  {0x0C003000, 1},
      {0x15000000, 15}, {0x80000000, 20}, {0x81000000, 21}, {0x82000000, 22}, {0x83000000, 23},
      {0x85000000, 6},  {0x86000000, 7},  {0x87000000, 8},  {0x95001000, 16}, {0x98000000, 3},
      {0x0C002000, 24}, {0, 24},
  };
  for (const auto& [gxt, engine] : formats) {
    EXPECT_EQ(GxtDecoder::PixelFormatOf(gxt), engine) << std::hex << gxt;
  }
  EXPECT_EQ(GxtDecoder::LayoutOf(0x40000000), 1u);
  EXPECT_EQ(GxtDecoder::LayoutOf(0x60000000), 2u);
  EXPECT_EQ(GxtDecoder::LayoutOf(0x80000000), 3u);
  EXPECT_EQ(GxtDecoder::LayoutOf(0x00000000), 0u);
  EXPECT_EQ(GxtDecoder::LayoutOf(0x60000001), 0u);

  // A format the engine does not know reads as the invalid format with no
  // pixels, like the block formats.
  const auto file = MakeGxt({{0x12345678, 0x60000000, 4, 4, 1, Ramp(16)}});
  GxtDecoder decoder(file.data(), static_cast<uint32_t>(file.size()));
  DecodedImage image;
  ASSERT_TRUE(decoder.ReadImage(&image, 0));
  EXPECT_EQ(image.format, 24);
  EXPECT_TRUE(image.pixels.empty());
}

// Headers that do not match the data are refused without reading beyond it.
TEST(GxtDecoderTest, RefusesLyingHeaders) {
  const GxtTexture rgb{0x98000000, 0x60000000, 2, 2, 1, Ramp(12)};
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int count;  // after Probe
    const char* message;
  };
  std::vector<uint8_t> shortHeader = MakeGxt({});
  shortHeader.resize(31);
  std::vector<uint8_t> cut = MakeGxt({rgb});
  cut.resize(cut.size() - 1);
  const Case cases[] = {
      {"31-byte header", shortHeader, 0, "no texture 0 (0 in the file)"},
      {"count beyond records", MakeGxt({rgb}, 3), 0, "no texture 0 (0 in the file)"},
      {"huge count", MakeGxt({rgb}, 0x80000000), 0, "no texture 0 (0 in the file)"},
      {"offset beyond data", MakeGxt({rgb}, -1, 1000), 1, "offset 1000 lies beyond"},
      {"data cut", cut, 1, "cut short (11 of 12 bytes)"},
      {"record size too small", MakeGxt({rgb}, -1, -1, 4), 1, "cut short (4 of 12 bytes)"},
      {"zero width", MakeGxt({{0x98000000, 0x60000000, 0, 2, 1, Ramp(12)}}), 1, "out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::LogCapture logged;
    GxtDecoder decoder(c.file.data(), static_cast<uint32_t>(c.file.size()));
    EXPECT_EQ(decoder.GetImageCount(), c.count);
    DecodedImage image;
    EXPECT_FALSE(decoder.ReadImage(&image, 0));
    const std::string out = logged.Text();
    EXPECT_NE(out.find("## dav::GxtDecoder::ReadImage - "), std::string::npos) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(image.width, 0u);
  }
}

struct GtfTexture {
  uint8_t format;
  uint8_t mipCount;
  uint16_t width, height;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> MakeGtf(const std::vector<GtfTexture>& textures, int64_t countOverride = -1,
                             int64_t sizeOverride = -1) {
  const uint32_t count = static_cast<uint32_t>(textures.size());
  uint32_t offset = 12 + 36 * count;
  Bytes b;
  b.U32Be(0x02020000).U32Be(0).U32Be(countOverride >= 0 ? uint32_t(countOverride) : count);
  uint32_t id = 0;
  for (const auto& t : textures) {
    b.U32Be(id++).U32Be(offset);
    b.U32Be(sizeOverride >= 0 ? uint32_t(sizeOverride) : uint32_t(t.data.size()));
    b.U8(t.format).U8(t.mipCount).U8(2).U8(0).U32Be(0xAAE4);
    b.U16Be(t.width).U16Be(t.height).U16Be(1).U8(0).U8(0).U32Be(0).U32Be(0);
    offset += static_cast<uint32_t>(t.data.size());
  }
  for (const auto& t : textures) b.Raw(t.data);
  return b.Get();
}

TEST(GtfDecoderTest, ReadsEachTextureBigEndian) {
  const auto lum = Ramp(3 * 2, 7);
  const auto argb = Ramp(2 * 2 * 4, 50);
  // The linear (0x20) and normalisation (0x40) flags do not change the format.
  const auto file = MakeGtf({{0x81 | 0x20, 1, 3, 2, lum}, {0x85 | 0x40, 1, 2, 2, argb}});
  GtfDecoder decoder(file.data(), static_cast<uint32_t>(file.size()));
  ASSERT_EQ(decoder.GetImageCount(), 2);
  DecodedImage image;
  ASSERT_TRUE(decoder.ReadImage(&image, 0));
  EXPECT_EQ(image.format, kPixelFormatLuminance8);
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(image.pixels, lum);
  ASSERT_TRUE(decoder.ReadImage(&image, 1));
  EXPECT_EQ(image.format, kPixelFormatArgb8888);
  EXPECT_EQ(image.pixels, argb);

  const std::pair<uint8_t, uint32_t> formats[] = {
      {0x81, 5},  {0x85, 1}, {0x9E, 1}, {0x86, 6},  {0x87, 7},  {0x88, 8},  {0x8B, 4},
      {0x90, 15}, {0xA6, 6}, {0xE8, 8}, {0x83, 24}, {0x01, 24}, {0x91, 24},
  };
  for (const auto& [gtf, engine] : formats) {
    EXPECT_EQ(GtfDecoder::PixelFormatOf(gtf), engine) << std::hex << int(gtf);
  }
}

TEST(GtfDecoderTest, ZeroCountAndLyingHeaders) {
  const auto empty = MakeGtf({});
  GtfDecoder none(empty.data(), static_cast<uint32_t>(empty.size()));
  EXPECT_EQ(none.GetImageCount(), 0);
  DecodedImage image;
  native::testing::LogCapture logged;
  EXPECT_FALSE(none.ReadImage(&image, 0));

  const GtfTexture lum{0x81, 1, 4, 4, Ramp(16)};
  std::vector<uint8_t> cut = MakeGtf({lum});
  cut.resize(cut.size() - 3);
  std::vector<uint8_t> shortHeader = MakeGtf({});
  shortHeader.resize(11);
  GtfDecoder tooMany;
  const auto lying = MakeGtf({lum}, 2);
  tooMany.Attach(lying.data(), static_cast<uint32_t>(lying.size()));
  EXPECT_EQ(tooMany.GetImageCount(), 0);
  GtfDecoder shortOne(shortHeader.data(), 11);
  EXPECT_EQ(shortOne.GetImageCount(), 0);
  GtfDecoder cutOne(cut.data(), static_cast<uint32_t>(cut.size()));
  EXPECT_EQ(cutOne.GetImageCount(), 1);
  EXPECT_FALSE(cutOne.ReadImage(&image, 0));
  const auto small = MakeGtf({lum}, -1, 15);
  GtfDecoder smallOne(small.data(), static_cast<uint32_t>(small.size()));
  EXPECT_FALSE(smallOne.ReadImage(&image, 0));
  const std::string out = logged.Text();
  EXPECT_NE(out.find("2 texture entries do not fit"), std::string::npos) << out;
  EXPECT_NE(out.find("cut short (13 of 16 bytes)"), std::string::npos) << out;
  EXPECT_NE(out.find("cut short (15 of 16 bytes)"), std::string::npos) << out;
  EXPECT_EQ(image.width, 0u);
}

}  // namespace
}  // namespace dav
