#pragma once
// Static vertex and index buffers on the device, made together by
// dav::Renderer::CreateGeometryBuffers. Their contents never change after
// creation; Map gives read access (for saving geometry).

#include <cstdint>

namespace dav {

class Renderer;

class VertexBuffer {
 public:
  explicit VertexBuffer(Renderer* renderer) : renderer_(renderer) {}
  virtual ~VertexBuffer() = default;
  VertexBuffer(const VertexBuffer&) = delete;
  VertexBuffer& operator=(const VertexBuffer&) = delete;

  virtual void Bind() = 0;
  virtual void Unbind() = 0;
  // The contents for reading, until Unmap; null on failure.
  virtual const void* Map() = 0;
  virtual bool Unmap() = 0;
  // Size in bytes.
  virtual uint32_t GetSize() const = 0;
  Renderer* GetRenderer() const { return renderer_; }

 private:
  Renderer* renderer_;
};

class IndexBuffer {
 public:
  explicit IndexBuffer(Renderer* renderer) : renderer_(renderer) {}
  virtual ~IndexBuffer() = default;
  IndexBuffer(const IndexBuffer&) = delete;
  IndexBuffer& operator=(const IndexBuffer&) = delete;

  virtual void Bind() = 0;
  virtual void Unbind() = 0;
  virtual const void* Map() = 0;
  virtual bool Unmap() = 0;
  virtual uint32_t GetSize() const = 0;
  Renderer* GetRenderer() const { return renderer_; }

 private:
  Renderer* renderer_;
};

}  // namespace dav
