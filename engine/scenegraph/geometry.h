#pragma once
// The vertex and index data one render object draws, held in device
// buffers made by the renderer. Geometries come from a block pool of their
// own (operator new/delete) and are normally shared by render objects
// through std::shared_ptr<Geometry> (make it with `new`, not make_shared,
// so the block comes from the pool).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer/devicebuffer.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/vertexlayout.h"

namespace dav {

class BlockPool;

// One vertex of the sprite layout (textured quads, texts, split sprites,
// full-screen quads): position, premultiplied colour, texture coordinate.
struct SpriteVertex {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(SpriteVertex) == 36, "the sprite layout's stride is 36 bytes");

// One vertex of the vertex-colour layout (rectangles, polygons): position
// and premultiplied colour.
struct VertexColorVertex {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};
static_assert(sizeof(VertexColorVertex) == 28, "the vertex-colour layout's stride is 28 bytes");

// The sprite layout: 3 floats at semantic 0 (position), 4 floats at 3
// (colour), 2 floats at 8 (texture coordinate); stride 36. Built once.
const VertexLayout& GetSpriteVertexLayout();
// The vertex-colour layout: 3 floats at semantic 0, 4 floats at 3;
// stride 28. Built once.
const VertexLayout& GetVertexColorVertexLayout();
// The position layout: 3 floats at semantic 0; stride 12. Built once.
const VertexLayout& GetPositionVertexLayout();

// One debug-UI vertex (20 bytes, the debug UI's own vertex record):
// position, texture coordinate, colour as four bytes r, g, b, a from the
// low byte up.
struct ImguiVertex {
  float x = 0.0f, y = 0.0f;
  float u = 0.0f, v = 0.0f;
  uint32_t color = 0;
};
static_assert(sizeof(ImguiVertex) == 20, "the debug-UI vertex is 20 bytes");

// The debug-UI layout: 2 floats at semantic 0, 2 floats at semantic 8, one
// 32-bit packed colour (declared as a float) at semantic 6; stride 20.
// Built once.
const VertexLayout& GetImguiVertexLayout();

class Geometry {
 public:
  Geometry() = default;
  // Builds from sprite vertices and 16-bit indices (index size 2, also
  // when there are no indices).
  Geometry(uint32_t primitive, const std::vector<SpriteVertex>& vertices,
           const std::vector<uint16_t>& indices, Renderer* renderer = Renderer::GetInstance());
  // The same in a block of the geometry pool, ready to share; null when
  // Build refuses the data (an index past the vertices).
  static std::shared_ptr<Geometry> BuildFromSpriteVertices(
      uint32_t primitive, const std::vector<SpriteVertex>& vertices,
      const std::vector<uint16_t>& indices, Renderer* renderer = Renderer::GetInstance());
  // A pooled geometry of vertex-colour vertices and 16-bit indices (index
  // size 2); null when Build refuses the data.
  static std::shared_ptr<Geometry> BuildFromVertexColorVertices(
      uint32_t primitive, const std::vector<VertexColorVertex>& vertices,
      const std::vector<uint16_t>& indices, Renderer* renderer = Renderer::GetInstance());
  // A pooled geometry of one debug-UI draw command: `vertexCount`
  // ImguiVertex records and `indexCount` 16-bit indices (index size 2) in
  // the debug-UI layout; null when Build refuses the data.
  static std::shared_ptr<Geometry> BuildFromImguiCommand(
      uint32_t primitive, const void* vertices, uint32_t vertexCount, const uint16_t* indices,
      uint32_t indexCount, Renderer* renderer = Renderer::GetInstance());
  // Deletes the device buffers.
  ~Geometry();
  Geometry(const Geometry&) = delete;
  Geometry& operator=(const Geometry&) = delete;

  // Stores the description, then asks the renderer for a vertex buffer of
  // vertexCount x stride bytes and an index buffer of indexCount x
  // indexSize bytes, replacing (deleting) the previous buffers. indexData
  // may be null and indexSize 0 (no indices). Without a renderer the
  // description is stored and the geometry has no buffers.
  // Refused with a diagnostic (false, the geometry unchanged) for an index
  // size other than 0, 1, 2 and 4, byte counts beyond 32 bits, missing
  // data, or an index that names no vertex.
  bool Build(uint32_t primitive, const VertexLayout& layout, const void* vertexData,
             uint32_t vertexCount, const void* indexData, uint32_t indexCount, uint32_t indexSize,
             Renderer* renderer = Renderer::GetInstance());

  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);
  // Returns the pool's free blocks to the heap.
  static void ReleasePool();
  static BlockPool& GetPool();

  uint32_t primitive = kPrimitiveTriangles;  // 0 points, 1 lines, 2 triangles, 3 strip
  uint32_t vertexCount = 0;
  uint32_t stride = 0;
  uint32_t indexCount = 0;
  uint32_t indexSize = 0;  // 0 no indices, else 1, 2 or 4 bytes
  VertexLayout layout;
  // The box of all vertex positions, when Build found plain float
  // positions (see hasBounds); bounds what a draw of it can cover.
  bool hasBounds = false;
  float boundsMin[3] = {0.0f, 0.0f, 0.0f};
  float boundsMax[3] = {0.0f, 0.0f, 0.0f};
  std::unique_ptr<VertexBuffer> vertexBuffer;
  std::unique_ptr<IndexBuffer> indexBuffer;
  // Set before Build to keep a copy of the bytes built from (device
  // buffers keep none): geometries that are written to model files.
  bool keepData = false;
  std::vector<uint8_t> vertexData;
  std::vector<uint8_t> indexData;
};

using GeometryPtr = std::shared_ptr<Geometry>;

}  // namespace dav
