#pragma once
// CRC-32 checksum (IEEE 802.3: reflected polynomial 0xEDB88320, register
// starting at all ones, result inverted).

#include <cstddef>
#include <cstdint>

namespace dav {

class Crc32 {
 public:
  Crc32() = default;

  // Checksum of length bytes at data. The starting register is never
  // changed, so every call computes a fresh checksum.
  uint32_t Compute(const void* data, size_t length) const;

  // The process-wide instance.
  static const Crc32& Instance();

 private:
  uint32_t initial_ = 0xFFFFFFFFu;
};

}  // namespace dav
