#include "engine/image/gnfdecoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/image/bytereader.h"
#include "engine/image/imageutil.h"
#include "engine/renderer/glpixelformat.h"
#include "engine/renderer/pixelformat.h"
#include "native/log.h"

namespace dav {
namespace {

constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kDescriptorBytes = 32;
constexpr uint32_t kType2d = 9;
constexpr uint32_t kTilingLinear = 8;
constexpr uint32_t kTiling1dThin = 13;
constexpr uint32_t kInvalidFormat = 24;
constexpr uint32_t kTileEdge = 8;
constexpr uint32_t kTileElements = kTileEdge * kTileEdge;

// Index inside an 8 x 8 tile: bits of x and y interleaved x0 y0 x1 y1 x2 y2.
uint32_t TileElementIndex(uint32_t x, uint32_t y) {
  return (x & 1) | (y & 1) << 1 | (x & 2) << 1 | (y & 2) << 2 | (x & 4) << 2 | (y & 4) << 3;
}

}  // namespace

void GnfDecoder::Probe() {
  count_ = 0;
  if (size_ < kHeaderBytes || std::memcmp(data_, "GNF ", 4) != 0) return;
  count_ = data_[9];
}

bool GnfDecoder::ReadImage(DecodedImage*, int) { return false; }

bool GnfDecoder::DecodeToTexture(Texture* texture, int index) {
  static const char kWhere[] = "dav::GnfDecoder::DecodeToTexture";
  if (!texture || index != 0 || count_ < 1) return false;
  if (size_ < kHeaderBytes + kDescriptorBytes) {
    native::Log("## %s - texture descriptor cut short (%u bytes)\n", kWhere, size_);
    return false;
  }
  image::ByteReader r(data_, size_, 4);
  const uint64_t dataStart = 8 + uint64_t{r.U32Le()};
  uint32_t word[8];
  r = image::ByteReader(data_, size_, kHeaderBytes);
  for (uint32_t& w : word) w = r.U32Le();

  const uint32_t width = (word[2] & 0x3FFF) + 1;
  const uint32_t height = ((word[2] >> 14) & 0x3FFF) + 1;
  const uint32_t type = word[3] >> 28;
  const uint32_t baseLevel = (word[3] >> 12) & 0xF;
  const uint32_t lastLevel = (word[3] >> 16) & 0xF;
  const uint32_t tiling = (word[3] >> 20) & 0x1F;
  const uint32_t surfaceFormat = (word[1] >> 20) & 0x3F;
  const uint32_t textureBytes = word[7];

  if (type != kType2d) {
    native::Log("## %s - texture type %u is not two-dimensional\n", kWhere, type);
    return false;
  }
  if (tiling == kTilingLinear) {
    return image::CreateAndInstall(kWhere, texture, kInvalidFormat, width, height, nullptr, 0, 0,
                                   2);
  }
  if (tiling != kTiling1dThin) {
    native::Log("## %s - tiling mode %u is not supported\n", kWhere, tiling);
    return false;
  }
  uint32_t format = 0;
  uint32_t elementBytes = 0;
  switch (surfaceFormat) {
    case 10:
      format = kPixelFormatRgba8888;
      elementBytes = 4;
      break;
    case 37:
      format = kPixelFormatBc3;
      elementBytes = 16;
      break;
    case 41:
      format = kPixelFormatBc7;
      elementBytes = 16;
      break;
    default:
      native::Log("## %s - surface format %u is not supported\n", kWhere, surfaceFormat);
      return false;
  }
  if (!image::CheckImageSize(kWhere, format, width, height)) return false;
  if (lastLevel < baseLevel) {
    native::Log("## %s - last level %u is below base level %u\n", kWhere, lastLevel, baseLevel);
    return false;
  }
  if (dataStart > size_) {
    native::Log("## %s - texture data offset %llu lies beyond the %u bytes\n", kWhere,
                static_cast<unsigned long long>(dataStart), size_);
    return false;
  }
  if (textureBytes > kMaxImageBytes) {
    native::Log("## %s - texture data of %u bytes is too large\n", kWhere, textureBytes);
    return false;
  }
  const uint8_t* source = data_ + dataStart;
  const uint64_t sourceBytes = std::min<uint64_t>(textureBytes, size_ - dataStart);
  const bool blocks = IsCompressedPixelFormat(format);

  // Each level is stored in whole tiles, one level after the other; the
  // device wants each level row-major and packed, at the size it derives
  // from the level's pixel size. Packed levels never take more room than
  // tiled ones, so the data present bounds the buffer.
  std::vector<uint8_t> detiled(sourceBytes);
  uint64_t sourceOffset = 0;
  uint64_t written = 0;
  uint32_t levels = 0;
  const uint32_t levelCount = lastLevel - baseLevel + 1;
  for (uint32_t level = 0; level < levelCount; ++level) {
    const uint32_t w = std::max(1u, width >> level);
    const uint32_t h = std::max(1u, height >> level);
    const uint32_t columns = blocks ? (w + 3) / 4 : w;
    const uint32_t rows = blocks ? (h + 3) / 4 : h;
    const uint32_t tilesPerRow = (columns + kTileEdge - 1) / kTileEdge;
    const uint32_t tileRows = (rows + kTileEdge - 1) / kTileEdge;
    const uint64_t tiledBytes = uint64_t{tilesPerRow} * tileRows * kTileElements * elementBytes;
    const uint64_t levelBytes = uint64_t{columns} * rows * elementBytes;
    if (tiledBytes > sourceBytes - sourceOffset || levelBytes > detiled.size() - written) {
      if (level == 0) {
        native::Log("## %s - texture data cut short (%llu bytes for %ux%u)\n", kWhere,
                    static_cast<unsigned long long>(sourceBytes), width, height);
        return false;
      }
      native::Log("## %s - %u mip levels declared, the data holds %u\n", kWhere, levelCount, level);
      break;
    }
    const uint8_t* src = source + sourceOffset;
    uint8_t* dst = detiled.data() + written;
    for (uint32_t y = 0; y < rows; ++y) {
      for (uint32_t x = 0; x < columns; ++x) {
        const uint64_t element =
            (uint64_t{y / kTileEdge} * tilesPerRow + x / kTileEdge) * kTileElements +
            TileElementIndex(x, y);
        std::memcpy(dst + (uint64_t{y} * columns + x) * elementBytes, src + element * elementBytes,
                    elementBytes);
      }
    }
    sourceOffset += tiledBytes;
    written += levelBytes;
    ++levels;
  }
  return image::CreateAndInstall(kWhere, texture, format, width, height, detiled.data(),
                                 static_cast<uint32_t>(written), levels - 1, 2);
}

}  // namespace dav
