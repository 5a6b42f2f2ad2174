#pragma once
// Helpers shared by the image decoders.

#include <cstdint>
#include <memory>
#include <vector>

namespace dav {
class DeviceTexture;
class Texture;
}  // namespace dav

namespace dav::image {

// True when width and height are 1 to kMaxImageDimension and level 0 in
// `format` (bytesPerPixel per pixel, or its block size) stays within
// kMaxImageBytes; otherwise prints "## <where> - ..." and answers false.
bool CheckImageSize(const char* where, uint32_t format, uint32_t width, uint32_t height);

// The number of mip levels (at least 1) to give the device for an image
// whose header declares `declaredLevels` (0 meaning 1), limited to the
// full chain down to 1 x 1 and, for block-compressed formats, to the
// levels `dataBytes` holds whole. Formats the device uploads level 0 of
// only get 1. Prints a note when the data holds fewer levels than declared.
uint32_t UsableLevelCount(const char* where, uint32_t format, uint32_t width, uint32_t height,
                          uint32_t declaredLevels, uint64_t dataBytes);

// Whether the render device can upload pixels of this format at all.
bool IsUploadableFormat(uint32_t format);

// Creates a device texture with the current render device and installs it
// in `texture`; false (texture untouched) when there is no device.
// `valid` receives whether the device accepted the texture.
bool CreateAndInstall(const char* where, Texture* texture, uint32_t format, uint32_t width,
                      uint32_t height, const void* data, uint32_t dataBytes, uint32_t maxLevel,
                      uint32_t layout, bool* valid = nullptr);

}  // namespace dav::image
