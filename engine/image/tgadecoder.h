#pragma once
// TGA images (little-endian, 18-byte header) of 24 or 32 bits per pixel:
// true-colour or colour-mapped with 8-bit indices (image types 1, 2, 9
// and 10; 9 and 10 run-length encoded). Pixels come out as RGB_888 or
// RGBA_8888 with the top row first and the leftmost pixel first, whichever
// way the file stores them.
// The device texture gets RGBA pixels premultiplied by alpha.

#include <cstdint>

#include "engine/image/imagedecoder.h"

namespace dav {

class TgaDecoder final : public DecoderBase {
 public:
  TgaDecoder() = default;
  TgaDecoder(const void* data, uint32_t size) { Attach(data, size); }

  void Probe() override {}
  int GetImageCount() const override { return 1; }
  bool ReadImage(DecodedImage* image, int index) override;
  bool DecodeToTexture(Texture* texture, int index) override;

 private:
  bool DecodePixels(const char* where, DecodedImage* image) const;
};

}  // namespace dav
