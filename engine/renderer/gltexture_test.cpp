#include "engine/renderer/gltexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "engine/renderer/glpixelformat.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using testing::GlCallRecorder;

class GlTextureTest : public testing::GlRendererTest {
 protected:
  std::unique_ptr<GlTexture> Make(uint32_t format, uint32_t width, uint32_t height,
                                  const void* data, uint32_t bytes, uint32_t maxLevel = 0,
                                  uint32_t layout = 2) {
    return std::make_unique<GlTexture>(renderer_, format, width, height, data, bytes, maxLevel,
                                       layout);
  }
  // A level parameter of the texture bound to GL_TEXTURE_2D after binding
  // `texture`.
  static GLint LevelParameter(const GlTexture& texture, GLint level, GLenum name) {
    GLint value = -1;
    gl::BindTexture(GL_TEXTURE_2D, texture.GetName());
    gl::GetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
  }
  static std::vector<uint8_t> Ramp(size_t bytes, uint8_t start = 1) {
    std::vector<uint8_t> data(bytes);
    std::iota(data.begin(), data.end(), start);
    return data;
  }
};

std::vector<uint8_t> Pixels(DeviceTexture& texture, size_t bytes) {
  const uint8_t* p = texture.GetPixels();
  return p ? std::vector<uint8_t>(p, p + bytes) : std::vector<uint8_t>();
}

// Each byte-addressed pixel format uploads and reads back, in the layout
// the device reads it back in.
TEST_F(GlTextureTest, PixelFormatsUploadAndReadBack) {
  struct Case {
    uint32_t format;
    const char* name;
    uint32_t bytesPerPixel;
    // Read-back position of each upload byte within a pixel.
    std::vector<int> readOrder;
  };
  const Case cases[] = {
      {0, "RGBA_8888", 4, {0, 1, 2, 3}}, {1, "ARGB_8888", 4, {0, 3, 2, 1}},  // a r g b -> a b g r
      {2, "BGRA_8888", 4, {2, 1, 0, 3}},                                     // b g r a -> r g b a
      {3, "RGB_888", 3, {0, 1, 2}},      {4, "LUMINANCE_ALPHA_88", 2, {0, 1}},
      {5, "LUMINANCE_8", 1, {0}},        {15, "DEPTH24_STENCIL8", 4, {0, 1, 2, 3}},
  };
  // 3 x 2: rows of an odd byte count for every format but the 4-byte ones.
  const uint32_t w = 3, h = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t bytes = size_t{w} * h * c.bytesPerPixel;
    std::vector<uint8_t> data = Ramp(bytes, 10);
    auto texture = Make(c.format, w, h, data.data(), static_cast<uint32_t>(bytes));
    EXPECT_TRUE(texture->IsValid());
    EXPECT_EQ(texture->GetFormat(), c.format);
    EXPECT_STREQ(texture->GetFormatName(), c.name);
    EXPECT_EQ(texture->GetWidth(), 3);
    EXPECT_EQ(texture->GetHeight(), 2);
    EXPECT_EQ(texture->GetSize().width, 3.0f);
    EXPECT_EQ(texture->GetSize().height, 2.0f);
    EXPECT_EQ(texture->GetRowBytes(), w * c.bytesPerPixel);
    EXPECT_EQ(GetBytesPerPixel(c.format), c.bytesPerPixel);
    EXPECT_EQ(LevelParameter(*texture, 0, GL_TEXTURE_WIDTH), 3);

    std::vector<uint8_t> expected(bytes);
    for (size_t p = 0; p < size_t{w} * h; ++p) {
      for (uint32_t b = 0; b < c.bytesPerPixel; ++b) {
        expected[p * c.bytesPerPixel + c.readOrder[b]] = data[p * c.bytesPerPixel + b];
      }
    }
    EXPECT_EQ(Pixels(*texture, bytes), expected);
  }
}

