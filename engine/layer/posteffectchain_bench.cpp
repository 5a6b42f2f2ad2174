// The post-effect chain of a 1280 x 720 off-screen layer under the
// software renderer: one frame renders a full-screen gradient into the
// layer and runs its chain. The baseline (passes:none) renders the layer
// alone; the others add the glow pass, the Gaussian blur pass, or every
// pass at once (overglow needs a mask target, which an off-screen layer
// has not, so it stays out).

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/drawer/fullscreenquad.h"
#include "engine/layer/layer.h"
#include "engine/layer/offscreenlayer.h"
#include "engine/layer/view.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/renderer.h"
#include "engine/scenegraph/scene.h"
#include "native/window.h"

namespace dav {
namespace {

constexpr float kWidth = 1280.0f;
constexpr float kHeight = 720.0f;

enum Passes { kNone = 0, kGlow = 1, kBlur = 2, kAll = 3 };

void Configure(Layer& layer, int passes) {
  const bool all = passes == kAll;
  layer.glow.enable = all || passes == kGlow;
  layer.blurFilter.enable = all || passes == kBlur;
  layer.afterimage.enable = all;
  layer.concentratedBlur.enable = all;
  layer.concentratedBlur.amount = 50.0f;
  layer.vignetting.enable = all;
  layer.windBlur.enable = all;
  layer.flip = all;
  layer.fxaa = all;
}

void BM_PostEffectChain(benchmark::State& state) {
  native::NativeWindow* window = native::NativeWindow::Create(
      static_cast<int>(kWidth), static_cast<int>(kHeight), "chain bench", nullptr, nullptr);
  if (!window) {
    state.SkipWithError("no window");
    return;
  }
  window->Show();
  if (!DrawManager::Initialize(window, {kWidth, kHeight})) {
    DrawManager::Finalize();
    native::NativeWindow::Destroy(window);
    state.SkipWithError("no graphics device");
    return;
  }
  DrawManager::SetWindowSize({kWidth, kHeight}, 1);
  DrawManager::SetGlowEnabled(true);
  DrawManager::SetBlurFilterEnabled(true);
  DrawManager::SetAfterimageEnabled(true);
  DrawManager::SetConcentratedBlurEnabled(true);
  Renderer* renderer = Renderer::GetInstance();
  {
    const uint8_t white[4] = {255, 255, 255, 255};
    Texture texture(renderer->CreateTexture(0, 1, 1, white, sizeof(white), 0, 0));
    FullScreenQuad gradient;
    gradient.textureBinding.texture = &texture;
    gradient.cornerColors.Reset(4);
    const float colors[4][4] = {{1, 1, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 4; ++k) gradient.cornerColors.colors[i][k] = colors[i][k];
    }
    OffscreenLayer* offscreen = OffscreenLayer::Create(0, 0, kWidth, kHeight, false, false);
    Configure(*offscreen->GetLayer(), static_cast<int>(state.range(0)));
    const auto frame = [&] {
      offscreen->GetLayer()->Draw(&gradient);
      offscreen->RequestDraw();
      DrawManager::Update(1.0f / 60.0f);
      DrawManager::Draw();
      renderer->EndFrame();  // present; waits for the GPU's frame
      Scene::EndFrameAll();
      OffscreenLayer::EndFrame();
    };
    // Programs are compiled and pool layers made on first use: one frame
    // before the clock runs.
    frame();
    for (auto _ : state) frame();
    OffscreenLayer::Release(offscreen);
    DrawManager::Draw();
    renderer->EndFrame();
    Scene::EndFrameAll();
    OffscreenLayer::EndFrame();
  }
  DrawManager::Finalize();
  native::NativeWindow::Destroy(window);
}
BENCHMARK(BM_PostEffectChain)
    ->ArgName("passes")
    ->Arg(kNone)
    ->Arg(kGlow)
    ->Arg(kBlur)
    ->Arg(kAll)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace dav
