#pragma once
// A render target on OpenGL: a frame buffer whose colour attachments are
// textures (and a depth-stencil renderbuffer when depth or stencil is
// wanted), plus, for a multisampled description, a second frame buffer of
// 4-sample renderbuffers that is drawn into and resolved into the
// textures. Storage is made when first needed: the 4-sample buffers at
// the first bind that uses them, the textures (transparent black) and the
// depth-stencil buffer when they are first drawn into, resolved into,
// sampled or read. A target that is never drawn into takes no memory.

#include <cstdint>

#include "engine/renderer/deviceframebuffer.h"
#include "engine/renderer/glfunctions.h"

namespace dav {

class GlFrameBuffer final : public DeviceFrameBuffer {
 public:
  static constexpr GLsizei kSamples = 4;

  // Builds the texture-backed frame buffer, blank in transparent black,
  // and leaves frame buffer 0 bound. Each frame buffer is checked when its
  // storage is made (at its first bind): an incomplete one is reported in
  // the log and kept.
  GlFrameBuffer(Renderer* renderer, const FrameBufferDescription& description);
  ~GlFrameBuffer() override;

  void Bind() override;
  void Unbind() override;
  TexturePtr GetColorTexture(uint32_t index) const override;
  TexturePtr TakeColorTexture(uint32_t index) override;
  bool HasDepth() const override { return hasDepth_; }
  bool HasStencil() const override { return hasStencil_; }
  void Resolve() override;
  void ResolveInside(const PixelRect& box) override;
  void SetUseMultisample(bool use) override { useMultisample_ = use; }

  bool IsMultisampleInUse() const { return useMultisample_; }
  GLuint GetFrameBufferName() const { return frameBuffer_; }
  // 0 until a bind has used the multisampled buffers.
  GLuint GetMultisampleFrameBufferName() const { return msFrameBuffer_; }
  uint32_t GetColorCount() const { return colorCount_; }

 private:
  void CheckComplete(const char* which) const;
  // The 4-sample frame buffer with its renderbuffers; leaves frame
  // buffer 0 bound.
  void CreateMultisampleBuffers();
  // The colour textures' storage made ready to be drawn or resolved into.
  void EnsureTextureContents() const;
  // The textures' and the depth-stencil buffer's storage, for drawing
  // into the texture-backed frame buffer; leaves it bound.
  void MakeStorage();
  // Copies the box (already within the target) of every multisampled
  // colour buffer into its texture.
  void ResolveBox(const PixelRect& box);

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
  bool wantsMultisample_ = false;
  bool storageMade_ = false;
  bool useMultisample_ = true;
};

}  // namespace dav
