// Game textures made on a real GL device from every image kind they read,
// read back from the device, and the refusals of damaged images.

#include "common/source/system/drawing/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/source/system/drawing/testsupport/drawingtest.h"
#include "engine/image/pngencoder.h"
#include "engine/image/testsupport/imagebytes.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/pixelformat.h"
#include "native/testsupport/logcapture.h"

namespace {

using DrawingTest::DevicePixels;
using DrawingTest::MakeRaw;
using DrawingTest::Ramp;
using DrawingTest::RawImage;
using Bytes = dav::testing::Bytes;

class TextureTest : public DrawingTest::GlTest {
 protected:
  void SetUp() override {
    DrawingTest::GlTest::SetUp();
    liveBefore_ = Drawing::Texture::GetLiveCount();
  }
  void TearDown() override {
    EXPECT_EQ(Drawing::Texture::GetLiveCount(), liveBefore_) << "a texture was not released";
    DrawingTest::GlTest::TearDown();
  }

  // Create with the log captured; its messages go to *out.
  static bool CreateCapturing(Drawing::Texture* texture, const std::vector<uint8_t>& image,
                              std::string* out) {
    native::testing::LogCapture logged;
    const bool ok = texture->Create(image.data(), image.size());
    *out = logged.Text();
    return ok;
  }

