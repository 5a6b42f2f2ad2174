#include "engine/renderer/glrenderer.h"

#include "engine/renderer/cgglprogram.h"
#include "engine/renderer/glbuffer.h"
#include "engine/renderer/glframebuffer.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/glstatecache.h"
#include "engine/renderer/gltexture.h"
#include "native/log.h"

namespace dav {
namespace {

GlStateCache& Cache() { return GlStateCache::Current(); }

}  // namespace

GlContextLock::~GlContextLock() {
  renderer_->UnlockContext(index_);
  if (previous_) previous_->MakeCurrent(true);
}

GlRenderer::GlRenderer(native::NativeWindow* window) {
  mainContext_ = std::make_unique<SdlGlContext>(window, nullptr);
  if (mainContext_->IsCreated()) {
    for (auto& worker : workerContexts_) {
      worker = std::make_unique<SdlGlContext>(window, mainContext_.get());
    }
  } else {
    native::Log("## dav::GlRenderer::GlRenderer - no OpenGL context\n");
  }
  mainContext_->MakeCurrent(true);
}

GlRenderer::~GlRenderer() {
  if (timerQueries_[0] || timerQueries_[1]) {
    if (mainContext_->MakeCurrent(true)) gl::DeleteQueries(2, timerQueries_);
  }
  for (auto& worker : workerContexts_) worker.reset();
  mainContext_.reset();
}

bool GlRenderer::IsVersionSupported(int major, int minor) {
  return major > kRequiredMajor || (major == kRequiredMajor && minor >= kRequiredMinor);
}

bool GlRenderer::Initialize() {
  GLint major = 0;
  GLint minor = 0;
  gl::GetIntegerv(GL_MAJOR_VERSION, &major);
  gl::GetIntegerv(GL_MINOR_VERSION, &minor);
  if (!IsVersionSupported(major, minor)) {
    native::Log("## dav::GlRenderer::Initialize - OpenGL %d.%d; %d.%d or later is needed\n", major,
                minor, kRequiredMajor, kRequiredMinor);
    return false;
  }
  gl::GenQueries(2, timerQueries_);
  // A window without a stencil buffer has no such attachment, and asking its
  // size would leave GL_INVALID_OPERATION pending for whoever checks next: ask
  // whether it is there first.
  GLint stencilType = GL_NONE;
  GLint stencilBits = 0;
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
  gl::GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &stencilType);
  if (stencilType != GL_NONE) {
    gl::GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL,
                                            GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits);
  }
  windowStencil_ = stencilBits > 0;
  return true;
}

void GlRenderer::BeginFrame() {
  // No box of the last frame may cut into this one's passes.
  Cache().SetScissorTestEnable(false);
  gl::QueryCounter(timerQueries_[0], GL_TIMESTAMP);
  frameBegun_ = true;
}

void GlRenderer::EndFrame() {
  if (frameBegun_) gl::QueryCounter(timerQueries_[1], GL_TIMESTAMP);
  gl::Flush();
  presentPaced_ = mainContext_->Present();
  if (frameBegun_) {
    // Waits until the GPU has finished the frame.
    GLuint64 begin = 0;
    GLuint64 end = 0;
    gl::GetQueryObjectui64v(timerQueries_[0], GL_QUERY_RESULT, &begin);
    gl::GetQueryObjectui64v(timerQueries_[1], GL_QUERY_RESULT, &end);
    gpuFrameTime_ = static_cast<float>(static_cast<double>(end - begin) / 1000000.0);
    frameBegun_ = false;
  }
}

DeviceFrameBuffer* GlRenderer::BoundFrameBuffer() const {
  return renderTarget_ ? renderTarget_->get() : nullptr;
}

void GlRenderer::SetRenderTarget(FrameBufferHolder* target, uint32_t) {
  renderTarget_ = target;
  DeviceFrameBuffer* frameBuffer = BoundFrameBuffer();
  if (!frameBuffer) {
    gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    SetOffscreen(false);
    return;
  }
  // The flag first: it decides which buffers Bind selects.
  frameBuffer->SetUseMultisample(IsMultisampleEnabled());
  frameBuffer->Bind();
  // From here on anything may be drawn into it.
  frameBuffer->MarkDrawn();
  for (uint32_t i = 0; i < DeviceFrameBuffer::kMaxColorAttachments; ++i) {
    TexturePtr texture = frameBuffer->GetColorTexture(i);
    if (texture && texture->Get()) texture->Get()->MarkChanged();
  }
  SetOffscreen(true);
}

