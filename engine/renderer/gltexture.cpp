#include "engine/renderer/gltexture.h"

#include <algorithm>

#include "engine/renderer/glpixelformat.h"
#include "engine/renderer/glstatecache.h"
#include "native/glcontext.h"
#include "native/log.h"

namespace dav {
namespace {

// Compressed read-back is not among the common wrappers.
void GetCompressedTexImage(GLenum target, GLint level, void* pixels) {
  static gl::EntryPoint entry("glGetCompressedTexImage");
  if (auto fn = gl::Lookup<void(APIENTRY*)(GLenum, GLint, void*)>(entry)) fn(target, level, pixels);
}

// Highest mip level a width x height texture can have.
uint32_t MaxMipLevel(uint32_t width, uint32_t height) {
  uint32_t size = std::max(width, height);
  uint32_t level = 0;
  while (size > 1) {
    size >>= 1;
    ++level;
  }
  return level;
}

}  // namespace

GlTexture::GlTexture(Renderer* renderer, uint32_t format, uint32_t width, uint32_t height,
                     const void* data, uint32_t dataBytes, uint32_t maxLevel, uint32_t layout)
    : renderer_(renderer),
      format_(format),
      width_(static_cast<float>(width)),
      height_(static_cast<float>(height)),
      maxLevel_(maxLevel),
      layout_(layout) {
  gl::GenTextures(1, &name_);
  GlStateCache::BindTexture(name_);
  gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  Upload(data, dataBytes);
}

GlTexture::GlTexture(Renderer* renderer, uint32_t format, uint32_t width, uint32_t height,
                     uint32_t maxLevel, uint32_t layout, Deferred)
    : renderer_(renderer),
      format_(format),
      width_(static_cast<float>(width)),
      height_(static_cast<float>(height)),
      maxLevel_(maxLevel),
      layout_(layout) {
  gl::GenTextures(1, &name_);
  GlStateCache::BindTexture(name_);
  const GlPixelFormat& f = GetGlPixelFormat(format);
  // Formats without an uncompressed upload have no image to defer: they
  // are made at once, as any other texture.
  contentsPending_ =
      !IsCompressedPixelFormat(format) && f.internalFormat != 0 && f.uploadFormat != 0;
  if (contentsPending_) return;
  gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  Upload(nullptr, 0);
}

std::unique_ptr<GlTexture> GlTexture::CreateDeferred(Renderer* renderer, uint32_t format,
                                                     uint32_t width, uint32_t height,
                                                     uint32_t maxLevel, uint32_t layout) {
  return std::unique_ptr<GlTexture>(
      new GlTexture(renderer, format, width, height, maxLevel, layout, Deferred{}));
}

void GlTexture::EnsureContents() const {
  if (!contentsPending_) return;
  contentsPending_ = false;
  const GlPixelFormat& f = GetGlPixelFormat(format_);
  const uint32_t width = static_cast<uint32_t>(width_);
  const uint32_t height = static_cast<uint32_t>(height_);
  // The zeros come from the device where it can clear a texture (GL 4.4),
  // else from the CPU.
  static gl::EntryPoint clearTexImage("glClearTexImage");
  auto clear =
      gl::Lookup<void(APIENTRY*)(GLuint, GLint, GLenum, GLenum, const void*)>(clearTexImage);
  std::vector<uint8_t> zeros;
  if (!clear) zeros.assign(GetLevelByteSize(format_, width, height), 0);
  GlStateCache::BindTexture(name_);
  gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internalFormat),
                 static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, f.uploadFormat,
                 f.uploadType, clear ? nullptr : zeros.data());
  if (clear) clear(name_, 0, f.uploadFormat, f.uploadType, nullptr);
}

GlTexture::~GlTexture() {
  if (name_ != 0 && native::NativeGlContext::IsAnyCurrent()) {
    gl::DeleteTextures(1, &name_);
    GlStateCache::BindTexture(0);
  }
}

