#include "engine/image/pngdecoder.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/image/imageutil.h"
#include "engine/renderer/pixelconvert.h"
#include "engine/renderer/pixelformat.h"
#include "native/log.h"

namespace dav {
namespace {

constexpr uint32_t kSignatureBytes = 8;
// One deflate bit never yields more than 258 bytes, so the data bounds
// what the image can hold; a header promising more is refused before any
// pixel buffer is made.
constexpr uint64_t kMaxInflateRatio = 258 * 8;

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t position;
  char message[192];
};

void ReadData(png_structp png, png_bytep out, size_t bytes) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (bytes > source->size - source->position) png_error(png, "data cut short");
  std::memcpy(out, source->data + source->position, bytes);
  source->position += bytes;
}

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof(source->message), "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct PngPixels {
  uint32_t format = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
};

// libpng leaves this function by longjmp on any error, so nothing in its
// frame may need destruction; the buffers live in `out`.
bool ReadPixels(PngSource* source, png_structp png, png_infop info, PngPixels* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, source, ReadData);
  png_set_user_limits(png, kMaxImageDimension, kMaxImageDimension);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const uint64_t storedRowBytes =
      (uint64_t{width} * png_get_bit_depth(png, info) * png_get_channels(png, info) + 7) / 8;
  if (uint64_t{height} * (storedRowBytes + 1) > uint64_t{source->size} * kMaxInflateRatio) {
    png_error(png, "image data too short for the image size");
  }

  png_set_strip_16(png);
  png_set_packing(png);
  png_set_expand(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  uint32_t format;
  const uint32_t channels = png_get_channels(png, info);
  switch (channels) {
    case 1:
      format = kPixelFormatLuminance8;
      break;
    case 2:
      format = kPixelFormatLuminanceAlpha88;
      break;
    case 3:
      format = kPixelFormatRgb888;
      break;
    case 4:
      format = kPixelFormatRgba8888;
      break;
    default:
      png_error(png, "unsupported channel count");
  }
  const size_t rowBytes = png_get_rowbytes(png, info);
  if (rowBytes != size_t{width} * channels) png_error(png, "unexpected row size");
  if (uint64_t{rowBytes} * height > kMaxImageBytes) png_error(png, "image too large");

  out->pixels.resize(rowBytes * height);
  out->rows.resize(height);
  for (uint32_t y = 0; y < height; ++y) out->rows[y] = out->pixels.data() + y * rowBytes;
  png_read_image(png, out->rows.data());
  out->format = format;
  out->width = width;
  out->height = height;
  return true;
}

}  // namespace

bool PngDecoder::DecodePixels(const char* where, DecodedImage* image) const {
  if (size_ < kSignatureBytes || png_sig_cmp(data_, 0, kSignatureBytes) != 0) {
    native::Log("## %s - not a PNG image (%u bytes)\n", where, size_);
    return false;
  }
  PngSource source{data_, size_, 0, "out of memory"};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  PngPixels result;
  bool ok = false;
  if (info) {
    try {
      ok = ReadPixels(&source, png, info, &result);
    } catch (const std::bad_alloc&) {
      std::snprintf(source.message, sizeof(source.message), "out of memory");
    }
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!ok) {
    native::Log("## %s - %s\n", where, source.message);
    return false;
  }
  image->format = static_cast<uint8_t>(result.format);
  image->width = result.width;
  image->height = result.height;
  image->pixels = std::move(result.pixels);
  return true;
}

bool PngDecoder::ReadImage(DecodedImage* image, int index) {
  if (!image || index != 0) return false;
  return DecodePixels("dav::PngDecoder::ReadImage", image);
}

bool PngDecoder::DecodeToTexture(Texture* texture, int index) {
  static const char kWhere[] = "dav::PngDecoder::DecodeToTexture";
  DecodedImage image;
  if (!texture || index != 0 || !DecodePixels(kWhere, &image)) return false;
  PremultiplyAlphaInPlace(image.format, image.pixels.data(), uint64_t{image.width} * image.height);
  bool valid = false;
  if (!image::CreateAndInstall(kWhere, texture, image.format, image.width, image.height,
                               image.pixels.data(), 0, 0, 2, &valid)) {
    return false;
  }
  return valid;
}

}  // namespace dav
