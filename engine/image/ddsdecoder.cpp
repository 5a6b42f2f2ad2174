#include "engine/image/ddsdecoder.h"

#include <cstring>
#include <utility>

#include "engine/image/bytereader.h"
#include "engine/image/imageutil.h"
#include "engine/renderer/glpixelformat.h"
#include "engine/renderer/pixelformat.h"
#include "native/log.h"

namespace dav {
namespace {

constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kDx10HeaderBytes = 20;
constexpr uint32_t kDxgiFormatBc7Unorm = 98;

constexpr uint32_t kHeaderFlagPitch = 0x8;
constexpr uint32_t kPixelFlagAlpha = 0x1;
constexpr uint32_t kPixelFlagFourCc = 0x4;
constexpr uint32_t kPixelFlagRgb = 0x40;

// How stored pixels become the device format.
enum DdsConversion : uint8_t {
  kDdsAsStored = 0,
  kDdsOpaque = 1,  // 32-bit without alpha bits: the fourth byte is set to 255
  kDdsSwapRb = 2,  // 24-bit BGR: bytes 0 and 2 of each pixel trade places
};

// The uncompressed layouts read: bit count, red, green, blue and alpha
// masks (alpha 0 when the alpha flag is clear), the device format.
struct DdsUncompressedLayout {
  uint32_t bits;
  uint32_t masks[4];
  uint32_t format;
  DdsConversion conversion;
};
constexpr DdsUncompressedLayout kDdsUncompressedLayouts[] = {
    {32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, kPixelFormatRgba8888, kDdsAsStored},
    {32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, kPixelFormatBgra8888, kDdsAsStored},
    {32, {0xFF, 0xFF00, 0xFF0000, 0}, kPixelFormatRgba8888, kDdsOpaque},
    {32, {0xFF0000, 0xFF00, 0xFF, 0}, kPixelFormatBgra8888, kDdsOpaque},
    {24, {0xFF, 0xFF00, 0xFF0000, 0}, kPixelFormatRgb888, kDdsAsStored},
    {24, {0xFF0000, 0xFF00, 0xFF, 0}, kPixelFormatRgb888, kDdsSwapRb},
};

constexpr uint32_t FourCc(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
         uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

}  // namespace

void DdsDecoder::Probe() { valid_ = size_ >= 4 && std::memcmp(data_, "DDS ", 4) == 0; }

bool DdsDecoder::ReadHeader(const char* where, Header* header) const {
  if (!valid_ || size_ < kHeaderBytes) {
    native::Log("## %s - not a DDS image or header too short (%u bytes)\n", where, size_);
    return false;
  }
  image::ByteReader r(data_, size_, 4);
  r.U32Le();  // header size
  const uint32_t headerFlags = r.U32Le();
  const uint32_t height = r.U32Le();
  const uint32_t width = r.U32Le();
  const uint32_t pitch = r.U32Le();  // row pitch (uncompressed) or linear size
  r.U32Le();                         // depth
  const uint32_t mipCount = r.U32Le();
  r.Skip(44);
  r.U32Le();  // pixel-format size
  const uint32_t pixelFlags = r.U32Le();
  const uint32_t fourCc = r.U32Le();
  const uint32_t bitCount = r.U32Le();
  uint32_t masks[4];
  for (uint32_t& mask : masks) mask = r.U32Le();
  r.U32Le();  // caps
  r.U32Le();  // caps2
  r.Skip(12);

  if (!(pixelFlags & kPixelFlagFourCc) && (pixelFlags & kPixelFlagRgb)) {
    return ReadUncompressed(where, pixelFlags, bitCount, masks, width, height,
                            (headerFlags & kHeaderFlagPitch) != 0 ? pitch : 0, header);
  }

  uint32_t format = 0;
  uint32_t offset = kHeaderBytes;
  if (fourCc == FourCc("DXT1")) {
    format = kPixelFormatBc1;
  } else if (fourCc == FourCc("DXT2") || fourCc == FourCc("DXT3")) {
    format = kPixelFormatBc2;
  } else if (fourCc == FourCc("DXT4") || fourCc == FourCc("DXT5")) {
    format = kPixelFormatBc3;
  } else if (fourCc == FourCc("DX10")) {
    if (size_ < kHeaderBytes + kDx10HeaderBytes) {
      native::Log("## %s - DX10 header cut short (%u bytes)\n", where, size_);
      return false;
    }
    const uint32_t dxgiFormat = r.U32Le();
    r.Skip(kDx10HeaderBytes - 4);  // dimension, misc flags, array size, misc flags 2
    if (dxgiFormat != kDxgiFormatBc7Unorm) {
      native::Log("## %s - DXGI format %u is not supported\n", where, dxgiFormat);
      return false;
    }
    format = kPixelFormatBc7;
    offset += kDx10HeaderBytes;
  } else {
    native::Log("## %s - four-character code 0x%08X is not supported\n", where, fourCc);
    return false;
  }
  if (!r.Ok() || r.Position() != offset) return false;  // cannot happen after the size checks
  if (!image::CheckImageSize(where, format, width, height)) return false;
  const uint64_t level0 = GetLevelByteSize(format, width, height);
  if (size_ - offset < level0) {
    native::Log("## %s - pixel data cut short (%u of %llu bytes)\n", where, size_ - offset,
                static_cast<unsigned long long>(level0));
    return false;
  }
  header->format = format;
  header->width = width;
  header->height = height;
  header->mipCount = mipCount;
  header->dataOffset = offset;
  return true;
}

bool DdsDecoder::ReadUncompressed(const char* where, uint32_t pixelFlags, uint32_t bitCount,
                                  const uint32_t (&masks)[4], uint32_t width, uint32_t height,
                                  uint32_t declaredPitch, Header* header) const {
  const uint32_t alphaMask = (pixelFlags & kPixelFlagAlpha) ? masks[3] : 0;
  const DdsUncompressedLayout* layout = nullptr;
  for (const DdsUncompressedLayout& candidate : kDdsUncompressedLayouts) {
    if (candidate.bits == bitCount && candidate.masks[0] == masks[0] &&
        candidate.masks[1] == masks[1] && candidate.masks[2] == masks[2] &&
        candidate.masks[3] == alphaMask) {
      layout = &candidate;
      break;
    }
  }
  if (layout == nullptr) {
    native::Log(
        "## %s - uncompressed layout of %u bits (masks 0x%08X 0x%08X 0x%08X 0x%08X) is not "
        "supported\n",
        where, bitCount, masks[0], masks[1], masks[2], alphaMask);
    return false;
  }
  if (!image::CheckImageSize(where, layout->format, width, height)) return false;
  const uint32_t rowBytes = width * (layout->bits / 8);  // at most 16384 * 4
  // A pitch of 0 (or no pitch flag) means packed rows.
  const uint32_t pitch = declaredPitch != 0 ? declaredPitch : rowBytes;
  if (pitch < rowBytes) {
    native::Log("## %s - row pitch %u is shorter than a row (%u bytes)\n", where, pitch, rowBytes);
    return false;
  }
  const uint64_t needed = uint64_t{pitch} * (height - 1) + rowBytes;
  if (uint64_t{size_ - kHeaderBytes} < needed) {
    native::Log("## %s - pixel data cut short (%u of %llu bytes)\n", where, size_ - kHeaderBytes,
                static_cast<unsigned long long>(needed));
    return false;
  }
  header->format = layout->format;
  header->width = width;
  header->height = height;
  header->mipCount = 1;
  header->dataOffset = kHeaderBytes;
  header->pitch = pitch;
  header->conversion = layout->conversion;
  return true;
}

std::vector<uint8_t> DdsDecoder::PackedPixels(const Header& header) const {
  const uint32_t pixelBytes = GetBytesPerPixel(header.format);
  const size_t rowBytes = size_t{header.width} * pixelBytes;
  std::vector<uint8_t> pixels(rowBytes * header.height);
  const uint8_t* source = data_ + header.dataOffset;
  for (uint32_t y = 0; y < header.height; ++y) {
    uint8_t* row = pixels.data() + rowBytes * y;
    std::memcpy(row, source + size_t{header.pitch} * y, rowBytes);
    if (header.conversion == kDdsAsStored) continue;
    for (uint8_t* p = row; p != row + rowBytes; p += pixelBytes) {
      if (header.conversion == kDdsOpaque) {
        p[3] = 0xFF;
      } else {
        std::swap(p[0], p[2]);
      }
    }
  }
  return pixels;
}

bool DdsDecoder::ReadImage(DecodedImage* image, int) {
  Header header;
  if (!image || !ReadHeader("dav::DdsDecoder::ReadImage", &header)) return false;
  image->format = static_cast<uint8_t>(header.format);
  image->width = header.width;
  image->height = header.height;
  if (IsCompressedPixelFormat(header.format)) {
    image->pixels.clear();
    image->pixels.shrink_to_fit();
  } else {
    image->pixels = PackedPixels(header);
  }
  return true;
}

bool DdsDecoder::DecodeToTexture(Texture* texture, int) {
  static const char kWhere[] = "dav::DdsDecoder::DecodeToTexture";
  Header header;
  if (!texture || !ReadHeader(kWhere, &header)) return false;
  if (!IsCompressedPixelFormat(header.format)) {
    const std::vector<uint8_t> pixels = PackedPixels(header);
    bool valid = false;
    return image::CreateAndInstall(kWhere, texture, header.format, header.width, header.height,
                                   pixels.data(), static_cast<uint32_t>(pixels.size()), 0, 2,
                                   &valid) &&
           valid;
  }
  const uint32_t dataBytes = size_ - header.dataOffset;
  const uint32_t levels = image::UsableLevelCount(kWhere, header.format, header.width,
                                                  header.height, header.mipCount, dataBytes);
  bool valid = false;
  if (!image::CreateAndInstall(kWhere, texture, header.format, header.width, header.height,
                               data_ + header.dataOffset, dataBytes, levels - 1, 2, &valid)) {
    return false;
  }
  return valid;
}

}  // namespace dav
