#pragma once
// Little-endian reads at byte offsets. Master-data tables sit unaligned
// inside their packages and are used in place, so every field is read
// byte by byte at its offset instead of through a struct image.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace Database {

inline uint8_t ReadU8(const uint8_t* p, size_t at) { return p[at]; }
inline int8_t ReadS8(const uint8_t* p, size_t at) { return static_cast<int8_t>(p[at]); }
inline uint16_t ReadU16(const uint8_t* p, size_t at) {
  return static_cast<uint16_t>(p[at] | p[at + 1] << 8);
}
inline int16_t ReadS16(const uint8_t* p, size_t at) { return static_cast<int16_t>(ReadU16(p, at)); }
inline uint32_t ReadU32(const uint8_t* p, size_t at) {
  return static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
         static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}
inline int32_t ReadS32(const uint8_t* p, size_t at) { return static_cast<int32_t>(ReadU32(p, at)); }
// An IEEE-754 single.
inline float ReadF32(const uint8_t* p, size_t at) { return std::bit_cast<float>(ReadU32(p, at)); }

// Three-way comparison of two keys in their natural order (no subtraction,
// so extreme keys cannot overflow).
template <typename T>
constexpr int CompareKeys(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Binary search over `count` records of `size` bytes from `base`, sorted
// ascending; `compare(record)` answers the order of the searched key
// against the record (<0 before it, 0 equal, >0 after it). The record, or
// null when no record matches.
template <typename Compare>
const uint8_t* Bisect(const uint8_t* base, int32_t count, size_t size, Compare compare) {
  if (base == nullptr) return nullptr;
  int32_t low = 0;
  int32_t high = count;
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    const uint8_t* record = base + static_cast<size_t>(mid) * size;
    const int order = compare(record);
    if (order == 0) return record;
    if (order < 0) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return nullptr;
}

}  // namespace Database
