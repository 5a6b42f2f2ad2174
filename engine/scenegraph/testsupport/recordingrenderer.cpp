#include "engine/scenegraph/testsupport/recordingrenderer.h"

#include <cstring>

namespace dav::testing {
namespace {

std::vector<uint8_t> CopyBytes(const void* data, uint32_t bytes) {
  std::vector<uint8_t> copy(bytes);
  if (bytes != 0) std::memcpy(copy.data(), data, bytes);
  return copy;
}

template <typename Base>
class RecordedBuffer final : public Base {
 public:
  RecordedBuffer(Renderer* renderer, std::shared_ptr<int> live, std::vector<uint8_t> bytes)
      : Base(renderer), live_(std::move(live)), bytes_(std::move(bytes)) {
    ++*live_;
  }
  ~RecordedBuffer() override { --*live_; }

  void Bind() override {}
  void Unbind() override {}
  const void* Map() override { return bytes_.data(); }
  bool Unmap() override { return true; }
  uint32_t GetSize() const override { return static_cast<uint32_t>(bytes_.size()); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::shared_ptr<int> live_;
  std::vector<uint8_t> bytes_;
};

using RecordedVertexBuffer = RecordedBuffer<VertexBuffer>;
using RecordedIndexBuffer = RecordedBuffer<IndexBuffer>;

}  // namespace

RecordingRenderer::~RecordingRenderer() = default;

const std::vector<uint8_t>* RecordingRenderer::GetBytes(const VertexBuffer* buffer) {
  const auto* recorded = dynamic_cast<const RecordedVertexBuffer*>(buffer);
  return recorded ? &recorded->Bytes() : nullptr;
}

const std::vector<uint8_t>* RecordingRenderer::GetBytes(const IndexBuffer* buffer) {
  const auto* recorded = dynamic_cast<const RecordedIndexBuffer*>(buffer);
  return recorded ? &recorded->Bytes() : nullptr;
}

void RecordingRenderer::SetColorMask(bool r, bool g, bool b, bool a) {
  state.colorMask[0] = r;
  state.colorMask[1] = g;
  state.colorMask[2] = b;
  state.colorMask[3] = a;
}

void RecordingRenderer::SetAlphaFunc(uint32_t compare, float reference) {
  state.alphaFunc = compare;
  state.alphaRef = reference;
}

void RecordingRenderer::SetStencilFunc(uint32_t compare, uint32_t reference, uint32_t mask) {
  state.stencilFunc = compare;
  state.stencilRef = reference;
  state.stencilMask = mask;
}

void RecordingRenderer::SetStencilOp(uint32_t fail, uint32_t depthFail, uint32_t depthPass) {
  state.stencilOp[0] = fail;
  state.stencilOp[1] = depthFail;
  state.stencilOp[2] = depthPass;
}

void RecordingRenderer::SetBlendEnable(bool enable) {
  for (uint32_t i = 0; i < 4; ++i) SetBlendEnable(i, enable);
}

void RecordingRenderer::SetBlendEnable(uint32_t index, bool enable) {
  if (index < 4) state.blend[index] = enable;
}

void RecordingRenderer::SetBlendEquation(uint32_t color, uint32_t alpha) {
  for (uint32_t i = 0; i < 4; ++i) SetBlendEquation(i, color, alpha);
}

void RecordingRenderer::SetBlendEquation(uint32_t index, uint32_t color, uint32_t alpha) {
  if (index >= 4) return;
  state.blendEquation[index][0] = color;
  state.blendEquation[index][1] = alpha;
}

void RecordingRenderer::SetBlendFunc(uint32_t srcColor, uint32_t dstColor, uint32_t srcAlpha,
                                     uint32_t dstAlpha) {
  for (uint32_t i = 0; i < 4; ++i) SetBlendFunc(i, srcColor, dstColor, srcAlpha, dstAlpha);
}

void RecordingRenderer::SetBlendFunc(uint32_t index, uint32_t srcColor, uint32_t dstColor,
                                     uint32_t srcAlpha, uint32_t dstAlpha) {
  if (index >= 4) return;
  state.blendFunc[index][0] = srcColor;
  state.blendFunc[index][1] = dstColor;
  state.blendFunc[index][2] = srcAlpha;
  state.blendFunc[index][3] = dstAlpha;
}

void RecordingRenderer::SetLineStipple(uint32_t factor, uint16_t pattern) {
  state.lineStippleFactor = factor;
  state.lineStipplePattern = pattern;
}

void RecordingRenderer::CreateGeometryBuffers(const void* vertexData, uint32_t vertexBytes,
                                              const void*,
                                              std::unique_ptr<VertexBuffer>* vertexBuffer,
                                              const void* indexData, uint32_t indexBytes,
                                              std::unique_ptr<IndexBuffer>* indexBuffer) {
  if (vertexBuffer) {
    *vertexBuffer = std::make_unique<RecordedVertexBuffer>(this, liveBuffers_,
                                                           CopyBytes(vertexData, vertexBytes));
  }
  if (indexBuffer) {
    *indexBuffer =
        std::make_unique<RecordedIndexBuffer>(this, liveBuffers_, CopyBytes(indexData, indexBytes));
  }
}

}  // namespace dav::testing
