// Decoded images made into device textures on a real GL device and read
// back, and the PNG encoder reading device textures.
#include <gtest/gtest.h>

#include <string>

#include "engine/image/ddsdecoder.h"
#include "engine/image/gnfdecoder.h"
#include "engine/image/gtfdecoder.h"
#include "engine/image/gxtdecoder.h"
#include "engine/image/pngdecoder.h"
#include "engine/image/pngencoder.h"
#include "engine/image/testsupport/imagebytes.h"
#include "engine/image/testsupport/pngwriter.h"
#include "engine/image/tgadecoder.h"
#include "engine/renderer/glpixelformat.h"
#include "engine/renderer/glstatecache.h"
#include "engine/renderer/gltexture.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using testing::Bytes;
using testing::MakeDds;
using testing::Ramp;

class ImageTextureTest : public testing::GlRendererTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    testing::GlRendererTest::TearDown();
  }

  // The compressed bytes of one mip level, as the device holds them.
  static std::vector<uint8_t> CompressedLevel(const DeviceTexture* texture, GLint level) {
    static gl::EntryPoint entry("glGetCompressedTexImage");
    GlStateCache::BindTexture(static_cast<const GlTexture*>(texture)->GetName());
    GLint size = 0;
    gl::GetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    auto fn = gl::Lookup<void(APIENTRY*)(GLenum, GLint, void*)>(entry);
    if (fn && size > 0) fn(GL_TEXTURE_2D, level, bytes.data());
    return bytes;
  }
  static std::vector<uint8_t> Pixels(DeviceTexture* texture) {
    const uint8_t* p = texture->GetPixels();
    const uint64_t n =
        GetLevelByteSize(texture->GetFormat(), texture->GetWidth(), texture->GetHeight());
    return std::vector<uint8_t>(p, p + n);
  }
  static std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t at, size_t n) {
    return std::vector<uint8_t>(v.begin() + at, v.begin() + at + n);
  }
};

// DDS block data goes to the device with every mip level the header
// declares, bit for bit.
TEST_F(ImageTextureTest, DdsBlocksAndMipLevels) {
  struct Case {
    const char* fourCc;
    int64_t dxgi;
    uint32_t format;
    uint32_t blockBytes;
  };
  const Case cases[] = {{"DXT1", -1, kPixelFormatBc1, 8},
                        {"DXT3", -1, kPixelFormatBc2, 16},
                        {"DXT5", -1, kPixelFormatBc3, 16},
                        {"DX10", 98, kPixelFormatBc7, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fourCc);
    // 8 x 8 with four levels: 4, 1, 1 and 1 blocks.
    const uint32_t b = c.blockBytes;
    const auto pixels = Ramp(7 * b, 5);
    const auto file = MakeDds(c.fourCc, 8, 8, 4, pixels, c.dxgi);
    DdsDecoder decoder(file.data(), static_cast<uint32_t>(file.size()));
    Texture texture;
    native::testing::LogCapture logged;
    ASSERT_TRUE(decoder.Decode(&texture, 0));
    EXPECT_EQ(logged.Text(), "");  // every level asked for is there
    DeviceTexture* device = texture.Get();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetFormat(), c.format);
    EXPECT_EQ(device->GetWidth(), 8);
    EXPECT_EQ(device->GetHeight(), 8);
    EXPECT_EQ(device->GetMaxLevel(), 3u);
    EXPECT_EQ(device->GetLayout(), 2u);
    EXPECT_EQ(CompressedLevel(device, 0), Slice(pixels, 0, 4 * b));
    EXPECT_EQ(CompressedLevel(device, 1), Slice(pixels, 4 * b, b));
    EXPECT_EQ(CompressedLevel(device, 3), Slice(pixels, 6 * b, b));
  }

  // A mip count of 0 or 1 is one level; a count beyond the data gives the
  // levels the data holds.
  const auto one = MakeDds("DXT1", 8, 8, 0, Ramp(32));
  const auto lying = MakeDds("DXT1", 8, 8, 9, Ramp(40));
  Texture texture;
  ASSERT_TRUE(DdsDecoder(one.data(), static_cast<uint32_t>(one.size())).Decode(&texture, 0));
  EXPECT_EQ(texture.Get()->GetMaxLevel(), 0u);
  native::testing::LogCapture logged;
  ASSERT_TRUE(DdsDecoder(lying.data(), static_cast<uint32_t>(lying.size())).Decode(&texture, 0));
  const std::string out = logged.Text();
  EXPECT_NE(out.find("## dav::DdsDecoder::DecodeToTexture - 4 mip levels declared, the data "
                     "holds 2"),
            std::string::npos)
      << out;
  EXPECT_EQ(texture.Get()->GetMaxLevel(), 1u);
}

