// Render-list costs for one frame of 10,000 render objects: instantiating
// them from drawer templates (pooled, with the deletion ring turning), the
// sort alone, and the sort with submission through the GL device (every
// render state set and one draw call per object; the triangles are
// degenerate, so rasterising costs nothing).

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/drawer/drawerbase.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/glrenderer.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/scene.h"
#include "native/window.h"

namespace dav {
namespace {

constexpr int kObjects = 10000;

const char* const kVertexSource = R"(#version 450
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = vec4(aPosition, 1.0); }
)";

const char* const kFragmentSource = R"(#version 450
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oOverglow;
void main() {
  oColor = vec4(1.0);
  oOverglow = vec4(0.0);
}
)";

// A window, a renderer and a program, made once for all benchmarks.
struct Device {
  native::NativeWindow* window = nullptr;
  Renderer* renderer = nullptr;
  std::unique_ptr<CgProgram> vertex;
  std::unique_ptr<CgProgram> fragment;
  Shader shader;
  GeometryPtr geometry;

  static Device* Get() {
    static Device* device = [] {
      auto* d = new Device;
      d->window = native::NativeWindow::Create(64, 48, "render list bench", nullptr, nullptr);
      if (!d->window || !Renderer::Create(d->window)) return d;
      d->renderer = Renderer::GetInstance();
      d->vertex = d->renderer->CreateVertexProgram(kVertexSource, 0);
      d->fragment = d->renderer->CreateFragmentProgram(kFragmentSource, 0);
      d->shader.pipeline = d->renderer->CreateShader(d->vertex.get(), d->fragment.get());
      VertexLayout layout;
      layout.AddAttribute(3, kVertexElementFloat, 0);
      const float vertices[] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
      const uint16_t indices[] = {0, 1, 2};
      d->geometry.reset(new Geometry);
      d->geometry->Build(kPrimitiveTriangles, layout, vertices, 3, indices, 3, 2, d->renderer);
      return d;
    }();
    return device;
  }
};

class BenchDrawer final : public DrawerBase {
 public:
  BenchDrawer(Device* device, int32_t priority, int32_t secondary, bool blend, float z) {
    renderObject.ownedGeometry = device->geometry;
    renderObject.geometry = device->geometry.get();
    renderObject.shader = &device->shader;
    renderObject.priority = priority;
    renderObject.secondaryKey = secondary;
    renderObject.SetPosition({0.0f, 0.0f, z});
    SetBlendMode(blend ? 1 : 0);
  }
};

// 10,000 drawers with priorities in a few layers, mixed blending and
// depths, in a fixed pseudo-random order.
std::vector<std::unique_ptr<BenchDrawer>> MakeDrawers(Device* device) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int32_t> layer(0, 7);
  std::uniform_int_distribution<int32_t> secondary(0, 3);
  std::uniform_real_distribution<float> depth(-1000.0f, -1.0f);
  std::vector<std::unique_ptr<BenchDrawer>> drawers;
  drawers.reserve(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    drawers.push_back(std::make_unique<BenchDrawer>(
        device, layer(random) * 10000, secondary(random), (i % 3) == 0, depth(random)));
  }
  return drawers;
}

void InstantiateAll(const std::vector<std::unique_ptr<BenchDrawer>>& drawers, Scene* scene) {
  for (const auto& drawer : drawers) drawer->Draw(nullptr, scene);
}

// Draw into the scene and end the frame: pooled copies, linking, the ring.
void BM_RenderList_InstantiateAndEndFrame(benchmark::State& state) {
  Device* device = Device::Get();
  if (!device->renderer) {
    state.SkipWithError("no graphics device");
    return;
  }
  auto drawers = MakeDrawers(device);
  auto* scene = new Scene("bench");
  Scene::UpdateAll(0.0f);
  for (auto _ : state) {
    InstantiateAll(drawers, scene);
    scene->renderList.clear();
    EndFrameRenderCore(false);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
  Scene::DeleteLater(scene);
  Scene::UpdateAll(0.0f);
}
BENCHMARK(BM_RenderList_InstantiateAndEndFrame)->Unit(benchmark::kMillisecond);

// Sort (and, with submit, draw) one frame's render list; argument 0 is the
// priority sort, 1 the depth sort.
void RenderListBench(benchmark::State& state, bool submit) {
  Device* device = Device::Get();
  if (!device->renderer) {
    state.SkipWithError("no graphics device");
    return;
  }
  auto drawers = MakeDrawers(device);
  // Invisible objects are sorted but cost no renderer call.
  if (!submit) {
    for (auto& drawer : drawers) drawer->renderObject.visible = false;
  }
  auto* scene = new Scene("bench");
  scene->sortMode = static_cast<int>(state.range(0));
  Camera* camera = scene->CreateCamera("camera");
  Scene::UpdateAll(0.0f);
  device->renderer->SetCamera(camera);
  device->renderer->SetRenderTarget(nullptr, 0);
  for (auto _ : state) {
    state.PauseTiming();
    InstantiateAll(drawers, scene);
    state.ResumeTiming();
    scene->Render(device->renderer);
    state.PauseTiming();
    EndFrameRenderCore(false);
    state.ResumeTiming();
  }
  if (submit) gl::Finish();
  state.SetItemsProcessed(state.iterations() * kObjects);
  device->renderer->SetCamera(nullptr);
  Scene::DeleteLater(scene);
  Scene::UpdateAll(0.0f);
}

void BM_RenderList_Sort(benchmark::State& state) { RenderListBench(state, false); }
void BM_RenderList_SortAndSubmit(benchmark::State& state) { RenderListBench(state, true); }
BENCHMARK(BM_RenderList_Sort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderList_SortAndSubmit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dav
