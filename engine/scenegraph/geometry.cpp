#include "engine/scenegraph/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "engine/scenegraph/blockpool.h"
#include "native/log.h"

namespace dav {
namespace {

// Immortal, so blocks freed during static destruction still find it; its
// free blocks go back to the heap when the process exits.
BlockPool& Pool() {
  static BlockPool* pool = new BlockPool(sizeof(Geometry));
  return *pool;
}

struct PoolReleaseAtExit {
  ~PoolReleaseAtExit() { Pool().Release(); }
} g_releaseAtExit;

// Index `position` of an index array of `size`-byte little-endian values.
uint32_t ReadIndex(const void* data, uint32_t position, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data) + uint64_t{position} * size;
  uint32_t value = 0;
  for (uint32_t b = 0; b < size; ++b) value |= uint32_t{bytes[b]} << (8 * b);
  return value;
}

// The position of the first index that names no vertex, or -1.
int64_t FindIndexOutOfRange(const void* data, uint32_t count, uint32_t size, uint32_t vertices) {
  for (uint32_t i = 0; i < count; ++i) {
    if (ReadIndex(data, i, size) >= vertices) return i;
  }
  return -1;
}

// The box of the positions (semantic 0, two to four floats; a missing z is
// 0, a missing w 1) into min and max; false without such positions, when
// one is not finite or has a w other than 1.
bool PositionBounds(const VertexLayout& layout, const void* data, uint32_t count, float* min,
                    float* max) {
  const VertexAttribute* position = nullptr;
  for (uint32_t a = 0; a < layout.count && a < VertexLayout::kMaxAttributes; ++a) {
    if (layout.attributes[a].semantic == 0) position = &layout.attributes[a];
  }
  if (!position || position->type != kVertexElementFloat || position->count < 2 ||
      position->count > 4 || count == 0 || !data ||
      position->offset + position->count * sizeof(float) > layout.stride) {
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(data) + position->offset;
  for (int k = 0; k < 3; ++k) {
    min[k] = std::numeric_limits<float>::infinity();
    max[k] = -std::numeric_limits<float>::infinity();
  }
  for (uint32_t i = 0; i < count; ++i) {
    float p[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(p, bytes + uint64_t{i} * layout.stride, position->count * sizeof(float));
    if (p[3] != 1.0f) return false;
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(p[k])) return false;
      min[k] = std::min(min[k], p[k]);
      max[k] = std::max(max[k], p[k]);
    }
  }
  return true;
}

}  // namespace

const VertexLayout& GetPositionVertexLayout() {
  static const VertexLayout layout = [] {
    VertexLayout l;
    l.AddAttribute(3, kVertexElementFloat, 0);
    return l;
  }();
  return layout;
}

const VertexLayout& GetImguiVertexLayout() {
  static const VertexLayout layout = [] {
    VertexLayout l;
    l.AddAttribute(2, kVertexElementFloat, 0);
    l.AddAttribute(2, kVertexElementFloat, 8);
    l.AddAttribute(1, kVertexElementFloat, 6);
    return l;
  }();
  return layout;
}

const VertexLayout& GetVertexColorVertexLayout() {
  static const VertexLayout layout = [] {
    VertexLayout l;
    l.AddAttribute(3, kVertexElementFloat, 0);
    l.AddAttribute(4, kVertexElementFloat, 3);
    return l;
  }();
  return layout;
}

const VertexLayout& GetSpriteVertexLayout() {
  static const VertexLayout layout = [] {
    VertexLayout l;
    l.AddAttribute(3, kVertexElementFloat, 0);
    l.AddAttribute(4, kVertexElementFloat, 3);
    l.AddAttribute(2, kVertexElementFloat, 8);
    return l;
  }();
  return layout;
}

Geometry::Geometry(uint32_t primitiveKind, const std::vector<SpriteVertex>& vertices,
                   const std::vector<uint16_t>& indices, Renderer* renderer) {
  Build(primitiveKind, GetSpriteVertexLayout(), vertices.data(),
        static_cast<uint32_t>(vertices.size()), indices.data(),
        static_cast<uint32_t>(indices.size()), sizeof(uint16_t), renderer);
}

GeometryPtr Geometry::BuildFromSpriteVertices(uint32_t primitive,
                                              const std::vector<SpriteVertex>& vertices,
                                              const std::vector<uint16_t>& indices,
                                              Renderer* renderer) {
  // A throw while building gives the block back (and the unique pointers
  // of the half-built geometry delete its device buffers).
  GeometryPtr geometry(new Geometry);
  if (!geometry->Build(primitive, GetSpriteVertexLayout(), vertices.data(),
                       static_cast<uint32_t>(vertices.size()), indices.data(),
                       static_cast<uint32_t>(indices.size()), sizeof(uint16_t), renderer)) {
    return nullptr;
  }
  return geometry;
}