// Uncompressed DDS images go to the device as level 0 of their format,
// rows packed and BGR turned into RGB (the device's copy of BGRA pixels is
// in RGBA order).
TEST_F(ImageTextureTest, DdsUncompressedPixels) {
  const uint32_t bgra[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  const uint32_t bgr[4] = {0xFF0000, 0xFF00, 0xFF, 0};
  const auto opaque = [](std::vector<uint8_t> v) {
    for (size_t i = 3; i < v.size(); i += 4) v[i] = 255;
    return v;
  };
  const auto first = testing::MakeUncompressedDds(2, 1, 32, bgra, 0x41, 0, opaque(Ramp(8)));
  const auto second =
      testing::MakeUncompressedDds(2, 1, 24, bgr, 0x40, 8, {1, 2, 3, 4, 5, 6, 0, 0});
  Texture texture;
  native::testing::LogCapture logged;
  ASSERT_TRUE(DdsDecoder(first.data(), static_cast<uint32_t>(first.size())).Decode(&texture, 0));
  EXPECT_EQ(texture.Get()->GetFormat(), kPixelFormatBgra8888);
  EXPECT_EQ(texture.Get()->GetMaxLevel(), 0u);
  EXPECT_EQ(Pixels(texture.Get()), (std::vector<uint8_t>{3, 2, 1, 255, 7, 6, 5, 255}));
  ASSERT_TRUE(DdsDecoder(second.data(), static_cast<uint32_t>(second.size())).Decode(&texture, 0));
  EXPECT_EQ(texture.Get()->GetFormat(), kPixelFormatRgb888);
  EXPECT_EQ(texture.Get()->GetWidth(), 2);
  EXPECT_EQ(Pixels(texture.Get()), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(logged.Text(), "");
}

// Decode checks the index before decoding; a failed decode keeps the
// texture's previous device texture, a good one replaces it.
TEST_F(ImageTextureTest, FailedDecodeKeepsThePreviousTexture) {
  const auto file = MakeDds("DXT1", 4, 4, 1, Ramp(8));
  auto broken = file;
  broken.resize(130);  // pixel data cut short
  Texture texture(renderer_->CreateTexture(kPixelFormatRgba8888, 2, 2, nullptr, 0, 0, 2));
  DeviceTexture* previous = texture.Get();
  DdsDecoder decoder(file.data(), static_cast<uint32_t>(file.size()));
  EXPECT_FALSE(decoder.Decode(&texture, 1));
  EXPECT_EQ(texture.Get(), previous);
  native::testing::LogCapture logged;
  EXPECT_FALSE(DdsDecoder(broken.data(), 130).Decode(&texture, 0));
  EXPECT_NE(logged.Text().find("cut short"), std::string::npos);
  EXPECT_EQ(texture.Get(), previous);
  EXPECT_TRUE(decoder.Decode(&texture, 0));
  EXPECT_NE(texture.Get(), previous);
  EXPECT_EQ(texture.Get()->GetFormat(), kPixelFormatBc1);
}

// GXT textures keep their stored layout and carry the layout code of
// their texture type; GTF textures likewise with layout 2.
TEST_F(ImageTextureTest, GxtAndGtfTextures) {
  // GXT: an ARGB 2 x 1 texture of type 0x40000000 and a BC1 8 x 4 one
  // with 2 levels.
  const std::vector<uint8_t> argb = {255, 10, 20, 30, 128, 40, 50, 60};
  const auto bc1 = Ramp(16 + 8, 40);
  Bytes gxt;
  gxt.Text(std::string("GXT\0", 4)).U32Le(0x10000003).U32Le(2).U32Le(96).U32Le(32);
  gxt.Zeros(12);
  gxt.U32Le(96).U32Le(8).U32Le(0).U32Le(0).U32Le(0x40000000).U32Le(0x0C003000);
  gxt.U16Le(2).U16Le(1).U8(1).Zeros(3);
  gxt.U32Le(104).U32Le(24).U32Le(0).U32Le(0).U32Le(0x80000000).U32Le(0x85000000);
  gxt.U16Le(8).U16Le(4).U8(2).Zeros(3);
  gxt.Raw(argb).Raw(bc1);
  GxtDecoder gxtDecoder(gxt.Get().data(), gxt.Size32());
  Texture texture;
  ASSERT_TRUE(gxtDecoder.Decode(&texture, 0));
  EXPECT_EQ(texture.Get()->GetFormat(), kPixelFormatArgb8888);
  EXPECT_EQ(texture.Get()->GetLayout(), 1u);
  // ARGB_8888 reads back as a, b, g, r.
  EXPECT_EQ(Pixels(texture.Get()), (std::vector<uint8_t>{255, 30, 20, 10, 128, 60, 50, 40}));
  native::testing::LogCapture logged;
  ASSERT_TRUE(gxtDecoder.Decode(&texture, 1));
  EXPECT_EQ(logged.Text(), "");
  EXPECT_EQ(texture.Get()->GetFormat(), kPixelFormatBc1);
  EXPECT_EQ(texture.Get()->GetLayout(), 3u);
  EXPECT_EQ(texture.Get()->GetMaxLevel(), 1u);
  EXPECT_EQ(CompressedLevel(texture.Get(), 0), Slice(bc1, 0, 16));
  EXPECT_EQ(CompressedLevel(texture.Get(), 1), Slice(bc1, 16, 8));

  // GTF: a luminance 3 x 2 texture.
  const auto lum = Ramp(6, 90);
  Bytes gtf;
  gtf.U32Be(0x02020000).U32Be(0).U32Be(1);
  gtf.U32Be(0).U32Be(48).U32Be(6).U8(0xA1).U8(1).U8(2).U8(0).U32Be(0);
  gtf.U16Be(3).U16Be(2).U16Be(1).U8(0).U8(0).U32Be(0).U32Be(0).Raw(lum);
  ASSERT_TRUE(GtfDecoder(gtf.Get().data(), gtf.Size32()).Decode(&texture, 0));
  EXPECT_EQ(texture.Get()->GetFormat(), kPixelFormatLuminance8);
  EXPECT_EQ(texture.Get()->GetLayout(), 2u);
  EXPECT_EQ(Pixels(texture.Get()), lum);
}

// Tiles 8 x 8 elements, each tile's elements in the order x0 y0 x1 y1 x2
// y2 (bit by bit, lowest first).
std::vector<uint8_t> Tile(const std::vector<uint8_t>& rowMajor, uint32_t columns, uint32_t rows,
                          uint32_t elementBytes) {
  const uint32_t tilesPerRow = (columns + 7) / 8, tileRows = (rows + 7) / 8;
  std::vector<uint8_t> tiled(size_t{tilesPerRow} * tileRows * 64 * elementBytes, 0xCD);
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < columns; ++x) {
      uint32_t m = 0;
      for (uint32_t bit = 0; bit < 3; ++bit) {
        m |= ((x >> bit) & 1) << (2 * bit);
        m |= ((y >> bit) & 1) << (2 * bit + 1);
      }
      const size_t element = (size_t{y / 8} * tilesPerRow + x / 8) * 64 + m;
      std::copy_n(&rowMajor[(size_t{y} * columns + x) * elementBytes], elementBytes,
                  &tiled[element * elementBytes]);
    }
  }
  return tiled;
}

