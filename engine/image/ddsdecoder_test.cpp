#include "engine/image/ddsdecoder.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/image/testsupport/imagebytes.h"
#include "engine/renderer/pixelformat.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using testing::MakeDds;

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
      {"uncompressed", MakeDds("\0\0\0\0", 4, 4, 1, std::vector<uint8_t>(64)),
       "four-character code 0x00000000"},
      {"other code", MakeDds("ATI2", 4, 4, 1, block16), "four-character code 0x32495441"},
      {"zero width", MakeDds("DXT1", 0, 4, 1, block8), "out of range"},
      {"too high", MakeDds("DXT1", 4, 16385, 1, std::vector<uint8_t>(8 * 4097)), "out of range"},
      {"pixels cut", MakeDds("DXT5", 8, 8, 1, std::vector<uint8_t>(63)), "cut short (63 of 64"},
      {"no pixels", MakeDds("DXT1", 4, 4, 1, {}), "cut short (0 of 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DdsDecoder decoder(c.file.data(), static_cast<uint32_t>(c.file.size()));
    DecodedImage image;
    image.width = 77;
    native::testing::LogCapture logged;
    EXPECT_FALSE(decoder.ReadImage(&image, 0));
    const std::string out = logged.Text();
    EXPECT_EQ(out.rfind("## dav::DdsDecoder::ReadImage - ", 0), 0u) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(image.width, 77u);
  }
}

}  // namespace
}  // namespace dav
