#include "common/source/module/battle/scene/bgcode.h"

#include <cstring>

#include "common/source/module/database/misctables.h"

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

namespace Btl {

uint32_t GetBattleBgTerrainFlags(const char* name) {
  if (name == nullptr) return 0;
  uint32_t flags = 0;
  const int32_t count = Database::GetBattleBackgroundCount();
  for (int32_t i = 0; i < count; ++i) {
    const Database::BattleBackground bg = Database::GetBattleBackground(i);
    const char* bgName = bg ? bg.GetName() : nullptr;
    if (bgName != nullptr && std::strcmp(bgName, name) == 0) flags |= bg.GetTerrainWord() & 0xFFFu;
  }
  return flags;
}

}  // namespace Btl
