#pragma once
// The render device on OpenGL 4.2 or later (compatibility profile).
//
// Contexts: the main context (current on the main thread) and two worker
// contexts sharing its objects, all on the game window. A thread other
// than the main one takes a worker context with LockContext: worker 0 when
// its mutex is free at once, else it waits for worker 1. So at most two
// threads hold worker contexts at a time and a third waits for worker 1.
// Objects created under a lock may be used on the main context after the
// lock is released.

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/renderer/renderer.h"
#include "engine/renderer/sdlglcontext.h"

namespace dav {

class GlRenderer;

// Holds one worker context on the calling thread for its lifetime. When
// another engine context was current on the thread before, it is made
// current again on release.
class GlContextLock final : public Renderer::ContextLock {
 public:
  GlContextLock(GlRenderer* renderer, uint32_t index, GlContext* previous)
      : renderer_(renderer), index_(index), previous_(previous) {}
  ~GlContextLock() override;
  uint32_t GetIndex() const { return index_; }

 private:
  GlRenderer* renderer_;
  uint32_t index_;
  GlContext* previous_;
};

class GlRenderer final : public Renderer {
 public:
  static constexpr int kRequiredMajor = 4;
  static constexpr int kRequiredMinor = 2;
  static constexpr uint32_t kWorkerCount = 2;

  // Makes the main context, then the two workers sharing with it, and
  // leaves the main context current on the calling thread.
  explicit GlRenderer(native::NativeWindow* window);
  ~GlRenderer() override;

  // Whether a context of version major.minor can serve the game (4.2 or
  // later).
  static bool IsVersionSupported(int major, int minor);

  bool Initialize() override;
  void BeginFrame() override;
  void EndFrame() override;
  void SetRenderTarget(FrameBufferHolder* target, uint32_t unused) override;
  void ResolveRenderTarget(FrameBufferHolder* target) override;
  void ResolveRenderTargetInside(FrameBufferHolder* target, const PixelRect& box) override;
  void DrawPrimitives(const DrawCall& call) override;
  void Clear(uint32_t flags) override;
  void ClearInside(uint32_t flags, const PixelRect& box) override;
  void SetClearColor(const float* rgba) override;
  void SetColorMask(bool r, bool g, bool b, bool a) override;
  void SetAlphaTestEnable(bool enable) override;
  void SetAlphaFunc(uint32_t compare, float reference) override;
  void SetDepthTest(bool enable) override;
  void SetDepthWrite(bool enable) override;
  void SetStencilTestEnable(bool enable) override;
  void SetStencilWriteMask(uint32_t mask) override;
  void SetStencilFunc(uint32_t compare, uint32_t reference, uint32_t mask) override;
  void SetStencilOp(uint32_t fail, uint32_t depthFail, uint32_t depthPass) override;
  void SetBlendEnable(bool enable) override;
  void SetBlendEnable(uint32_t index, bool enable) override;
  void SetBlendEquation(uint32_t color, uint32_t alpha) override;
  void SetBlendEquation(uint32_t index, uint32_t color, uint32_t alpha) override;
  void SetBlendFunc(uint32_t srcColor, uint32_t dstColor, uint32_t srcAlpha,
                    uint32_t dstAlpha) override;
  void SetBlendFunc(uint32_t index, uint32_t srcColor, uint32_t dstColor, uint32_t srcAlpha,
                    uint32_t dstAlpha) override;
  void SetCullEnable(bool enable) override;
  void SetCullFace(uint32_t face) override;
  void SetFrontFace(uint32_t winding) override;
  void SetFrontPolygonMode(uint32_t mode) override;
  void SetBackPolygonMode(uint32_t mode) override;
  void SetLineWidth(float width) override;
  void SetLineStippleEnable(bool enable) override;
  void SetLineStipple(uint32_t factor, uint16_t pattern) override;
  void SetViewport(const float* rect) override;

  void CreateGeometryBuffers(const void* vertexData, uint32_t vertexBytes, const void* unused,
                             std::unique_ptr<VertexBuffer>* vertexBuffer, const void* indexData,
                             uint32_t indexBytes,
                             std::unique_ptr<IndexBuffer>* indexBuffer) override;
  std::unique_ptr<DeviceTexture> CreateTexture(uint32_t format, uint32_t width, uint32_t height,
                                               const void* data, uint32_t dataBytes,
                                               uint32_t maxLevel, uint32_t layout) override;
  std::unique_ptr<CgProgram> CreateVertexProgram(const char* source, uint32_t length) override;
  std::unique_ptr<CgProgram> CreateFragmentProgram(const char* source, uint32_t length) override;
  std::unique_ptr<CgShader> CreateShader(CgProgram* vertex, CgProgram* fragment) override;
  std::unique_ptr<DeviceFrameBuffer> CreateFrameBuffer(
      const FrameBufferDescription& description) override;

  float GetGpuFrameTime() const override { return gpuFrameTime_; }
  uint32_t QueryValue(uint32_t) const override { return 1; }
  uint32_t QueryCount(uint32_t) const override { return 0; }
  const char* QueryText(uint32_t) const override { return ""; }
  bool IsAvailable() const override { return true; }
  std::unique_ptr<ContextLock> LockContext() override;
  void UnlockContext(uint32_t index) override;
  bool IsPresentPaced() const override { return presentPaced_; }
  bool WindowHasStencil() const override { return windowStencil_; }

  // The frame buffer holder last bound (null: the window).
  FrameBufferHolder* GetRenderTarget() const { return renderTarget_; }
  SdlGlContext* GetMainContext() const { return mainContext_.get(); }
  SdlGlContext* GetWorkerContext(uint32_t index) const {
    return index < kWorkerCount ? workerContexts_[index].get() : nullptr;
  }

  // The enumeration tables (the argument's low byte selects).
  static GLenum AlphaCompare(uint32_t value);
  static GLenum StencilCompare(uint32_t value);
  static GLenum StencilOperation(uint32_t value);
  static GLenum BlendFactor(uint32_t value);
  static GLenum BlendEquation(uint32_t value);
  static GLenum PrimitiveMode(uint32_t value);
  // Index type for an index size in bytes; 0 for a size that has none.
  static GLenum IndexType(uint32_t bytes);

 private:
  // Clear, over the whole target or inside the box.
  void ClearPixels(uint32_t flags, const PixelRect* box);
  DeviceFrameBuffer* BoundFrameBuffer() const;
  // Depth test on only while a frame buffer with depth is the target.
  void ApplyDepthTestForTarget();

  std::unique_ptr<SdlGlContext> mainContext_;
  std::unique_ptr<SdlGlContext> workerContexts_[kWorkerCount];
  std::mutex workerLocks_[kWorkerCount];
  GLuint timerQueries_[2] = {0, 0};
  bool frameBegun_ = false;
  float gpuFrameTime_ = 0.0f;
  bool presentPaced_ = false;
  bool windowStencil_ = false;
  FrameBufferHolder* renderTarget_ = nullptr;
};

}  // namespace dav
