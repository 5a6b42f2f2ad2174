#pragma once
// Little-endian writes and reads of the saved record forms at fixed
// offsets (the reads of lereader.h and their counterparts).

#include <cstddef>
#include <cstdint>

#include "common/source/module/database/lereader.h"
#include "common/source/module/database/specid.h"

namespace Military::Saved {

inline void PutU8(uint8_t* p, size_t at, uint8_t v) { p[at] = v; }
inline void PutU16(uint8_t* p, size_t at, uint16_t v) {
  p[at] = static_cast<uint8_t>(v);
  p[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutS32(uint8_t* p, size_t at, int32_t v) { PutU32(p, at, static_cast<uint32_t>(v)); }
inline void PutId(uint8_t* p, size_t at, const Database::SpecId& id) {
  PutU32(p, at, id.series);
  PutU32(p, at + 4, id.second);
}

}  // namespace Military::Saved
