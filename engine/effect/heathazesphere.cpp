#include "engine/effect/heathazesphere.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/renderer/shaderset.h"

namespace dav {
namespace {

std::atomic<uint32_t> heatHazeListBit{0};

void PauseProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

constexpr float kPi = 3.14159265f;
constexpr uint8_t kStencilAlways = 7;
constexpr uint8_t kStencilKeep = 0;
constexpr uint8_t kStencilReplace = 2;
constexpr uint32_t kStencilMaskByte = 0xFF;
constexpr int kPremultipliedBlend = 1;

// A unit sphere of (stacks + 1) rings of (slices + 1) vertices, the seam
// and the poles repeated, as 16-bit indexed triangles.
void BuildUnitSphere(std::vector<float>* positions, std::vector<uint16_t>* indices) {
  const uint32_t slices = HeatHazeSphere::kSlices;
  const uint32_t stacks = HeatHazeSphere::kStacks;
  for (uint32_t stack = 0; stack <= stacks; ++stack) {
    const float polar = kPi * static_cast<float>(stack) / static_cast<float>(stacks);
    for (uint32_t slice = 0; slice <= slices; ++slice) {
      const float azimuth = 2.0f * kPi * static_cast<float>(slice) / static_cast<float>(slices);
      positions->push_back(std::sin(polar) * std::cos(azimuth));
      positions->push_back(std::cos(polar));
      positions->push_back(std::sin(polar) * std::sin(azimuth));
    }
  }
  for (uint32_t stack = 0; stack < stacks; ++stack) {
    for (uint32_t slice = 0; slice < slices; ++slice) {
      const auto a = static_cast<uint16_t>(stack * (slices + 1) + slice);
      const auto b = static_cast<uint16_t>(a + slices + 1);
      indices->insert(indices->end(), {a, b, static_cast<uint16_t>(a + 1)});
      indices->insert(indices->end(),
                      {static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(b + 1)});
    }
  }
}

// Never destroyed with the process's statics: its device buffers may only
// go while the renderer is there, which ReleaseSharedGeometry's caller
// knows.
GeometryPtr& SharedSphere() {
  static auto* sphere = new GeometryPtr;
  return *sphere;
}

GeometryPtr BuildSphereGeometry() {
  std::vector<float> positions;
  std::vector<uint16_t> indices;
  BuildUnitSphere(&positions, &indices);
  GeometryPtr geometry(new Geometry);
  if (!geometry->Build(kPrimitiveTriangles, GetPositionVertexLayout(), positions.data(),
                       static_cast<uint32_t>(positions.size() / 3), indices.data(),
                       static_cast<uint32_t>(indices.size()), sizeof(uint16_t)) ||
      !geometry->vertexBuffer)
    return nullptr;
  return geometry;
}

}  // namespace

bool HeatHazeSphere::BuildSharedGeometry() {
  if (!SharedSphere()) SharedSphere() = BuildSphereGeometry();
  return SharedSphere() != nullptr;
}

void HeatHazeSphere::ReleaseSharedGeometry() { SharedSphere().reset(); }

bool HeatHazeSphere::HasSharedGeometry() { return SharedSphere() != nullptr; }

HeatHazeSphere::HeatHazeSphere() {
  SetColor(0.0f, 0.0f, 0.0f, 0.0f);
  SetBlendMode(kPremultipliedBlend);
  RenderState& s = renderObject.renderState;
  s.m_cull_face_enable = false;  // the marker holds from inside the sphere too
  s.m_stencil_test_enable = true;
  SetStencilFunc(kStencilAlways, kStencilMark, kStencilMaskByte);
  SetStencilOp(kStencilKeep, kStencilKeep, kStencilReplace);
}

void HeatHazeSphere::SetRadius(float radius) { SetExtent({radius, radius, radius}); }

void HeatHazeSphere::SetExtent(const math::Scale3& radii) {
  if (renderObject.scale == radii) return;
  renderObject.SetTransform(renderObject.position, renderObject.orientation, radii);
}

void HeatHazeSphere::Update() {
  if (!renderObject.geometry) {
    GeometryPtr geometry = SharedSphere() ? SharedSphere() : BuildSphereGeometry();
    if (geometry) {
      renderObject.ownedGeometry = geometry;
      renderObject.geometry = geometry.get();
    }
  }
  renderObject.shader = GetSimpleShaderProgram(renderObject);
  DrawerBase::Update();
  if (!renderObject.geometry || !renderObject.shader) MarkDirty();
}

HeatHazeListLock::HeatHazeListLock() {
  for (int attempt = 0; heatHazeListBit.fetch_or(1u, std::memory_order_acquire) & 1u; ++attempt) {
    if (attempt < 4) continue;
    if (attempt < 16) {
      PauseProcessor();
    } else if (attempt < 32) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

HeatHazeListLock::~HeatHazeListLock() { heatHazeListBit.fetch_and(~1u, std::memory_order_release); }

}  // namespace dav
