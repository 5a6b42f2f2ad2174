// One empty frame of the draw manager at the 1920 x 1080 design
// resolution in a window of the same size: the scene update, the draw of
// every default layer (clearing the two multisampled 3-D targets, the 2-D
// target, composing the screen and fitting it into the window) and the
// present, which waits for the GPU.
//
//   EmptyFrame/ms:1     as the game runs it (3-D targets multisampled)
//   EmptyFrame/ms:0     multisampling switched off (the anti-aliasing option)
//   EmptyFramePaced     with DrawManager::EndFrame, which also paces the
//                       frame to 59.94 Hz when the swap does not wait
//
// The unpaced variants end the frame by hand (present, deletion rings) so
// that the frame limiter does not hide the cost.

#include <benchmark/benchmark.h>

#include "engine/layer/offscreenlayer.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/renderer.h"
#include "engine/scenegraph/scene.h"
#include "native/window.h"

namespace dav {
namespace {

constexpr float kWidth = 1920.0f;
constexpr float kHeight = 1080.0f;

// Graphics on a shown full-size window for the length of one benchmark.
class Graphics {
 public:
  Graphics() {
    window_ = native::NativeWindow::Create(static_cast<int>(kWidth), static_cast<int>(kHeight),
                                           "draw manager bench", nullptr, nullptr);
    if (!window_) return;
    window_->Show();
    ok_ = DrawManager::Initialize(window_, {kWidth, kHeight});
    if (ok_) DrawManager::SetWindowSize({kWidth, kHeight}, 1);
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

void BM_EmptyFrame(benchmark::State& state) {
  Graphics graphics;
  if (!graphics.ok()) {
    state.SkipWithError("no graphics device");
    return;
  }
  DrawManager::SetMultisampleEnabled(state.range(0) != 0);
  Renderer* renderer = Renderer::GetInstance();
  double gpuMs = 0.0;
  for (auto _ : state) {
    DrawManager::Update(1.0f / 60.0f);
    DrawManager::Draw();
    renderer->EndFrame();  // present; waits for the GPU's frame
    Scene::EndFrameAll();
    OffscreenLayer::EndFrame();
    gpuMs += renderer->GetGpuFrameTime();
  }
  state.counters["gpu_ms"] = benchmark::Counter(gpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EmptyFrame)
    ->ArgName("ms")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_EmptyFramePaced(benchmark::State& state) {
  Graphics graphics;
  if (!graphics.ok()) {
    state.SkipWithError("no graphics device");
    return;
  }
  for (auto _ : state) {
    DrawManager::Update(1.0f / 60.0f);
    DrawManager::Draw();
    DrawManager::EndFrame();
  }
}
BENCHMARK(BM_EmptyFramePaced)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace dav
