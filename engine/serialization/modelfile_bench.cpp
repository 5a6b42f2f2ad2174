// Loading a model file of one 50,000-vertex mesh (position and colour per
// vertex, 16-bit indices of 50,000 triangles) from memory: the archive
// decoding and the building of the scene. No device is made, so no buffer
// upload is measured.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/drawer/modeldrawer.h"
#include "engine/scenegraph/scene.h"
#include "engine/serialization/modelfile.h"

namespace dav {
namespace {

constexpr uint32_t kVertices = 50000;
constexpr uint32_t kTriangles = 50000;

std::vector<uint8_t> BigModelFile() {
  auto* scene = new Scene("big");
  std::vector<VertexColorVertex> vertices(kVertices);
  for (uint32_t i = 0; i < kVertices; ++i) {
    vertices[i] = {
        static_cast<float>(i % 250), static_cast<float>(i / 250), 0.5f, 1, 0.5f, 0.25f, 1};
  }
  std::vector<uint16_t> indices(kTriangles * 3);
  for (uint32_t t = 0; t < kTriangles; ++t) {
    for (uint32_t k = 0; k < 3; ++k)
      indices[t * 3 + k] = static_cast<uint16_t>((t + k) % kVertices);
  }
  GeometryPtr geometry(new Geometry);
  geometry->keepData = true;
  geometry->Build(kPrimitiveTriangles, GetVertexColorVertexLayout(), vertices.data(), kVertices,
                  indices.data(), static_cast<uint32_t>(indices.size()), 2, nullptr);
  auto* object = new RenderObject;
  object->geometry = geometry.get();
  object->ownedGeometry = geometry;
  scene->renderObjects.push_back(object);
  scene->GetRoot()->AddChild(object);
  ModelDrawer drawer;
  drawer.SetScene(scene);
  return WriteModel(drawer);
}

void BM_LoadModel50kVertices(benchmark::State& state) {
  const std::vector<uint8_t> file = BigModelFile();
  state.counters["fileBytes"] = static_cast<double>(file.size());
  for (auto _ : state) {
    ModelDrawer drawer;
    benchmark::DoNotOptimize(ReadModel(file.data(), file.size(), &drawer));
  }
  Scene::UpdateAll(0.0f);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_LoadModel50kVertices)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dav
