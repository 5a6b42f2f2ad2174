#include "engine/image/gtfdecoder.h"

#include <algorithm>

#include "engine/image/bytereader.h"
#include "engine/image/imageutil.h"
#include "engine/renderer/glpixelformat.h"
#include "engine/renderer/pixelformat.h"
#include "native/log.h"

namespace dav {
namespace {

constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kEntryBytes = 12 + 24;
constexpr uint32_t kInvalidFormat = 24;

}  // namespace

uint32_t GtfDecoder::PixelFormatOf(uint8_t gtfFormat) {
  switch (gtfFormat & ~0x60u) {
    case 0x81:
      return kPixelFormatLuminance8;
    case 0x85:
    case 0x9E:
      return kPixelFormatArgb8888;
    case 0x86:
      return kPixelFormatBc1;
    case 0x87:
      return kPixelFormatBc2;
    case 0x88:
      return kPixelFormatBc3;
    case 0x8B:
      return kPixelFormatLuminanceAlpha88;
    case 0x90:
      return kPixelFormatDepth24Stencil8;
    default:
      return kInvalidFormat;
  }
}

void GtfDecoder::Probe() {
  count_ = 0;
  if (size_ < kHeaderBytes) return;
  image::ByteReader r(data_, size_, 8);
  const uint32_t count = r.U32Be();
  if (kHeaderBytes + uint64_t{count} * kEntryBytes > size_) {
    native::Log("## dav::GtfDecoder::Probe - %u texture entries do not fit in %u bytes\n", count,
                size_);
    return;
  }
  count_ = count;
}

bool GtfDecoder::ReadEntry(const char* where, int index, Entry* entry) const {
  if (index < 0 || static_cast<uint32_t>(index) >= count_) {
    native::Log("## %s - no texture %d (%u in the file)\n", where, index, count_);
    return false;
  }
  image::ByteReader r(data_, size_, kHeaderBytes + size_t(index) * kEntryBytes);
  Entry e;
  r.U32Be();  // id
  e.dataOffset = r.U32Be();
  const uint32_t dataSize = r.U32Be();
  e.format = PixelFormatOf(r.U8());
  e.mipCount = r.U8();
  r.U8();     // dimension
  r.U8();     // cube-map flag
  r.U32Be();  // remap
  e.width = r.U16Be();
  e.height = r.U16Be();
  r.U16Be();                  // depth
  r.U8();                     // location
  r.U8();                     // padding
  r.U32Be();                  // pitch
  r.U32Be();                  // offset
  if (!r.Ok()) return false;  // cannot happen: Probe checked the entries fit
  if (!image::CheckImageSize(where, e.format, e.width, e.height)) return false;
  if (e.dataOffset > size_) {
    native::Log("## %s - texture data offset %u lies beyond the %u bytes\n", where, e.dataOffset,
                size_);
    return false;
  }
  e.available = std::min(dataSize, size_ - e.dataOffset);
  const uint64_t level0 = GetLevelByteSize(e.format, e.width, e.height);
  if (level0 > e.available) {
    native::Log("## %s - texture data cut short (%u of %llu bytes)\n", where, e.available,
                static_cast<unsigned long long>(level0));
    return false;
  }
  *entry = e;
  return true;
}

bool GtfDecoder::ReadImage(DecodedImage* image, int index) {
  Entry e;
  if (!image || !ReadEntry("dav::GtfDecoder::ReadImage", index, &e)) return false;
  const uint64_t bytes = uint64_t{e.width} * e.height * GetBytesPerPixel(e.format);
  const uint8_t* src = data_ + e.dataOffset;
  image->format = static_cast<uint8_t>(e.format);
  image->width = e.width;
  image->height = e.height;
  image->pixels.assign(src, src + bytes);
  return true;
}

bool GtfDecoder::DecodeToTexture(Texture* texture, int index) {
  static const char kWhere[] = "dav::GtfDecoder::DecodeToTexture";
  Entry e;
  if (!texture || !ReadEntry(kWhere, index, &e)) return false;
  const uint32_t levels =
      image::UsableLevelCount(kWhere, e.format, e.width, e.height, e.mipCount, e.available);
  return image::CreateAndInstall(kWhere, texture, e.format, e.width, e.height, data_ + e.dataOffset,
                                 e.available, levels - 1, 2);
}

}  // namespace dav
