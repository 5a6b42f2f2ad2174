#pragma once
// Numbers written in full-width forms (UTF-8), as the game's windows show
// them: digits "０".."９", the signs "＋" and "－", and the ideographic
// space U+3000 as the blank filler.

#include <cstdint>
#include <string>

namespace Language {

// Full-width digits of the magnitude of `value` (one digit for 0), filled
// in front up to `width` digits with "０" (zeroPad) or the ideographic
// space; with withMinus a negative value gets "－" in front of everything
// (the sign does not count towards the width). The lowest 64-bit value
// has its digits too.
std::string ToFullWidthNumber(int64_t value, int width = 0, bool zeroPad = false,
                              bool withMinus = false);

// Full-width digits of the magnitude of `value` with "＋" in front of a
// positive value and "－" in front of a negative one; 0 reads "０".
std::string ToSignedFullWidthNumber(int64_t value);

}  // namespace Language
