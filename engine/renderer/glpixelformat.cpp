#include "engine/renderer/glpixelformat.h"

#include <iterator>

namespace dav {
namespace {

// Indexed by the engine pixel format, 0 to 23. Pixels are read back in
// the internal format's own layout with the upload type, so BGRA_8888
// reads back as r, g, b, a and ARGB_8888 as a, b, g, r. Depth-stencil
// pixels go up and come back packed 24-bit depth, 8-bit stencil.
const GlPixelFormat kFormats[] = {
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, 4, 0},         // 0 RGBA_8888
    {GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, GL_RGBA, 4, 0},  // 1 ARGB_8888
    {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, GL_RGBA, 4, 0},         // 2 BGRA_8888
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, GL_RGB, 3, 0},            // 3 RGB_888
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, GL_LUMINANCE_ALPHA, 2,
     0},                                                                 // 4 LUMINANCE_ALPHA_88
    {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_LUMINANCE, 1, 0},  // 5 LUMINANCE_8
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 8},   // 6 BC1
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16},  // 7 BC2
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16},  // 8 BC3
    {},                                                                                 // 9 BC4
    {},                                                                                 // 10 BC5
    {},                                                                                 // 11 BC6
    // BC7 has no internal format of its own in the table; it is uploaded
    // (and read back) with its block format.
    {0, GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 0, 16},  // 12 BC7
    {},                                               // 13 YUV420P2
    {},                                               // 14 YUV420P3
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_DEPTH_STENCIL, 4,
     0},  // 15 DEPTH24_STENCIL8
    {},   // 16 P8_ARGB
    {},   // 17 YUV420_Y_8
    {},   // 18 YUV420_UorV_8
    {},   // 19 YUV420_UV_88
    {},   // 20 unknown
    {},   // 21 unknown
    {},   // 22 PVRTII2BPP_ABGR
    {},   // 23 PVRTII4BPP_ABGR
};

const GlPixelFormat kNone{};

}  // namespace

const GlPixelFormat& GetGlPixelFormat(uint32_t format) {
  return format < std::size(kFormats) ? kFormats[format] : kNone;
}

uint32_t GetBytesPerPixel(uint32_t format) { return GetGlPixelFormat(format).bytesPerPixel; }

bool IsCompressedPixelFormat(uint32_t format) { return GetGlPixelFormat(format).blockBytes != 0; }

uint64_t GetLevelByteSize(uint32_t format, uint32_t width, uint32_t height) {
  const GlPixelFormat& f = GetGlPixelFormat(format);
  if (f.blockBytes) {
    return uint64_t{(width + 3) / 4} * ((height + 3) / 4) * f.blockBytes;
  }
  return uint64_t{width} * f.bytesPerPixel * height;
}

uint32_t GetRowByteSize(uint32_t format, uint32_t width) {
  const GlPixelFormat& f = GetGlPixelFormat(format);
  if (f.blockBytes) return (width + 3) / 4 * f.blockBytes;
  return width * f.bytesPerPixel;
}

}  // namespace dav
