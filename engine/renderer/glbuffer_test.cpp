#include "engine/renderer/glbuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/renderer/glstatecache.h"
#include "engine/renderer/testsupport/gltestsupport.h"

namespace dav {
namespace {

class GlBufferTest : public testing::GlRendererTest {};

template <typename Buffer>
void ExpectCreatedFilledAndBound(Renderer* renderer, GLenum bindingQuery, bool vertex) {
  std::vector<uint8_t> data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  Buffer buffer(renderer, data.data(), static_cast<uint32_t>(data.size()));
  ASSERT_NE(buffer.GetName(), 0u);
  EXPECT_EQ(buffer.GetSize(), 100u);
  EXPECT_EQ(buffer.GetRenderer(), renderer);
  EXPECT_EQ(gl::IsBuffer(buffer.GetName()), GL_TRUE);

  // Binding goes through the context's cache.
  buffer.Unbind();
  EXPECT_EQ(testing::GetInteger(bindingQuery), 0);
  buffer.Bind();
  EXPECT_EQ(testing::GetInteger(bindingQuery), static_cast<GLint>(buffer.GetName()));
  const GlCachedState& cached = GlStateCache::Current().GetState();
  EXPECT_EQ(vertex ? cached.arrayBuffer : cached.elementBuffer, buffer.GetName());
  GLint usage = 0;
  gl::GetBufferParameteriv(vertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_USAGE,
                           &usage);
  EXPECT_EQ(usage, GL_STATIC_DRAW);

  // The contents read back through Map, whatever is bound meanwhile.
  buffer.Unbind();
  const void* mapped = buffer.Map();
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(std::memcmp(mapped, data.data(), data.size()), 0);
  EXPECT_TRUE(buffer.Unmap());
  EXPECT_EQ(testing::GetInteger(bindingQuery), static_cast<GLint>(buffer.GetName()));
}

TEST_F(GlBufferTest, VertexBufferIsCreatedFilledAndBound) {
  ExpectCreatedFilledAndBound<GlVertexBuffer>(renderer_, GL_ARRAY_BUFFER_BINDING, true);
}

TEST_F(GlBufferTest, IndexBufferIsCreatedFilledAndBound) {
  ExpectCreatedFilledAndBound<GlIndexBuffer>(renderer_, GL_ELEMENT_ARRAY_BUFFER_BINDING, false);
}

// An empty index buffer is still made (geometries without indices get one).
TEST_F(GlBufferTest, EmptyBufferIsMade) {
  GlIndexBuffer buffer(renderer_, nullptr, 0);
  EXPECT_NE(buffer.GetName(), 0u);
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_EQ(gl::IsBuffer(buffer.GetName()), GL_TRUE);
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Destruction deletes the GL buffer and leaves the target unbound, but
// only while a context is current.
TEST_F(GlBufferTest, DestructionNeedsACurrentContext) {
  const uint8_t data[4] = {1, 2, 3, 4};
  auto buffer = std::make_unique<GlVertexBuffer>(renderer_, data, 4);
  GLuint name = buffer->GetName();
  buffer->Bind();
  buffer.reset();
  EXPECT_EQ(gl::IsBuffer(name), GL_FALSE);
  EXPECT_EQ(testing::GetInteger(GL_ARRAY_BUFFER_BINDING), 0);
  EXPECT_EQ(GlStateCache::Current().GetState().arrayBuffer, 0u);

  auto kept = std::make_unique<GlIndexBuffer>(renderer_, data, 4);
  name = kept->GetName();
  ASSERT_TRUE(renderer_->GetMainContext()->MakeCurrent(false));
  kept.reset();
  ASSERT_TRUE(renderer_->GetMainContext()->MakeCurrent(true));
  EXPECT_EQ(gl::IsBuffer(name), GL_TRUE);
  gl::DeleteBuffers(1, &name);
}

}  // namespace
}  // namespace dav