// The formats the device cannot take leave a texture without an image, and
// answer their names; nothing is read or written out of bounds.
TEST_F(GlTextureTest, UnsupportedFormatsMakeNoImage) {
  struct Case {
    uint32_t format;
    const char* name;
  };
  const Case cases[] = {
      {9, "BC4"},
      {10, "BC5"},
      {11, "BC6"},
      {13, "YUV420P2"},
      {14, "YUV420P3"},
      {16, "P8_ARGB"},
      {17, "YUV420_Y_8"},
      {18, "YUV420_UorV_8"},
      {19, "YUV420_UV_88"},
      {20, "Unknown"},
      {21, "Unknown"},
      {22, "PVRTII2BPP_ABGR"},
      {23, "PVRTII4BPP_ABGR"},
      {99, "Unknown"},
  };
  std::vector<uint8_t> data(256, 0x5a);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto texture = Make(c.format, 8, 8, data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_STREQ(texture->GetFormatName(), c.name);
    EXPECT_EQ(GetBytesPerPixel(c.format), 0u);
    EXPECT_EQ(texture->GetRowBytes(), 0u);
    EXPECT_EQ(LevelParameter(*texture, 0, GL_TEXTURE_WIDTH), 0);
    texture->GetPixels();
    EXPECT_FALSE(texture->ArePixelsStale());
  }
  while (gl::GetError() != GL_NO_ERROR) {
  }
}