struct GnfTexture {
  uint32_t surfaceFormat;
  uint32_t width, height;
  uint32_t type = 9;
  uint32_t baseLevel = 0, lastLevel = 0;
  uint32_t tiling = 13;
  std::vector<uint8_t> data = {};
  int64_t sizeOverride = -1;
};

std::vector<uint8_t> MakeGnf(const GnfTexture& t) {
  Bytes b;
  b.Text("GNF ").U32Le(248).U8(2).U8(1).Zeros(6);
  b.U32Le(0).U32Le(t.surfaceFormat << 20);
  b.U32Le((t.width - 1) | (t.height - 1) << 14);
  b.U32Le(t.type << 28 | t.tiling << 20 | t.lastLevel << 16 | t.baseLevel << 12);
  b.Zeros(12).U32Le(t.sizeOverride >= 0 ? uint32_t(t.sizeOverride)
                                        : static_cast<uint32_t>(t.data.size()));
  b.Zeros(256 - b.Size());
  return b.Raw(t.data).Get();
}

// Tiled 8-8-8-8 pixels arrive row-major; the tile order puts element
// (1, 0) second, (0, 1) third and (8, 0) at the start of the second tile.
TEST_F(ImageTextureTest, GnfDetilesPixels) {
  const uint32_t w = 20, h = 10;
  std::vector<uint8_t> rowMajor;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      rowMajor.insert(rowMajor.end(), {uint8_t(x), uint8_t(y), uint8_t(x * 7 + y), 255});
    }
  }
  const auto tiled = Tile(rowMajor, w, h, 4);
  ASSERT_EQ(tiled.size(), 3u * 2 * 64 * 4);
  EXPECT_EQ(Slice(tiled, 4, 2), (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(Slice(tiled, 8, 2), (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(Slice(tiled, 64 * 4, 2), (std::vector<uint8_t>{8, 0}));

  const auto file = MakeGnf({.surfaceFormat = 10, .width = w, .height = h, .data = tiled});
  GnfDecoder decoder(file.data(), static_cast<uint32_t>(file.size()));
  ASSERT_EQ(decoder.GetImageCount(), 1);
  DecodedImage image;
  EXPECT_FALSE(decoder.ReadImage(&image, 0));
  Texture texture;
  ASSERT_TRUE(decoder.Decode(&texture, 0));
  EXPECT_EQ(texture.Get()->GetFormat(), kPixelFormatRgba8888);
  EXPECT_EQ(texture.Get()->GetWidth(), 20);
  EXPECT_EQ(texture.Get()->GetHeight(), 10);
  EXPECT_EQ(Pixels(texture.Get()), rowMajor);
}

// Block formats are tiled by 4 x 4 blocks, level after level.
TEST_F(ImageTextureTest, GnfDetilesBlockLevels) {
  // 24 x 24 BC3 with three levels: 6 x 6, 3 x 3 and 2 x 2 blocks, each in
  // one tile.
  const uint32_t blocks[] = {6, 3, 2};
  std::vector<std::vector<uint8_t>> levels;
  std::vector<uint8_t> tiled;
  for (uint32_t i = 0; i < 3; ++i) {
    levels.push_back(Ramp(blocks[i] * blocks[i] * 16, uint8_t(i * 50)));
    const auto t = Tile(levels.back(), blocks[i], blocks[i], 16);
    tiled.insert(tiled.end(), t.begin(), t.end());
  }
  const auto file = MakeGnf({.surfaceFormat = 37,
                             .width = 24,
                             .height = 24,
                             .baseLevel = 1,
                             .lastLevel = 3,
                             .data = tiled});
  Texture texture;
  ASSERT_TRUE(GnfDecoder(file.data(), static_cast<uint32_t>(file.size())).Decode(&texture, 0));
  EXPECT_EQ(texture.Get()->GetFormat(), kPixelFormatBc3);
  EXPECT_EQ(texture.Get()->GetMaxLevel(), 2u);
  for (GLint level = 0; level < 3; ++level) {
    EXPECT_EQ(CompressedLevel(texture.Get(), level), levels[level]) << level;
  }

  // A BC7 texture of one block.
  const auto block = Ramp(16, 200);
  const auto bc7 =
      MakeGnf({.surfaceFormat = 41, .width = 4, .height = 4, .data = Tile(block, 1, 1, 16)});
  ASSERT_TRUE(GnfDecoder(bc7.data(), static_cast<uint32_t>(bc7.size())).Decode(&texture, 0));
  EXPECT_EQ(texture.Get()->GetFormat(), kPixelFormatBc7);
  EXPECT_EQ(texture.Get()->GetMaxLevel(), 0u);
}

// Linear textures give an invalid-format texture; other types, tilings,
// formats and short data are refused and leave the texture as it was.
TEST_F(ImageTextureTest, GnfRefusals) {
  Texture texture;
  const auto linear = MakeGnf({.surfaceFormat = 10, .width = 4, .height = 4, .tiling = 8});
  ASSERT_TRUE(GnfDecoder(linear.data(), static_cast<uint32_t>(linear.size())).Decode(&texture, 0));
  EXPECT_EQ(texture.Get()->GetFormat(), 24u);
  EXPECT_STREQ(texture.Get()->GetFormatName(), "Unknown");
  gl::GetError();  // the device refuses the invalid format

  const std::vector<uint8_t> tile(64 * 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
  };
  auto cutDescriptor = MakeGnf({.surfaceFormat = 10, .width = 4, .height = 4, .data = tile});
  cutDescriptor.resize(40);
  auto noCount = MakeGnf({.surfaceFormat = 10, .width = 4, .height = 4, .data = tile});
  noCount[9] = 0;
  auto farData = MakeGnf({.surfaceFormat = 10, .width = 4, .height = 4, .data = tile});
  farData[5] = 0x10;  // contents of 0x10F8 bytes
  const Case cases[] = {
      {"type 8", MakeGnf({.surfaceFormat = 10, .width = 4, .height = 4, .type = 8, .data = tile}),
       "texture type 8"},
      {"tiling 14",
       MakeGnf({.surfaceFormat = 10, .width = 4, .height = 4, .tiling = 14, .data = tile}),
       "tiling mode 14"},
      {"format 11", MakeGnf({.surfaceFormat = 11, .width = 4, .height = 4, .data = tile}),
       "surface format 11"},
      {"data cut",
       MakeGnf({.surfaceFormat = 10, .width = 4, .height = 4, .data = std::vector<uint8_t>(255)}),
       "cut short"},
      {"size word beyond data",
       MakeGnf({.surfaceFormat = 10,
                .width = 4,
                .height = 4,
                .data = std::vector<uint8_t>(100),
                .sizeOverride = 256}),
       "cut short"},
      {"levels reversed",
       MakeGnf({.surfaceFormat = 10,
                .width = 4,
                .height = 4,
                .baseLevel = 2,
                .lastLevel = 1,
                .data = tile}),
       "below base level"},
      {"data offset beyond", farData, "lies beyond"},
      {"descriptor cut", cutDescriptor, ""},
      {"no textures", noCount, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture kept(renderer_->CreateTexture(kPixelFormatRgba8888, 1, 1, nullptr, 0, 0, 2));
    DeviceTexture* previous = kept.Get();
    GnfDecoder decoder(c.file.data(), static_cast<uint32_t>(c.file.size()));
    native::testing::LogCapture logged;
    EXPECT_FALSE(decoder.DecodeToTexture(&kept, 0));
    const std::string out = logged.Text();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(kept.Get(), previous);
  }
  const auto good = MakeGnf({.surfaceFormat = 10, .width = 4, .height = 4, .data = tile});
  EXPECT_FALSE(
      GnfDecoder(good.data(), static_cast<uint32_t>(good.size())).DecodeToTexture(&texture, 1));
}

// TGA and PNG pixels with alpha are premultiplied in the device texture
// but not in ReadImage.
TEST_F(ImageTextureTest, AlphaIsPremultipliedOnTheDevice) {
  Bytes tga;
  tga.U8(0).U8(0).U8(2).Zeros(5).Zeros(4).U16Le(2).U16Le(1).U8(32).U8(0x28);
  tga.Raw({50, 100, 200, 128}).Raw({10, 20, 30, 255});  // B, G, R, A
  TgaDecoder tgaDecoder(tga.Get().data(), tga.Size32());
  DecodedImage image;
  ASSERT_TRUE(tgaDecoder.ReadImage(&image, 0));
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{200, 100, 50, 128, 30, 20, 10, 255}));
  Texture texture;
  ASSERT_TRUE(tgaDecoder.Decode(&texture, 0));
  EXPECT_EQ(Pixels(texture.Get()), (std::vector<uint8_t>{100, 50, 25, 128, 30, 20, 10, 255}));

  const auto greyAlpha =
      testing::WritePng({PNG_COLOR_TYPE_GRAY_ALPHA, 8, 3, 1, {200, 128, 99, 0, 77, 255}});
  PngDecoder pngDecoder(greyAlpha.data(), static_cast<uint32_t>(greyAlpha.size()));
  ASSERT_TRUE(pngDecoder.ReadImage(&image, 0));
  EXPECT_EQ(image.format, kPixelFormatLuminanceAlpha88);
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{200, 128, 99, 0, 77, 255}));
  ASSERT_TRUE(pngDecoder.Decode(&texture, 0));
  EXPECT_EQ(texture.Get()->GetFormat(), kPixelFormatLuminanceAlpha88);
  EXPECT_EQ(Pixels(texture.Get()), (std::vector<uint8_t>{100, 128, 0, 0, 77, 255}));

  // RGB pixels go up unchanged.
  const auto rgb = testing::WritePng({PNG_COLOR_TYPE_RGB, 8, 1, 1, {9, 8, 7}});
  ASSERT_TRUE(PngDecoder(rgb.data(), static_cast<uint32_t>(rgb.size())).Decode(&texture, 0));
  EXPECT_EQ(Pixels(texture.Get()), (std::vector<uint8_t>{9, 8, 7}));
}

