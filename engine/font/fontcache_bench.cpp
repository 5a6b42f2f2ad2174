// Filling a glyph cache with 2,000 CJK characters (U+4E00 onwards, from
// the Noto Sans CJK font file): rasterising, padding, filtering, packing
// and uploading each cell into the atlas texture. Variants: the game's
// 22-pixel text font, its outlined-and-blurred effect layer, the 48-pixel
// heading font, and the 22-pixel font without atlas textures (no uploads)
// to separate the device's share. The "pages" counter shows how many atlas
// pages the 2,000 glyphs took.
//
// Needs an X display for the GL device (xvfb-run) and the fonts-noto-cjk
// package.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "engine/font/fontcache.h"
#include "engine/font/fontdescription.h"
#include "engine/renderer/renderer.h"
#include "native/window.h"

namespace {

constexpr char kNotoSansCjk[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr int kGlyphs = 2000;

int RegisterNoto(int pixels) {
  dav::FontDescription description;
  description.SetFace(kNotoSansCjk);
  description.height = static_cast<uint16_t>(pixels * 256);
  return dav::RegisterFontDescription(description);
}

// A hidden window and the render device for the whole run.
struct Device {
  native::NativeWindow* window = nullptr;
  bool ready = false;
  Device() {
    window = native::NativeWindow::Create(64, 48, "font bench", nullptr, nullptr);
    ready = window != nullptr && dav::Renderer::Create(window);
  }
  ~Device() {
    dav::Renderer::Destroy();
    if (window != nullptr) native::NativeWindow::Destroy(window);
  }
};

bool EnsureDevice() {
  static Device device;
  return device.ready;
}

void Fill(benchmark::State& state, uint32_t key, bool device) {
  if (!std::filesystem::exists(kNotoSansCjk)) {
    state.SkipWithError("fonts-noto-cjk is not installed");
    return;
  }
  if (device && !EnsureDevice()) {
    state.SkipWithError("no GL device (run under xvfb-run)");
    return;
  }
  size_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = std::make_unique<dav::FontCache>(key, 0, "");
    if (!device) {
      // Same work without a device: the atlas pages hold no texture.
      for (size_t i = 0; i < cache->GetPageCount(); ++i) cache->GetAtlas(i)->Reset();
    }
    state.ResumeTiming();
    int packed = 0;
    for (uint32_t codePoint = 0x4E00; packed < kGlyphs; ++codePoint) {
      packed += cache->GetGlyph(codePoint, nullptr) ? 1 : 0;
    }
    benchmark::DoNotOptimize(cache->GetGlyphCount());
    state.PauseTiming();
    pages = cache->GetPageCount();
    cache.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  state.counters["pages"] = static_cast<double>(pages);
}

void BM_AtlasFill22px(benchmark::State& state) {
  Fill(state, dav::MakeFontCacheKey(RegisterNoto(22)), true);
}
void BM_AtlasFill22pxOutline2Blur(benchmark::State& state) {
  Fill(state, dav::MakeFontCacheKey(RegisterNoto(22), 2, true), true);
}
void BM_AtlasFill48px(benchmark::State& state) {
  Fill(state, dav::MakeFontCacheKey(RegisterNoto(48)), true);
}
void BM_AtlasFill22pxNoDevice(benchmark::State& state) {
  Fill(state, dav::MakeFontCacheKey(RegisterNoto(22)), false);
}

BENCHMARK(BM_AtlasFill22pxNoDevice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtlasFill22px)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtlasFill22pxOutline2Blur)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtlasFill48px)->Unit(benchmark::kMillisecond);

}  // namespace
