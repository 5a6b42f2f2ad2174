#include "engine/image/ddsdecoder.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/image/testsupport/imagebytes.h"
#include "engine/renderer/pixelformat.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using testing::MakeDds;
using testing::MakeUncompressedDds;
using testing::Ramp;

constexpr uint32_t kDdsTestRgbaMasks[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
constexpr uint32_t kDdsTestBgraMasks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};

// A refused file reports one line naming its fault and leaves the
// caller's image as it was.
void ExpectRefused(const std::vector<uint8_t>& file, const char* message) {
  DdsDecoder decoder(file.data(), static_cast<uint32_t>(file.size()));
  DecodedImage image;
  image.width = 77;
  native::testing::LogCapture logged;
  EXPECT_FALSE(decoder.ReadImage(&image, 0));
  const std::string out = logged.Text();
  EXPECT_EQ(out.rfind("## dav::DdsDecoder::ReadImage - ", 0), 0u) << out;
  EXPECT_NE(out.find(message), std::string::npos) << out;
  EXPECT_EQ(image.width, 77u);
  EXPECT_TRUE(image.pixels.empty());
}

// Each accepted four-character code gives its block format and the size
// from the header; the pixel copy stays empty.
TEST(DdsDecoderTest, BlockFormatsAndSize) {
  struct Case {
    const char* fourCc;
    int64_t dxgi;
    uint32_t format;
    uint32_t blockBytes;
  };
  const Case cases[] = {
      {"DXT1", -1, kPixelFormatBc1, 8},  {"DXT2", -1, kPixelFormatBc2, 16},
      {"DXT3", -1, kPixelFormatBc2, 16}, {"DXT4", -1, kPixelFormatBc3, 16},
      {"DXT5", -1, kPixelFormatBc3, 16}, {"DX10", 98, kPixelFormatBc7, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fourCc);
    // 12 x 8: 3 x 2 blocks.
    const auto file = MakeDds(c.fourCc, 12, 8, 1, std::vector<uint8_t>(6 * c.blockBytes), c.dxgi);
    DdsDecoder decoder(file.data(), static_cast<uint32_t>(file.size()));
    EXPECT_EQ(decoder.GetImageCount(), 1);
    DecodedImage image;
    image.pixels.assign(10, 0xEE);  // a previous image's buffer is dropped
    ASSERT_TRUE(decoder.ReadImage(&image, 0));
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(image.width, 12u);
    EXPECT_EQ(image.height, 8u);
    EXPECT_TRUE(image.pixels.empty());
  }
}

