#pragma once
// A 2-D texture on OpenGL. Created from pixels of one engine pixel format
// (see glpixelformat.h): block-compressed formats upload every mip level
// the data holds, other formats level 0 only (zero-filled when no data is
// given, so a new texture is black and transparent). Sampling parameters
// are not set here: the shader sets them each time it binds the texture.
//
// A CPU copy of level 0 is read back on demand and kept until the texture
// changes (an upload, a copy, or being bound as a render target).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer/devicetexture.h"
#include "engine/renderer/glfunctions.h"

namespace dav {

class Renderer;

class GlTexture final : public DeviceTexture {
 public:
  // `data` may be null; when given it holds `dataBytes` bytes (for block
  // formats all levels 0 to maxLevel, each ceil(w/4) x ceil(h/4) blocks;
  // levels the data does not hold are left out and maxLevel is lowered to
  // the last one uploaded). `layout` is only kept.
  GlTexture(Renderer* renderer, uint32_t format, uint32_t width, uint32_t height, const void* data,
            uint32_t dataBytes, uint32_t maxLevel, uint32_t layout);
  // A texture without data that is black and transparent like any other,
  // but whose storage is made (and cleared on the device) only when the
  // image is first used (EnsureContents): no zeros are made on the CPU,
  // and a render target that is never drawn into or shown takes no
  // memory.
  static std::unique_ptr<GlTexture> CreateDeferred(Renderer* renderer, uint32_t format,
                                                   uint32_t width, uint32_t height,
                                                   uint32_t maxLevel, uint32_t layout);
  // Deletes the GL texture when a GL context is current on this thread;
  // otherwise the GL name is left alone (the context is already gone).
  ~GlTexture() override;
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;

  bool IsValid() const override;
  uint32_t GetFormat() const override { return format_; }
  int32_t GetWidth() const override { return static_cast<int32_t>(width_); }
  int32_t GetHeight() const override { return static_cast<int32_t>(height_); }
  math::Size2 GetSize() const override { return {width_, height_}; }
  uint32_t GetMaxLevel() const override { return maxLevel_; }
  uint32_t GetLayout() const override { return layout_; }
  // Level 0 as stored: formats 0 and 2 read back r, g, b, a; format 1
  // a, b, g, r; block formats their compressed blocks.
  uint8_t* GetPixels() override;
  const uint8_t* GetPixels() const override;
  uint32_t GetRowBytes() const override;
  void UpdateRegion(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                    const void* data) override;
  void CopyFrom(const DeviceTexture& source) override;
  void MarkChanged() override { pixelsStale_ = true; }

  // The GL texture. It has its image only after EnsureContents: every use
  // of the name that reads the image or writes into it (sampling, reading
  // back, drawing or resolving into it) calls that first.
  GLuint GetName() const { return name_; }
  // Makes the storage of a deferred texture, transparent black; nothing
  // for any other texture.
  void EnsureContents() const;
  Renderer* GetRenderer() const { return renderer_; }
  // Whether the next GetPixels reads from the device.
  bool ArePixelsStale() const { return pixelsStale_; }

 private:
  struct Deferred {};
  GlTexture(Renderer* renderer, uint32_t format, uint32_t width, uint32_t height, uint32_t maxLevel,
            uint32_t layout, Deferred);
  void Upload(const void* data, uint32_t dataBytes);
  void FetchPixels() const;

  Renderer* renderer_;
  GLuint name_ = 0;
  mutable std::vector<uint8_t> pixels_;
  mutable bool pixelsStale_ = true;
  // The storage is still to be made (see CreateDeferred).
  mutable bool contentsPending_ = false;
  uint32_t format_;
  float width_;
  float height_;
  uint32_t maxLevel_;
  uint32_t layout_;
};

}  // namespace dav
