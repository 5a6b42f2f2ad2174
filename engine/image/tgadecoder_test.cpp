#include "engine/image/tgadecoder.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/image/testsupport/imagebytes.h"
#include "engine/renderer/pixelformat.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using testing::Bytes;

struct TgaHeader {
  uint8_t idLength = 0;
  uint8_t mapType = 0;
  uint8_t imageType = 2;
  uint16_t mapFirst = 0;
  uint16_t mapLength = 0;
  uint8_t mapBits = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t pixelBits = 32;
  uint8_t descriptor = 0x20;  // top-down
};

Bytes& Header(Bytes& b, const TgaHeader& h) {
  b.U8(h.idLength).U8(h.mapType).U8(h.imageType).U16Le(h.mapFirst).U16Le(h.mapLength);
  b.U8(h.mapBits).U16Le(0).U16Le(0).U16Le(h.width).U16Le(h.height).U8(h.pixelBits);
  return b.U8(h.descriptor);
}

DecodedImage Read(const std::vector<uint8_t>& file) {
  TgaDecoder decoder(file.data(), static_cast<uint32_t>(file.size()));
  DecodedImage image;
  EXPECT_EQ(decoder.GetImageCount(), 1);
  EXPECT_TRUE(decoder.ReadImage(&image, 0));
  return image;
}

// Stored B, G, R (, A) pixels come out R, G, B (, A), top row first
// whichever way the rows are stored; the identification field is skipped.
TEST(TgaDecoderTest, TrueColourRowsTopDown) {
  // 2 x 2, 32-bit, top-down: rows (1 2) (3 4).
  const std::vector<uint8_t> p1 = {10, 20, 30, 40}, p2 = {11, 21, 31, 41}, p3 = {12, 22, 32, 42},
                             p4 = {13, 23, 33, 43};
  auto rgba = [](const std::vector<uint8_t>& bgra) {
    return std::vector<uint8_t>{bgra[2], bgra[1], bgra[0], bgra[3]};
  };
  std::vector<uint8_t> expected;
  for (const auto* p : {&p1, &p2, &p3, &p4}) {
    auto v = rgba(*p);
    expected.insert(expected.end(), v.begin(), v.end());
  }
  Bytes topDown;
  Header(topDown, {.idLength = 3, .width = 2, .height = 2, .descriptor = 0x28}).Text("id!");
  topDown.Raw(p1).Raw(p2).Raw(p3).Raw(p4);
  DecodedImage image = Read(topDown.Get());
  EXPECT_EQ(image.format, kPixelFormatRgba8888);
  EXPECT_EQ(image.width, 2u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(image.pixels, expected);

  // Bit 5 clear: stored bottom row first.
  Bytes bottomUp;
  Header(bottomUp, {.width = 2, .height = 2, .descriptor = 0x08});
  bottomUp.Raw(p3).Raw(p4).Raw(p1).Raw(p2);
  EXPECT_EQ(Read(bottomUp.Get()).pixels, expected);

  // 24-bit, 3 rows (odd count: the middle row stays).
  Bytes rgb;
  Header(rgb, {.width = 1, .height = 3, .pixelBits = 24, .descriptor = 0});
  rgb.Raw({1, 2, 3}).Raw({4, 5, 6}).Raw({7, 8, 9});
  image = Read(rgb.Get());
  EXPECT_EQ(image.format, kPixelFormatRgb888);
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));

  // Bit 4 set: each row stored right to left (3 columns: the middle stays).
  Bytes rightToLeft;
  Header(rightToLeft, {.width = 3, .height = 2, .pixelBits = 24, .descriptor = 0x30});
  rightToLeft.Raw({1, 1, 1}).Raw({2, 2, 2}).Raw({3, 3, 3});
  rightToLeft.Raw({4, 4, 4}).Raw({5, 5, 5}).Raw({6, 6, 6});
  EXPECT_EQ(Read(rightToLeft.Get()).pixels,
            (std::vector<uint8_t>{3, 3, 3, 2, 2, 2, 1, 1, 1, 6, 6, 6, 5, 5, 5, 4, 4, 4}));
}

// Run-length packets: runs repeat one value, raw packets carry their own;
// packets run on across rows.
TEST(TgaDecoderTest, RunLengthPackets) {
  Bytes b;
  Header(b, {.imageType = 10, .width = 3, .height = 2, .pixelBits = 24});
  b.U8(0x80 | 3).Raw({1, 2, 3});          // run of 4
  b.U8(1).Raw({4, 5, 6}).Raw({7, 8, 9});  // 2 raw
  DecodedImage image = Read(b.Get());
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{3, 2, 1, 3, 2, 1, 3, 2, 1,  //
                                                3, 2, 1, 6, 5, 4, 9, 8, 7}));

  // A run longer than the pixels left stops at the end of the picture.
  Bytes over;
  Header(over, {.imageType = 10, .width = 2, .height = 1, .pixelBits = 24});
  over.U8(0xFF).Raw({1, 2, 3});  // run of 128
  image = Read(over.Get());
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{3, 2, 1, 3, 2, 1}));
}

