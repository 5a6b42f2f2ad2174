#pragma once
// Static vertex and index buffers on OpenGL. The contents are uploaded
// once at creation (GL_STATIC_DRAW) and only read afterwards; binding goes
// through the current context's state cache.

#include <cstdint>

#include "engine/renderer/devicebuffer.h"
#include "engine/renderer/glfunctions.h"

namespace dav {

// What both buffer kinds share, for one binding target.
class GlBufferObject {
 public:
  GlBufferObject(GLenum target, const void* data, uint32_t bytes);
  // Deletes the GL buffer only when a GL context is current on this thread,
  // then binds buffer 0 on the target.
  ~GlBufferObject();
  GlBufferObject(const GlBufferObject&) = delete;
  GlBufferObject& operator=(const GlBufferObject&) = delete;

  void Bind(GLuint buffer) const;
  // Binds and maps for reading; null on failure.
  const void* Map() const;
  // Binds and unmaps; false when GL reports the contents were lost.
  bool Unmap() const;
  GLuint GetName() const { return name_; }
  uint32_t GetSize() const { return size_; }

 private:
  GLenum target_;
  GLuint name_ = 0;
  uint32_t size_;
};

class GlVertexBuffer final : public VertexBuffer {
 public:
  GlVertexBuffer(Renderer* renderer, const void* data, uint32_t bytes)
      : VertexBuffer(renderer), buffer_(GL_ARRAY_BUFFER, data, bytes) {}

  void Bind() override { buffer_.Bind(buffer_.GetName()); }
  void Unbind() override { buffer_.Bind(0); }
  const void* Map() override { return buffer_.Map(); }
  bool Unmap() override { return buffer_.Unmap(); }
  uint32_t GetSize() const override { return buffer_.GetSize(); }
  GLuint GetName() const { return buffer_.GetName(); }

 private:
  GlBufferObject buffer_;
};

class GlIndexBuffer final : public IndexBuffer {
 public:
  GlIndexBuffer(Renderer* renderer, const void* data, uint32_t bytes)
      : IndexBuffer(renderer), buffer_(GL_ELEMENT_ARRAY_BUFFER, data, bytes) {}

  void Bind() override { buffer_.Bind(buffer_.GetName()); }
  void Unbind() override { buffer_.Bind(0); }
  const void* Map() override { return buffer_.Map(); }
  bool Unmap() override { return buffer_.Unmap(); }
  uint32_t GetSize() const override { return buffer_.GetSize(); }
  GLuint GetName() const { return buffer_.GetName(); }

 private:
  GlBufferObject buffer_;
};

}  // namespace dav
