#pragma once
// Turns a device texture (or packed pixels) into PNG bytes with libpng:
// 8-bit RGBA (colour type 6) or RGB (colour type 2), not interlaced,
// default compression and filtering.

#include <cstdint>
#include <vector>

namespace dav {

class Texture;

struct PngEncoderSettings {
  enum Output : uint32_t {
    kOutputSame = 0,  // RGBA for four-byte textures, RGB for RGB_888
    kOutputRgba = 1,
    kOutputRgb = 2,
  };
  // Rows written bottom row first.
  bool flip = false;
  uint32_t output = kOutputSame;
};

class PngEncoder {
 public:
  PngEncoder() = default;
  explicit PngEncoder(const PngEncoderSettings& settings) : settings_(settings) {}

  const PngEncoderSettings& GetSettings() const { return settings_; }
  void SetSettings(const PngEncoderSettings& settings) { settings_ = settings; }

  // Encodes level 0 of the texture's device texture, read back from the
  // device (a GL context of the device must be current). The texture's
  // format must be RGBA_8888, ARGB_8888, BGRA_8888 or RGB_888 and its size
  // at least 1 x 1. `out` is emptied first and holds the PNG on success;
  // it is left empty on failure.
  bool Encode(Texture* texture, std::vector<uint8_t>* out) const;

  // Encodes width x height packed pixels, top row first: r, g, b, a when
  // `hasAlpha`, else r, g, b. Same settings and result as Encode.
  bool EncodePixels(bool hasAlpha, uint32_t width, uint32_t height, const uint8_t* pixels,
                    std::vector<uint8_t>* out) const;

 private:
  PngEncoderSettings settings_;
};

}  // namespace dav
