// PNG decoding of a 2048 x 2048 RGBA image: the engine's decoder against
// libpng's simplified reading API, on the same file in the same run.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/image/imagedecoder.h"
#include "engine/image/pngdecoder.h"
#include "engine/image/pngencoder.h"

namespace {

constexpr uint32_t kSize = 2048;

// Smooth gradients with a little noise: compresses like artwork, not
// like flat colour or pure noise.
const std::vector<uint8_t>& TestPng() {
  static const std::vector<uint8_t> png = [] {
    std::vector<uint8_t> pixels(size_t{kSize} * kSize * 4);
    uint32_t seed = 1;
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const uint8_t noise = static_cast<uint8_t>((seed >> 24) & 7);
        uint8_t* p = &pixels[(size_t{y} * kSize + x) * 4];
        p[0] = static_cast<uint8_t>(x / 8 + noise);
        p[1] = static_cast<uint8_t>(y / 8 + noise);
        p[2] = static_cast<uint8_t>((x + y) / 16);
        p[3] = static_cast<uint8_t>(255 - ((x ^ y) & 0x3F));
      }
    }
    std::vector<uint8_t> out;
    if (!dav::PngEncoder().EncodePixels(true, kSize, kSize, pixels.data(), &out)) {
      std::fprintf(stderr, "could not encode the benchmark image\n");
      std::abort();
    }
    return out;
  }();
  return png;
}

void BM_PngDecoderReadImage(benchmark::State& state) {
  const std::vector<uint8_t>& png = TestPng();
  for (auto _ : state) {
    dav::PngDecoder decoder(png.data(), static_cast<uint32_t>(png.size()));
    dav::DecodedImage image;
    if (!decoder.ReadImage(&image, 0)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
  state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_PngDecoderReadImage)->Unit(benchmark::kMillisecond);

void BM_LibpngSimplifiedRead(benchmark::State& state) {
  const std::vector<uint8_t>& png = TestPng();
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
      state.SkipWithError(image.message);
      break;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
      state.SkipWithError(image.message);
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}
BENCHMARK(BM_LibpngSimplifiedRead)->Unit(benchmark::kMillisecond);

}  // namespace