// Foreign, short and lying headers are refused with a diagnostic and the
// image is left as it was.
TEST(DdsDecoderTest, RefusesBadHeaders) {
  const std::vector<uint8_t> block8(8), block16(16);
  auto cut = [](std::vector<uint8_t> v, size_t n) {
    v.resize(n);
    return v;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
  };
  std::vector<uint8_t> notDds = MakeDds("DXT1", 4, 4, 1, block8);
  notDds[3] = 'X';
  const Case cases[] = {
      {"127 bytes", cut(MakeDds("DXT1", 4, 4, 1, {}), 127), "header too short"},
      {"wrong magic", notDds, "not a DDS image"},
      {"DX10 with BC1 (71)", MakeDds("DX10", 4, 4, 1, block8, 71), "DXGI format 71"},
      {"DX10 header cut", cut(MakeDds("DX10", 4, 4, 1, block16, 98), 140), "DX10 header cut"},
      {"four-character flag, code 0", MakeDds("\0\0\0\0", 4, 4, 1, std::vector<uint8_t>(64)),
       "four-character code 0x00000000"},
      {"other code", MakeDds("ATI2", 4, 4, 1, block16), "four-character code 0x32495441"},
      {"zero width", MakeDds("DXT1", 0, 4, 1, block8), "out of range"},
      {"too high", MakeDds("DXT1", 4, 16385, 1, std::vector<uint8_t>(8 * 4097)), "out of range"},
      {"pixels cut", MakeDds("DXT5", 8, 8, 1, std::vector<uint8_t>(63)), "cut short (63 of 64"},
      {"no pixels", MakeDds("DXT1", 4, 4, 1, {}), "cut short (0 of 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.file, c.message);
  }
}

// Uncompressed layouts give their device format and level 0 as packed
// rows; opaque 32-bit layouts read alpha 255, BGR rows turn into RGB and a
// wide declared pitch skips the padding.
TEST(DdsDecoderTest, UncompressedLayoutsAndPixels) {
  struct Case {
    const char* name;
    uint32_t bits;
    uint32_t masks[4];
    uint32_t pixelFlags;
    uint32_t pitch;
    std::vector<uint8_t> stored;  // 2 x 2 pixels
    uint32_t format;
    std::vector<uint8_t> pixels;
  };
  const Case cases[] = {
      {"RGBA",
       32,
       {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
       0x41,
       0,
       Ramp(16),
       kPixelFormatRgba8888,
       Ramp(16)},
      {"BGRA",
       32,
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       0x41,
       8,
       Ramp(16),
       kPixelFormatBgra8888,
       Ramp(16)},
      {"RGBX",
       32,
       {0xFF, 0xFF00, 0xFF0000, 0},
       0x40,
       0,
       Ramp(16),
       kPixelFormatRgba8888,
       {1, 2, 3, 255, 5, 6, 7, 255, 9, 10, 11, 255, 13, 14, 15, 255}},
      // The alpha mask counts only with the alpha flag.
      {"BGRX (mask without flag)",
       32,
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       0x40,
       0,
       Ramp(16),
       kPixelFormatBgra8888,
       {1, 2, 3, 255, 5, 6, 7, 255, 9, 10, 11, 255, 13, 14, 15, 255}},
      {"RGB", 24, {0xFF, 0xFF00, 0xFF0000, 0}, 0x40, 0, Ramp(12), kPixelFormatRgb888, Ramp(12)},
      {"BGR",
       24,
       {0xFF0000, 0xFF00, 0xFF, 0},
       0x40,
       0,
       Ramp(12),
       kPixelFormatRgb888,
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
      {"RGB rows padded to 8",
       24,
       {0xFF, 0xFF00, 0xFF0000, 0},
       0x40,
       8,
       {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12},
       kPixelFormatRgb888,
       Ramp(12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = MakeUncompressedDds(2, 2, c.bits, c.masks, c.pixelFlags, c.pitch, c.stored);
    DdsDecoder decoder(file.data(), static_cast<uint32_t>(file.size()));
    DecodedImage image;
    native::testing::LogCapture logged;
    ASSERT_TRUE(decoder.ReadImage(&image, 0));
    EXPECT_EQ(logged.Text(), "");
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.pixels, c.pixels);
  }
}

// Hostile uncompressed headers: size fields that claim more than the file
// holds, a pitch shorter than a row, layouts not read. Each is refused
// with its diagnostic and nothing is read past the end (ASan).
TEST(DdsDecoderTest, RefusesHostileUncompressedHeaders) {
  const uint32_t kRgbMasks[4] = {0xFF, 0xFF00, 0xFF0000, 0};
  const uint32_t k565[4] = {0xF800, 0x7E0, 0x1F, 0};
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
  };
  const Case cases[] = {
      {"rows cut", MakeUncompressedDds(4, 4, 32, kDdsTestRgbaMasks, 0x41, 0, Ramp(63)),
       "cut short (63 of 64"},
      {"huge pitch", MakeUncompressedDds(2, 2, 32, kDdsTestBgraMasks, 0x41, 0xFFFFFFF0, Ramp(16)),
       "cut short (16 of 4294967288"},
      {"pitch under a row", MakeUncompressedDds(4, 2, 24, kRgbMasks, 0x40, 11, Ramp(24)),
       "row pitch 11 is shorter than a row (12 bytes)"},
      {"huge size", MakeUncompressedDds(8192, 4096, 32, kDdsTestRgbaMasks, 0x41, 0, Ramp(16)),
       "cut short (16 of 134217728"},
      {"over the image limit",
       MakeUncompressedDds(16384, 16384, 32, kDdsTestRgbaMasks, 0x41, 0, Ramp(16)), "larger than"},
      {"too wide", MakeUncompressedDds(16385, 1, 32, kDdsTestRgbaMasks, 0x41, 0, Ramp(16)),
       "out of range"},
      {"zero height", MakeUncompressedDds(4, 0, 32, kDdsTestRgbaMasks, 0x41, 0, Ramp(64)),
       "out of range"},
      {"16-bit 565", MakeUncompressedDds(2, 2, 16, k565, 0x40, 0, Ramp(8)),
       "uncompressed layout of 16 bits (masks 0x0000F800 0x000007E0 0x0000001F 0x00000000)"},
      {"bit count lies", MakeUncompressedDds(2, 2, 24, kDdsTestRgbaMasks, 0x41, 0, Ramp(16)),
       "uncompressed layout of 24 bits"},
      {"no RGB flag", MakeUncompressedDds(2, 2, 32, kDdsTestRgbaMasks, 0x1, 0, Ramp(16)),
       "four-character code 0x00000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.file, c.message);
  }
}

}  // namespace
}  // namespace dav
