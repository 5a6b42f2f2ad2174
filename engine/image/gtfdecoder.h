#pragma once
// GTF texture containers (big-endian): a 12-byte header (version, total
// size, texture count), then per texture its id, data offset and data
// size and a 24-byte description (format, mip count, size and more). The
// data is handed to the device in its stored layout. Cube maps and volume
// textures are not read: only the first 2-D surface is used.

#include <cstdint>

#include "engine/image/imagedecoder.h"

namespace dav {

class GtfDecoder final : public DecoderBase {
 public:
  GtfDecoder() = default;
  GtfDecoder(const void* data, uint32_t size) { Attach(data, size); }

  // Takes the texture count when the header and every texture entry fit
  // in the data; otherwise the count is 0. A count of 0 is valid.
  void Probe() override;
  int GetImageCount() const override { return static_cast<int>(count_); }
  bool ReadImage(DecodedImage* image, int index) override;
  bool DecodeToTexture(Texture* texture, int index) override;

  // Engine pixel format of a GTF format byte (the linear and
  // normalisation flags, bits 5 and 6, are ignored); 24 when unknown.
  static uint32_t PixelFormatOf(uint8_t gtfFormat);

 private:
  struct Entry {
    uint32_t dataOffset = 0;
    uint32_t available = 0;  // bytes of the texture's data inside the file
    uint32_t format = 0;     // engine pixel format
    uint32_t mipCount = 0;
    uint32_t width = 0;
    uint32_t height = 0;
  };
  bool ReadEntry(const char* where, int index, Entry* entry) const;

  uint32_t count_ = 0;
};

}  // namespace dav
