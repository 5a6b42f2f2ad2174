// Per-frame costs of pooled render objects, without a device: taking and
// giving back thousands of blocks from the render-object pool, and
// instantiating a drawer template into pooled render objects linked under
// one parent (allocation, assignment with its block comparisons, linking,
// deletion), as drawers do every frame.

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/scenegraph/blockpool.h"
#include "engine/scenegraph/renderobject.h"

namespace dav {
namespace {

// One frame: `count` blocks taken, then all given back.
void BM_BlockPool_AllocateAndFreeFrame(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  BlockPool pool(sizeof(RenderObject));
  std::vector<void*> blocks(count);
  for (auto _ : state) {
    for (size_t i = 0; i < count; ++i) blocks[i] = pool.Allocate();
    benchmark::DoNotOptimize(blocks.data());
    for (size_t i = 0; i < count; ++i) pool.Free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BlockPool_AllocateAndFreeFrame)->Arg(1000)->Arg(4000)->Arg(10000);

// One frame of instances: `count` pooled render objects assigned from a
// template and linked under a parent, then deleted. With argument 1 the
// template carries a colour matrix and a fog block, which every instance
// copies into blocks of its own; with 0 it has none.
void BM_RenderObject_InstantiateFrame(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  RenderObject templateObject;
  templateObject.ownedGeometry.reset(new Geometry);
  templateObject.geometry = templateObject.ownedGeometry.get();
  templateObject.material.samplers.resize(2);
  templateObject.SetBlendMode(1);
  if (state.range(1) != 0) {
    math::Matrix4x4 tint;
    tint.m[0] = 0.5f;
    templateObject.SetColorMatrix(tint);
    FogParameter fog;
    fog.enable = true;
    templateObject.SetFogParameter(fog);
  }
  RenderNode parent;
  std::vector<RenderObject*> instances(count);
  for (auto _ : state) {
    for (size_t i = 0; i < count; ++i) {
      auto* instance = new RenderObject;
      *instance = templateObject;
      parent.AddChild(instance);
      instances[i] = instance;
    }
    benchmark::DoNotOptimize(instances.data());
    for (size_t i = 0; i < count; ++i) delete instances[i];
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderObject_InstantiateFrame)
    ->ArgsProduct({{1000, 4000, 10000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dav