  int liveBefore_ = 0;
};

// Direct raw formats reach the device with each pixel's bytes reversed
// (4-byte formats) or its first and third byte exchanged (RGB). ARGB_8888
// is held as a r g b and reads back as a b g r.
TEST_F(TextureTest, RawDirectFormatsAreConvertedOnTheWay) {
  struct Case {
    const char* name;
    uint8_t code;
    uint32_t version;
    std::vector<uint8_t> stored;  // two pixels, 2 x 1
    uint32_t format;
    std::vector<uint8_t> readBack;
  };
  const Case cases[] = {
      {"ARGB_8888",
       0,
       0x00020100,
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
       dav::kPixelFormatArgb8888,
       {0x44, 0x11, 0x22, 0x33, 0x88, 0x55, 0x66, 0x77}},
      {"RGBA_8888, newest version",
       1,
       0x000201FF,
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
       dav::kPixelFormatRgba8888,
       {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}},
      {"RGB_888",
       2,
       0x00020100,
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66},
       dav::kPixelFormatRgb888,
       {0x33, 0x22, 0x11, 0x66, 0x55, 0x44}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = MakeRaw(
        {.code = c.code, .width = 2, .height = 1, .pixels = c.stored, .version = c.version});
    Drawing::Texture texture;
    std::string out;
    ASSERT_TRUE(CreateCapturing(&texture, image, &out));
    EXPECT_EQ(out, "");
    ASSERT_NE(texture.texture, nullptr);
    EXPECT_EQ(texture.palette, nullptr);
    const dav::DeviceTexture* device = texture.texture->Get();
    EXPECT_EQ(device->GetFormat(), c.format);
    EXPECT_EQ(device->GetWidth(), 2);
    EXPECT_EQ(device->GetHeight(), 1);
    EXPECT_EQ(device->GetMaxLevel(), 0u);
    EXPECT_EQ(device->GetLayout(), 2u);
    EXPECT_EQ(DevicePixels(texture.texture), c.readBack);
    EXPECT_EQ(texture.GetByteSize(), static_cast<int>(c.stored.size()));
    texture.Release();
  }
}

// An indexed raw texture is a LUMINANCE_8 texture of the indexes and a
// 256 x 1 ARGB_8888 palette uploaded from the 1024 bytes after the pixel
// data, unconverted.
TEST_F(TextureTest, RawIndexedTextureBringsItsPalette) {
  const std::vector<uint8_t> indexes = {0, 1, 2, 255, 128, 7};
  const auto palette = Ramp(1024, 3);
  const auto image =
      MakeRaw({.code = 3, .width = 3, .height = 2, .pixels = indexes, .palette = palette});
  Drawing::Texture texture = Drawing::Texture::FromData(image.data(), image.size());
  ASSERT_NE(texture.texture, nullptr);
  ASSERT_NE(texture.palette, nullptr);
  EXPECT_EQ(texture.texture->Get()->GetFormat(), dav::kPixelFormatLuminance8);
  EXPECT_EQ(texture.texture->Get()->GetWidth(), 3);
  EXPECT_EQ(texture.texture->Get()->GetHeight(), 2);
  EXPECT_EQ(DevicePixels(texture.texture), indexes);
  EXPECT_EQ(texture.GetByteSize(), 6);  // the palette is not counted

  const dav::DeviceTexture* lookup = texture.palette->texture->Get();
  EXPECT_EQ(lookup->GetFormat(), dav::kPixelFormatArgb8888);
  EXPECT_EQ(lookup->GetWidth(), 256);
  EXPECT_EQ(lookup->GetHeight(), 1);
  // Stored as is: bytes p0 p1 p2 p3 are a r g b and read back a b g r.
  const auto held = DevicePixels(texture.palette->texture);
  ASSERT_EQ(held.size(), 1024u);
  for (size_t i = 0; i < 1024; i += 4) {
    const std::vector<uint8_t> want = {palette[i], palette[i + 3], palette[i + 2], palette[i + 1]};
    ASSERT_EQ(std::vector<uint8_t>(held.begin() + i, held.begin() + i + 4), want) << i;
  }
  texture.Release();
  EXPECT_EQ(texture.texture, nullptr);
  EXPECT_EQ(texture.palette, nullptr);
  texture.Release();  // a second release is harmless
}

// Block-compressed raw textures go to the device as stored and have no
// bytes per pixel.
TEST_F(TextureTest, RawBlockFormatsAreUploadedAsStored) {
  const struct {
    uint8_t code;
    uint32_t format;
    size_t blockBytes;
  } cases[] = {
      {4, dav::kPixelFormatBc1, 8}, {5, dav::kPixelFormatBc2, 16}, {6, dav::kPixelFormatBc3, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // 8 x 4: two blocks.
    const auto blocks = Ramp(2 * c.blockBytes, 9);
    const auto image = MakeRaw({.code = c.code, .width = 8, .height = 4, .pixels = blocks});
    Drawing::Texture texture = Drawing::Texture::FromData(image.data(), image.size());
    ASSERT_NE(texture.texture, nullptr);
    EXPECT_EQ(texture.palette, nullptr);
    EXPECT_EQ(texture.texture->Get()->GetFormat(), c.format);
    EXPECT_EQ(DevicePixels(texture.texture), blocks);
    EXPECT_EQ(texture.GetByteSize(), 0);
    texture.Release();
  }
}

// Damaged raw images are refused with one line and nothing is made;
// nothing outside the image is read (the sanitizer watches).
TEST_F(TextureTest, DamagedRawImagesAreRefused) {
  const auto rgba2x2 = Ramp(16);
  auto cutHeader = MakeRaw({.code = 1, .width = 2, .height = 2, .pixels = rgba2x2});
  cutHeader.resize(31);
  auto cutPixels = MakeRaw({.code = 1, .width = 2, .height = 2, .pixels = rgba2x2});
  cutPixels.resize(cutPixels.size() - 1);
  auto cutPalette =
      MakeRaw({.code = 3, .width = 2, .height = 2, .pixels = Ramp(4), .palette = Ramp(1024)});
  cutPalette.resize(cutPalette.size() - 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    std::string message;
  };
  const Case cases[] = {
      {"header cut at 31 bytes", cutHeader,
       "## Drawing::Texture::Create() - header size error (31 < 32)\n"},
      {"magic only",
       {0x20, 0x58, 0x45, 0x54},
       "## Drawing::Texture::Create() - header size error (4 < 32)\n"},
      {"next version",
       MakeRaw({.code = 1, .width = 2, .height = 2, .pixels = rgba2x2, .version = 0x00020200}),
       "## Drawing::Texture::Create() - version error (20200 != 20100)\n"},
      {"older version",
       MakeRaw({.code = 1, .width = 2, .height = 2, .pixels = rgba2x2, .version = 0x000200FF}),
       "## Drawing::Texture::Create() - version error (200ff != 20100)\n"},
      {"format code 7", MakeRaw({.code = 7, .width = 2, .height = 2, .pixels = rgba2x2}),
       "## Drawing::Texture::Create() - pixel format error (7)\n"},
      {"format code 255", MakeRaw({.code = 255, .width = 2, .height = 2, .pixels = rgba2x2}),
       "## Drawing::Texture::Create() - pixel format error (255)\n"},
      {"pixel data cut", cutPixels,
       "## Drawing::Texture::Create() - data size error (16 bytes claimed, 15 in the image)\n"},
      {"data size lies high",
       MakeRaw({.code = 1, .width = 2, .height = 2, .pixels = rgba2x2, .dataSize = 0xFFFFFFF0u}),
       "## Drawing::Texture::Create() - data size error (4294967280 bytes claimed, 16 in the "
       "image)\n"},
      {"data size too small for the level",
       MakeRaw({.code = 1, .width = 2, .height = 2, .pixels = rgba2x2, .dataSize = 12}),
       "## Drawing::Texture::Create() - data size error (12 bytes for a 2x2 level of 16)\n"},
      {"block data short", MakeRaw({.code = 6, .width = 8, .height = 8, .pixels = Ramp(48)}),
       "## Drawing::Texture::Create() - data size error (48 bytes for a 8x8 level of 64)\n"},
      {"palette cut", cutPalette,
       "## Drawing::Texture::Create() - palette size error (1023 of 1024 bytes)\n"},
      {"palette missing", MakeRaw({.code = 3, .width = 2, .height = 2, .pixels = Ramp(4)}),
       "## Drawing::Texture::Create() - palette size error (0 of 1024 bytes)\n"},
      {"zero width", MakeRaw({.code = 1, .width = 0, .height = 2, .pixels = rgba2x2}),
       "## Drawing::Texture::Create() - image size 0x2 is out of range (1 to 16384)\n"},
      {"huge", MakeRaw({.code = 1, .width = 65535, .height = 65535, .pixels = rgba2x2}),
       "## Drawing::Texture::Create() - image size 65535x65535 is out of range (1 to 16384)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A texture held before is released by the failed Create.
    Drawing::Texture texture;
    const auto good = MakeRaw({.code = 1, .width = 2, .height = 2, .pixels = rgba2x2});
    ASSERT_TRUE(texture.Create(good.data(), good.size()));
    std::string out;
    EXPECT_FALSE(CreateCapturing(&texture, c.image, &out));
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(texture.texture, nullptr);
    EXPECT_EQ(texture.palette, nullptr);
  }
}

std::vector<uint8_t> MakeGxtRgba(uint16_t width, uint16_t height,
                                 const std::vector<uint8_t>& pixels) {
  Bytes b;
  b.Text(std::string("GXT\0", 4))
      .U32Le(0x10000003)
      .U32Le(1)
      .U32Le(64)
      .U32Le(static_cast<uint32_t>(pixels.size()));
  b.Zeros(12);
  b.U32Le(64).U32Le(static_cast<uint32_t>(pixels.size())).U32Le(0xFFFFFFFF).U32Le(0);
  b.U32Le(0x60000000).U32Le(0x0C000000).U16Le(width).U16Le(height).U8(1).Zeros(3);
  return b.Raw(pixels).Get();
}

// One 1 x 1 8-8-8-8 texture in a GNF container: a whole 8 x 8 tile whose
// element 0 is the pixel.
std::vector<uint8_t> MakeGnfPixel(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> tile(64 * 4, 0xCD);
  std::copy(rgba.begin(), rgba.end(), tile.begin());
  Bytes b;
  b.Text("GNF ").U32Le(248).U8(2).U8(1).Zeros(6);
  b.U32Le(0).U32Le(10u << 20).U32Le(0).U32Le(9u << 28 | 13u << 20);
  b.Zeros(12).U32Le(static_cast<uint32_t>(tile.size()));
  b.Zeros(256 - b.Size());
  return b.Raw(tile).Get();
}

// Each container and image kind is recognised by its first word and made
// into the device texture its decoder builds.
TEST_F(TextureTest, DecodersAreChosenByTheFirstWord) {
  std::vector<uint8_t> png;
  const std::vector<uint8_t> pngPixels = {10, 20, 30, 255, 40, 50, 60, 255};
  ASSERT_TRUE(dav::PngEncoder().EncodePixels(true, 2, 1, pngPixels.data(), &png));
  Bytes tga;
  tga.U8(0).U8(0).U8(2).Zeros(5).Zeros(4).U16Le(2).U16Le(1).U8(32).U8(0x28);
  tga.Raw({50, 100, 200, 255}).Raw({10, 20, 30, 255});  // B, G, R, A
  const auto dxt1 = Ramp(8, 40);
  const auto gxtPixels = Ramp(2 * 2 * 4, 70);

  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    uint32_t format;
    int width, height;
    std::vector<uint8_t> readBack;
  };
  const Case cases[] = {
      {"PNG", png, dav::kPixelFormatRgba8888, 2, 1, pngPixels},
      {"TGA", tga.Get(), dav::kPixelFormatRgba8888, 2, 1, {200, 100, 50, 255, 30, 20, 10, 255}},
      {"DDS", dav::testing::MakeDds("DXT1", 4, 4, 1, dxt1), dav::kPixelFormatBc1, 4, 4, dxt1},
      {"GXT", MakeGxtRgba(2, 2, gxtPixels), dav::kPixelFormatRgba8888, 2, 2, gxtPixels},
      {"GNF", MakeGnfPixel({1, 2, 3, 255}), dav::kPixelFormatRgba8888, 1, 1, {1, 2, 3, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing::Texture texture;
    std::string out;
    ASSERT_TRUE(CreateCapturing(&texture, c.image, &out)) << out;
    EXPECT_EQ(out.find("Drawing::Texture"), std::string::npos) << out;
    ASSERT_NE(texture.texture, nullptr);
    EXPECT_EQ(texture.palette, nullptr);
    const dav::DeviceTexture* device = texture.texture->Get();
    EXPECT_EQ(device->GetFormat(), c.format);
    EXPECT_EQ(device->GetWidth(), c.width);
    EXPECT_EQ(device->GetHeight(), c.height);
    EXPECT_EQ(DevicePixels(texture.texture), c.readBack);
    texture.Release();
  }
}

// Images no decoder takes: an unknown first word (read as TGA and refused)
// names the word; a known container its decoder refuses fails without a
// message of this layer; null data has its own message.
TEST_F(TextureTest, UnreadableImagesFail) {
  auto cutDds = dav::testing::MakeDds("DXT1", 4, 4, 1, Ramp(8));
  cutDds.resize(100);
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    const char* message;  // the line this layer prints, or null for none
  };
  const Case cases[] = {
      {"unknown word",
       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
       "## Drawing::Texture::Create() - signature error (0x04030201)\n"},
      {"empty image", {}, "## Drawing::Texture::Create() - signature error (0x00000000)\n"},
      {"two bytes", {0xAB, 0xCD}, "## Drawing::Texture::Create() - signature error (0x0000CDAB)\n"},
      {"DDS cut", cutDds, nullptr},
      {"PNG signature only", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, nullptr},
      {"GXT header only", {'G', 'X', 'T', 0}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing::Texture texture;
    std::string out;
    // Some bytes must exist for a non-null pointer even for the empty image:
    // one spare byte past the image.
    std::vector<uint8_t> storage(c.image.size() + 1);
    std::copy(c.image.begin(), c.image.end(), storage.begin());
    native::testing::LogCapture logged;
    const bool ok = texture.Create(storage.data(), c.image.size());
    out = logged.Text();
    EXPECT_FALSE(ok);
    EXPECT_EQ(texture.texture, nullptr);
    if (c.message) {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("Drawing::Texture"), std::string::npos) << out;
    }
  }

  Drawing::Texture texture;
  native::testing::LogCapture logged;
  texture = Drawing::Texture::FromData(nullptr, 100);
  EXPECT_EQ(logged.Text(), "## Drawing::Texture::Create() - nullptr\n");
  EXPECT_EQ(texture.texture, nullptr);
  EXPECT_EQ(texture.palette, nullptr);
}

TEST_F(TextureTest, CreateFromPixels) {
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  Drawing::Texture texture;
  ASSERT_TRUE(texture.CreateFromPixels(pixels.data(), 2, 1, dav::kPixelFormatRgba8888, false));
  EXPECT_EQ(DevicePixels(texture.texture), pixels);
  EXPECT_EQ(texture.GetByteSize(), 8);
  // A second creation replaces the first (the live count stays balanced).
  ASSERT_TRUE(texture.CreateFromPixels(pixels.data(), 2, 1, dav::kPixelFormatRgba8888, true));
  EXPECT_EQ(DevicePixels(texture.texture), (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5}));
  ASSERT_TRUE(
      texture.CreateFromPixels(pixels.data(), 1, 2, dav::kPixelFormatLuminanceAlpha88, true));
  EXPECT_EQ(DevicePixels(texture.texture), (std::vector<uint8_t>{1, 2, 3, 4}));  // no swap for LA
  EXPECT_EQ(texture.GetByteSize(), 4);

  EXPECT_FALSE(texture.CreateFromPixels(pixels.data(), 4, 4, dav::kPixelFormatBc1, false));
  EXPECT_EQ(texture.texture, nullptr);  // the previous texture was released
  EXPECT_FALSE(texture.CreateFromPixels(nullptr, 2, 1, dav::kPixelFormatRgba8888, false));
  EXPECT_FALSE(texture.CreateFromPixels(pixels.data(), 2, 1, 99, false));
  EXPECT_FALSE(texture.CreateFromPixels(pixels.data(), -2, 1, dav::kPixelFormatRgba8888, false));
  EXPECT_EQ(texture.texture, nullptr);
  EXPECT_EQ(texture.GetByteSize(), 0);
}

}  // namespace
