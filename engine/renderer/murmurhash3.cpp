#include "engine/renderer/murmurhash3.h"

namespace dav {
namespace {

constexpr uint32_t Rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

uint32_t ReadLittleEndian(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

uint32_t MurmurHash3::Hash(const void* data, size_t bytes) const {
  constexpr uint32_t c1 = 0xcc9e2d51u;
  constexpr uint32_t c2 = 0x1b873593u;
  const auto* p = static_cast<const uint8_t*>(data);
  const size_t blocks = bytes / 4;
  uint32_t h = seed_;
  for (size_t i = 0; i < blocks; ++i) {
    uint32_t k = ReadLittleEndian(p + i * 4);
    k *= c1;
    k = Rotl(k, 15);
    k *= c2;
    h ^= k;
    h = Rotl(h, 13);
    h = h * 5 + 0xe6546b64u;
  }
  const uint8_t* tail = p + blocks * 4;
  uint32_t k = 0;
  switch (bytes & 3) {
    case 3:
      k ^= uint32_t{tail[2]} << 16;
      [[fallthrough]];
    case 2:
      k ^= uint32_t{tail[1]} << 8;
      [[fallthrough]];
    case 1:
      k ^= tail[0];
      k *= c1;
      k = Rotl(k, 15);
      k *= c2;
      h ^= k;
      break;
    default:
      break;
  }
  // The length is mixed in modulo 2^32, as the 32-bit variant does.
  h ^= static_cast<uint32_t>(bytes);
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

}  // namespace dav
