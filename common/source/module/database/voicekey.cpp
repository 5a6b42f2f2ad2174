#include "common/source/module/database/voicekey.h"

#include <cstdio>
#include <cstring>

namespace Database {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal value of count digits at text; false when one is not a digit.
bool ReadDigits(const char* text, int count, uint32_t* out) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    if (!IsDigit(text[i])) return false;
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  *out = value;
  return true;
}

}  // namespace

bool PackedSpecId::Parse(const char* text) {
  value = 0;
  if (text == nullptr || text[0] == '\0') return false;
  uint32_t series = 0;
  uint32_t number = 0;
  // Reading stops at the first non-digit, so a short text never reads
  // past its end.
  if (!ReadDigits(text + 1, 4, &series)) return false;
  uint32_t kind;
  switch (text[5]) {
    case 'U':
    case 'u':
      kind = 0;
      break;
    case 'W':
    case 'w':
      kind = 1;
      break;
    case 'C':
    case 'c':
      kind = 2;
      break;
    case 'N':
    case 'n':
      kind = 3;
      break;
    default:
      return false;
  }
  if (!ReadDigits(text + 6, 5, &number)) return false;
  value = (kind << 30) | (series * 100000u + number);
  return true;
}

std::string PackedSpecId::ToString() const {
  if (value == 0 || (value >> 16 & 0x3FFFu) == 0x3FFFu) return {};
  static constexpr char kKinds[] = {'U', 'W', 'C', 'N'};
  const uint32_t id = value & 0x3FFFFFFFu;
  char text[16];
  std::snprintf(text, sizeof(text), "G%04u%c%05u", static_cast<unsigned>(id / 100000 % 10000),
                kKinds[value >> 30], static_cast<unsigned>(id % 100000));
  return text;
}

namespace VoiceKey {

uint64_t Parse(const char* text) {
  if (text == nullptr || std::strlen(text) != 16) return 0;
  PackedSpecId spec;
  if (!spec.Parse(text) || spec.value == 0) return 0;
  uint64_t flag;
  if (text[12] == 'B') {
    flag = 0x20000000u;
  } else if (text[12] == 'M') {
    flag = 0x40000000u;
  } else {
    return 0;
  }
  uint32_t number = 0;
  if (!ReadDigits(text + 13, 3, &number)) return 0;
  return (static_cast<uint64_t>(spec.value) << 31) | flag | number;
}

}  // namespace VoiceKey

}  // namespace Database
