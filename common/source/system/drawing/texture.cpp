#include "common/source/system/drawing/texture.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/image/ddsdecoder.h"
#include "engine/image/gnfdecoder.h"
#include "engine/image/gxtdecoder.h"
#include "engine/image/imagedecoder.h"
#include "engine/image/imageutil.h"
#include "engine/image/pngdecoder.h"
#include "engine/image/tgadecoder.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/glpixelformat.h"
#include "engine/renderer/pixelformat.h"
#include "native/log.h"

namespace Drawing {
namespace {

constexpr const char* kWhere = "Drawing::Texture::Create()";

constexpr uint32_t kGxtWord = 0x00545847;
constexpr uint32_t kGnfWord = 0x20464E47;
constexpr uint32_t kDdsWord = 0x20534444;
constexpr uint32_t kPngWord = 0x474E5089;

// Device textures are laid out as the GL device stores them (rows from
// the top, linear).
constexpr uint32_t kLayout = 2;

std::atomic<int> g_liveCount{0};

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Read32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The first word of the image; bytes the image does not hold read as 0.
uint32_t FirstWord(const uint8_t* data, size_t size) {
  uint8_t word[4] = {};
  std::memcpy(word, data, size < 4 ? size : 4);
  return Read32(word);
}

// The engine pixel format of a raw format code; -1 for an unknown code.
int RawPixelFormat(uint8_t code) {
  switch (code) {
    case Texture::kRawArgb8888:
      return dav::kPixelFormatArgb8888;
    case Texture::kRawRgba8888:
      return dav::kPixelFormatRgba8888;
    case Texture::kRawRgb888:
      return dav::kPixelFormatRgb888;
    case Texture::kRawIndexed8:
      return dav::kPixelFormatLuminance8;
    case Texture::kRawBc1:
      return dav::kPixelFormatBc1;
    case Texture::kRawBc2:
      return dav::kPixelFormatBc2;
    case Texture::kRawBc3:
      return dav::kPixelFormatBc3;
    default:
      return -1;
  }
}

// A copy of `bytes` bytes of pixels with each 4-byte pixel reversed
// (RGBA_8888, ARGB_8888, BGRA_8888) or each RGB_888 pixel's first and
// third byte exchanged; other formats are copied unchanged.
std::vector<uint8_t> SwappedCopy(uint32_t format, const uint8_t* pixels, size_t bytes) {
  std::vector<uint8_t> out(pixels, pixels + bytes);
  switch (format) {
    case dav::kPixelFormatRgba8888:
    case dav::kPixelFormatArgb8888:
    case dav::kPixelFormatBgra8888:
      for (size_t i = 0; i + 4 <= bytes; i += 4) {
        std::swap(out[i], out[i + 3]);
        std::swap(out[i + 1], out[i + 2]);
      }
      break;
    case dav::kPixelFormatRgb888:
      for (size_t i = 0; i + 3 <= bytes; i += 3) std::swap(out[i], out[i + 2]);
      break;
    default:
      break;
  }
  return out;
}

// A new engine texture holding a device texture made from the pixels
// (converted first when swapBytes is set); null when the device made none.
// The caller has checked that `bytes` covers level 0.
dav::Texture* MakeDeviceTexture(uint32_t format, uint32_t width, uint32_t height,
                                const uint8_t* pixels, uint32_t bytes, uint32_t maxLevel,
                                bool swapBytes) {
  std::vector<uint8_t> converted;
  if (swapBytes) {
    converted = SwappedCopy(format, pixels, bytes);
    pixels = converted.data();
  }
  auto texture = std::make_unique<dav::Texture>();
  if (!dav::image::CreateAndInstall(kWhere, texture.get(), format, width, height, pixels, bytes,
                                    maxLevel, kLayout)) {
    return nullptr;
  }
  return texture.release();
}

// One of the image decoders, chosen by the first word.
std::unique_ptr<dav::DecoderBase> DecoderFor(uint32_t word, const uint8_t* data, uint32_t size) {
  switch (word) {
    case kGxtWord:
      return std::make_unique<dav::GxtDecoder>(data, size);
    case kGnfWord:
      return std::make_unique<dav::GnfDecoder>(data, size);
    case kDdsWord:
      return std::make_unique<dav::DdsDecoder>(data, size);
    case kPngWord:
      return std::make_unique<dav::PngDecoder>(data, size);
    default:
      return std::make_unique<dav::TgaDecoder>(data, size);
  }
}

bool IsKnownSignature(uint32_t word) {
  return word == kGxtWord || word == kGnfWord || word == kDdsWord || word == kPngWord;
}

}  // namespace

bool Texture::Create(const void* data, size_t size) {
  Release();
  if (data == nullptr) {
    native::Log("## Drawing::Texture::Create() - nullptr\n");
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  const uint32_t word = FirstWord(bytes, size);

  if (word != kRawMagic) {
    // Decoder path. The decoders take 32-bit sizes; no image comes near.
    const bool known = IsKnownSignature(word);
    if (size == 0 || size > std::numeric_limits<uint32_t>::max()) {
      if (!known) native::Log("## Drawing::Texture::Create() - signature error (0x%08X)\n", word);
      return false;
    }
    std::unique_ptr<dav::DecoderBase> decoder =
        DecoderFor(word, bytes, static_cast<uint32_t>(size));
    auto made = std::make_unique<dav::Texture>();
    if (!decoder->Decode(made.get(), 0) || made->Get() == nullptr) {
      if (!known) native::Log("## Drawing::Texture::Create() - signature error (0x%08X)\n", word);
      return false;
    }
    texture = made.release();
    g_liveCount.fetch_add(1, std::memory_order_relaxed);
    return true;
  }

  // Raw texture.
  if (size < kRawHeaderSize) {
    native::Log("## Drawing::Texture::Create() - header size error (%zu < %zu)\n", size,
                kRawHeaderSize);
    return false;
  }
  const uint32_t version = Read32(bytes + 4);
  if ((version >> 8) != (kRawVersion >> 8)) {
    native::Log("## Drawing::Texture::Create() - version error (%x != %x)\n", version, kRawVersion);
    return false;
  }
  const uint8_t code = bytes[8];
  const int format = RawPixelFormat(code);
  if (format < 0) {
    native::Log("## Drawing::Texture::Create() - pixel format error (%d)\n", code);
    return false;
  }
  const uint32_t width = Read16(bytes + 12);
  const uint32_t height = Read16(bytes + 14);
  const uint32_t dataSize = Read32(bytes + 20);
  const auto pixelFormat = static_cast<uint32_t>(format);
  if (!dav::image::CheckImageSize(kWhere, pixelFormat, width, height)) return false;

  // The device reads a whole level 0 from the pixels, so the data must
  // hold one, and it must lie inside the image.
  const uint64_t levelBytes = dav::GetLevelByteSize(pixelFormat, width, height);
  const uint64_t held = size - kRawHeaderSize;
  if (dataSize < levelBytes) {
    native::Log(
        "## Drawing::Texture::Create() - data size error (%u bytes for a %ux%u level of %llu)\n",
        dataSize, width, height, static_cast<unsigned long long>(levelBytes));
    return false;
  }
  if (dataSize > held) {
    native::Log(
        "## Drawing::Texture::Create() - data size error (%u bytes claimed, %llu in the image)\n",
        dataSize, static_cast<unsigned long long>(held));
    return false;
  }
  const uint8_t* pixels = bytes + kRawHeaderSize;
  const uint8_t* paletteBytes = nullptr;
  if (code == kRawIndexed8) {
    const uint64_t paletteHeld = held - dataSize;
    if (paletteHeld < kRawPaletteSize) {
      native::Log("## Drawing::Texture::Create() - palette size error (%llu of %zu bytes)\n",
                  static_cast<unsigned long long>(paletteHeld), kRawPaletteSize);
      return false;
    }
    paletteBytes = pixels + dataSize;
  }

  dav::Texture* made = MakeDeviceTexture(pixelFormat, width, height, pixels, dataSize, 0, true);
  if (made == nullptr) return false;
  if (paletteBytes != nullptr) {
    dav::Texture* paletteTexture =
        MakeDeviceTexture(dav::kPixelFormatArgb8888, 256, 1, paletteBytes,
                          static_cast<uint32_t>(kRawPaletteSize), 1, false);
    if (paletteTexture == nullptr) {
      delete made;
      return false;
    }
    palette = new Palette{paletteTexture};
  }
  texture = made;
  g_liveCount.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool Texture::CreateFromPixels(const void* pixels, int width, int height, uint32_t format,
                               bool swapBytes) {
  Release();
  const uint32_t bytesPerPixel = dav::GetBytesPerPixel(format);
  if (pixels == nullptr || bytesPerPixel == 0 || width <= 0 || height <= 0) return false;
  const auto w = static_cast<uint32_t>(width);
  const auto h = static_cast<uint32_t>(height);
  if (!dav::image::CheckImageSize("Drawing::Texture::CreateFromPixels()", format, w, h)) {
    return false;
  }
  const auto bytes = static_cast<uint32_t>(uint64_t{w} * bytesPerPixel * h);
  dav::Texture* made =
      MakeDeviceTexture(format, w, h, static_cast<const uint8_t*>(pixels), bytes, 0, swapBytes);
  if (made == nullptr) return false;
  texture = made;
  g_liveCount.fetch_add(1, std::memory_order_relaxed);
  return true;
}

Texture Texture::FromData(const void* data, size_t size) {
  Texture result;
  result.Create(data, size);
  return result;
}

void Texture::Release() {
  if (texture != nullptr) {
    delete texture;
    texture = nullptr;
    g_liveCount.fetch_sub(1, std::memory_order_relaxed);
  }
  if (palette != nullptr) {
    delete palette->texture;
    delete palette;
    palette = nullptr;
  }
}

int Texture::GetByteSize() const {
  if (texture == nullptr || texture->Get() == nullptr) return 0;
  const dav::DeviceTexture* device = texture->Get();
  const uint64_t bytes = uint64_t(device->GetWidth()) * uint64_t(device->GetHeight()) *
                         dav::GetBytesPerPixel(device->GetFormat());
  return bytes > uint64_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                           : static_cast<int>(bytes);
}

int Texture::GetLiveCount() { return g_liveCount.load(std::memory_order_relaxed); }

}  // namespace Drawing
