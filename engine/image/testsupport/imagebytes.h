#pragma once
// Builds image files byte by byte for the decoder tests.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace dav::testing {

class Bytes {
 public:
  Bytes& U8(uint32_t v) {
    data_.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& U16Le(uint32_t v) { return U8(v).U8(v >> 8); }
  Bytes& U32Le(uint32_t v) { return U16Le(v).U16Le(v >> 16); }
  Bytes& U16Be(uint32_t v) { return U8(v >> 8).U8(v); }
  Bytes& U32Be(uint32_t v) { return U16Be(v >> 16).U16Be(v); }
  Bytes& Text(const std::string& s) {
    data_.insert(data_.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& Raw(const std::vector<uint8_t>& v) {
    data_.insert(data_.end(), v.begin(), v.end());
    return *this;
  }
  Bytes& Raw(std::initializer_list<uint8_t> v) {
    data_.insert(data_.end(), v.begin(), v.end());
    return *this;
  }
  Bytes& Zeros(size_t n) {
    data_.insert(data_.end(), n, 0);
    return *this;
  }
  // Overwrites a little-endian word already written.
  Bytes& PatchU32Le(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data_.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
    return *this;
  }
  size_t Size() const { return data_.size(); }
  const std::vector<uint8_t>& Get() const { return data_; }
  uint32_t Size32() const { return static_cast<uint32_t>(data_.size()); }

 private:
  std::vector<uint8_t> data_;
};

// `n` bytes counting up from `start`.
inline std::vector<uint8_t> Ramp(size_t n, uint8_t start = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(start + i);
  return v;
}

// A DDS file: the 128-byte header (plus the DX10 header when `dxgiFormat`
// is given) followed by `pixels`.
inline std::vector<uint8_t> MakeDds(const char* fourCc, uint32_t width, uint32_t height,
                                    uint32_t mipCount, const std::vector<uint8_t>& pixels,
                                    int64_t dxgiFormat = -1) {
  Bytes b;
  b.Text("DDS ").U32Le(124).U32Le(0x1007).U32Le(height).U32Le(width).U32Le(0).U32Le(0);
  b.U32Le(mipCount).Zeros(44);
  b.U32Le(32).U32Le(4).Text(std::string(fourCc, 4)).Zeros(20).U32Le(0x1000).U32Le(0).Zeros(12);
  if (dxgiFormat >= 0) {
    b.U32Le(static_cast<uint32_t>(dxgiFormat)).U32Le(3).U32Le(0).U32Le(1).U32Le(0);
  }
  return b.Raw(pixels).Get();
}

// An uncompressed DDS file: pixel-format flags `pixelFlags` (0x40 RGB,
// plus 0x1 when `masks[3]` is an alpha mask), `bits` per pixel, the red,
// green, blue and alpha masks, and `pitch` (0: no pitch flag).
inline std::vector<uint8_t> MakeUncompressedDds(uint32_t width, uint32_t height, uint32_t bits,
                                                const uint32_t (&masks)[4], uint32_t pixelFlags,
                                                uint32_t pitch,
                                                const std::vector<uint8_t>& pixels) {
  Bytes b;
  b.Text("DDS ").U32Le(124).U32Le(0x1007 | (pitch != 0 ? 0x8 : 0)).U32Le(height).U32Le(width);
  b.U32Le(pitch).U32Le(0).U32Le(1).Zeros(44);
  b.U32Le(32).U32Le(pixelFlags).U32Le(0).U32Le(bits);
  for (uint32_t mask : masks) b.U32Le(mask);
  b.U32Le(0x1000).U32Le(0).Zeros(12);
  return b.Raw(pixels).Get();
}

}  // namespace dav::testing
