#pragma once
// Game-side textures made from image bytes held in memory (an entry of a
// texture dictionary, a file read whole).
//
// Drawing::Texture turns one image into a device texture, choosing the
// reader by the image's first 32-bit word (little-endian):
//   0x00545847 "GXT\0"  GXT container
//   0x20464E47 "GNF "   GNF container
//   0x20534444 "DDS "   DDS image
//   0x474E5089 "\x89PNG" PNG image
//   0x54455820 " XET"   the program's own raw texture format (below)
//   anything else       read as TGA (which has no signature)
//
// Raw texture format (little-endian; bytes not listed are not read):
//   0   4  magic " XET" (0x20 0x58 0x45 0x54)
//   4   4  version; accepted when version >> 8 == 0x000201
//   8   1  pixel format code: 0 ARGB_8888, 1 RGBA_8888 (both stored with
//          each pixel's four bytes reversed), 2 RGB_888 (first and third
//          byte exchanged), 3 palette index (LUMINANCE_8), 4 BC1, 5 BC2,
//          6 BC3
//   12  2  width, 14 2 height
//   20  4  pixel data size in bytes
//   32     pixel data of the one image level
//   32 + data size: with code 3 only, the 1024-byte palette (256 entries of
//          4 bytes, uploaded as stored as a 256 x 1 ARGB_8888 texture)
// The header is checked against the image: the data size must cover the
// whole level (width x height pixels, or its 4x4 blocks), and the data and
// palette must lie inside the image. Nothing is premultiplied on this path.
//
// A Drawing::Texture is a plain pair of owning pointers: copying it hands
// ownership to the copy, and its owner frees it with Release. All calls
// that make or free textures need a current GL context of the render
// device (the main thread, or a thread holding the renderer's context
// lock).
//
// Failures log one line and leave the handle empty:
//   "## Drawing::Texture::Create() - nullptr"
//   "## Drawing::Texture::Create() - signature error (0x%08X)"  (not TGA either)
//   "## Drawing::Texture::Create() - version error (%x != %x)"
//   "## Drawing::Texture::Create() - pixel format error (%d)"
//   "## Drawing::Texture::Create() - header size error (...)"   raw header cut short
//   "## Drawing::Texture::Create() - data size error (...)"     pixel data claimed or held short
//   "## Drawing::Texture::Create() - palette size error (...)"  palette cut short
// plus the image decoders' own messages for images they refuse.

#include <cstddef>
#include <cstdint>

namespace dav {
class Texture;
}

namespace Drawing {

// The palette of an indexed texture: a 256 x 1 ARGB_8888 device texture.
struct Palette {
  dav::Texture* texture = nullptr;  // owned
};

struct Texture {
  // Magic word and accepted version of the raw texture format.
  static constexpr uint32_t kRawMagic = 0x54455820;
  static constexpr uint32_t kRawVersion = 0x00020100;
  static constexpr size_t kRawHeaderSize = 32;
  static constexpr size_t kRawPaletteSize = 1024;
  // Raw pixel format codes.
  enum RawFormat : uint8_t {
    kRawArgb8888 = 0,
    kRawRgba8888 = 1,
    kRawRgb888 = 2,
    kRawIndexed8 = 3,
    kRawBc1 = 4,
    kRawBc2 = 5,
    kRawBc3 = 6,
  };

  dav::Texture* texture = nullptr;  // owned; null when empty
  Palette* palette = nullptr;       // owned; set for indexed raw textures only

  // Releases what the handle holds, then builds the texture (and palette)
  // from the image of `size` bytes. False, with the handle empty, when the
  // image cannot be made into a texture.
  bool Create(const void* data, size_t size);
  // Releases, then makes a texture of width x height pixels in `format`
  // (width x height x bytes-per-pixel bytes at `pixels`), with each pixel's
  // bytes reversed (4-byte formats) or its first and third byte exchanged
  // (RGB_888) when swapBytes is set. False for null pixels, a format
  // without bytes per pixel (block-compressed, unknown) or a size out of
  // range.
  bool CreateFromPixels(const void* pixels, int width, int height, uint32_t format, bool swapBytes);
  // Create into a fresh handle; both pointers null on failure.
  static Texture FromData(const void* data, size_t size);
  // Deletes the texture and the palette; both pointers become null. Safe
  // to call on an empty handle and twice.
  void Release();

  // Width x height x bytes per pixel of the device texture; 0 without a
  // texture and for block-compressed formats. The palette is not counted.
  int GetByteSize() const;
  bool IsEmpty() const { return texture == nullptr; }

  // Handles made by Create/CreateFromPixels and not yet released
  // (process-wide; for leak checks).
  static int GetLiveCount();
};

}  // namespace Drawing
