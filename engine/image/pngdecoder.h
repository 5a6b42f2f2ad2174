#pragma once
// PNG images, read with libpng from memory. Every image arrives as 8-bit
// channels (16-bit samples are stripped, low bit depths unpacked, palettes
// and transparency chunks expanded): 1 channel LUMINANCE_8, 2
// LUMINANCE_ALPHA_88, 3 RGB_888, 4 RGBA_8888, top row first. The device
// texture gets RGBA and luminance-alpha pixels premultiplied by alpha.

#include <cstdint>

#include "engine/image/imagedecoder.h"

namespace dav {

class PngDecoder final : public DecoderBase {
 public:
  PngDecoder() = default;
  PngDecoder(const void* data, uint32_t size) { Attach(data, size); }

  void Probe() override {}
  int GetImageCount() const override { return 1; }
  bool ReadImage(DecodedImage* image, int index) override;
  bool DecodeToTexture(Texture* texture, int index) override;

 private:
  bool DecodePixels(const char* where, DecodedImage* image) const;
};

}  // namespace dav
