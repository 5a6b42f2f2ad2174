#include "engine/renderer/glbuffer.h"

#include "engine/renderer/glstatecache.h"
#include "native/glcontext.h"

namespace dav {

GlBufferObject::GlBufferObject(GLenum target, const void* data, uint32_t bytes)
    : target_(target), size_(bytes) {
  gl::GenBuffers(1, &name_);
  Bind(name_);
  gl::BufferData(target_, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
}

GlBufferObject::~GlBufferObject() {
  if (!native::NativeGlContext::IsAnyCurrent()) return;
  GlStateCache::Current().DeleteBuffer(name_);
  Bind(0);
}

void GlBufferObject::Bind(GLuint buffer) const {
  GlStateCache& cache = GlStateCache::Current();
  if (target_ == GL_ARRAY_BUFFER) {
    cache.BindArrayBuffer(buffer);
  } else {
    cache.BindElementBuffer(buffer);
  }
}

const void* GlBufferObject::Map() const {
  Bind(name_);
  return gl::MapBuffer(target_, GL_READ_ONLY);
}

bool GlBufferObject::Unmap() const {
  Bind(name_);
  return gl::UnmapBuffer(target_) == GL_TRUE;
}

}  // namespace dav
