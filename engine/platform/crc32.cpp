#include "engine/platform/crc32.h"

#include <array>

namespace dav {
namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32::Compute(const void* data, size_t length) const {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t r = initial_;
  for (size_t i = 0; i < length; ++i) r = (r >> 8) ^ kTable[(r ^ p[i]) & 0xFF];
  return ~r;
}

const Crc32& Crc32::Instance() {
  static const Crc32 instance;
  return instance;
}

}  // namespace dav
