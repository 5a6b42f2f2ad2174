#include "common/source/module/battle/scene/voicecode.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace Btl {

namespace VoiceCode {

bool Parse(const char* text, uint32_t* value) {
  *value = 0;
  if (text == nullptr || std::strlen(text) != 5) return false;
  const unsigned char letter = static_cast<unsigned char>(std::toupper(text[0]));
  if (letter < 'A' || letter > 'Z') return false;
  for (int i = 1; i < 5; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  const uint32_t first = static_cast<uint32_t>((text[1] - '0') * 10 + (text[2] - '0'));
  const uint32_t second = static_cast<uint32_t>((text[3] - '0') * 10 + (text[4] - '0'));
  *value = static_cast<uint32_t>(letter) << 16 | first << 8 | second;
  return true;
}

std::string ToString(uint32_t code) {
  if (code == 0) return {};
  char text[16];
  std::snprintf(text, sizeof(text), "%c%02u%02u", static_cast<char>((code >> 16) & 0xFF),
                ((code >> 8) & 0xFF) % 100, (code & 0xFF) % 100);
  return text;
}

}  // namespace VoiceCode

}  // namespace Btl
