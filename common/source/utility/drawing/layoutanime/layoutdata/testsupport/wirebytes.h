#pragma once
// Hand-made protocol-buffers bytes for tests: what a layout tool (or a
// damaged or hostile file) could hold, written without the generated code.

#include <cstdint>
#include <cstring>
#include <string>

namespace LayoutTest {

enum Wire : uint32_t {
  kVarint = 0,
  kFixed64 = 1,
  kLength = 2,
  kStartGroup = 3,
  kEndGroup = 4,
  kFixed32 = 5
};

inline std::string Varint(uint64_t value) {
  std::string out;
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out.push_back(static_cast<char>(byte));
  } while (value != 0);
  return out;
}

inline std::string Tag(uint32_t field, Wire wire) { return Varint((uint64_t{field} << 3) | wire); }

// An int32 field; negative values are sign-extended to ten bytes.
inline std::string IntField(uint32_t field, int64_t value) {
  return Tag(field, kVarint) + Varint(static_cast<uint64_t>(value));
}

inline std::string FloatField(uint32_t field, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  std::string out = Tag(field, kFixed32);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  return out;
}

inline std::string LengthField(uint32_t field, const std::string& body) {
  return Tag(field, kLength) + Varint(body.size()) + body;
}

}  // namespace LayoutTest
