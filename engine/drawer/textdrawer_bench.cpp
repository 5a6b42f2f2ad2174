// Rebuilding a 40-character Japanese text when a glyph joins its atlas:
// another text packs one new character into the shared glyph cache, so the
// text's next draw lays itself out again and builds new quads (the
// "rebuild" case); the "unchanged" case draws the same text with nothing
// new in the atlas (one pooled copy of its template). Both with a drop
// shadow and an outline, so three layers are built. The "moved" case
// moves the text by one unit before each draw, as a scrolling line does.
//
// Needs an X display for the GL device (xvfb-run) and the fonts-noto-cjk
// package.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/drawer/textdrawer.h"
#include "engine/font/fontcache.h"
#include "engine/font/fontdescription.h"
#include "engine/renderer/renderer.h"
#include "engine/scenegraph/scene.h"
#include "native/utf8.h"
#include "native/window.h"

namespace {

constexpr char kNotoSansCjk[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr int kTextLength = 40;
constexpr uint32_t kFirstCharacter = 0x4E00;
constexpr int kFramesPerRelease = 64;

// The current device, or a hidden window and device of its own for the
// rest of the run.
bool EnsureDevice() {
  if (dav::Renderer::GetInstance()) return true;
  static native::NativeWindow* window =
      native::NativeWindow::Create(64, 48, "text bench", nullptr, nullptr);
  return window != nullptr && dav::Renderer::Create(window);
}

std::string Utf8(uint32_t codePoint) {
  std::string out;
  native::AppendUtf8(out, codePoint);
  return out;
}

enum class Change { kNone, kAddGlyph, kMove };

void DrawText(benchmark::State& state, Change change) {
  if (!std::filesystem::exists(kNotoSansCjk)) {
    state.SkipWithError("fonts-noto-cjk is not installed");
    return;
  }
  if (!EnsureDevice()) {
    state.SkipWithError("no GL device (run under xvfb-run)");
    return;
  }
  dav::FontDescription description;
  description.SetFace(kNotoSansCjk);
  description.height = 22 * 256;
  const uint32_t key = dav::MakeFontCacheKey(dav::RegisterFontDescription(description));
  auto* scene = new dav::Scene("text bench");
  dav::Scene::UpdateAll(0.0f);
  {
    std::string content;
    for (int i = 0; i < kTextLength; ++i)
      content += Utf8(kFirstCharacter + static_cast<uint32_t>(i));
    dav::TextDrawer text;
    text.fontKey = key;
    text.SetText(content);
    text.shadow = true;
    text.outline = true;
    text.outlineWidth = 2;
    text.Draw(nullptr, scene);
    dav::TextDrawer other;
    other.fontKey = key;
    uint32_t next = kFirstCharacter + kTextLength;
    int frames = 0;
    for (auto _ : state) {
      if (change == Change::kMove) text.SetPosition(static_cast<float>(frames % 200), 0.0f);
      if (change == Change::kAddGlyph) {
        state.PauseTiming();
        other.SetText(Utf8(next++));
        other.Draw(nullptr, scene);
        state.ResumeTiming();
      }
      benchmark::DoNotOptimize(text.Draw(nullptr, scene));
      if (++frames % kFramesPerRelease == 0) {
        state.PauseTiming();
        scene->renderList.clear();
        for (int i = 0; i < 3; ++i) scene->EndFrame();
        state.ResumeTiming();
      }
    }
  }
  scene->renderList.clear();
  dav::Scene::DeleteLater(scene);
  dav::Scene::UpdateAll(0.0f);
  dav::FontCache::ClearRegistry();
}

void BM_TextRebuildWhenAGlyphJoinsTheAtlas(benchmark::State& state) {
  DrawText(state, Change::kAddGlyph);
}
void BM_TextDrawUnchanged(benchmark::State& state) { DrawText(state, Change::kNone); }
void BM_TextDrawMoved(benchmark::State& state) { DrawText(state, Change::kMove); }
BENCHMARK(BM_TextRebuildWhenAGlyphJoinsTheAtlas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextDrawUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextDrawMoved)->Unit(benchmark::kMicrosecond);

}  // namespace
