#pragma once
// DDS images holding one texture, either block-compressed (four-character
// codes "DXT1" (BC1), "DXT2"/"DXT3" (BC2), "DXT4"/"DXT5" (BC3), and "DX10"
// with DXGI format 98 (BC7)) or uncompressed 8-bit-per-channel RGB(A):
// 32-bit RGBA or BGRA (with or without alpha bits; without, alpha reads as
// opaque) and 24-bit RGB or BGR. The compressed levels go to the device as
// they are and ReadImage reports format and size only (block formats have
// no per-pixel bytes); uncompressed images give level 0 only, as RGBA_8888,
// BGRA_8888 or RGB_888, with ReadImage copying its pixels (rows packed; a
// declared row pitch wider than the pixels is honoured). Size fields are
// checked against the bytes held. Cube maps, arrays and volume textures are
// not read: only the first 2-D surface is used.

#include <cstdint>
#include <vector>

#include "engine/image/imagedecoder.h"

namespace dav {

class DdsDecoder final : public DecoderBase {
 public:
  DdsDecoder() = default;
  DdsDecoder(const void* data, uint32_t size) { Attach(data, size); }

  void Probe() override;
  int GetImageCount() const override { return valid_ ? 1 : 0; }
  bool ReadImage(DecodedImage* image, int index) override;
  bool DecodeToTexture(Texture* texture, int index) override;

 private:
  struct Header {
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipCount = 0;
    uint32_t dataOffset = 0;
    // Uncompressed images only: bytes from one row's start to the next's,
    // and how the stored pixels become `format`.
    uint32_t pitch = 0;
    uint8_t conversion = 0;
  };
  bool ReadHeader(const char* where, Header* header) const;
  // Matches the pixel layout and checks the rows against the bytes held;
  // a declared pitch of 0 means packed rows.
  bool ReadUncompressed(const char* where, uint32_t pixelFlags, uint32_t bitCount,
                        const uint32_t (&masks)[4], uint32_t width, uint32_t height,
                        uint32_t declaredPitch, Header* header) const;
  // Level 0 of an uncompressed image as packed rows of `format`.
  std::vector<uint8_t> PackedPixels(const Header& header) const;

  bool valid_ = false;
};

}  // namespace dav
