#include "engine/image/testsupport/pngwriter.h"

#include <gtest/gtest.h>

namespace dav::testing {
namespace {

void Append(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Left by longjmp on libpng errors: no locals with destructors.
bool Write(const PngFixture& s, png_structp png, png_infop info, png_bytepp rows,
           std::vector<uint8_t>* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, Append, nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
               s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) {
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  }
  if (!s.paletteAlpha.empty()) {
    png_set_tRNS(png, info, s.paletteAlpha.data(), static_cast<int>(s.paletteAlpha.size()),
                 nullptr);
  }
  if (s.greyKey >= 0) {
    png_color_16 key{};
    key.gray = static_cast<png_uint_16>(s.greyKey);
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<uint8_t> WritePng(const PngFixture& fixture) {
  std::vector<uint8_t> out;
  const size_t rowBytes = fixture.height ? fixture.rows.size() / fixture.height : 0;
  std::vector<png_bytep> rows(fixture.height);
  for (uint32_t y = 0; y < fixture.height; ++y) {
    rows[y] = const_cast<png_bytep>(fixture.rows.data()) + y * rowBytes;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = Write(fixture, png, info, rows.data(), &out);
  png_destroy_write_struct(&png, &info);
  if (!ok) {
    ADD_FAILURE() << "libpng could not write the fixture";
    out.clear();
  }
  return out;
}

}  // namespace dav::testing
