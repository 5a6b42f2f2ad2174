#include "engine/scenegraph/geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/scenegraph/blockpool.h"
#include "engine/scenegraph/testsupport/recordingrenderer.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

template <typename T>
std::vector<uint8_t> BytesOf(const T* data, size_t count) {
  std::vector<uint8_t> bytes(sizeof(T) * count);
  std::memcpy(bytes.data(), data, bytes.size());
  return bytes;
}

// Position, normal and texture coordinate pack to offsets 0, 12 and 24 of
// a 32-byte vertex; the device receives exactly the vertex and index bytes
// in use, and a rebuild replaces (and frees) both buffers.
TEST(GeometryTest, BuildsDeviceBuffersInItsLayout) {
  testing::RecordingRenderer renderer;
  VertexLayout layout;
  layout.AddAttribute(3, kVertexElementFloat, 0);
  layout.AddAttribute(3, kVertexElementFloat, 2);
  layout.AddAttribute(2, kVertexElementFloat, 8);
  EXPECT_EQ(layout.attributes[1].offset, 12);
  EXPECT_EQ(layout.attributes[2].offset, 24);
  EXPECT_EQ(layout.stride, 32u);

  const float vertices[3][8] = {
      {0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}};
  const uint32_t indices[] = {0, 1, 2, 2, 1, 0};
  {
    Geometry geometry;
    ASSERT_TRUE(
        geometry.Build(kPrimitiveTriangleStrip, layout, vertices, 3, indices, 6, 4, &renderer));
    EXPECT_EQ(geometry.primitive, kPrimitiveTriangleStrip);
    EXPECT_EQ(geometry.vertexCount, 3u);
    EXPECT_EQ(geometry.stride, 32u);
    EXPECT_EQ(geometry.indexCount, 6u);
    EXPECT_EQ(geometry.indexSize, 4u);
    EXPECT_EQ(geometry.layout.hash, layout.hash);
    ASSERT_NE(geometry.vertexBuffer, nullptr);
    ASSERT_NE(geometry.indexBuffer, nullptr);
    EXPECT_EQ(*testing::RecordingRenderer::GetBytes(geometry.vertexBuffer.get()),
              BytesOf(&vertices[0][0], 24));
    EXPECT_EQ(*testing::RecordingRenderer::GetBytes(geometry.indexBuffer.get()),
              BytesOf(indices, 6));
    EXPECT_EQ(renderer.GetLiveBufferCount(), 2);

    // Rebuilt with two vertices and no indices.
    const VertexBuffer* before = geometry.vertexBuffer.get();
    ASSERT_TRUE(geometry.Build(kPrimitiveLines, layout, vertices, 2, nullptr, 0, 0, &renderer));
    EXPECT_NE(geometry.vertexBuffer.get(), before);
    EXPECT_EQ(renderer.GetLiveBufferCount(), 2);
    EXPECT_EQ(geometry.vertexBuffer->GetSize(), 64u);
    EXPECT_EQ(geometry.indexBuffer->GetSize(), 0u);
    EXPECT_EQ(geometry.indexSize, 0u);
  }
  EXPECT_EQ(renderer.GetLiveBufferCount(), 0);
}

