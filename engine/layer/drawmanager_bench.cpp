// One idle frame of the draw manager at the 1920 x 1080 design
// resolution in a window of the same size: the scene update, the draw of
// every default layer with nothing drawn into any of them (the 3-D pair,
// the 2-D layer, the screen composition and the display fit) and the
// present, which waits for the GPU; against it a bare clear and present
// of the same window.
//
//   EmptyFrame/ms:1/skip:1  as the game runs it (3-D targets multisampled,
//                           unchanged work left out)
//   EmptyFrame/ms:0/skip:1  multisampling switched off (the anti-aliasing
//                           option)
//   EmptyFrame/ms:*/skip:0  every layer cleared, resolved and composited
//                           in full each frame (View::SetSkipUnchanged)
//   ContentFrame/bound:1/ms:*
//                           a frame with content: a quad over the centre
//                           quarter of the 3-D default layer under a
//                           half-transparent quad over the whole 2-D
//                           layer, the 3-D layer multisampled (ms:1) or
//                           anti-aliased by FXAA instead (ms:0, as the
//                           game's anti-aliasing option pairs them), passes
//                           bounded by where something is drawn
//                           (View::SetBoundContent)
//   ContentFrame/bound:0/ms:*  the same with every pass over its whole target
//   PanelFrame/window:*/skip:*
//                           a 2-D screen alone (a menu): a half-transparent
//                           quad over the whole 2-D layer, in a window of the
//                           design size (window:1920, the screen composed
//                           straight into it) or of half of it (window:960,
//                           the display scaling the screen's image), with
//                           unchanged work left out (skip:1: the one image
//                           writes the window whole, no clear) or not
//   ClearAndPresent         the window cleared and presented, nothing else
//   EmptyFramePaced         with DrawManager::EndFrame, which also paces the
//                           frame to 59.94 Hz when the swap does not wait
//                           (after kWarmUpFrames untimed frames: the mean
//                           period should be 16.683 ms)
//
// The unpaced variants end the frame by hand (present, deletion rings) so
// that the frame limiter does not hide the cost. The counter all_cpu_ms is
// the CPU time of the whole process per frame (the software renderer's
// threads included); gpu_ms the device's own frame time.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "engine/drawer/fullscreenquad.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/offscreenlayer.h"
#include "engine/layer/view.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/renderer.h"
#include "engine/scenegraph/scene.h"
#include "native/window.h"

namespace dav {
namespace {

constexpr float kWidth = 1920.0f;
constexpr float kHeight = 1080.0f;
constexpr int kWarmUpFrames = 30;

// Graphics on a shown full-size window for the length of one benchmark.
class Graphics {
 public:
  explicit Graphics(float windowWidth = kWidth, float windowHeight = kHeight) {
    window_ =
        native::NativeWindow::Create(static_cast<int>(windowWidth), static_cast<int>(windowHeight),
                                     "draw manager bench", nullptr, nullptr);
    if (!window_) return;
    window_->Show();
    ok_ = DrawManager::Initialize(window_, {kWidth, kHeight});
    if (ok_) DrawManager::SetWindowSize({windowWidth, windowHeight}, 1);
  }
  ~Graphics() {
    DrawManager::Finalize();
    if (window_) native::NativeWindow::Destroy(window_);
  }
  bool ok() const { return ok_; }

