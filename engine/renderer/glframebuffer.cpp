#include "engine/renderer/glframebuffer.h"

#include <algorithm>

#include "engine/renderer/glpixelformat.h"
#include "engine/renderer/glstatecache.h"
#include "engine/renderer/gltexture.h"
#include "native/glcontext.h"
#include "native/log.h"

namespace dav {
namespace {

const GLenum kColorAttachments[DeviceFrameBuffer::kMaxColorAttachments] = {
    GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};

}  // namespace

GlFrameBuffer::GlFrameBuffer(Renderer* renderer, const FrameBufferDescription& description)
    : DeviceFrameBuffer(renderer, description),
      colorCount_(std::min(description.colorCount, kMaxColorAttachments)),
      width_(static_cast<GLsizei>(description.width)),
      height_(static_cast<GLsizei>(description.height)),
      hasDepth_(description.depth),
      hasStencil_(description.stencil),
      wantsMultisample_(description.multisample != 0) {
  gl::GenFramebuffers(1, &frameBuffer_);
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, frameBuffer_);
  for (uint32_t i = 0; i < colorCount_; ++i) {
    // Transparent black, its storage made at first use: a target that
    // nothing draws into or shows takes no memory.
    std::unique_ptr<GlTexture> texture =
        GlTexture::CreateDeferred(renderer, description.colorFormat, static_cast<uint32_t>(width_),
                                  static_cast<uint32_t>(height_), 1, 2);
    GLuint name = texture->GetName();
    colorTextures_[i] = std::make_shared<Texture>(std::move(texture));
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, kColorAttachments[i], GL_TEXTURE_2D, name, 0);
  }
  // The depth-stencil buffer is attached when it gets its storage
  // (MakeStorage): without storage it would leave the frame buffer
  // incomplete for a resolve into the textures.
  if (description.depth || description.stencil) gl::GenRenderbuffers(1, &depthStencil_);
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
  static const float kTransparentBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  MarkBlank(kTransparentBlack);
}

void GlFrameBuffer::MakeStorage() {
  if (storageMade_) return;
  storageMade_ = true;
  EnsureTextureContents();
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, frameBuffer_);
  if (depthStencil_) {
    gl::BindRenderbufferEXT(GL_RENDERBUFFER, depthStencil_);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                depthStencil_);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                depthStencil_);
  }
  CheckComplete("texture");
}

void GlFrameBuffer::CreateMultisampleBuffers() {
  // Renderbuffers take the colour format's internal format: the upload
  // formats of BGRA and ARGB (GL_BGRA) are no storage format, and the
  // resolve needs the same format on both sides.
  const FrameBufferDescription& description = GetDescription();
  const GLenum colorStorage = GetGlPixelFormat(description.colorFormat).internalFormat;
  gl::GenFramebuffers(1, &msFrameBuffer_);
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, msFrameBuffer_);
  for (uint32_t i = 0; i < colorCount_; ++i) {
    gl::GenRenderbuffers(1, &msColorBuffers_[i]);
    gl::BindRenderbufferEXT(GL_RENDERBUFFER, msColorBuffers_[i]);
    gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, colorStorage, width_, height_);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, kColorAttachments[i], GL_RENDERBUFFER,
                                msColorBuffers_[i]);
  }
  if (description.depth || description.stencil) {
    gl::GenRenderbuffers(1, &msDepthStencil_);
    gl::BindRenderbufferEXT(GL_RENDERBUFFER, msDepthStencil_);
    gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, GL_DEPTH24_STENCIL8, width_,
                                       height_);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                msDepthStencil_);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                msDepthStencil_);
  }
  CheckComplete("multisampled");
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
}

GlFrameBuffer::~GlFrameBuffer() {
  // The colour textures go with their handles (a taken one lives on with
  // its new owner); each deletes its GL name only under a current context.
  for (TexturePtr& texture : colorTextures_) texture.reset();
  if (!native::NativeGlContext::IsAnyCurrent()) return;
  for (GLuint& buffer : msColorBuffers_) {
    if (buffer) gl::DeleteRenderbuffers(1, &buffer);
  }
  if (msDepthStencil_) gl::DeleteRenderbuffers(1, &msDepthStencil_);
  if (depthStencil_) gl::DeleteRenderbuffers(1, &depthStencil_);
  if (msFrameBuffer_) gl::DeleteFramebuffers(1, &msFrameBuffer_);
  if (frameBuffer_) gl::DeleteFramebuffers(1, &frameBuffer_);
}

void GlFrameBuffer::CheckComplete(const char* which) const {
  GLenum status = gl::CheckFramebufferStatusEXT(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    native::Log("## GlFrameBuffer::GlFrameBuffer - %s frame buffer %dx%d incomplete (0x%04x)\n",
                which, static_cast<int>(width_), static_cast<int>(height_), status);
  }
}

void GlFrameBuffer::Bind() {
  const bool multisample = wantsMultisample_ && useMultisample_;
  // The 4-sample buffers are made when first drawn into: a target that
  // is never drawn into with multisampling on never needs them.
  if (multisample && !msFrameBuffer_) CreateMultisampleBuffers();
  if (!multisample) MakeStorage();
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, multisample ? msFrameBuffer_ : frameBuffer_);
  gl::DrawBuffers(static_cast<GLsizei>(colorCount_), kColorAttachments);
}

void GlFrameBuffer::Unbind() { gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0); }

TexturePtr GlFrameBuffer::GetColorTexture(uint32_t index) const {
  return index < kMaxColorAttachments ? colorTextures_[index] : nullptr;
}

TexturePtr GlFrameBuffer::TakeColorTexture(uint32_t index) {
  if (index >= kMaxColorAttachments) return nullptr;
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, frameBuffer_);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, kColorAttachments[index], GL_TEXTURE_2D, 0, 0);
  TexturePtr taken = std::move(colorTextures_[index]);
  colorTextures_[index].reset();
  return taken;
}

void GlFrameBuffer::EnsureTextureContents() const {
  for (const TexturePtr& texture : colorTextures_) {
    if (!texture) continue;
    if (const auto* gl = dynamic_cast<const GlTexture*>(texture->Get())) gl->EnsureContents();
  }
}

void GlFrameBuffer::Resolve() { ResolveBox(PixelRect{0, 0, width_, height_}); }

void GlFrameBuffer::ResolveInside(const PixelRect& box) {
  ResolveBox(PixelRect::Intersect(box, PixelRect{0, 0, width_, height_}));
}

void GlFrameBuffer::ResolveBox(const PixelRect& box) {
  if (!msFrameBuffer_ || !useMultisample_ || box.IsEmpty()) return;
  EnsureTextureContents();
  // The blit copies the box as it is: no scissor box may cut it.
  GlStateCache::Current().SetScissorTestEnable(false);
  GlStateCache::BindTexture(0);
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, msFrameBuffer_);
  gl::BindFramebufferEXT(GL_READ_FRAMEBUFFER, msFrameBuffer_);
  gl::BindFramebufferEXT(GL_DRAW_FRAMEBUFFER, frameBuffer_);
  for (uint32_t i = 0; i < colorCount_; ++i) {
    gl::ReadBuffer(kColorAttachments[i]);
    gl::DrawBuffer(kColorAttachments[i]);
    gl::BlitFramebuffer(box.left, box.bottom, box.right, box.top, box.left, box.bottom, box.right,
                        box.top, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
}

}  // namespace dav