// Colour-mapped images: 8-bit indices into a 24- or 32-bit map whose
// first entry carries the index `mapFirst`; indices outside the map take
// its first entry.
TEST(TgaDecoderTest, ColourMapped) {
  Bytes b;
  Header(b, {.mapType = 1,
             .imageType = 1,
             .mapFirst = 2,
             .mapLength = 2,
             .mapBits = 32,
             .width = 4,
             .height = 1,
             .pixelBits = 8});
  b.Raw({10, 20, 30, 40}).Raw({50, 60, 70, 80});  // entries 2 and 3
  b.Raw({3, 2, 0, 4});
  DecodedImage image = Read(b.Get());
  EXPECT_EQ(image.format, kPixelFormatRgba8888);
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{70, 60, 50, 80, 30, 20, 10, 40,  //
                                                30, 20, 10, 40, 30, 20, 10, 40}));

  Bytes rle;
  Header(rle, {.mapType = 1,
               .imageType = 9,
               .mapLength = 2,
               .mapBits = 24,
               .width = 3,
               .height = 1,
               .pixelBits = 8});
  rle.Raw({1, 2, 3}).Raw({4, 5, 6});
  rle.U8(0x81).U8(1).U8(0).U8(0);  // run of 2 of entry 1, raw entry 0
  image = Read(rle.Get());
  EXPECT_EQ(image.format, kPixelFormatRgb888);
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{6, 5, 4, 6, 5, 4, 3, 2, 1}));

  // A true-colour image may carry a map it does not use.
  Bytes unused;
  Header(unused, {.mapType = 1,
                  .imageType = 2,
                  .mapLength = 1,
                  .mapBits = 24,
                  .width = 1,
                  .height = 1,
                  .pixelBits = 24});
  unused.Raw({9, 9, 9}).Raw({1, 2, 3});
  EXPECT_EQ(Read(unused.Get()).pixels, (std::vector<uint8_t>{3, 2, 1}));
}

// Unsupported kinds, short data and lying headers are refused before any
// pixel buffer is made, and the image stays untouched.
TEST(TgaDecoderTest, RefusesBadFiles) {
  auto file = [](const TgaHeader& h, size_t payload) {
    Bytes b;
    Header(b, h).Zeros(payload);
    return b.Get();
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
  };
  const Case cases[] = {
      {"header cut", std::vector<uint8_t>(17), "header cut short (17 bytes)"},
      {"16-bit", file({.width = 2, .height = 2, .pixelBits = 16}, 8), "16 bits per pixel"},
      {"grey", file({.imageType = 3, .width = 2, .height = 2, .pixelBits = 8}, 4), "image type 3"},
      {"no image", file({.imageType = 0, .width = 1, .height = 1}, 4), "image type 0"},
      {"zero width", file({.width = 0, .height = 2}, 8), "out of range"},
      {"pixels cut", file({.width = 2, .height = 2}, 15), "cut short"},
      {"above the byte cap", file({.width = 16384, .height = 16384}, 64), "larger than"},
      {"huge size, little data", file({.width = 8192, .height = 8192}, 64), "cut short"},
      {"huge run-length image", file({.imageType = 10, .width = 8192, .height = 8192}, 64),
       "cut short (64 bytes for 8192x8192)"},
      {"runs cut", file({.imageType = 10, .width = 200, .height = 1}, 0), "cut short"},
      {"map missing",
       file({.imageType = 1, .mapBits = 24, .width = 1, .height = 1, .pixelBits = 8}, 4),
       "colour map missing"},
      {"map cut",
       file({.mapType = 1,
             .imageType = 1,
             .mapLength = 4,
             .mapBits = 24,
             .width = 1,
             .height = 1,
             .pixelBits = 8},
            5),
       "colour map cut short"},
      {"16-bit indices",
       file({.mapType = 1,
             .imageType = 1,
             .mapLength = 1,
             .mapBits = 24,
             .width = 1,
             .height = 1,
             .pixelBits = 16},
            8),
       "indices not 8-bit"},
      {"id cut", file({.idLength = 200, .width = 1, .height = 1}, 0), "identification"},
  };
  // A run-length image whose packets end early.
  Bytes runs;
  Header(runs, {.imageType = 10, .width = 4, .height = 1, .pixelBits = 24});
  runs.U8(0x81).Raw({1, 2, 3}).U8(0x01).Raw({4, 5, 6});  // 3 of 4 pixels, 1 byte short
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TgaDecoder decoder(c.file.data(), static_cast<uint32_t>(c.file.size()));
    DecodedImage image;
    image.width = 5;
    native::testing::LogCapture logged;
    EXPECT_FALSE(decoder.ReadImage(&image, 0));
    const std::string out = logged.Text();
    EXPECT_EQ(out.rfind("## dav::TgaDecoder::ReadImage - ", 0), 0u) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(image.width, 5u);
  }
  TgaDecoder decoder(runs.Get().data(), runs.Size32());
  DecodedImage image;
  native::testing::LogCapture logged;
  EXPECT_FALSE(decoder.ReadImage(&image, 0));
  EXPECT_NE(logged.Text().find("after 3 of 4 pixels"), std::string::npos);
  EXPECT_FALSE(decoder.ReadImage(&image, 1));
}

}  // namespace
}  // namespace dav
