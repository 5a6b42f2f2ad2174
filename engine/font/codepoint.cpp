#include "engine/font/codepoint.h"

namespace dav {
namespace {

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The code point and the bytes it takes; see NextCodePointUtf8.
uint32_t Decode(const uint8_t* bytes, int* consumed) {
  const int length = Utf8SequenceLength(bytes[0]);
  if (length == 0) {
    *consumed = 0;
    return 0;
  }
  if (length == 1) {
    *consumed = 1;
    return bytes[0];
  }
  uint32_t codePoint = bytes[0] & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) {
    if (!IsContinuation(bytes[i])) {
      *consumed = i;
      return kReplacementCharacter;
    }
    codePoint = (codePoint << 6) | (bytes[i] & 0x3Fu);
  }
  *consumed = length;
  return codePoint;
}

}  // namespace

int Utf8SequenceLength(uint8_t lead) {
  if (lead == 0xFF) return 0;
  int ones = 0;
  while (ones < 8 && (lead & (0x80u >> ones)) != 0) ++ones;
  switch (ones) {
    case 0:
      return 1;
    case 2:
      return 2;
    case 3:
      return 3;
    case 4:
      return 4;
    default:
      return 0;
  }
}

uint32_t DecodeUtf8(const char* text) {
  if (text == nullptr) return 0;
  int consumed = 0;
  return Decode(reinterpret_cast<const uint8_t*>(text), &consumed);
}

const char* NextCodePointUtf8(const char* text, uint32_t* codePoint) {
  int consumed = 0;
  *codePoint = Decode(reinterpret_cast<const uint8_t*>(text), &consumed);
  return text + consumed;
}

const char16_t* NextCodePointUtf16(const char16_t* text, uint32_t* codePoint) {
  *codePoint = *text;
  return text + 1;
}

}  // namespace dav
