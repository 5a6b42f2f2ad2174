#pragma once
// A render device for tests in which no pixel matters: it keeps copies of
// the vertex and index bytes it is given, counts its live buffers, tracks
// every fixed-function state it is set to and records each draw call with
// the state in force at that moment. It draws nothing and makes no
// programs, textures or frame buffers.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer/renderer.h"

namespace dav::testing {

// The fixed-function state as last set, per draw buffer where it differs.
struct RecordedState {
  bool colorMask[4] = {};
  bool alphaTest = false;
  uint32_t alphaFunc = 0;
  float alphaRef = 0.0f;
  bool depthTest = false;
  bool depthWrite = false;
  bool stencilTest = false;
  uint32_t stencilWriteMask = 0;
  uint32_t stencilFunc = 0;
  uint32_t stencilRef = 0;
  uint32_t stencilMask = 0;
  uint32_t stencilOp[3] = {};  // fail, depth fail, depth pass
  bool cull = false;
  uint32_t cullFace = 0;
  uint32_t frontFace = 0;
  bool blend[4] = {};
  uint32_t blendEquation[4][2] = {};  // colour, alpha
  uint32_t blendFunc[4][4] =
      {};  // source colour, destination colour, source alpha, destination alpha
  uint32_t frontPolygonMode = 0;
  uint32_t backPolygonMode = 0;
  float lineWidth = 0.0f;
  bool lineStipple = false;
  uint32_t lineStippleFactor = 0;
  uint16_t lineStipplePattern = 0;
};

struct RecordedDraw {
  DrawCall call;
  RecordedState state;
};

class RecordingRenderer final : public Renderer {
 public:
  RecordingRenderer() = default;
  ~RecordingRenderer() override;

  // Vertex and index buffers made by this renderer and not deleted yet.
  int GetLiveBufferCount() const { return *liveBuffers_; }
  // The bytes a buffer was made with (null for a buffer of another device).
  static const std::vector<uint8_t>* GetBytes(const VertexBuffer* buffer);
  static const std::vector<uint8_t>* GetBytes(const IndexBuffer* buffer);

  std::vector<RecordedDraw> draws;
  RecordedState state;

  bool Initialize() override { return true; }
  void BeginFrame() override {}
  void EndFrame() override {}
  void SetRenderTarget(FrameBufferHolder*, uint32_t) override {}
  void ResolveRenderTarget(FrameBufferHolder*) override {}
  void DrawPrimitives(const DrawCall& call) override { draws.push_back({call, state}); }
  void Clear(uint32_t) override {}
  void SetClearColor(const float*) override {}
  void SetColorMask(bool r, bool g, bool b, bool a) override;
  void SetAlphaTestEnable(bool enable) override { state.alphaTest = enable; }
  void SetAlphaFunc(uint32_t compare, float reference) override;
  void SetDepthTest(bool enable) override { state.depthTest = enable; }
  void SetDepthWrite(bool enable) override { state.depthWrite = enable; }
  void SetStencilTestEnable(bool enable) override { state.stencilTest = enable; }
  void SetStencilWriteMask(uint32_t mask) override { state.stencilWriteMask = mask; }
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
  void SetCullEnable(bool enable) override { state.cull = enable; }
  void SetCullFace(uint32_t face) override { state.cullFace = face; }
  void SetFrontFace(uint32_t winding) override { state.frontFace = winding; }
  void SetFrontPolygonMode(uint32_t mode) override { state.frontPolygonMode = mode; }
  void SetBackPolygonMode(uint32_t mode) override { state.backPolygonMode = mode; }
  void SetLineWidth(float width) override { state.lineWidth = width; }
  void SetLineStippleEnable(bool enable) override { state.lineStipple = enable; }
  void SetLineStipple(uint32_t factor, uint16_t pattern) override;
  void SetViewport(const float*) override {}

  void CreateGeometryBuffers(const void* vertexData, uint32_t vertexBytes, const void* unused,
                             std::unique_ptr<VertexBuffer>* vertexBuffer, const void* indexData,
                             uint32_t indexBytes,
                             std::unique_ptr<IndexBuffer>* indexBuffer) override;
  std::unique_ptr<DeviceTexture> CreateTexture(uint32_t, uint32_t, uint32_t, const void*, uint32_t,
                                               uint32_t, uint32_t) override {
    return nullptr;
  }
  std::unique_ptr<CgProgram> CreateVertexProgram(const char*, uint32_t) override { return nullptr; }
  std::unique_ptr<CgProgram> CreateFragmentProgram(const char*, uint32_t) override {
    return nullptr;
  }
  std::unique_ptr<CgShader> CreateShader(CgProgram*, CgProgram*) override { return nullptr; }
  std::unique_ptr<DeviceFrameBuffer> CreateFrameBuffer(const FrameBufferDescription&) override {
    return nullptr;
  }

  float GetGpuFrameTime() const override { return 0.0f; }
  uint32_t QueryValue(uint32_t) const override { return 0; }
  uint32_t QueryCount(uint32_t) const override { return 0; }
  const char* QueryText(uint32_t) const override { return ""; }
  bool IsAvailable() const override { return true; }

 private:
  // Shared with the buffers, which may outlive the renderer.
  std::shared_ptr<int> liveBuffers_ = std::make_shared<int>(0);
};

// A recording renderer installed as Renderer::GetInstance while it lives,
// so code that builds through the current device (drawers) records into
// it; the previous device comes back afterwards.
class ScopedRecordingRenderer {
 public:
  ScopedRecordingRenderer() : previous_(Renderer::ReplaceInstance(&renderer)) {}
  ~ScopedRecordingRenderer() { Renderer::ReplaceInstance(previous_); }
  ScopedRecordingRenderer(const ScopedRecordingRenderer&) = delete;
  ScopedRecordingRenderer& operator=(const ScopedRecordingRenderer&) = delete;

  RecordingRenderer renderer;

 private:
  Renderer* previous_;
};

}  // namespace dav::testing