GeometryPtr Geometry::BuildFromImguiCommand(uint32_t primitive, const void* vertices,
                                            uint32_t vertexCount, const uint16_t* indices,
                                            uint32_t indexCount, Renderer* renderer) {
  GeometryPtr geometry(new Geometry);
  if (!geometry->Build(primitive, GetImguiVertexLayout(), vertices, vertexCount, indices,
                       indexCount, sizeof(uint16_t), renderer)) {
    return nullptr;
  }
  return geometry;
}

GeometryPtr Geometry::BuildFromVertexColorVertices(uint32_t primitive,
                                                   const std::vector<VertexColorVertex>& vertices,
                                                   const std::vector<uint16_t>& indices,
                                                   Renderer* renderer) {
  GeometryPtr geometry(new Geometry);
  if (!geometry->Build(primitive, GetVertexColorVertexLayout(), vertices.data(),
                       static_cast<uint32_t>(vertices.size()), indices.data(),
                       static_cast<uint32_t>(indices.size()), sizeof(uint16_t), renderer)) {
    return nullptr;
  }
  return geometry;
}

Geometry::~Geometry() = default;

bool Geometry::Build(uint32_t primitiveKind, const VertexLayout& vertexLayout,
                     const void* vertexData, uint32_t vertices, const void* indexData,
                     uint32_t indices, uint32_t bytesPerIndex, Renderer* renderer) {
  constexpr uint64_t kMaxBytes = std::numeric_limits<uint32_t>::max();
  if (bytesPerIndex != 0 && bytesPerIndex != 1 && bytesPerIndex != 2 && bytesPerIndex != 4) {
    native::Log("## dav::Geometry::Build - index size %u is not 0, 1, 2 or 4\n", bytesPerIndex);
    return false;
  }
  const uint64_t vertexBytes = uint64_t{vertices} * vertexLayout.stride;
  const uint64_t indexBytes = uint64_t{indices} * bytesPerIndex;
  if (vertexBytes > kMaxBytes || indexBytes > kMaxBytes) {
    native::Log(
        "## dav::Geometry::Build - %u vertices of %u bytes or %u indices of %u bytes are "
        "too large\n",
        vertices, vertexLayout.stride, indices, bytesPerIndex);
    return false;
  }
  if ((vertexBytes != 0 && !vertexData) || (indexBytes != 0 && !indexData)) {
    native::Log("## dav::Geometry::Build - %s data missing (%u vertices, %u indices)\n",
                vertexBytes != 0 && !vertexData ? "vertex" : "index", vertices, indices);
    return false;
  }
  // An index past the vertices would make the device read outside the
  // vertex buffer.
  if (indexBytes != 0) {
    const int64_t bad = FindIndexOutOfRange(indexData, indices, bytesPerIndex, vertices);
    if (bad >= 0) {
      const auto position = static_cast<uint32_t>(bad);
      native::Log("## dav::Geometry::Build - index %u at position %u is beyond the %u vertices\n",
                  ReadIndex(indexData, position, bytesPerIndex), position, vertices);
      return false;
    }
  }
  primitive = primitiveKind;
  layout = vertexLayout;
  vertexCount = vertices;
  stride = vertexLayout.stride;
  indexCount = indices;
  indexSize = bytesPerIndex;
  hasBounds = PositionBounds(layout, vertexData, vertexCount, boundsMin, boundsMax);
  std::unique_ptr<VertexBuffer> newVertices;
  std::unique_ptr<IndexBuffer> newIndices;
  if (renderer) {
    renderer->CreateGeometryBuffers(vertexData, vertexCount * stride, &layout, &newVertices,
                                    indexData, indexCount * indexSize, &newIndices);
  }
  vertexBuffer = std::move(newVertices);
  indexBuffer = std::move(newIndices);
  if (keepData) {
    const auto* v = static_cast<const uint8_t*>(vertexData);
    const auto* i = static_cast<const uint8_t*>(indexData);
    this->vertexData.assign(v, v + vertexBytes);
    this->indexData.assign(i, i + indexBytes);
  }
  return true;
}

void* Geometry::operator new(size_t size) {
  if (size > Pool().GetBlockSize()) return ::operator new(size);
  return Pool().Allocate();
}

void Geometry::operator delete(void* block, size_t size) {
  if (!block) return;
  if (size > Pool().GetBlockSize()) {
    ::operator delete(block);
    return;
  }
  Pool().Free(block);
}

void Geometry::ReleasePool() { Pool().Release(); }

BlockPool& Geometry::GetPool() { return Pool(); }

}  // namespace dav
