#pragma once
// One stat row of the management screens' unit panels (the design result,
// the exchange's machine status and its comparison): the value with its
// bonus, tinted by the bonus's sign, and the bonus itself beside it.

#include <cstdint>

namespace LayoutAnime {
class LayAniPackage;
}

namespace BriefingRoom {

struct ParamRowNodes {
  const char* folder;   // tinted by the bonus's sign
  const char* sub;      // shown only with a bonus
  const char* upDown;   // 0 none, 1 plus, 2 minus; null when the row has none
  const char* value;    // base + bonus
  const char* subText;  // the sign's text and the bonus's magnitude
};

// Writes the row: with a bonus the total is clamped to lo..hi; without one
// the base shows as it is, white and with the sub folder hidden.
void ShowParamRow(LayoutAnime::LayAniPackage* package, const char* layout,
                  const ParamRowNodes& nodes, int32_t base, int32_t bonus, int32_t lo, int32_t hi);

// The rows of attack, defense and mobility take totals in 10..999; move in
// 0..15.
inline constexpr int32_t kStatMin = 10;
inline constexpr int32_t kStatMax = 999;
inline constexpr int32_t kMoveMin = 0;
inline constexpr int32_t kMoveMax = 15;

}  // namespace BriefingRoom
