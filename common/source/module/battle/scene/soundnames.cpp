#include "common/source/module/battle/scene/soundnames.h"

#include "common/source/module/database/specid.h"
#include "common/source/module/database/voicekey.h"

namespace Scene {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::optional<std::string> VoiceFileName(std::string_view voiceCode) {
  if (voiceCode.size() != 5 || !IsAsciiLetter(voiceCode[0])) return std::nullopt;
  const std::string code(voiceCode);
  if (Database::parseSeriesCode(code.c_str(), false) == 0) return std::nullopt;
  return code + ".at9";
}

uint32_t VoiceCharacter(std::string_view text) {
  if (text.size() != 11 || !IsAsciiLetter(text[0])) return 0;
  const std::string copy(text);
  Database::PackedSpecId id;
  return id.Parse(copy.c_str()) ? id.value : 0;
}

std::optional<std::string> SoundEffectFileName(std::string_view cueName) {
  if (cueName.empty() || cueName.size() > 64 || cueName == "." || cueName == "..")
    return std::nullopt;
  for (const char c : cueName) {
    const bool allowed =
        IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!allowed) return std::nullopt;
  }
  return std::string(cueName) + ".hqa";
}

}  // namespace Scene
