#pragma once
// The version rule of the tactical map's data files, shared by the master
// data tables: a file is compatible when its version equals the expected
// one or when the upper 16 bits of both are equal (so 0x01030000 accepts
// any 0x0103xxxx).

#include <cstdint>

namespace TMap {

constexpr bool IsCompatibleVersion(uint32_t expected, uint32_t actual) {
  return actual == expected || (actual >> 16) == (expected >> 16);
}

}  // namespace TMap
