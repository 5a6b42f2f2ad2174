#include "common/source/module/battle/scene/bgcode.h"

namespace Scene {

std::string BgCodeText(uint32_t code) {
  if (code == 0) return std::string();
  const uint32_t number = code & 0x3FFu;
  std::string out;
  out += static_cast<char>(code >> 24);
  out += static_cast<char>((code >> 16) & 0xFFu);
  out += '_';
  out += static_cast<char>('0' + (number / 100) % 10);
  out += static_cast<char>('0' + (number / 10) % 10);
  out += static_cast<char>('0' + number % 10);
  if ((code & 0x400u) != 0) out += 'g';
  return out;
}

}  // namespace Scene
