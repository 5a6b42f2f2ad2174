#include "engine/image/gxtdecoder.h"

#include <algorithm>

#include "engine/image/bytereader.h"
#include "engine/image/imageutil.h"
#include "engine/renderer/glpixelformat.h"
#include "engine/renderer/pixelformat.h"
#include "native/log.h"

namespace dav {
namespace {

constexpr uint32_t kHeaderBytes = 32;
constexpr uint32_t kRecordBytes = 32;
constexpr uint32_t kInvalidFormat = 24;

}  // namespace

uint32_t GxtDecoder::PixelFormatOf(uint32_t textureFormat) {
  switch (textureFormat) {
    case 0x00005000:
      return kPixelFormatLuminance8;
    case 0x07002000:
      return kPixelFormatLuminanceAlpha88;
    case 0x0C000000:
      return kPixelFormatRgba8888;
    case 0x0C001000:
      return kPixelFormatBgra8888;
    case 0x0C003000:
      return kPixelFormatArgb8888;
    case 0x15000000:
      return kPixelFormatDepth24Stencil8;
    case 0x80000000:
      return 20;  // PVRT 2 bpp
    case 0x81000000:
      return 21;  // PVRT 4 bpp
    case 0x82000000:
      return kPixelFormatPvrtc2Bpp;
    case 0x83000000:
      return kPixelFormatPvrtc4Bpp;
    case 0x85000000:
      return kPixelFormatBc1;
    case 0x86000000:
      return kPixelFormatBc2;
    case 0x87000000:
      return kPixelFormatBc3;
    case 0x95001000:
      return kPixelFormatP8Argb;
    case 0x98000000:
      return kPixelFormatRgb888;
    default:
      return kInvalidFormat;
  }
}

uint32_t GxtDecoder::LayoutOf(uint32_t textureType) {
  switch (textureType) {
    case 0x40000000:
      return 1;
    case 0x60000000:
      return 2;
    case 0x80000000:
      return 3;
    default:
      return 0;
  }
}

void GxtDecoder::Probe() {
  count_ = 0;
  if (size_ < kHeaderBytes) return;
  image::ByteReader r(data_, size_, 8);
  const uint32_t count = r.U32Le();
  if (kHeaderBytes + uint64_t{count} * kRecordBytes > size_) {
    native::Log("## dav::GxtDecoder::Probe - %u texture records do not fit in %u bytes\n", count,
                size_);
    return;
  }
  count_ = count;
}

bool GxtDecoder::ReadRecord(const char* where, int index, Record* record) const {
  if (index < 0 || static_cast<uint32_t>(index) >= count_) {
    native::Log("## %s - no texture %d (%u in the file)\n", where, index, count_);
    return false;
  }
  image::ByteReader r(data_, size_, kHeaderBytes + size_t(index) * kRecordBytes);
  Record rec;
  rec.dataOffset = r.U32Le();
  rec.dataSize = r.U32Le();
  r.U32Le();  // palette index
  r.U32Le();  // flags
  rec.type = r.U32Le();
  rec.format = PixelFormatOf(r.U32Le());
  rec.width = r.U16Le();
  rec.height = r.U16Le();
  rec.mipCount = r.U8();
  if (!r.Ok()) return false;  // cannot happen: Probe checked the records fit
  if (!image::CheckImageSize(where, rec.format, rec.width, rec.height)) return false;
  if (rec.dataOffset > size_) {
    native::Log("## %s - texture data offset %u lies beyond the %u bytes\n", where, rec.dataOffset,
                size_);
    return false;
  }
  rec.available = std::min(rec.dataSize, size_ - rec.dataOffset);
  const uint64_t level0 = GetLevelByteSize(rec.format, rec.width, rec.height);
  if (level0 > rec.available) {
    native::Log("## %s - texture data cut short (%u of %llu bytes)\n", where, rec.available,
                static_cast<unsigned long long>(level0));
    return false;
  }
  *record = rec;
  return true;
}

bool GxtDecoder::ReadImage(DecodedImage* image, int index) {
  Record rec;
  if (!image || !ReadRecord("dav::GxtDecoder::ReadImage", index, &rec)) return false;
  const uint64_t bytes = uint64_t{rec.width} * rec.height * GetBytesPerPixel(rec.format);
  const uint8_t* src = data_ + rec.dataOffset;
  image->format = static_cast<uint8_t>(rec.format);
  image->width = rec.width;
  image->height = rec.height;
  image->pixels.assign(src, src + bytes);
  return true;
}

bool GxtDecoder::DecodeToTexture(Texture* texture, int index) {
  static const char kWhere[] = "dav::GxtDecoder::DecodeToTexture";
  Record rec;
  if (!texture || !ReadRecord(kWhere, index, &rec)) return false;
  const uint32_t levels = image::UsableLevelCount(kWhere, rec.format, rec.width, rec.height,
                                                  rec.mipCount, rec.available);
  return image::CreateAndInstall(kWhere, texture, rec.format, rec.width, rec.height,
                                 data_ + rec.dataOffset, rec.available, levels - 1,
                                 LayoutOf(rec.type));
}

}  // namespace dav
