#pragma once
// GXT texture containers (little-endian): a 32-byte header with the
// texture count, then one 32-byte record per texture giving where its
// data lies, its format, size, mip count and memory layout. The data is
// handed to the device in its stored layout.

#include <cstdint>

#include "engine/image/imagedecoder.h"

namespace dav {

class GxtDecoder final : public DecoderBase {
 public:
  GxtDecoder() = default;
  GxtDecoder(const void* data, uint32_t size) { Attach(data, size); }

  // Takes the texture count when the header and every record fit in the
  // data (the magic is not checked); otherwise the count is 0.
  void Probe() override;
  int GetImageCount() const override { return static_cast<int>(count_); }
  bool ReadImage(DecodedImage* image, int index) override;
  bool DecodeToTexture(Texture* texture, int index) override;

  // Engine pixel format of a GXT texture format; 24 (invalid) for one
  // the engine does not know.
  static uint32_t PixelFormatOf(uint32_t textureFormat);
  // Layout code of a GXT texture type.
  static uint32_t LayoutOf(uint32_t textureType);

 private:
  struct Record {
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    uint32_t type = 0;
    uint32_t format = 0;  // engine pixel format
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipCount = 0;
    uint32_t available = 0;  // bytes of the texture's data inside the file
  };
  bool ReadRecord(const char* where, int index, Record* record) const;

  uint32_t count_ = 0;
};

}  // namespace dav
