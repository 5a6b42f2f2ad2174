#pragma once
// DDS images holding one block-compressed texture: four-character codes
// "DXT1" (BC1), "DXT2"/"DXT3" (BC2), "DXT4"/"DXT5" (BC3), and "DX10" with
// DXGI format 98 (BC7). The compressed levels go to the device as they
// are; ReadImage reports format and size only (block formats have no
// per-pixel bytes). Cube maps, arrays and volume textures are not read:
// only the first 2-D surface with its mip chain is used.

#include <cstdint>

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
  };
  bool ReadHeader(const char* where, Header* header) const;

  bool valid_ = false;
};

}  // namespace dav
