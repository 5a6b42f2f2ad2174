// One 1280 x 720 run-length TGA frame of an image sequence, decoded and
// uploaded as the package does for every new frame, against stb_image's
// TGA reader doing the same work (decode, premultiply, upload) on the same
// file in the same run. Arg 0 decodes only; arg 1 also uploads the device
// texture (a hidden window with the render device; skipped without one).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/battle/scene/srapackage.h"
#include "common/source/system/drawing/texture.h"
#include "engine/image/imagedecoder.h"
#include "engine/image/tgadecoder.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/pixelconvert.h"
#include "engine/renderer/pixelformat.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#include <stb_image.h>

namespace {

constexpr uint16_t kWidth = 1280;
constexpr uint16_t kHeight = 720;

// Flat areas broken by detail, like a drawn effect frame: runs of 1 to 40
// pixels, with raw packets in between, 32-bit, stored bottom-up.
const std::string& Frame() {
  static const std::string frame = [] {
    std::string out(18, '\0');
    out[2] = 10;
    out[12] = static_cast<char>(kWidth & 0xFF);
    out[13] = static_cast<char>(kWidth >> 8);
    out[14] = static_cast<char>(kHeight & 0xFF);
    out[15] = static_cast<char>(kHeight >> 8);
    out[16] = 32;
    out[17] = 8;  // 8 alpha bits
    uint32_t seed = 7;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (uint32_t left = uint32_t{kWidth} * kHeight; left > 0;) {
      const uint32_t count = std::min<uint32_t>(left, 1 + next() % 40);
      const bool run = next() % 3 != 0;
      const uint32_t packet = std::min<uint32_t>(count, 128);
      out += static_cast<char>((run ? 0x80 : 0) | (packet - 1));
      for (uint32_t i = 0; i < (run ? 1 : packet); ++i) {
        const uint32_t v = next();
        out += static_cast<char>(v);
        out += static_cast<char>(v >> 8);
        out += static_cast<char>(v >> 16);
        out += static_cast<char>(0x80 | (v >> 24));
      }
      left -= packet;
    }
    return out;
  }();
  return frame;
}

// The hidden window and render device, made once for the run and finished
// before the program's exit tears down the device's own statics.
bool HaveDevice() {
  struct Device {
    std::unique_ptr<dav::Window> window = std::make_unique<dav::Window>(64, 64, "sra bench");
    bool made = window->GetHandle() != nullptr &&
                dav::DrawManager::Initialize(window->GetHandle(), {64.0f, 64.0f});
    ~Device() {
      dav::DrawManager::Finalize();
      window.reset();
    }
  };
  static Device device;
  return device.made;
}

void BM_SraFrameDecodeAndUpload(benchmark::State& state) {
  const std::string& frame = Frame();
  const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
  const bool upload = state.range(0) != 0;
  if (upload && !HaveDevice()) {
    state.SkipWithError("no graphics device");
    return;
  }
  Drawing::Texture texture;
  for (auto _ : state) {
    if (upload) {
      if (!Scene::UploadTgaFrame(bytes, frame.size(), &texture)) state.SkipWithError("failed");
    } else {
      dav::TgaDecoder decoder(bytes, static_cast<uint32_t>(frame.size()));
      dav::DecodedImage image;
      if (!decoder.ReadImage(&image, 0)) state.SkipWithError("failed");
      dav::PremultiplyAlphaInPlace(image.format, image.pixels.data(), uint64_t{kWidth} * kHeight);
      benchmark::DoNotOptimize(image.pixels.data());
    }
  }
  texture.Release();
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
  state.counters["tga_bytes"] = static_cast<double>(frame.size());
}
BENCHMARK(BM_SraFrameDecodeAndUpload)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("upload")
    ->Unit(benchmark::kMillisecond);

void BM_StbTgaDecodeAndUpload(benchmark::State& state) {
  const std::string& frame = Frame();
  const bool upload = state.range(0) != 0;
  if (upload && !HaveDevice()) {
    state.SkipWithError("no graphics device");
    return;
  }
  Drawing::Texture texture;
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(frame.data()),
                              static_cast<int>(frame.size()), &width, &height, &channels, 4);
    if (pixels == nullptr) {
      state.SkipWithError(stbi_failure_reason());
      break;
    }
    dav::PremultiplyAlphaInPlace(dav::kPixelFormatRgba8888, pixels, uint64_t{kWidth} * kHeight);
    if (upload) {
      texture.CreateFromPixels(pixels, width, height, dav::kPixelFormatRgba8888, false);
    }
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
  texture.Release();
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_StbTgaDecodeAndUpload)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("upload")
    ->Unit(benchmark::kMillisecond);

}  // namespace
