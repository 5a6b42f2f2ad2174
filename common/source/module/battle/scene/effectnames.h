#pragma once
// Effect files and identities of the effect nodes of a battle scene.
//
// A plain effect node names its effect package by a path of the scene data;
// a switching effect builds its file name from four numbers, and a bullet
// from a letter and four numbers. The numbers (without the effect type)
// also pack into one identity that the battle core hands to a node.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Scene {

// The effect package of a path of the scene data: the file name's
// extension replaced by ".fgv", under "data/". Nothing for an empty or
// unsafe path (see DataPath) or one whose file name is empty.
std::optional<std::string> EffectPackagePath(std::string_view path);

struct SwitchingEffectNumbers {
  int32_t group = 0;
  int32_t number = 0;
  int32_t variation = 0;
};

// "data/battle/effects/GG/GG_NN_TTT_VV.fgv" ("%02d" for each two-digit
// field, "%03d" for the type).
std::string SwitchingEffectPath(const SwitchingEffectNumbers& numbers, int32_t effectType);
// group * 1000000 + number * 10000 + variation * 100, wrapping as an
// unsigned 32-bit value.
uint32_t SwitchingEffectIdentity(const SwitchingEffectNumbers& numbers);
// From the low 27 bits m: m / 1000000, (m / 10000) % 100, (m / 100) % 100.
SwitchingEffectNumbers DecodeSwitchingEffectIdentity(uint32_t identity);

struct BulletEffectNumbers {
  int32_t letterIndex = 0;  // 0..5: "a".."f"
  int32_t group = 0;
  int32_t number = 0;
  int32_t variation = 0;
};

// The bullet type a bullet's file name uses: types 3 and 4 become 5 and 6
// when the firing unit fails the battle core's capability test; types 1,
// 2, 201 and 202 become (type % 100) + 100 when the shot asks for the
// alternative form.
int32_t AdjustedBulletType(int32_t bulletType, bool failsCapability, bool alternativeForm);
// "data/battle/effects/99_bullet/" + letter + "GG_NN_TTT_VV.fgv"; nothing
// for a letter index outside 0..5.
std::optional<std::string> BulletEffectPath(const BulletEffectNumbers& numbers,
                                            int32_t adjustedType);
// (letterIndex + 1) << 27 | (group * 1000000 + number * 10000 + variation
// * 100), as an unsigned 32-bit value.
uint32_t BulletIdentity(const BulletEffectNumbers& numbers);
// The letter is (identity >> 27) - 1, or 0 below 1 << 27; the numbers come
// from the low 27 bits as for a switching effect.
BulletEffectNumbers DecodeBulletIdentity(uint32_t identity);

}  // namespace Scene