// Textures of each accepted format encode with their true colours.
TEST_F(ImageTextureTest, PngEncoderReadsTexturesBack) {
  // Two pixels (r, g, b, a) = (10, 20, 30, 40) and (50, 60, 70, 80), in
  // each format's memory layout.
  struct Case {
    uint32_t format;
    std::vector<uint8_t> stored;
    std::vector<uint8_t> rgba;
  };
  const std::vector<uint8_t> rgba = {10, 20, 30, 40, 50, 60, 70, 80};
  const Case cases[] = {
      {kPixelFormatRgba8888, rgba, rgba},
      {kPixelFormatArgb8888, {40, 10, 20, 30, 80, 50, 60, 70}, rgba},
      {kPixelFormatBgra8888, {30, 20, 10, 40, 70, 60, 50, 80}, rgba},
      {kPixelFormatRgb888, {10, 20, 30, 50, 60, 70}, {10, 20, 30, 255, 50, 60, 70, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GetPixelFormatName(c.format));
    Texture texture(renderer_->CreateTexture(c.format, 2, 1, c.stored.data(), 0, 0, 2));
    std::vector<uint8_t> png;
    ASSERT_TRUE(PngEncoder({false, PngEncoderSettings::kOutputRgba}).Encode(&texture, &png));
    DecodedImage image;
    ASSERT_TRUE(PngDecoder(png.data(), static_cast<uint32_t>(png.size())).ReadImage(&image, 0));
    EXPECT_EQ(image.format, kPixelFormatRgba8888);
    EXPECT_EQ(image.pixels, c.rgba);
  }

  std::vector<uint8_t> png = {1};
  Texture none;
  Texture blocks(renderer_->CreateTexture(kPixelFormatBc1, 4, 4, nullptr, 0, 0, 2));
  native::testing::LogCapture logged;
  EXPECT_FALSE(PngEncoder().Encode(&none, &png));
  EXPECT_FALSE(PngEncoder().Encode(&blocks, &png));
  const std::string out = logged.Text();
  EXPECT_NE(out.find("## dav::PngEncoder::Encode - texture format BC1 cannot be written"),
            std::string::npos)
      << out;
  EXPECT_TRUE(png.empty());
}

// The save icon: a 480 x 270 RGBA texture written as RGB, top row first
// (or bottom row first with the flip flag).
TEST_F(ImageTextureTest, SaveIconEncodesAsRgbRows) {
  const uint32_t w = 480, h = 270;
  std::vector<uint8_t> pixels(w * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &pixels[(y * w + x) * 4];
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = uint8_t(x ^ y);
      p[3] = uint8_t(y == 0 ? 0 : 200);
    }
  }
  Texture texture(renderer_->CreateTexture(kPixelFormatRgba8888, w, h, pixels.data(), 0, 0, 2));
  for (bool flip : {false, true}) {
    SCOPED_TRACE(flip ? "flipped" : "top-down");
    std::vector<uint8_t> png;
    ASSERT_TRUE(PngEncoder({flip, PngEncoderSettings::kOutputRgb}).Encode(&texture, &png));
    EXPECT_EQ(png[25], PNG_COLOR_TYPE_RGB);
    DecodedImage image;
    ASSERT_TRUE(PngDecoder(png.data(), static_cast<uint32_t>(png.size())).ReadImage(&image, 0));
    ASSERT_EQ(image.format, kPixelFormatRgb888);
    ASSERT_EQ(image.width, w);
    ASSERT_EQ(image.height, h);
    for (uint32_t y : {0u, 1u, 137u, h - 1}) {
      const uint32_t source = flip ? h - 1 - y : y;
      for (uint32_t x : {0u, 255u, w - 1}) {
        const uint8_t* p = &image.pixels[(y * w + x) * 3];
        EXPECT_EQ(p[0], uint8_t(x));
        EXPECT_EQ(p[1], uint8_t(source));
        EXPECT_EQ(p[2], uint8_t(x ^ source));
      }
    }
  }
}

}  // namespace
}  // namespace dav
