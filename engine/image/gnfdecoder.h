#pragma once
// GNF texture containers (little-endian): "GNF ", the contents size, the
// texture count at byte 9 and texture descriptors from byte 16. Only the
// first texture is used: a 2-D texture tiled in 8 x 8 element tiles
// (tiling mode 13) of 8-8-8-8 pixels, BC3 or BC7 blocks, detiled into
// row-major levels for the device. Linear textures (tiling mode 8) are not
// decoded: they give a texture of the invalid format 24 without data.
// Pixels cannot be read without the device.

#include <cstdint>

#include "engine/image/imagedecoder.h"

namespace dav {

class GnfDecoder final : public DecoderBase {
 public:
  GnfDecoder() = default;
  GnfDecoder(const void* data, uint32_t size) { Attach(data, size); }

  void Probe() override;
  int GetImageCount() const override { return static_cast<int>(count_); }
  // Not supported (false).
  bool ReadImage(DecodedImage* image, int index) override;
  bool DecodeToTexture(Texture* texture, int index) override;

 private:
  uint32_t count_ = 0;
};

}  // namespace dav
