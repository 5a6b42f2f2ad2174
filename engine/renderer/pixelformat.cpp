#include "engine/renderer/pixelformat.h"

namespace dav {

const char* GetPixelFormatName(uint32_t format) {
  static const char* const kNames[] = {
      "RGBA_8888",
      "ARGB_8888",
      "BGRA_8888",
      "RGB_888",
      "LUMINANCE_ALPHA_88",
      "LUMINANCE_8",
      "BC1",
      "BC2",
      "BC3",
      "BC4",
      "BC5",
      "BC6",
      "BC7",
      "YUV420P2",
      "YUV420P3",
      "DEPTH24_STENCIL8",
      "P8_ARGB",
      "YUV420_Y_8",
      "YUV420_UorV_8",
      "YUV420_UV_88",
      "Unknown",
      "Unknown",
      "PVRTII2BPP_ABGR",
      "PVRTII4BPP_ABGR",
  };
  if (format >= sizeof(kNames) / sizeof(kNames[0])) return "Unknown";
  return kNames[format];
}

}  // namespace dav
