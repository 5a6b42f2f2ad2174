#pragma once
// A device texture that only has a size, for drawers that read their
// texture's size on a recording device (which makes no textures). Given a
// counter, it counts its own destruction there.

#include <cstdint>

#include "engine/renderer/devicetexture.h"

namespace dav::testing {

class SizedTexture final : public DeviceTexture {
 public:
  SizedTexture(int32_t width, int32_t height, int* destroyed = nullptr)
      : width_(width), height_(height), destroyed_(destroyed) {}
  ~SizedTexture() override {
    if (destroyed_) ++*destroyed_;
  }
  bool IsValid() const override { return true; }
  uint32_t GetFormat() const override { return 0; }
  int32_t GetWidth() const override { return width_; }
  int32_t GetHeight() const override { return height_; }
  uint32_t GetMaxLevel() const override { return 0; }
  uint32_t GetLayout() const override { return 0; }
  uint8_t* GetPixels() override { return nullptr; }
  const uint8_t* GetPixels() const override { return nullptr; }
  uint32_t GetRowBytes() const override { return 0; }
  void UpdateRegion(int32_t, int32_t, int32_t, int32_t, uint32_t, const void*) override {}
  void CopyFrom(const DeviceTexture&) override {}
  void MarkChanged() override {}

 private:
  int32_t width_;
  int32_t height_;
  int* destroyed_;
};

}  // namespace dav::testing