void GlRenderer::ResolveRenderTarget(FrameBufferHolder* target) {
  if (target && *target) (*target)->Resolve();
}

void GlRenderer::ResolveRenderTargetInside(FrameBufferHolder* target, const PixelRect& box) {
  if (target && *target) (*target)->ResolveInside(box);
}

void GlRenderer::DrawPrimitives(const DrawCall& call) {
  if (!call.object || !call.shader || !call.vertexBuffer) return;
  GLenum indexType = 0;
  if (call.indexBuffer) {
    indexType = IndexType(call.indexSize);
    if (!indexType) return;
  }
  if (call.scissor) {
    const PixelRect& box = *call.scissor;
    Cache().SetScissorTestEnable(true);
    Cache().SetScissor(box.left, box.bottom, box.Width(), box.Height());
  } else {
    Cache().SetScissorTestEnable(false);
  }
  call.vertexBuffer->Bind();
  if (call.indexBuffer) call.indexBuffer->Bind();
  CgShader& shader = *call.shader;
  shader.Bind();
  shader.BindAttributes(call.layout, 0);
  shader.BindTextures(*call.object);
  shader.SetUniforms(*call.object);
  GLenum mode = PrimitiveMode(call.primitive);
  if (call.indexBuffer) {
    gl::DrawElements(mode, static_cast<GLsizei>(call.indexCount), indexType, nullptr);
  } else {
    gl::DrawArrays(mode, 0, static_cast<GLsizei>(call.vertexCount));
  }
  shader.UnbindAttributes();
  shader.UnbindTextures();
  NoteDrawn(call);
}

void GlRenderer::ApplyDepthTestForTarget() {
  DeviceFrameBuffer* frameBuffer = BoundFrameBuffer();
  Cache().SetDepthTestEnable(frameBuffer && frameBuffer->HasDepth());
}

void GlRenderer::Clear(uint32_t flags) { ClearPixels(flags, nullptr); }

void GlRenderer::ClearInside(uint32_t flags, const PixelRect& box) { ClearPixels(flags, &box); }

void GlRenderer::ClearPixels(uint32_t flags, const PixelRect* box) {
  // A clear covers the whole target unless it is given a box.
  Cache().SetScissorTestEnable(false);
  GLbitfield mask = 0;
  if (flags & kClearColor) {
    Cache().SetColorMask(true, true, true, true);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & kClearDepth) {
    ApplyDepthTestForTarget();
    Cache().SetDepthMask(true);
    gl::ClearStencil(0);
    Cache().SetStencilWriteMask(0xFFFFFFFFu);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & kClearStencil) mask |= GL_STENCIL_BUFFER_BIT;
  if (!mask) return;
  if (!box) {
    gl::Clear(mask);
    return;
  }
  if (box->IsEmpty()) return;
  Cache().SetScissorTestEnable(true);
  Cache().SetScissor(box->left, box->bottom, box->Width(), box->Height());
  gl::Clear(mask);
  // No box outlives its clear.
  Cache().SetScissorTestEnable(false);
}

