#include "engine/image/imageutil.h"

#include <algorithm>

#include "engine/image/imagedecoder.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/glpixelformat.h"
#include "engine/renderer/pixelformat.h"
#include "engine/renderer/renderer.h"
#include "native/log.h"

namespace dav::image {

bool CheckImageSize(const char* where, uint32_t format, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxImageDimension || height > kMaxImageDimension) {
    native::Log("## %s - image size %ux%u is out of range (1 to %u)\n", where, width, height,
                kMaxImageDimension);
    return false;
  }
  if (GetLevelByteSize(format, width, height) > kMaxImageBytes) {
    native::Log("## %s - image of %ux%u %s is larger than %llu bytes\n", where, width, height,
                GetPixelFormatName(format), static_cast<unsigned long long>(kMaxImageBytes));
    return false;
  }
  return true;
}

uint32_t UsableLevelCount(const char* where, uint32_t format, uint32_t width, uint32_t height,
                          uint32_t declaredLevels, uint64_t dataBytes) {
  if (!IsCompressedPixelFormat(format)) return 1;
  uint32_t chain = 1;
  for (uint32_t size = std::max(width, height); size > 1; size >>= 1) ++chain;
  const uint32_t wanted = std::min(std::max(declaredLevels, 1u), chain);
  uint32_t held = 0;
  uint64_t remaining = dataBytes;
  for (uint32_t w = width, h = height; held < wanted; ++held) {
    const uint64_t level = GetLevelByteSize(format, w, h);
    if (level > remaining) break;
    remaining -= level;
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  if (held < wanted) {
    native::Log("## %s - %u mip levels declared, the data holds %u\n", where, wanted, held);
  }
  return std::max(held, 1u);
}

bool IsUploadableFormat(uint32_t format) {
  return GetBytesPerPixel(format) != 0 || IsCompressedPixelFormat(format);
}

bool CreateAndInstall(const char* where, Texture* texture, uint32_t format, uint32_t width,
                      uint32_t height, const void* data, uint32_t dataBytes, uint32_t maxLevel,
                      uint32_t layout, bool* valid) {
  Renderer* renderer = Renderer::GetInstance();
  if (!renderer) {
    native::Log("## %s - no render device\n", where);
    return false;
  }
  // A format the device cannot take gets no data: the device then has
  // nothing to read from the image.
  if (!IsUploadableFormat(format)) {
    data = nullptr;
    dataBytes = 0;
  }
  std::unique_ptr<DeviceTexture> device =
      renderer->CreateTexture(format, width, height, data, dataBytes, maxLevel, layout);
  if (!device) {
    native::Log("## %s - the render device made no texture\n", where);
    return false;
  }
  const bool isValid = device->IsValid();
  texture->Reset(std::move(device));
  if (valid) *valid = isValid;
  return true;
}

}  // namespace dav::image