// Block formats upload every level the data holds, each ceil(w/4) x
// ceil(h/4) blocks, and read back as their blocks.
TEST_F(GlTextureTest, CompressedFormatsUploadEveryLevel) {
  struct Case {
    uint32_t format;
    const char* name;
    uint32_t blockBytes;
  };
  const Case cases[] = {{6, "BC1", 8}, {7, "BC2", 16}, {8, "BC3", 16}, {12, "BC7", 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 5 x 3 with levels 5x3, 2x1, 1x1: 2, 1 and 1 blocks.
    const uint32_t sizes[] = {2 * c.blockBytes, c.blockBytes, c.blockBytes};
    const uint32_t total = sizes[0] + sizes[1] + sizes[2];
    std::vector<uint8_t> data(total, 0);
    auto texture = Make(c.format, 5, 3, data.data(), total, 2);
    EXPECT_TRUE(texture->IsValid());
    EXPECT_STREQ(texture->GetFormatName(), c.name);
    EXPECT_EQ(texture->GetMaxLevel(), 2u);
    EXPECT_EQ(texture->GetRowBytes(), 2 * c.blockBytes);
    const GLint widths[] = {5, 2, 1}, heights[] = {3, 1, 1};
    for (GLint level = 0; level < 3; ++level) {
      SCOPED_TRACE(level);
      EXPECT_EQ(LevelParameter(*texture, level, GL_TEXTURE_COMPRESSED), GL_TRUE);
      EXPECT_EQ(LevelParameter(*texture, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE),
                static_cast<GLint>(sizes[level]));
      EXPECT_EQ(LevelParameter(*texture, level, GL_TEXTURE_WIDTH), widths[level]);
      EXPECT_EQ(LevelParameter(*texture, level, GL_TEXTURE_HEIGHT), heights[level]);
    }
    EXPECT_EQ(Pixels(*texture, sizes[0]), std::vector<uint8_t>(sizes[0], 0));
  }
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// S3TC blocks made of two colours come back from the device bit for bit.
TEST_F(GlTextureTest, Bc1BlocksReadBackExactly) {
  // Two 4x4 blocks: colour 0 pure red > colour 1 pure blue (opaque mode),
  // every texel picking one of the two ends.
  const uint8_t data[16] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF,
                            0x00, 0xF8, 0x1F, 0x00, 0x55, 0x55, 0x00, 0x00};
  auto texture = Make(kPixelFormatBc1, 8, 4, data, sizeof(data));
  EXPECT_EQ(Pixels(*texture, sizeof(data)), std::vector<uint8_t>(data, data + sizeof(data)));
}

// Data shorter than the levels asked for: the levels it holds are uploaded
// and the highest level follows them; nothing is read beyond the data.
TEST_F(GlTextureTest, CompressedDataShortOfTheLevelsAskedFor) {
  std::vector<uint8_t> data(24, 0);  // 5x3 (16 bytes) and 2x1 (8 bytes)
  native::testing::LogCapture logged;
  auto texture = Make(kPixelFormatBc1, 5, 3, data.data(), 24, 2);
  std::string out = logged.Text();
  EXPECT_NE(out.find("2 of 3 mip levels"), std::string::npos) << out;
  EXPECT_EQ(texture->GetMaxLevel(), 1u);
  EXPECT_EQ(LevelParameter(*texture, 1, GL_TEXTURE_WIDTH), 2);
  EXPECT_EQ(LevelParameter(*texture, 2, GL_TEXTURE_WIDTH), 0);

  // Too short for level 0: storage of the right size without contents.
  logged.Clear();
  auto tiny = Make(kPixelFormatBc3, 8, 8, data.data(), 24, 0);
  out = logged.Text();
  EXPECT_EQ(LevelParameter(*tiny, 0, GL_TEXTURE_WIDTH), 8);
  EXPECT_EQ(LevelParameter(*tiny, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 64);
  EXPECT_EQ(tiny->GetMaxLevel(), 0u);

  // More levels than a 4 x 4 texture has: levels 4x4, 2x2, 1x1 only.
  std::vector<uint8_t> many(8 * 10, 0);
  logged.Clear();
  auto capped = Make(kPixelFormatBc1, 4, 4, many.data(), 80, 9);
  EXPECT_EQ(capped->GetMaxLevel(), 2u);
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Pixel formats other than blocks get level 0 only; with no data it is
// zero-filled.
TEST_F(GlTextureTest, UncompressedTextureHasLevelZeroOnly) {
  auto texture = Make(kPixelFormatRgba8888, 4, 4, nullptr, 0, 1);
  EXPECT_EQ(texture->GetMaxLevel(), 1u);
  EXPECT_EQ(texture->GetLayout(), 2u);
  EXPECT_EQ(LevelParameter(*texture, 0, GL_TEXTURE_WIDTH), 4);
  EXPECT_EQ(LevelParameter(*texture, 1, GL_TEXTURE_WIDTH), 0);
  EXPECT_EQ(Pixels(*texture, 64), std::vector<uint8_t>(64, 0));
}

// A texture the device makes without data is black and transparent, but
// gets its storage only when first used: a region update keeps the rest
// black.
TEST_F(GlTextureTest, TexturesWithoutDataAreMadeAtFirstUse) {
  std::unique_ptr<DeviceTexture> device =
      renderer_->CreateTexture(kPixelFormatRgba8888, 2, 2, nullptr, 0, 1, 2);
  auto* texture = dynamic_cast<GlTexture*>(device.get());
  ASSERT_NE(texture, nullptr);
  EXPECT_TRUE(texture->IsValid());
  EXPECT_EQ(texture->GetMaxLevel(), 1u);
  EXPECT_EQ(LevelParameter(*texture, 0, GL_TEXTURE_WIDTH), 0) << "no storage yet";
  const uint8_t texel[4] = {1, 2, 3, 4};
  texture->UpdateRegion(1, 1, 1, 1, kPixelFormatRgba8888, texel);
  EXPECT_EQ(LevelParameter(*texture, 0, GL_TEXTURE_WIDTH), 2);
  std::vector<uint8_t> expected(16, 0);
  std::copy(texel, texel + 4, expected.begin() + 12);
  EXPECT_EQ(Pixels(*texture, 16), expected);
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The CPU copy is fetched once and kept until the texture changes.
TEST_F(GlTextureTest, PixelsAreFetchedOnlyWhenChanged) {
  std::vector<uint8_t> data = Ramp(4 * 4 * 4);
  auto texture = Make(kPixelFormatRgba8888, 4, 4, data.data(), 64);
  GlCallRecorder recorder;
  auto reads = [&] {
    std::vector<std::string> calls = recorder.Take();
    return std::count(calls.begin(), calls.end(), "glGetTexImage");
  };
  EXPECT_TRUE(texture->ArePixelsStale());
  EXPECT_EQ(Pixels(*texture, 64), data);
  EXPECT_EQ(Pixels(*texture, 64), data);
  EXPECT_EQ(reads(), 1);

  // A region update: the next read fetches and sees it.
  const uint8_t patch[8] = {200, 201, 202, 203, 204, 205, 206, 207};
  texture->UpdateRegion(1, 2, 2, 1, kPixelFormatRgba8888, patch);
  EXPECT_TRUE(texture->ArePixelsStale());
  std::vector<uint8_t> updated = data;
  std::copy(patch, patch + 8, updated.begin() + (2 * 4 + 1) * 4);
  EXPECT_EQ(Pixels(*texture, 64), updated);
  EXPECT_EQ(reads(), 1);

  // Drawn into as a render target.
  texture->MarkChanged();
  EXPECT_EQ(Pixels(*texture, 64), updated);
  EXPECT_EQ(reads(), 1);
}

// A region update converts from the given format into the texture's.
TEST_F(GlTextureTest, UpdateRegionTakesAnyUploadFormat) {
  auto texture = Make(kPixelFormatRgba8888, 2, 1, nullptr, 0);
  const uint8_t bgra[4] = {30, 20, 10, 40};
  texture->UpdateRegion(1, 0, 1, 1, kPixelFormatBgra8888, bgra);
  const uint8_t rgb[3] = {7, 8, 9};
  texture->UpdateRegion(0, 0, 1, 1, kPixelFormatRgb888, rgb);
  EXPECT_EQ(Pixels(*texture, 8), (std::vector<uint8_t>{7, 8, 9, 255, 10, 20, 30, 40}));
}

// A copy takes the source's format, size, levels and layout, and its
// pixels.
TEST_F(GlTextureTest, CopyFromTakesTheSource) {
  std::vector<uint8_t> data = Ramp(4 * 2 * 4, 50);
  auto source = Make(kPixelFormatRgba8888, 4, 2, data.data(), 32, 1, 3);
  auto copy = Make(kPixelFormatLuminance8, 1, 1, nullptr, 0);
  copy->GetPixels();
  copy->CopyFrom(*source);
  EXPECT_EQ(copy->GetFormat(), kPixelFormatRgba8888);
  EXPECT_EQ(copy->GetWidth(), 4);
  EXPECT_EQ(copy->GetHeight(), 2);
  EXPECT_EQ(copy->GetMaxLevel(), 1u);
  EXPECT_EQ(copy->GetLayout(), 3u);
  EXPECT_TRUE(copy->ArePixelsStale());
  EXPECT_EQ(Pixels(*copy, 32), data);
  EXPECT_EQ(testing::GetInteger(GL_READ_FRAMEBUFFER_BINDING), 0);
  // The source is unchanged.
  EXPECT_EQ(Pixels(*source, 32), data);
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The GL texture is deleted only while a context is current; without one
// it is left to the context's end.
TEST_F(GlTextureTest, DestructionNeedsACurrentContext) {
  auto texture = Make(kPixelFormatRgba8888, 2, 2, nullptr, 0);
  GLuint name = texture->GetName();
  ASSERT_NE(name, 0u);
  texture.reset();
  EXPECT_EQ(gl::IsTexture(name), GL_FALSE);
  EXPECT_EQ(testing::GetInteger(GL_TEXTURE_BINDING_2D), 0);

  texture = Make(kPixelFormatRgba8888, 2, 2, nullptr, 0);
  name = texture->GetName();
  ASSERT_TRUE(renderer_->GetMainContext()->MakeCurrent(false));
  texture.reset();
  ASSERT_TRUE(renderer_->GetMainContext()->MakeCurrent(true));
  EXPECT_EQ(gl::IsTexture(name), GL_TRUE);
  gl::DeleteTextures(1, &name);
}

}  // namespace
}  // namespace dav
