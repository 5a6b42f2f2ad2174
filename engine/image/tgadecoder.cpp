#include "engine/image/tgadecoder.h"

#include <algorithm>
#include <cstring>

#include "engine/image/bytereader.h"
#include "engine/image/imageutil.h"
#include "engine/renderer/pixelconvert.h"
#include "engine/renderer/pixelformat.h"
#include "native/log.h"

namespace dav {
namespace {

constexpr uint32_t kHeaderBytes = 18;

}  // namespace

bool TgaDecoder::DecodePixels(const char* where, DecodedImage* image) const {
  if (size_ < kHeaderBytes) {
    native::Log("## %s - header cut short (%u bytes)\n", where, size_);
    return false;
  }
  image::ByteReader r(data_, size_);
  const uint8_t idLength = r.U8();
  const uint8_t mapType = r.U8();
  const uint8_t imageType = r.U8();
  const uint16_t mapFirst = r.U16Le();
  const uint16_t mapLength = r.U16Le();
  const uint8_t mapEntryBits = r.U8();
  r.U16Le();  // x origin
  r.U16Le();  // y origin
  const uint32_t width = r.U16Le();
  const uint32_t height = r.U16Le();
  const uint8_t pixelBits = r.U8();
  const uint8_t descriptor = r.U8();

  if (imageType != 1 && imageType != 2 && imageType != 9 && imageType != 10) {
    native::Log("## %s - image type %u is not supported\n", where, imageType);
    return false;
  }
  const bool mapped = imageType == 1 || imageType == 9;
  const bool rle = imageType > 7;
  const bool bottomUp = (descriptor & 0x20) == 0;  // bit 4 (right to left) is read below
  const uint32_t bits = mapped ? mapEntryBits : pixelBits;
  if (bits != 24 && bits != 32) {
    native::Log("## %s - %u bits per pixel are not supported\n", where, bits);
    return false;
  }
  if (mapped && (mapType == 0 || mapLength == 0 || pixelBits != 8)) {
    native::Log("## %s - colour map missing or indices not 8-bit\n", where);
    return false;
  }
  const uint32_t format = bits == 32 ? kPixelFormatRgba8888 : kPixelFormatRgb888;
  if (!image::CheckImageSize(where, format, width, height)) return false;
  const uint32_t bytesPerPixel = bits / 8;

  r.Skip(idLength);
  const uint8_t* map = nullptr;
  if (mapType != 0) {
    // Present (and skipped when the pixels are not indices).
    map = r.Take(size_t{mapLength} * ((mapEntryBits + 7u) / 8u));
  }
  if (!r.Ok()) {
    native::Log("## %s - identification or colour map cut short (%u bytes)\n", where, size_);
    return false;
  }

  // The least data the pixels can take (every run-length packet covers at
  // most 128 pixels), checked before the buffer is made so that a lying
  // header cannot make one.
  const uint64_t pixelCount = uint64_t{width} * height;
  const uint64_t valueBytes = mapped ? 1 : bytesPerPixel;
  const uint64_t leastBytes =
      rle ? (pixelCount + 127) / 128 * (1 + valueBytes) : pixelCount * valueBytes;
  if (leastBytes > r.Remaining()) {
    native::Log("## %s - pixel data cut short (%llu bytes for %ux%u)\n", where,
                static_cast<unsigned long long>(r.Remaining()), width, height);
    return false;
  }
  std::vector<uint8_t> pixels(pixelCount * bytesPerPixel);
  uint8_t* out = pixels.data();
  uint32_t packetLeft = 0;
  bool packetIsRun = false;
  uint8_t value[4] = {};
  for (uint64_t i = 0; i < pixelCount; ++i, out += bytesPerPixel) {
    bool read = true;
    if (rle) {
      if (packetLeft == 0) {
        const uint8_t packet = r.U8();
        packetLeft = (packet & 0x7F) + 1u;
        packetIsRun = (packet & 0x80) != 0;
      } else if (packetIsRun) {
        read = false;  // repeat the run's value
      }
      --packetLeft;
    }
    if (read) {
      const uint8_t* src;
      if (mapped) {
        // Indices outside the map select its first entry.
        const uint32_t index = r.U8();
        const uint32_t entry =
            index >= mapFirst && index - mapFirst < mapLength ? index - mapFirst : 0;
        src = map + size_t{entry} * bytesPerPixel;
      } else {
        src = r.Take(bytesPerPixel);
      }
      if (!r.Ok()) {
        native::Log("## %s - pixel data cut short after %llu of %llu pixels\n", where,
                    static_cast<unsigned long long>(i),
                    static_cast<unsigned long long>(pixelCount));
        return false;
      }
      std::memcpy(value, src, bytesPerPixel);
      std::swap(value[0], value[2]);  // stored B, G, R (, A)
    }
    std::memcpy(out, value, bytesPerPixel);
  }

  if (bottomUp) {
    const size_t rowBytes = size_t{width} * bytesPerPixel;
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      uint8_t* a = pixels.data() + top * rowBytes;
      uint8_t* b = pixels.data() + bottom * rowBytes;
      std::memcpy(row.data(), a, rowBytes);
      std::memcpy(a, b, rowBytes);
      std::memcpy(b, row.data(), rowBytes);
    }
  }

  if ((descriptor & 0x10) != 0) {  // stored right to left
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = pixels.data() + size_t{y} * width * bytesPerPixel;
      for (uint32_t left = 0, right = width - 1; left < right; ++left, --right) {
        std::swap_ranges(row + size_t{left} * bytesPerPixel, row + size_t{left + 1} * bytesPerPixel,
                         row + size_t{right} * bytesPerPixel);
      }
    }
  }

  image->format = static_cast<uint8_t>(format);
  image->width = width;
  image->height = height;
  image->pixels = std::move(pixels);
  return true;
}

bool TgaDecoder::ReadImage(DecodedImage* image, int index) {
  if (!image || index != 0) return false;
  return DecodePixels("dav::TgaDecoder::ReadImage", image);
}

bool TgaDecoder::DecodeToTexture(Texture* texture, int index) {
  static const char kWhere[] = "dav::TgaDecoder::DecodeToTexture";
  DecodedImage image;
  if (!texture || index != 0 || !DecodePixels(kWhere, &image)) return false;
  if (image.format == kPixelFormatRgba8888) {
    PremultiplyAlphaInPlace(image.format, image.pixels.data(),
                            uint64_t{image.width} * image.height);
  }
  bool valid = false;
  if (!image::CreateAndInstall(kWhere, texture, image.format, image.width, image.height,
                               image.pixels.data(), 0, 0, 2, &valid)) {
    return false;
  }
  return valid;
}

}  // namespace dav
