#include "common/source/module/battle/scene/effectnames.h"

#include <cstdio>

#include "common/source/module/battle/scene/scenepath.h"

namespace Scene {
namespace {

constexpr uint32_t kLetterShift = 27;
constexpr uint32_t kNumberMask = (1u << kLetterShift) - 1u;

// The "%02d_%02d_%03d_%02d" part both effect file names share; the buffer
// holds four full 32-bit numbers.
std::string NumberedName(int32_t first, int32_t second, int32_t type, int32_t variation) {
  char name[64];
  std::snprintf(name, sizeof(name), "%02d_%02d_%03d_%02d", first, second, type, variation);
  return name;
}

uint32_t PackNumbers(int32_t group, int32_t number, int32_t variation) {
  return static_cast<uint32_t>(group) * 1000000u + static_cast<uint32_t>(number) * 10000u +
         static_cast<uint32_t>(variation) * 100u;
}

}  // namespace

std::optional<std::string> EffectPackagePath(std::string_view path) {
  std::optional<std::string> full = DataPath(path);
  if (!full) return std::nullopt;
  const size_t slash = full->rfind('/');
  const size_t dot = full->rfind('.');
  if (dot != std::string::npos && dot > slash) full->resize(dot);
  if (full->size() == slash + 1) return std::nullopt;
  return *full + ".fgv";
}

std::string SwitchingEffectPath(const SwitchingEffectNumbers& numbers, int32_t effectType) {
  char folder[16];
  std::snprintf(folder, sizeof(folder), "%02d", numbers.group);
  return std::string("data/battle/effects/") + folder + "/" +
         NumberedName(numbers.group, numbers.number, effectType, numbers.variation) + ".fgv";
}

uint32_t SwitchingEffectIdentity(const SwitchingEffectNumbers& numbers) {
  return PackNumbers(numbers.group, numbers.number, numbers.variation);
}

SwitchingEffectNumbers DecodeSwitchingEffectIdentity(uint32_t identity) {
  const uint32_t m = identity & kNumberMask;
  return {static_cast<int32_t>(m / 1000000u), static_cast<int32_t>(m / 10000u % 100u),
          static_cast<int32_t>(m / 100u % 100u)};
}

int32_t AdjustedBulletType(int32_t bulletType, bool failsCapability, bool alternativeForm) {
  int32_t type = bulletType;
  if (failsCapability && (type == 3 || type == 4)) type += 2;
  if (alternativeForm && (type == 1 || type == 2 || type == 201 || type == 202))
    type = type % 100 + 100;
  return type;
}

std::optional<std::string> BulletEffectPath(const BulletEffectNumbers& numbers,
                                            int32_t adjustedType) {
  if (numbers.letterIndex < 0 || numbers.letterIndex > 5) return std::nullopt;
  return std::string("data/battle/effects/99_bullet/") +
         static_cast<char>('a' + numbers.letterIndex) +
         NumberedName(numbers.group, numbers.number, adjustedType, numbers.variation) + ".fgv";
}

uint32_t BulletIdentity(const BulletEffectNumbers& numbers) {
  return (static_cast<uint32_t>(numbers.letterIndex) + 1u) << kLetterShift |
         PackNumbers(numbers.group, numbers.number, numbers.variation);
}

BulletEffectNumbers DecodeBulletIdentity(uint32_t identity) {
  const SwitchingEffectNumbers low = DecodeSwitchingEffectIdentity(identity);
  const int32_t letter =
      identity >> kLetterShift == 0 ? 0 : static_cast<int32_t>((identity >> kLetterShift) - 1u);
  return {letter, low.group, low.number, low.variation};
}

}  // namespace Scene
