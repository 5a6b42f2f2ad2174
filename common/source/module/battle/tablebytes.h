#pragma once
// Little-endian field readers and the header check shared by the battle
// tables. Every table keeps its file's bytes and reads its fields at fixed
// offsets through these; nothing is read through a struct image.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Btl::TableBytes {

inline uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline float F32(const uint8_t* p) {
  const uint32_t bits = U32(p);
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The first checks of every table's data: null data, data shorter than
// the header, another magic, another version (the low byte of the version
// is free). Prints "## <name>::<setter> - ..." for the first that fails
// and answers false.
bool CheckHeader(const char* name, const char* setter, const uint8_t* data, size_t size,
                 size_t headerSize, uint32_t magic, uint32_t version);

// Prints "## <name>::<setter> - size error (<size>)": the counts of the
// header ask for more bytes than the data has.
void LogSizeError(const char* name, const char* setter, size_t size);

}  // namespace Btl::TableBytes
