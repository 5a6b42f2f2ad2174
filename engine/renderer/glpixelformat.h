#pragma once
// How each engine pixel format (pixelformat.h) is handed to OpenGL: the
// internal format a texture is made with, the format and type its pixels
// are uploaded in, and the sizes of its pixels or 4x4 blocks.
//
// Formats OpenGL cannot take (BC4-BC6, the YUV and PVRTC formats, the
// palette format) map to 0, which GL rejects.

#include <cstdint>

#include "engine/renderer/glfunctions.h"

namespace dav {

struct GlPixelFormat {
  GLenum internalFormat = 0;   // texture storage
  GLenum uploadFormat = 0;     // pixel layout of uploads (compressed: the block format)
  GLenum uploadType = 0;       // component type of uploads (0 for block formats)
  GLenum readFormat = 0;       // pixel layout of read-backs (with uploadType)
  uint32_t bytesPerPixel = 0;  // 0 for block and unsupported formats
  uint32_t blockBytes = 0;     // bytes per 4x4 block; 0 for pixel formats
};

// The GL description of an engine pixel format; all zero for an unknown one.
const GlPixelFormat& GetGlPixelFormat(uint32_t format);

// Bytes of one pixel: 4 RGBA and depth-stencil, 3 RGB, 2 luminance-alpha,
// 1 luminance, 0 for block-compressed and unsupported formats.
uint32_t GetBytesPerPixel(uint32_t format);

// True for the block-compressed formats the device uploads (BC1, BC2, BC3,
// BC7).
bool IsCompressedPixelFormat(uint32_t format);

// Bytes of one mip level of width x height pixels: ceil(w/4) x ceil(h/4)
// blocks for block formats, else width x bytes-per-pixel x height.
uint64_t GetLevelByteSize(uint32_t format, uint32_t width, uint32_t height);

// Bytes of one row of level 0: one row of 4x4 blocks for block formats.
uint32_t GetRowByteSize(uint32_t format, uint32_t width);

}  // namespace dav