void GlRenderer::SetClearColor(const float* rgba) {
  Cache().SetClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void GlRenderer::SetColorMask(bool r, bool g, bool b, bool a) { Cache().SetColorMask(r, g, b, a); }

void GlRenderer::SetAlphaTestEnable(bool enable) { Cache().SetAlphaTestEnable(enable); }

void GlRenderer::SetAlphaFunc(uint32_t compare, float reference) {
  Cache().SetAlphaFunc(AlphaCompare(compare), reference);
}

void GlRenderer::SetDepthTest(bool enable) {
  ApplyDepthTestForTarget();
  Cache().SetDepthFunc(enable ? GL_LESS : GL_ALWAYS);
}

void GlRenderer::SetDepthWrite(bool enable) {
  ApplyDepthTestForTarget();
  Cache().SetDepthMask(enable);
}

void GlRenderer::SetStencilTestEnable(bool enable) {
  DeviceFrameBuffer* frameBuffer = BoundFrameBuffer();
  const bool stencil = frameBuffer ? frameBuffer->HasStencil() : windowStencil_;
  Cache().SetStencilTestEnable(enable && stencil);
}

void GlRenderer::SetStencilWriteMask(uint32_t mask) { Cache().SetStencilWriteMask(mask); }

void GlRenderer::SetStencilFunc(uint32_t compare, uint32_t reference, uint32_t mask) {
  Cache().SetStencilFunc(StencilCompare(compare), static_cast<int32_t>(reference), mask);
}

void GlRenderer::SetStencilOp(uint32_t fail, uint32_t depthFail, uint32_t depthPass) {
  Cache().SetStencilOp(StencilOperation(fail), StencilOperation(depthFail),
                       StencilOperation(depthPass));
}

void GlRenderer::SetBlendEnable(bool enable) {
  for (uint32_t i = 0; i < GlCachedState::kDrawBuffers; ++i) SetBlendEnable(i, enable);
}

void GlRenderer::SetBlendEnable(uint32_t index, bool enable) {
  Cache().SetBlendEnable(index, enable);
}

void GlRenderer::SetBlendEquation(uint32_t color, uint32_t alpha) {
  for (uint32_t i = 0; i < GlCachedState::kDrawBuffers; ++i) SetBlendEquation(i, color, alpha);
}

void GlRenderer::SetBlendEquation(uint32_t index, uint32_t color, uint32_t alpha) {
  Cache().SetBlendEquation(index, BlendEquation(color), BlendEquation(alpha));
}

void GlRenderer::SetBlendFunc(uint32_t srcColor, uint32_t dstColor, uint32_t srcAlpha,
                              uint32_t dstAlpha) {
  for (uint32_t i = 0; i < GlCachedState::kDrawBuffers; ++i) {
    SetBlendFunc(i, srcColor, dstColor, srcAlpha, dstAlpha);
  }
}

void GlRenderer::SetBlendFunc(uint32_t index, uint32_t srcColor, uint32_t dstColor,
                              uint32_t srcAlpha, uint32_t dstAlpha) {
  Cache().SetBlendFunc(index, BlendFactor(srcColor), BlendFactor(dstColor), BlendFactor(srcAlpha),
                       BlendFactor(dstAlpha));
}

void GlRenderer::SetCullEnable(bool enable) { Cache().SetCullEnable(enable); }

void GlRenderer::SetCullFace(uint32_t face) {
  Cache().SetCullFace(face == 1 ? GL_FRONT : face == 2 ? GL_FRONT_AND_BACK : GL_BACK);
}

void GlRenderer::SetFrontFace(uint32_t winding) {
  // While a frame buffer is the target the shaders flip the image
  // vertically (uViewportFlipVertical), which turns the winding round.
  bool clockwise = winding == 1;
  if (IsOffscreen()) clockwise = !clockwise;
  Cache().SetFrontFace(clockwise ? GL_CW : GL_CCW);
}

namespace {
GLenum PolygonModeOf(uint32_t mode) { return mode == 1 ? GL_LINE : mode == 2 ? GL_POINT : GL_FILL; }
}  // namespace

void GlRenderer::SetFrontPolygonMode(uint32_t mode) {
  Cache().SetFrontPolygonMode(PolygonModeOf(mode));
}

void GlRenderer::SetBackPolygonMode(uint32_t mode) {
  Cache().SetBackPolygonMode(PolygonModeOf(mode));
}

void GlRenderer::SetLineWidth(float width) { Cache().SetLineWidth(width); }

void GlRenderer::SetLineStippleEnable(bool enable) { Cache().SetLineStippleEnable(enable); }

void GlRenderer::SetLineStipple(uint32_t factor, uint16_t pattern) {
  Cache().SetLineStipple(static_cast<int32_t>(factor), pattern);
}

void GlRenderer::SetViewport(const float* rect) {
  const auto x = static_cast<int32_t>(rect[0]);
  const auto y = static_cast<int32_t>(rect[1]);
  const auto width = static_cast<int32_t>(rect[2] - rect[0]);
  const auto height = static_cast<int32_t>(rect[3] - rect[1]);
  RecordViewport(x, y, width, height);
  Cache().SetViewport(x, y, width, height);
}

// Device objects.

void GlRenderer::CreateGeometryBuffers(const void* vertexData, uint32_t vertexBytes, const void*,
                                       std::unique_ptr<VertexBuffer>* vertexBuffer,
                                       const void* indexData, uint32_t indexBytes,
                                       std::unique_ptr<IndexBuffer>* indexBuffer) {
  // Both are always made, the index buffer also when it holds nothing.
  if (vertexBuffer) *vertexBuffer = std::make_unique<GlVertexBuffer>(this, vertexData, vertexBytes);
  if (indexBuffer) *indexBuffer = std::make_unique<GlIndexBuffer>(this, indexData, indexBytes);
}

std::unique_ptr<DeviceTexture> GlRenderer::CreateTexture(uint32_t format, uint32_t width,
                                                         uint32_t height, const void* data,
                                                         uint32_t dataBytes, uint32_t maxLevel,
                                                         uint32_t layout) {
  // Without data the texture is black and transparent; its storage is made
  // when it is first used (a glyph page, a copy's destination), not filled
  // with zeros from the CPU now.
  if (!data) return GlTexture::CreateDeferred(this, format, width, height, maxLevel, layout);
  return std::make_unique<GlTexture>(this, format, width, height, data, dataBytes, maxLevel,
                                     layout);
}

std::unique_ptr<CgProgram> GlRenderer::CreateVertexProgram(const char* source, uint32_t) {
  return std::make_unique<CgGlProgram>(this, GL_VERTEX_SHADER, source);
}

std::unique_ptr<CgProgram> GlRenderer::CreateFragmentProgram(const char* source, uint32_t) {
  return std::make_unique<CgGlProgram>(this, GL_FRAGMENT_SHADER, source);
}

std::unique_ptr<CgShader> GlRenderer::CreateShader(CgProgram* vertex, CgProgram* fragment) {
  return std::make_unique<CgGlShader>(this, vertex, fragment);
}

std::unique_ptr<DeviceFrameBuffer> GlRenderer::CreateFrameBuffer(
    const FrameBufferDescription& description) {
  return std::make_unique<GlFrameBuffer>(this, description);
}

std::unique_ptr<Renderer::ContextLock> GlRenderer::LockContext() {
  GlContext* previous = GlContext::GetCurrent();
  uint32_t index = 0;
  if (!workerLocks_[0].try_lock()) {
    workerLocks_[1].lock();
    index = 1;
  }
  if (workerContexts_[index]) workerContexts_[index]->MakeCurrent(true);
  return std::make_unique<GlContextLock>(this, index, previous);
}

void GlRenderer::UnlockContext(uint32_t index) {
  if (index >= kWorkerCount) return;
  SdlGlContext* worker = workerContexts_[index].get();
  if (worker && GlContext::GetCurrent() == worker) {
    // Objects made under the lock must be complete before another context
    // uses them.
    gl::Finish();
    worker->MakeCurrent(false);
  }
  workerLocks_[index].unlock();
}

GLenum GlRenderer::AlphaCompare(uint32_t value) {
  static const GLenum kTable[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                  GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  uint32_t v = value & 0xFF;
  return v < 8 ? kTable[v] : GL_ALWAYS;
}

GLenum GlRenderer::StencilCompare(uint32_t value) {
  static const GLenum kTable[] = {GL_NEVER,  GL_LESS,  GL_LEQUAL,   GL_GREATER,
                                  GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS};
  uint32_t v = value & 0xFF;
  return v < 8 ? kTable[v] : GL_ALWAYS;
}

GLenum GlRenderer::StencilOperation(uint32_t value) {
  static const GLenum kTable[] = {GL_KEEP, GL_ZERO,      GL_REPLACE,   GL_INCR,
                                  GL_DECR, GL_INCR_WRAP, GL_DECR_WRAP, GL_INVERT};
  uint32_t v = value & 0xFF;
  return v < 8 ? kTable[v] : GL_KEEP;
}

GLenum GlRenderer::BlendFactor(uint32_t value) {
  static const GLenum kTable[] = {GL_ZERO,
                                  GL_ONE,
                                  GL_SRC_COLOR,
                                  GL_ONE_MINUS_SRC_COLOR,
                                  GL_DST_COLOR,
                                  GL_ONE_MINUS_DST_COLOR,
                                  GL_SRC_ALPHA,
                                  GL_ONE_MINUS_SRC_ALPHA,
                                  GL_DST_ALPHA,
                                  GL_ONE_MINUS_DST_ALPHA,
                                  GL_SRC_ALPHA_SATURATE};
  uint32_t v = value & 0xFF;
  return v < 11 ? kTable[v] : GL_ZERO;
}

GLenum GlRenderer::BlendEquation(uint32_t value) {
  static const GLenum kTable[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                  GL_MAX};
  uint32_t v = value & 0xFF;
  return v < 5 ? kTable[v] : GL_FUNC_ADD;
}

GLenum GlRenderer::PrimitiveMode(uint32_t value) {
  static const GLenum kTable[] = {GL_POINTS, GL_LINES, GL_TRIANGLES, GL_TRIANGLE_STRIP};
  uint32_t v = value & 0xFF;
  return v < 4 ? kTable[v] : GL_POINTS;
}

GLenum GlRenderer::IndexType(uint32_t bytes) {
  switch (bytes) {
    case 1:
      return GL_UNSIGNED_BYTE;
    case 2:
      return GL_UNSIGNED_SHORT;
    case 4:
      return GL_UNSIGNED_INT;
    default:
      return 0;
  }
}

}  // namespace dav
