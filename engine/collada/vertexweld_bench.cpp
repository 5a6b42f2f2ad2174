// Merging the vertices of a triangle list read as one vertex per corner:
// a 256 x 256 grid of vertices (65,536 kept) with position, normal and
// texture coordinate, each quad two triangles (390,150 corners).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/collada/vertexweld.h"

namespace dav::collada {
namespace {

constexpr uint32_t kGrid = 256;
constexpr uint32_t kFloatsPerVertex = 8;

std::vector<float> GridCorners() {
  auto vertex = [](uint32_t x, uint32_t y, std::vector<float>* out) {
    const float u = static_cast<float>(x) / (kGrid - 1);
    const float v = static_cast<float>(y) / (kGrid - 1);
    out->insert(out->end(), {u * 100.0f, 0.0f, v * 100.0f, 0.0f, 1.0f, 0.0f, u, v});
  };
  std::vector<float> corners;
  corners.reserve((kGrid - 1) * (kGrid - 1) * 6 * kFloatsPerVertex);
  for (uint32_t y = 0; y + 1 < kGrid; ++y) {
    for (uint32_t x = 0; x + 1 < kGrid; ++x) {
      vertex(x, y, &corners);
      vertex(x + 1, y, &corners);
      vertex(x + 1, y + 1, &corners);
      vertex(x, y, &corners);
      vertex(x + 1, y + 1, &corners);
      vertex(x, y + 1, &corners);
    }
  }
  return corners;
}

void BM_WeldGrid65kVertices(benchmark::State& state) {
  const std::vector<float> corners = GridCorners();
  size_t kept = 0;
  for (auto _ : state) {
    std::vector<float> vertices = corners;
    std::vector<uint32_t> indices = WeldVertices(&vertices, kFloatsPerVertex);
    kept = vertices.size() / kFloatsPerVertex;
    benchmark::DoNotOptimize(indices.data());
  }
  state.counters["kept"] = static_cast<double>(kept);
  state.counters["corners"] = static_cast<double>(corners.size() / kFloatsPerVertex);
}
BENCHMARK(BM_WeldGrid65kVertices)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dav::collada