 private:
  native::NativeWindow* window_ = nullptr;
  bool ok_ = false;
};

// CPU seconds of every thread of the process so far.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void SetCounters(benchmark::State& state, double cpuSeconds, double gpuMs) {
  state.counters["all_cpu_ms"] =
      benchmark::Counter(cpuSeconds * 1000.0, benchmark::Counter::kAvgIterations);
  state.counters["gpu_ms"] = benchmark::Counter(gpuMs, benchmark::Counter::kAvgIterations);
}

// One frame of the draw manager without its pacing: update, draw, present
// (waiting for the GPU's frame) and the frame's end.
void UnpacedFrame(Renderer* renderer) {
  DrawManager::Update(1.0f / 60.0f);
  DrawManager::Draw();
  renderer->EndFrame();
  Scene::EndFrameAll();
  OffscreenLayer::EndFrame();
}

// Times `frame` once per iteration, with the process CPU and GPU time per
// frame as counters.
template <typename Frame>
void TimeFrames(benchmark::State& state, Renderer* renderer, Frame frame) {
  double gpuMs = 0.0;
  const double cpuStart = ProcessCpuSeconds();
  for (auto _ : state) {
    frame();
    gpuMs += renderer->GetGpuFrameTime();
  }
  SetCounters(state, ProcessCpuSeconds() - cpuStart, gpuMs);
}

void BM_EmptyFrame(benchmark::State& state) {
  Graphics graphics;
  if (!graphics.ok()) {
    state.SkipWithError("no graphics device");
    return;
  }
  DrawManager::SetMultisampleEnabled(state.range(0) != 0);
  View::SetSkipUnchanged(state.range(1) != 0);
  Renderer* renderer = Renderer::GetInstance();
  TimeFrames(state, renderer, [&] { UnpacedFrame(renderer); });
  View::SetSkipUnchanged(true);
}
BENCHMARK(BM_EmptyFrame)
    ->ArgNames({"ms", "skip"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ContentFrame(benchmark::State& state) {
  Graphics graphics;
  if (!graphics.ok()) {
    state.SkipWithError("no graphics device");
    return;
  }
  View::SetBoundContent(state.range(0) != 0);
  const bool multisample = state.range(1) != 0;
  DrawManager::SetMultisampleEnabled(multisample);
  Renderer* renderer = Renderer::GetInstance();
  const uint8_t white[4] = {255, 255, 255, 255};
  Texture texture(renderer->CreateTexture(0, 1, 1, white, sizeof(white), 0, 0));
  FullScreenQuad object;
  object.textureBinding.texture = &texture;
  object.halfSize[0] = object.halfSize[1] = 0.5f;
  FullScreenQuad panel;
  panel.textureBinding.texture = &texture;
  panel.SetColor(0.5f, 0.5f, 0.5f, 0.5f);
  Layer* layer3d = DrawManager::Get3dLayers().defaultLayer;
  Layer* layer2d = DrawManager::Get2dLayer().layer;
  layer3d->fxaa = !multisample;
  auto frame = [&] {
    layer3d->Draw(&object);
    layer2d->Draw(&panel);
    UnpacedFrame(renderer);
  };
  // The first frames compile the programs.
  for (int i = 0; i < 3; ++i) frame();
  TimeFrames(state, renderer, frame);
  layer3d->fxaa = false;
  object.ReleaseDeviceObjects();
  panel.ReleaseDeviceObjects();
  View::SetBoundContent(true);
}
BENCHMARK(BM_ContentFrame)
    ->ArgNames({"bound", "ms"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PanelFrame(benchmark::State& state) {
  const auto windowWidth = static_cast<float>(state.range(0));
  Graphics graphics(windowWidth, windowWidth * kHeight / kWidth);
  if (!graphics.ok()) {
    state.SkipWithError("no graphics device");
    return;
  }
  View::SetSkipUnchanged(state.range(1) != 0);
  Renderer* renderer = Renderer::GetInstance();
  const uint8_t white[4] = {255, 255, 255, 255};
  Texture texture(renderer->CreateTexture(0, 1, 1, white, sizeof(white), 0, 0));
  FullScreenQuad panel;
  panel.textureBinding.texture = &texture;
  panel.SetColor(0.5f, 0.5f, 0.5f, 0.5f);
  Layer* layer2d = DrawManager::Get2dLayer().layer;
  auto frame = [&] {
    layer2d->Draw(&panel);
    UnpacedFrame(renderer);
  };
  for (int i = 0; i < 3; ++i) frame();
  TimeFrames(state, renderer, frame);
  panel.ReleaseDeviceObjects();
  View::SetSkipUnchanged(true);
}
BENCHMARK(BM_PanelFrame)
    ->ArgNames({"window", "skip"})
    ->Args({1920, 1})
    ->Args({1920, 0})
    ->Args({960, 1})
    ->Args({960, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The least a frame can cost: the window cleared and presented, with the
// same frame bracket (GPU timestamps, flush, present, wait) as a frame of
// the draw manager.
void BM_ClearAndPresent(benchmark::State& state) {
  Graphics graphics;
  if (!graphics.ok()) {
    state.SkipWithError("no graphics device");
    return;
  }
  Renderer* renderer = Renderer::GetInstance();
  const float viewport[4] = {0.0f, 0.0f, kWidth, kHeight};
  const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  TimeFrames(state, renderer, [&] {
    renderer->BeginFrame();
    renderer->SetRenderTarget(nullptr, 0);
    renderer->SetViewport(viewport);
    renderer->SetClearColor(black);
    renderer->Clear(kClearColor | kClearDepth | kClearStencil);
    renderer->EndFrame();
  });
}
BENCHMARK(BM_ClearAndPresent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmptyFramePaced(benchmark::State& state) {
  Graphics graphics;
  if (!graphics.ok()) {
    state.SkipWithError("no graphics device");
    return;
  }
  Renderer* renderer = Renderer::GetInstance();
  // The first frames of a new device compile shaders and map buffers; the
  // pacing is measured once they are past.
  for (int i = 0; i < kWarmUpFrames; ++i) {
    DrawManager::Update(1.0f / 60.0f);
    DrawManager::DrawAndEndFrame();
  }
  TimeFrames(state, renderer, [] {
    DrawManager::Update(1.0f / 60.0f);
    DrawManager::Draw();
    DrawManager::EndFrame();
  });
}
BENCHMARK(BM_EmptyFramePaced)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace dav
