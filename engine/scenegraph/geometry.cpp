#include "engine/scenegraph/geometry.h"

#include <new>

#include "engine/scenegraph/blockpool.h"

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

}  // namespace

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

Geometry::~Geometry() = default;

void Geometry::Build(uint32_t primitiveKind, const VertexLayout& vertexLayout,
                     const void* vertexData, uint32_t vertices, const void* indexData,
                     uint32_t indices, uint32_t bytesPerIndex, Renderer* renderer) {
  primitive = primitiveKind;
  layout = vertexLayout;
  vertexCount = vertices;
  stride = vertexLayout.stride;
  indexCount = indices;
  indexSize = bytesPerIndex;
  std::unique_ptr<VertexBuffer> newVertices;
  std::unique_ptr<IndexBuffer> newIndices;
  if (renderer) {
    renderer->CreateGeometryBuffers(vertexData, vertexCount * stride, &layout, &newVertices,
                                    indexData, indexCount * indexSize, &newIndices);
  }
  vertexBuffer = std::move(newVertices);
  indexBuffer = std::move(newIndices);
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
