#include "engine/image/ddsdecoder.h"

#include <cstring>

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
  r.U32Le();  // flags
  const uint32_t height = r.U32Le();
  const uint32_t width = r.U32Le();
  r.U32Le();  // pitch or linear size
  r.U32Le();  // depth
  const uint32_t mipCount = r.U32Le();
  r.Skip(44);
  r.U32Le();  // pixel-format size
  r.U32Le();  // pixel-format flags
  const uint32_t fourCc = r.U32Le();
  r.Skip(4 * 5);  // bit count, four masks
  r.U32Le();      // caps
  r.U32Le();      // caps2
  r.Skip(12);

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

bool DdsDecoder::ReadImage(DecodedImage* image, int) {
  Header header;
  if (!image || !ReadHeader("dav::DdsDecoder::ReadImage", &header)) return false;
  image->format = static_cast<uint8_t>(header.format);
  image->width = header.width;
  image->height = header.height;
  image->pixels.clear();
  image->pixels.shrink_to_fit();
  return true;
}

bool DdsDecoder::DecodeToTexture(Texture* texture, int) {
  static const char kWhere[] = "dav::DdsDecoder::DecodeToTexture";
  Header header;
  if (!texture || !ReadHeader(kWhere, &header)) return false;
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
