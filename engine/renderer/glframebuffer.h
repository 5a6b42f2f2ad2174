#pragma once
// A render target on OpenGL: a frame buffer whose colour attachments are
// textures (and a depth-stencil renderbuffer when depth or stencil is
// wanted), plus, for a multisampled description, a second frame buffer of
// 4-sample renderbuffers that is drawn into and resolved into the
// textures.

#include <cstdint>

#include "engine/renderer/deviceframebuffer.h"
#include "engine/renderer/glfunctions.h"

namespace dav {

class GlFrameBuffer final : public DeviceFrameBuffer {
 public:
  static constexpr GLsizei kSamples = 4;

  // Builds both frame buffers (the multisampled one only when the
  // description asks for it) and leaves frame buffer 0 bound. An
  // incomplete frame buffer is reported in the log and kept.
  GlFrameBuffer(Renderer* renderer, const FrameBufferDescription& description);
  ~GlFrameBuffer() override;

  void Bind() override;
  void Unbind() override;
  TexturePtr GetColorTexture(uint32_t index) const override;
  TexturePtr TakeColorTexture(uint32_t index) override;
  bool HasDepth() const override { return hasDepth_; }
  bool HasStencil() const override { return hasStencil_; }
  void Resolve() override;
  void SetUseMultisample(bool use) override { useMultisample_ = use; }

  bool IsMultisampleInUse() const { return useMultisample_; }
  GLuint GetFrameBufferName() const { return frameBuffer_; }
  GLuint GetMultisampleFrameBufferName() const { return msFrameBuffer_; }
  uint32_t GetColorCount() const { return colorCount_; }

 private:
  void CheckComplete(const char* which) const;

  GLuint msFrameBuffer_ = 0;
  GLuint msColorBuffers_[kMaxColorAttachments] = {0, 0, 0, 0};
  GLuint msDepthStencil_ = 0;
  GLuint frameBuffer_ = 0;
  GLuint depthStencil_ = 0;
  TexturePtr colorTextures_[kMaxColorAttachments];
  uint32_t colorCount_ = 0;
  GLsizei width_ = 0;
  GLsizei height_ = 0;
  bool hasDepth_ = false;
  bool hasStencil_ = false;
  bool useMultisample_ = true;
};

}  // namespace dav
