#include "engine/renderer/glrenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/renderer/glstatecache.h"
#include "engine/renderer/testsupport/gltestsupport.h"

namespace dav::testing {
namespace {

using std::chrono::milliseconds;

TEST(GlRendererVersion, FourPointTwoOrLaterIsNeeded) {
  struct Case {
    int major;
    int minor;
    bool supported;
  } const cases[] = {
      {4, 1, false}, {4, 2, true},  {4, 5, true},  {5, 0, true},
      {3, 3, false}, {0, 0, false}, {4, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlRenderer::IsVersionSupported(c.major, c.minor), c.supported)
        << c.major << "." << c.minor;
  }
}

// A device texture that only records what the renderer tells it.
class RecordingTexture final : public DeviceTexture {
 public:
  bool IsValid() const override { return true; }
  uint32_t GetFormat() const override { return kPixelFormatRgba8888; }
  int32_t GetWidth() const override { return 8; }
  int32_t GetHeight() const override { return 8; }
  uint32_t GetMaxLevel() const override { return 0; }
  uint32_t GetLayout() const override { return 2; }
  uint8_t* GetPixels() override { return nullptr; }
  const uint8_t* GetPixels() const override { return nullptr; }
  uint32_t GetRowBytes() const override { return 32; }
  void UpdateRegion(int32_t, int32_t, int32_t, int32_t, uint32_t, const void*) override {}
  void CopyFrom(const DeviceTexture&) override {}
  void MarkChanged() override { ++changes; }
  int changes = 0;
};

// A real 8 x 8 GL frame buffer with one colour texture and, when asked, a
// depth-stencil renderbuffer. Records the multisample flag in force when it
// was bound.
class TestFrameBuffer final : public DeviceFrameBuffer {
 public:
  TestFrameBuffer(Renderer* renderer, bool depthStencil)
      : DeviceFrameBuffer(renderer, Describe(depthStencil)), depthStencil_(depthStencil) {
    gl::GenTextures(1, &texture_);
    GlStateCache::BindTexture(texture_);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl::GenFramebuffers(1, &frameBuffer_);
    gl::BindFramebufferEXT(GL_FRAMEBUFFER, frameBuffer_);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    if (depthStencil) {
      gl::GenRenderbuffers(1, &depth_);
      gl::BindRenderbufferEXT(GL_RENDERBUFFER, depth_);
      gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 8, 8);
      gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depth_);
    }
    complete_ = gl::CheckFramebufferStatusEXT(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    color_ = std::make_shared<Texture>(std::make_unique<RecordingTexture>());
  }
  ~TestFrameBuffer() override {
    gl::DeleteFramebuffers(1, &frameBuffer_);
    if (depth_) gl::DeleteRenderbuffers(1, &depth_);
    gl::DeleteTextures(1, &texture_);
  }
  void Bind() override {
    multisampleAtBind = useMultisample_;
    gl::BindFramebufferEXT(GL_FRAMEBUFFER, frameBuffer_);
  }
  void Unbind() override { gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0); }
  TexturePtr GetColorTexture(uint32_t index) const override {
    return index == 0 ? color_ : nullptr;
  }
  TexturePtr TakeColorTexture(uint32_t index) override {
    return index == 0 ? std::move(color_) : nullptr;
  }
  bool HasDepth() const override { return depthStencil_; }
  bool HasStencil() const override { return depthStencil_; }
  void Resolve() override { ++resolves; }
  void SetUseMultisample(bool use) override { useMultisample_ = use; }

  bool IsComplete() const { return complete_; }
  int Changes() const { return static_cast<RecordingTexture*>(color_->Get())->changes; }

  bool multisampleAtBind = false;
  int resolves = 0;

 private:
  static FrameBufferDescription Describe(bool depthStencil) {
    FrameBufferDescription d;
    d.width = 8;
    d.height = 8;
    d.colorCount = 1;
    d.depth = depthStencil;
    d.stencil = depthStencil;
    return d;
  }
  bool depthStencil_;
  bool complete_ = false;
  bool useMultisample_ = true;
  GLuint texture_ = 0;
  GLuint frameBuffer_ = 0;
  GLuint depth_ = 0;
  TexturePtr color_;
};