void GlTexture::Upload(const void* data, uint32_t dataBytes) {
  const GlPixelFormat& f = GetGlPixelFormat(format_);
  uint32_t width = static_cast<uint32_t>(width_);
  uint32_t height = static_cast<uint32_t>(height_);

  if (!IsCompressedPixelFormat(format_)) {
    // Level 0 only; higher levels are neither uploaded nor generated.
    std::vector<uint8_t> zeros;
    if (!data) {
      zeros.assign(GetLevelByteSize(format_, width, height), 0);
      data = zeros.data();
    }
    gl::TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internalFormat),
                   static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, f.uploadFormat,
                   f.uploadType, data);
    return;
  }

  // Every level from 0 to maxLevel, as far as the data holds them; no
  // level beyond the 1 x 1 one exists.
  const uint32_t wanted = maxLevel_;
  const uint32_t last = std::min(wanted, MaxMipLevel(width, height));
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint64_t remaining = dataBytes;
  uint32_t uploaded = 0;
  for (uint32_t level = 0; level <= last; ++level) {
    uint64_t size = GetLevelByteSize(format_, width, height);
    const uint8_t* levelData = nullptr;
    if (p) {
      if (size > remaining) {
        if (level > 0) break;
        // Not even level 0: storage of the right size, contents undefined.
        p = nullptr;
      }
      levelData = p;
    }
    gl::CompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), f.uploadFormat,
                             static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                             static_cast<GLsizei>(size), levelData);
    ++uploaded;
    if (p) {
      p += size;
      remaining -= size;
    }
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
    if (!data) continue;
    if (!p) break;  // level 0 stood in for data that was too short
  }
  if (uploaded - 1 != wanted) {
    native::Log(
        "## GlTexture::GlTexture - %s %gx%g: %u of %u mip levels uploaded (%u data bytes)\n",
        GetPixelFormatName(format_), width_, height_, uploaded, wanted + 1, dataBytes);
    maxLevel_ = uploaded - 1;
  }
}

bool GlTexture::IsValid() const { return name_ != 0 && gl::IsTexture(name_) == GL_TRUE; }

void GlTexture::FetchPixels() const {
  const GlPixelFormat& f = GetGlPixelFormat(format_);
  uint32_t width = static_cast<uint32_t>(width_);
  uint32_t height = static_cast<uint32_t>(height_);
  pixels_.resize(GetLevelByteSize(format_, width, height));
  EnsureContents();
  if (!pixels_.empty()) {
    GlStateCache::BindTexture(name_);
    if (IsCompressedPixelFormat(format_)) {
      GetCompressedTexImage(GL_TEXTURE_2D, 0, pixels_.data());
    } else {
      // Rows are packed tightly (an RGB row need not fill 4-byte words).
      GLint packAlignment = 4;
      gl::GetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
      gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
      gl::GetTexImage(GL_TEXTURE_2D, 0, f.readFormat, f.uploadType, pixels_.data());
      gl::PixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    }
  }
  pixelsStale_ = false;
}

uint8_t* GlTexture::GetPixels() {
  if (pixelsStale_) FetchPixels();
  return pixels_.data();
}

const uint8_t* GlTexture::GetPixels() const {
  if (pixelsStale_) FetchPixels();
  return pixels_.data();
}

uint32_t GlTexture::GetRowBytes() const {
  return GetRowByteSize(format_, static_cast<uint32_t>(width_));
}

void GlTexture::UpdateRegion(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                             const void* data) {
  const GlPixelFormat& f = GetGlPixelFormat(format);
  EnsureContents();
  GlStateCache::BindTexture(name_);
  // Each context has its own unpack state; this one may never have made a
  // texture.
  gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, f.uploadFormat, f.uploadType, data);
  pixelsStale_ = true;
}

void GlTexture::CopyFrom(const DeviceTexture& source) {
  const auto* src = dynamic_cast<const GlTexture*>(&source);
  if (!src || src == this) return;
  src->EnsureContents();
  // The copy makes the whole image.
  contentsPending_ = false;
  format_ = src->format_;
  width_ = src->width_;
  height_ = src->height_;
  maxLevel_ = src->maxLevel_;
  layout_ = src->layout_;

  GLuint framebuffer = 0;
  gl::GenFramebuffers(1, &framebuffer);
  gl::BindFramebufferEXT(GL_READ_FRAMEBUFFER, framebuffer);
  gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src->name_, 0);
  gl::ReadBuffer(GL_COLOR_ATTACHMENT0);
  GlStateCache::BindTexture(name_);
  gl::CopyTexImage2D(GL_TEXTURE_2D, 0, GetGlPixelFormat(format_).internalFormat, 0, 0,
                     static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), 0);
  pixelsStale_ = true;
  gl::BindFramebufferEXT(GL_READ_FRAMEBUFFER, 0);
  gl::DeleteFramebuffers(1, &framebuffer);
}

}  // namespace dav