// Damaged descriptions are refused with a diagnostic, and the geometry
// keeps what it had: no buffer is made, none is read out of range.
TEST(GeometryTest, DamagedInputIsRefused) {
  testing::RecordingRenderer renderer;
  const VertexLayout& layout = GetPositionVertexLayout();
  const float vertices[4][3] = {};
  const uint8_t indices8[] = {0, 1, 4};
  const uint16_t indices16[] = {0, 3, 2, 0xFFFF};
  const uint32_t indices32[] = {1, 0x10000};
  struct Case {
    const char* what;
    const void* vertexData;
    uint32_t vertexCount;
    const void* indexData;
    uint32_t indexCount;
    uint32_t indexSize;
    std::string message;
  } const cases[] = {
      {"index size 3", vertices, 4, indices8, 1, 3,
       "## dav::Geometry::Build - index size 3 is not 0, 1, 2 or 4\n"},
      {"8-bit index past the vertices", vertices, 4, indices8, 3, 1,
       "## dav::Geometry::Build - index 4 at position 2 is beyond the 4 vertices\n"},
      {"16-bit index past the vertices", vertices, 4, indices16, 4, 2,
       "## dav::Geometry::Build - index 65535 at position 3 is beyond the 4 vertices\n"},
      {"32-bit index past the vertices", vertices, 4, indices32, 2, 4,
       "## dav::Geometry::Build - index 65536 at position 1 is beyond the 4 vertices\n"},
      {"indices without vertices", nullptr, 0, indices8, 1, 1,
       "## dav::Geometry::Build - index 0 at position 0 is beyond the 0 vertices\n"},
      {"vertex data missing", nullptr, 4, nullptr, 0, 0,
       "## dav::Geometry::Build - vertex data missing (4 vertices, 0 indices)\n"},
      {"index data missing", vertices, 4, nullptr, 6, 2,
       "## dav::Geometry::Build - index data missing (4 vertices, 6 indices)\n"},
      {"more vertex bytes than 32 bits hold", vertices, 0x20000000u, nullptr, 0, 0,
       "## dav::Geometry::Build - 536870912 vertices of 12 bytes or 0 indices of 0 bytes are "
       "too large\n"},
      {"more index bytes than 32 bits hold", vertices, 4, indices32, 0x40000000u, 4,
       "## dav::Geometry::Build - 4 vertices of 12 bytes or 1073741824 indices of 4 bytes are "
       "too large\n"},
  };
  Geometry geometry;
  const uint16_t good[] = {0, 1, 2};
  ASSERT_TRUE(geometry.Build(kPrimitiveTriangles, layout, vertices, 4, good, 3, 2, &renderer));
  const VertexBuffer* vertexBuffer = geometry.vertexBuffer.get();
  const IndexBuffer* indexBuffer = geometry.indexBuffer.get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    native::testing::LogCapture log;
    EXPECT_FALSE(geometry.Build(kPrimitiveLines, layout, c.vertexData, c.vertexCount, c.indexData,
                                c.indexCount, c.indexSize, &renderer));
    EXPECT_EQ(log.Text(), c.message);
    EXPECT_EQ(geometry.primitive, kPrimitiveTriangles);
    EXPECT_EQ(geometry.vertexCount, 4u);
    EXPECT_EQ(geometry.indexCount, 3u);
    EXPECT_EQ(geometry.vertexBuffer.get(), vertexBuffer);
    EXPECT_EQ(geometry.indexBuffer.get(), indexBuffer);
    EXPECT_EQ(renderer.GetLiveBufferCount(), 2);
  }
  // The last vertex is a valid index.
  const uint8_t last[] = {3};
  EXPECT_TRUE(geometry.Build(kPrimitivePoints, layout, vertices, 4, last, 1, 1, &renderer));
}

// Sprite geometries come built from the geometry pool in the 36-byte
// sprite layout with 16-bit indices; the position layout is 12 bytes.
TEST(GeometryTest, SpriteAndPositionLayouts) {
  testing::RecordingRenderer renderer;
  const size_t used = Geometry::GetPool().GetUsedCount();
  std::vector<SpriteVertex> vertices(4);
  vertices[2].u = 1.0f;
  const std::vector<uint16_t> indices = {0, 1, 3, 3, 1, 2};
  GeometryPtr geometry =
      Geometry::BuildFromSpriteVertices(kPrimitiveTriangles, vertices, indices, &renderer);
  EXPECT_EQ(Geometry::GetPool().GetUsedCount(), used + 1);
  EXPECT_EQ(geometry->layout.hash, GetSpriteVertexLayout().hash);
  EXPECT_EQ(geometry->stride, 36u);
  EXPECT_EQ(geometry->indexSize, 2u);
  EXPECT_EQ(*testing::RecordingRenderer::GetBytes(geometry->vertexBuffer.get()),
            BytesOf(vertices.data(), vertices.size()));
  geometry.reset();
  EXPECT_EQ(Geometry::GetPool().GetUsedCount(), used);
  EXPECT_EQ(renderer.GetLiveBufferCount(), 0);

  const VertexLayout& position = GetPositionVertexLayout();
  EXPECT_EQ(&position, &GetPositionVertexLayout());
  EXPECT_EQ(position.count, 1u);
  EXPECT_EQ(position.stride, 12u);
  EXPECT_EQ(position.attributes[0].Word(), 0x00060003u);  // 3 floats at 0, semantic 0
}

}  // namespace
}  // namespace dav