TEST_F(GlRendererTest, MainContextIsACompatibilityContextOfFourPointTwoOrLater) {
  native::GlContextInfo info = renderer_->GetMainContext()->GetInfo();
  EXPECT_TRUE(GlRenderer::IsVersionSupported(info.major, info.minor))
      << info.major << "." << info.minor;
  EXPECT_TRUE(info.compatibilityProfile);
  EXPECT_EQ(GetInteger(GL_MAJOR_VERSION), info.major);
  EXPECT_EQ(GlContext::GetCurrent(), renderer_->GetMainContext());
  ASSERT_NE(renderer_->GetWorkerContext(0), nullptr);
  ASSERT_NE(renderer_->GetWorkerContext(1), nullptr);
  EXPECT_TRUE(renderer_->GetWorkerContext(0)->IsCreated());
  EXPECT_TRUE(renderer_->GetWorkerContext(1)->IsCreated());
  // Entry points beyond OpenGL 1.1 were found and work.
  const char* source = "#version 420\nvoid main() {}\n";
  GLuint program = gl::CreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &source);
  EXPECT_NE(program, 0u);
  gl::DeleteProgram(program);
  const char* text = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
  ASSERT_NE(text, nullptr);
  std::printf("OpenGL context: %s, compatibility %d, 4.2 request %s\n", text,
              info.compatibilityProfile, info.versionRequested ? "accepted" : "refused");
}

