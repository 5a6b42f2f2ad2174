#pragma once
// A texture on the render device (dav::DeviceTexture, made by
// dav::Renderer::CreateTexture) and the engine's texture handle
// (dav::Texture), which owns one device texture and is shared through a
// reference-counted pointer.

#include <cstdint>
#include <memory>

#include "engine/math/size2.h"
#include "engine/renderer/pixelformat.h"

namespace dav {

class DeviceTexture {
 public:
  virtual ~DeviceTexture() = default;

  // Whether the device still knows the texture.
  virtual bool IsValid() const = 0;
  virtual uint32_t GetFormat() const = 0;
  // Name of GetFormat() (GetPixelFormatName).
  virtual const char* GetFormatName() const { return GetPixelFormatName(GetFormat()); }
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  // Width and height as floats.
  virtual math::Size2 GetSize() const {
    return {static_cast<float>(GetWidth()), static_cast<float>(GetHeight())};
  }
  // Index of the highest mip level given at creation.
  virtual uint32_t GetMaxLevel() const = 0;
  // Layout code given at creation, kept and copied, never interpreted.
  virtual uint32_t GetLayout() const = 0;
  // CPU copy of level 0, fetched from the device when it is out of date.
  virtual uint8_t* GetPixels() = 0;
  virtual const uint8_t* GetPixels() const = 0;
  // Bytes of one row of level 0 (one row of 4x4 blocks for block formats).
  virtual uint32_t GetRowBytes() const = 0;
  // Replaces a rectangle of level 0 with `data` in `format`.
  virtual void UpdateRegion(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                            const void* data) = 0;
  // Becomes a copy of `source` (format, size, levels, layout and level 0).
  virtual void CopyFrom(const DeviceTexture& source) = 0;
  // The device changed the texture (it was bound as a render target): the
  // next GetPixels fetches again.
  virtual void MarkChanged() = 0;
};

// Owns one device texture (or none). A holder given a plain pointer can
// take a counted reference of its own (weak_from_this) when counted
// references (TexturePtr) hold the texture.
class Texture : public std::enable_shared_from_this<Texture> {
 public:
  Texture() = default;
  explicit Texture(std::unique_ptr<DeviceTexture> device) : device_(std::move(device)) {}
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  DeviceTexture* Get() const { return device_.get(); }
  void Reset(std::unique_ptr<DeviceTexture> device = nullptr) { device_ = std::move(device); }

 private:
  std::unique_ptr<DeviceTexture> device_;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace dav
