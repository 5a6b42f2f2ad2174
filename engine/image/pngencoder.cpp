#include "engine/image/pngencoder.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/image/imagedecoder.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/pixelformat.h"
#include "native/log.h"

namespace dav {
namespace {

struct PngSink {
  std::vector<uint8_t>* out;
  char message[192];
};

void WriteData(png_structp png, png_bytep data, size_t bytes) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    sink->out->insert(sink->out->end(), data, data + bytes);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) png_error(png, "out of memory");
}

void FlushData(png_structp) {}

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof(sink->message), "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// libpng leaves this function by longjmp on any error, so nothing in its
// frame may need destruction.
bool WriteRows(PngSink* sink, png_structp png, png_infop info, uint32_t width, uint32_t height,
               int colorType, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, sink, WriteData, FlushData);
  png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool PngEncoder::EncodePixels(bool hasAlpha, uint32_t width, uint32_t height, const uint8_t* pixels,
                              std::vector<uint8_t>* out) const {
  static const char kWhere[] = "dav::PngEncoder::EncodePixels";
  if (!out) return false;
  out->clear();
  if (!pixels || width == 0 || height == 0 || width > kMaxImageDimension ||
      height > kMaxImageDimension) {
    native::Log("## %s - no pixels or size %ux%u out of range\n", kWhere, width, height);
    return false;
  }
  if (settings_.output > PngEncoderSettings::kOutputRgb) {
    native::Log("## %s - unknown output kind %u\n", kWhere, settings_.output);
    return false;
  }
  const bool outAlpha = settings_.output == PngEncoderSettings::kOutputSame
                            ? hasAlpha
                            : settings_.output == PngEncoderSettings::kOutputRgba;
  const uint32_t inBytes = hasAlpha ? 4 : 3;
  const uint32_t outBytes = outAlpha ? 4 : 3;
  const uint64_t pixelCount = uint64_t{width} * height;

  std::vector<uint8_t> converted;
  const uint8_t* source = pixels;
  if (inBytes != outBytes) {
    converted.resize(pixelCount * outBytes);
    const uint8_t* in = pixels;
    uint8_t* o = converted.data();
    for (uint64_t i = 0; i < pixelCount; ++i, in += inBytes, o += outBytes) {
      o[0] = in[0];
      o[1] = in[1];
      o[2] = in[2];
      if (outAlpha) o[3] = 255;
    }
    source = converted.data();
  }
  const size_t rowBytes = size_t{width} * outBytes;
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t from = settings_.flip ? height - 1 - y : y;
    rows[y] = const_cast<png_bytep>(source + from * rowBytes);
  }

  PngSink sink{out, "out of memory"};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (info) {
    ok = WriteRows(&sink, png, info, width, height,
                   outAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, rows.data());
  }
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!ok) {
    native::Log("## %s - %s\n", kWhere, sink.message);
    out->clear();
    return false;
  }
  return true;
}

bool PngEncoder::Encode(Texture* texture, std::vector<uint8_t>* out) const {
  static const char kWhere[] = "dav::PngEncoder::Encode";
  if (!out) return false;
  out->clear();
  DeviceTexture* device = texture ? texture->Get() : nullptr;
  if (!device) {
    native::Log("## %s - no texture\n", kWhere);
    return false;
  }
  const uint32_t format = device->GetFormat();
  const int32_t width = device->GetWidth();
  const int32_t height = device->GetHeight();
  if (format != kPixelFormatRgba8888 && format != kPixelFormatArgb8888 &&
      format != kPixelFormatBgra8888 && format != kPixelFormatRgb888) {
    native::Log("## %s - texture format %s cannot be written\n", kWhere,
                GetPixelFormatName(format));
    return false;
  }
  if (width < 1 || height < 1) {
    native::Log("## %s - texture size %dx%d is empty\n", kWhere, width, height);
    return false;
  }
  const uint8_t* pixels = device->GetPixels();
  if (!pixels) return false;
  if (format != kPixelFormatArgb8888) {
    // RGBA_8888 and BGRA_8888 read back as r, g, b, a; RGB_888 as r, g, b.
    return EncodePixels(format != kPixelFormatRgb888, static_cast<uint32_t>(width),
                        static_cast<uint32_t>(height), pixels, out);
  }
  // ARGB_8888 reads back as a, b, g, r.
  const uint64_t pixelCount = uint64_t{uint32_t(width)} * uint32_t(height);
  std::vector<uint8_t> rgba(pixelCount * 4);
  for (uint64_t i = 0; i < pixelCount; ++i) {
    const uint8_t* p = pixels + i * 4;
    uint8_t* o = rgba.data() + i * 4;
    o[0] = p[3];
    o[1] = p[2];
    o[2] = p[1];
    o[3] = p[0];
  }
  return EncodePixels(true, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                      rgba.data(), out);
}

}  // namespace dav
