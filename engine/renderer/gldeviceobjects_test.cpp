// The renderer's factories make the GL device objects.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "engine/renderer/cgglprogram.h"
#include "engine/renderer/glbuffer.h"
#include "engine/renderer/glframebuffer.h"
#include "engine/renderer/gltexture.h"
#include "engine/renderer/testsupport/gltestsupport.h"

namespace dav {
namespace {

class GlDeviceObjectsTest : public testing::GlRendererTest {};

TEST_F(GlDeviceObjectsTest, FactoriesMakeTheGlObjects) {
  const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::unique_ptr<DeviceTexture> texture =
      renderer_->CreateTexture(kPixelFormatRgba8888, 2, 1, pixels, 8, 0, 2);
  ASSERT_NE(dynamic_cast<GlTexture*>(texture.get()), nullptr);
  EXPECT_EQ(static_cast<GlTexture*>(texture.get())->GetRenderer(), renderer_);
  EXPECT_EQ(std::memcmp(texture->GetPixels(), pixels, 8), 0);

  std::unique_ptr<VertexBuffer> vertices;
  std::unique_ptr<IndexBuffer> indices;
  renderer_->CreateGeometryBuffers(pixels, 8, nullptr, &vertices, nullptr, 0, &indices);
  ASSERT_NE(dynamic_cast<GlVertexBuffer*>(vertices.get()), nullptr);
  ASSERT_NE(dynamic_cast<GlIndexBuffer*>(indices.get()), nullptr);  // made also when empty
  EXPECT_EQ(vertices->GetSize(), 8u);
  EXPECT_EQ(indices->GetSize(), 0u);

  std::unique_ptr<CgProgram> vs = renderer_->CreateVertexProgram(
      "#version 450\nlayout(location = 0) in vec4 aPosition;\n"
      "void main() { gl_Position = aPosition; }\n",
      0);
  std::unique_ptr<CgProgram> fs = renderer_->CreateFragmentProgram(
      "#version 450\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", 0);
  ASSERT_NE(dynamic_cast<CgGlProgram*>(vs.get()), nullptr);
  EXPECT_NE(static_cast<CgGlProgram*>(vs.get())->GetName(), 0u);
  EXPECT_EQ(static_cast<CgGlProgram*>(vs.get())->GetStage(), static_cast<GLenum>(GL_VERTEX_SHADER));
  EXPECT_EQ(static_cast<CgGlProgram*>(fs.get())->GetStage(),
            static_cast<GLenum>(GL_FRAGMENT_SHADER));
  std::unique_ptr<CgShader> shader = renderer_->CreateShader(vs.get(), fs.get());
  ASSERT_NE(dynamic_cast<CgGlShader*>(shader.get()), nullptr);
  EXPECT_FALSE(shader->IsBroken());
  std::unique_ptr<CgProgram> empty = renderer_->CreateVertexProgram(nullptr, 0);
  EXPECT_TRUE(renderer_->CreateShader(empty.get(), fs.get())->IsBroken());

  FrameBufferDescription d;
  d.width = 4;
  d.height = 4;
  d.colorCount = 1;
  std::unique_ptr<DeviceFrameBuffer> fb = renderer_->CreateFrameBuffer(d);
  ASSERT_NE(dynamic_cast<GlFrameBuffer*>(fb.get()), nullptr);
  EXPECT_EQ(fb->GetRenderer(), renderer_);
  EXPECT_NE(fb->GetColorTexture(0), nullptr);
}

// Objects made by another thread on a borrowed worker context are shared
// with the main context.
TEST_F(GlDeviceObjectsTest, ObjectsMadeOnAWorkerContextServeTheMainContext) {
  const uint8_t pixels[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10, 20};
  std::unique_ptr<DeviceTexture> texture;
  std::unique_ptr<VertexBuffer> vertices;
  std::unique_ptr<IndexBuffer> indices;
  std::thread worker([&] {
    std::unique_ptr<Renderer::ContextLock> lock = renderer_->LockContext();
    texture = renderer_->CreateTexture(kPixelFormatRgb888, 2, 2, pixels, 12, 0, 2);
    renderer_->CreateGeometryBuffers(pixels, 12, nullptr, &vertices, pixels, 4, &indices);
    gl::Finish();
  });
  worker.join();
  ASSERT_NE(texture, nullptr);
  EXPECT_TRUE(texture->IsValid());
  EXPECT_EQ(std::memcmp(texture->GetPixels(), pixels, 12), 0);
  const void* mapped = vertices->Map();
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(std::memcmp(mapped, pixels, 12), 0);
  EXPECT_TRUE(vertices->Unmap());
  // The main context's binding follows what the main thread bound.
  EXPECT_EQ(testing::GetInteger(GL_ARRAY_BUFFER_BINDING),
            static_cast<GLint>(static_cast<GlVertexBuffer*>(vertices.get())->GetName()));
}

}  // namespace
}  // namespace dav
