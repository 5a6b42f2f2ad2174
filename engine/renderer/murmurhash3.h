#pragma once
// The engine's content hash: MurmurHash3, x86 32-bit variant (4-byte
// blocks and the 1 to 3 tail bytes read little-endian, the byte count
// mixed in before the final avalanche). Identifies vertex layouts, shader
// variants and texture names by content.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dav {

class MurmurHash3 {
 public:
  constexpr MurmurHash3() = default;
  constexpr explicit MurmurHash3(uint32_t seed) : seed_(seed) {}

  uint32_t Hash(const void* data, size_t bytes) const;
  uint32_t Hash(std::string_view text) const { return Hash(text.data(), text.size()); }
  uint32_t GetSeed() const { return seed_; }

 private:
  uint32_t seed_ = 0;
};

// The engine's hash of a byte range: MurmurHash3 with seed 0. Vertex
// layouts and texture-sampler ids are identified by it.
inline uint32_t HashBytes(const void* data, size_t bytes) {
  return MurmurHash3().Hash(data, bytes);
}

}  // namespace dav