// Clear forces the colour mask on, and reads back the clear colour;
// the depth bit resets the stencil write mask, the stencil bit alone does
// not touch it.
TEST_F(GlRendererTest, ClearPreparesItsBuffersAndFillsTheWindow) {
  renderer_->SetColorMask(false, false, false, false);
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  renderer_->SetClearColor(red);
  renderer_->Clear(kClearColor);
  EXPECT_EQ(ReadPixel(10, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(ReadPixel(kWidth - 1, kHeight - 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));

  renderer_->SetStencilWriteMask(0x0F);
  renderer_->Clear(kClearStencil);
  EXPECT_EQ(GetInteger(GL_STENCIL_WRITEMASK), 0x0F);
  gl::ClearStencil(5);
  renderer_->SetDepthWrite(false);
  renderer_->Clear(kClearDepth);
  EXPECT_EQ(GetInteger(GL_STENCIL_WRITEMASK) & 0xFF, 0xFF);  // all ones
  EXPECT_EQ(GetInteger(GL_STENCIL_CLEAR_VALUE), 0);
  EXPECT_EQ(GetInteger(GL_DEPTH_WRITEMASK), GL_TRUE);
  EXPECT_FALSE(gl::IsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A bound frame buffer: offscreen, winding inverted, depth and stencil tests
// follow its buffers, its colour textures are marked changed, and it gets
// the multisample flag before it is bound. Unbinding returns to the window.
TEST_F(GlRendererTest, RenderTargetDecidesDepthStencilAndWinding) {
  FrameBufferHolder withDepth = std::make_unique<TestFrameBuffer>(renderer_, true);
  FrameBufferHolder colourOnly = std::make_unique<TestFrameBuffer>(renderer_, false);
  auto* target = static_cast<TestFrameBuffer*>(withDepth.get());
  ASSERT_TRUE(target->IsComplete());

  renderer_->SetMultisampleEnabled(false);
  renderer_->SetRenderTarget(&withDepth, 0);
  EXPECT_TRUE(renderer_->IsOffscreen());
  EXPECT_FALSE(target->multisampleAtBind);
  EXPECT_EQ(target->Changes(), 1);
  EXPECT_NE(GetInteger(GL_FRAMEBUFFER_BINDING), 0);

  struct Winding {
    uint32_t value;
    GLenum offscreen;
    GLenum window;
  } const windings[] = {{1, GL_CCW, GL_CW}, {0, GL_CW, GL_CCW}, {7, GL_CW, GL_CCW}};
  for (const Winding& w : windings) {
    renderer_->SetFrontFace(w.value);
    EXPECT_EQ(GetInteger(GL_FRONT_FACE), static_cast<GLint>(w.offscreen)) << w.value;
  }

  renderer_->SetDepthTest(true);
  EXPECT_TRUE(gl::IsEnabled(GL_DEPTH_TEST));
  renderer_->SetStencilTestEnable(true);
  EXPECT_TRUE(gl::IsEnabled(GL_STENCIL_TEST));

  renderer_->SetRenderTarget(&colourOnly, 0);
  renderer_->SetDepthWrite(true);
  EXPECT_FALSE(gl::IsEnabled(GL_DEPTH_TEST));
  renderer_->SetStencilTestEnable(true);
  EXPECT_FALSE(gl::IsEnabled(GL_STENCIL_TEST));

  renderer_->SetMultisampleEnabled(true);
  renderer_->SetRenderTarget(&withDepth, 0);
  EXPECT_TRUE(target->multisampleAtBind);
  EXPECT_EQ(target->Changes(), 2);
  renderer_->ResolveRenderTarget(&withDepth);
  renderer_->ResolveRenderTarget(nullptr);
  EXPECT_EQ(target->resolves, 1);

  renderer_->SetRenderTarget(nullptr, 0);
  EXPECT_FALSE(renderer_->IsOffscreen());
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  for (const Winding& w : windings) {
    renderer_->SetFrontFace(w.value);
    EXPECT_EQ(GetInteger(GL_FRONT_FACE), static_cast<GLint>(w.window)) << w.value;
  }
  renderer_->SetDepthTest(true);
  EXPECT_FALSE(gl::IsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Real GL buffers and a separable pipeline painting solid blue, for the
// draw call.
class TestVertexBuffer final : public VertexBuffer {
 public:
  TestVertexBuffer(Renderer* renderer, const std::vector<float>& xy) : VertexBuffer(renderer) {
    gl::GenBuffers(1, &name_);
    GlStateCache::Current().BindArrayBuffer(name_);
    size_ = static_cast<uint32_t>(xy.size() * sizeof(float));
    gl::BufferData(GL_ARRAY_BUFFER, size_, xy.data(), GL_STATIC_DRAW);
  }
  ~TestVertexBuffer() override { GlStateCache::Current().DeleteBuffer(name_); }
  void Bind() override { GlStateCache::Current().BindArrayBuffer(name_); }
  void Unbind() override { GlStateCache::Current().BindArrayBuffer(0); }
  const void* Map() override { return nullptr; }
  bool Unmap() override { return false; }
  uint32_t GetSize() const override { return size_; }

 private:
  GLuint name_ = 0;
  uint32_t size_ = 0;
};

class TestIndexBuffer final : public IndexBuffer {
 public:
  TestIndexBuffer(Renderer* renderer, const void* data, uint32_t bytes) : IndexBuffer(renderer) {
    gl::GenBuffers(1, &name_);
    GlStateCache::Current().BindElementBuffer(name_);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, data, GL_STATIC_DRAW);
    size_ = bytes;
  }
  ~TestIndexBuffer() override { GlStateCache::Current().DeleteBuffer(name_); }
  void Bind() override { GlStateCache::Current().BindElementBuffer(name_); }
  void Unbind() override { GlStateCache::Current().BindElementBuffer(0); }
  const void* Map() override { return nullptr; }
  bool Unmap() override { return false; }
  uint32_t GetSize() const override { return size_; }

 private:
  GLuint name_ = 0;
  uint32_t size_ = 0;
};

class BlueShader final : public CgShader {
 public:
  BlueShader() {
    const char* vs =
        "#version 420\nlayout(location = 0) in vec2 aPosition;\n"
        "out gl_PerVertex { vec4 gl_Position; };\n"
        "void main() { gl_Position = vec4(aPosition, 0.0, 1.0); }\n";
    const char* fs =
        "#version 420\nlayout(location = 0) out vec4 oColor;\n"
        "void main() { oColor = vec4(0.0, 0.0, 1.0, 1.0); }\n";
    vertex_ = gl::CreateShaderProgramv(GL_VERTEX_SHADER, 1, &vs);
    fragment_ = gl::CreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &fs);
    gl::GenProgramPipelines(1, &pipeline_);
    gl::UseProgramStages(pipeline_, GL_VERTEX_SHADER_BIT, vertex_);
    gl::UseProgramStages(pipeline_, GL_FRAGMENT_SHADER_BIT, fragment_);
  }
  ~BlueShader() override {
    gl::BindProgramPipeline(0);
    gl::DeleteProgramPipelines(1, &pipeline_);
    gl::DeleteProgram(vertex_);
    gl::DeleteProgram(fragment_);
  }
  void BindAttributes(const VertexLayout*, uint32_t) override {
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  }
  void UnbindAttributes() override { gl::DisableVertexAttribArray(0); }
  void BindTextures(const RenderObject&) override { ++textureBinds; }
  void UnbindTextures() override { ++textureUnbinds; }
  void SetUniforms(const RenderObject&) override { ++uniformSets; }
  void Bind() override { gl::BindProgramPipeline(pipeline_); }
  bool IsBroken() const override {
    GLint linked = 0;
    gl::GetProgramiv(vertex_, GL_LINK_STATUS, &linked);
    GLint linked2 = 0;
    gl::GetProgramiv(fragment_, GL_LINK_STATUS, &linked2);
    return !linked || !linked2;
  }
  int textureBinds = 0;
  int textureUnbinds = 0;
  int uniformSets = 0;

 private:
  GLuint vertex_ = 0;
  GLuint fragment_ = 0;
  GLuint pipeline_ = 0;
};

constexpr std::array<uint8_t, 4> kBlack{0, 0, 0, 255};
constexpr std::array<uint8_t, 4> kBlue{0, 0, 255, 255};

// The draw binds buffers and shader, draws indexed or in vertex order with
// the primitive and index-size tables, and undoes its bindings; a draw
// missing its object, shader or vertex buffer, or with an unknown index
// size, draws nothing.
TEST_F(GlRendererTest, DrawPrimitivesDrawsWithAndWithoutIndices) {
  BlueShader shader;
  ASSERT_FALSE(shader.IsBroken());
  // Left half as a strip; right half as two triangles.
  TestVertexBuffer left(renderer_, {-1, -1, 0, -1, -1, 1, 0, 1});
  TestVertexBuffer right(renderer_, {0, -1, 1, -1, 0, 1, 1, 1});
  const uint16_t shorts[6] = {0, 1, 2, 2, 1, 3};
  const uint8_t bytes[6] = {0, 1, 2, 2, 1, 3};
  TestIndexBuffer shortIndices(renderer_, shorts, sizeof(shorts));
  TestIndexBuffer byteIndices(renderer_, bytes, sizeof(bytes));
  alignas(16) static const unsigned char objectStorage[16] = {};
  const auto* object = reinterpret_cast<const RenderObject*>(objectStorage);
  const float black[4] = {0, 0, 0, 1};
  renderer_->SetClearColor(black);

  DrawCall strip;
  strip.primitive = kPrimitiveTriangleStrip;
  strip.vertexCount = 4;
  strip.vertexBuffer = &left;
  strip.shader = &shader;
  strip.object = object;

  DrawCall indexed;
  indexed.primitive = kPrimitiveTriangles;
  indexed.vertexCount = 4;
  indexed.indexCount = 6;
  indexed.indexSize = 2;
  indexed.vertexBuffer = &right;
  indexed.indexBuffer = &shortIndices;
  indexed.shader = &shader;
  indexed.object = object;

  struct Case {
    const char* what;
    DrawCall call;
    std::array<uint8_t, 4> leftPixel;
    std::array<uint8_t, 4> rightPixel;
  };
  DrawCall byteIndexed = indexed;
  byteIndexed.indexSize = 1;
  byteIndexed.indexBuffer = &byteIndices;
  DrawCall noObject = strip;
  noObject.object = nullptr;
  DrawCall noShader = strip;
  noShader.shader = nullptr;
  DrawCall noVertices = strip;
  noVertices.vertexBuffer = nullptr;
  DrawCall oddIndexSize = indexed;
  oddIndexSize.indexSize = 3;
  DrawCall points = strip;
  points.primitive = 9;  // unknown kinds draw points: four corner pixels at most
  const Case cases[] = {
      {"strip without indices", strip, kBlue, kBlack},
      {"16-bit indices", indexed, kBlack, kBlue},
      {"8-bit indices", byteIndexed, kBlack, kBlue},
      {"no render object", noObject, kBlack, kBlack},
      {"no shader", noShader, kBlack, kBlack},
      {"no vertex buffer", noVertices, kBlack, kBlack},
      {"index size 3", oddIndexSize, kBlack, kBlack},
      {"unknown primitive kind", points, kBlack, kBlack},
  };
  GlCallRecorder recorder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    renderer_->Clear(kClearColor);
    recorder.Take();
    renderer_->DrawPrimitives(c.call);
    std::vector<std::string> calls = recorder.Take();
    bool drew = false;
    for (const std::string& name : calls)
      drew |= name == "glDrawArrays" || name == "glDrawElements";
    EXPECT_EQ(drew, c.leftPixel == kBlue || c.rightPixel == kBlue || c.call.primitive == 9);
    EXPECT_EQ(ReadPixel(kWidth / 4, kHeight / 2), c.leftPixel);
    EXPECT_EQ(ReadPixel(kWidth * 3 / 4, kHeight / 2), c.rightPixel);
  }
  // Every draw that happened bound and unbound the object's textures.
  EXPECT_EQ(shader.textureBinds, 4);
  EXPECT_EQ(shader.textureUnbinds, 4);
  EXPECT_EQ(shader.uniformSets, 4);
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A frame: GPU time measured between BeginFrame and EndFrame. An EndFrame
// without BeginFrame (an idle frame) presents without reading timestamps
// that were never written, and keeps the last measurement.
TEST_F(GlRendererTest, EndFrameMeasuresTheGpuTimeOfBegunFramesOnly) {
  const float green[4] = {0, 1, 0, 1};
  renderer_->BeginFrame();
  renderer_->SetClearColor(green);
  renderer_->Clear(kClearColor);
  renderer_->EndFrame();
  float ms = renderer_->GetGpuFrameTime();
  EXPECT_TRUE(std::isfinite(ms));
  EXPECT_GE(ms, 0.0f);
  EXPECT_LT(ms, 10000.0f);
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));

  GlCallRecorder recorder;
  renderer_->EndFrame();
  for (const std::string& call : recorder.Take()) EXPECT_NE(call, "glGetQueryObjectui64v");
  EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(renderer_->GetGpuFrameTime(), ms);
  // Paced only when the driver took the swap interval.
  EXPECT_EQ(renderer_->IsPresentPaced(), native::GetGlSwapInterval() == 1);
  std::printf("swap interval %d, present paced %d\n", native::GetGlSwapInterval(),
              renderer_->IsPresentPaced());
}

// Two threads hold the two worker contexts; a third waits for the holder
// of worker 1, not worker 0. Each holder has its worker context and cache
// current and can use GL.
TEST_F(GlRendererTest, ContextLockLendsTwoWorkersAndAThirdThreadWaitsForTheSecond) {
  struct Holder {
    std::promise<uint32_t> locked;
    std::promise<void> release;
    std::atomic<bool> ok{false};
  };
  auto hold = [this](Holder* h) {
    auto lock = renderer_->LockContext();
    auto* gl = static_cast<GlContextLock*>(lock.get());
    SdlGlContext* worker = renderer_->GetWorkerContext(gl->GetIndex());
    h->ok = GlContext::GetCurrent() == worker &&
            &GlStateCache::Current() == &worker->GetStateCache() &&
            gl::GetString(GL_VERSION) != nullptr;
    h->locked.set_value(gl->GetIndex());
    h->release.get_future().wait();
    lock.reset();
    h->ok = h->ok && GlContext::GetCurrent() == nullptr;
  };
  Holder a;
  Holder b;
  Holder c;
  std::thread ta(hold, &a);
  EXPECT_EQ(a.locked.get_future().get(), 0u);
  std::thread tb(hold, &b);
  EXPECT_EQ(b.locked.get_future().get(), 1u);
  std::future<uint32_t> cLocked = c.locked.get_future();
  std::thread tc(hold, &c);
  EXPECT_EQ(cLocked.wait_for(milliseconds(150)), std::future_status::timeout);
  a.release.set_value();
  ta.join();
  EXPECT_EQ(cLocked.wait_for(milliseconds(150)), std::future_status::timeout);
  b.release.set_value();
  tb.join();
  ASSERT_EQ(cLocked.wait_for(milliseconds(60000)), std::future_status::ready);
  EXPECT_EQ(cLocked.get(), 1u);
  c.release.set_value();
  tc.join();
  EXPECT_TRUE(a.ok);
  EXPECT_TRUE(b.ok);
  EXPECT_TRUE(c.ok);
  // The main thread kept its context throughout.
  EXPECT_EQ(GlContext::GetCurrent(), renderer_->GetMainContext());
}

// A texture made on a worker context is usable on the main context once
// the lock is released.
TEST_F(GlRendererTest, ObjectsMadeOnAWorkerAreSharedWithTheMainContext) {
  const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  GLuint texture = 0;
  std::thread([&] {
    auto lock = renderer_->LockContext();
    gl::GenTextures(1, &texture);
    GlStateCache::BindTexture(texture);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }).join();
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(gl::IsTexture(texture), GL_TRUE);
  uint8_t back[16] = {};
  GlStateCache::BindTexture(texture);
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
  EXPECT_EQ(std::memcmp(back, pixels, sizeof(pixels)), 0);
  gl::DeleteTextures(1, &texture);
}

// On a thread that already has an engine context current (the main
// thread), the lock lends a worker and gives the thread its own context
// back on release. MakeCurrent(false) answers true with nothing current.
TEST_F(GlRendererTest, ContextLockOnTheMainThreadRestoresTheMainContext) {
  SdlGlContext* mainContext = renderer_->GetMainContext();
  {
    auto lock = renderer_->LockContext();
    EXPECT_EQ(GlContext::GetCurrent(), renderer_->GetWorkerContext(0));
  }
  EXPECT_EQ(GlContext::GetCurrent(), mainContext);
  EXPECT_EQ(&GlStateCache::Current(), &mainContext->GetStateCache());
  std::thread([mainContext] {
    EXPECT_TRUE(mainContext->MakeCurrent(false));
    EXPECT_EQ(GlContext::GetCurrent(), nullptr);
  }).join();
}

// Entry points found for one window stay valid after the last GL window
// is gone and a new one brings the GL library back.
TEST(GlRendererLifetime, EntryPointsOutliveTheWindowThatLoadedThem) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    native::NativeWindow* window = native::NativeWindow::Create(16, 16, "gl", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Renderer::Create(window));
    const float colour[4] = {0.0f, round ? 1.0f : 0.0f, 1.0f, 1.0f};
    Renderer::GetInstance()->SetClearColor(colour);
    Renderer::GetInstance()->Clear(kClearColor);
    EXPECT_EQ(ReadPixel(1, 1),
              (std::array<uint8_t, 4>{0, static_cast<uint8_t>(round ? 255 : 0), 255, 255}));
    Renderer::Destroy();
    EXPECT_EQ(Renderer::GetInstance(), nullptr);
    native::NativeWindow::Destroy(window);
  }
}

}  // namespace
}  // namespace dav::testing
