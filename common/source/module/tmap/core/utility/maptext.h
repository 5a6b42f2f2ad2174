#pragma once
// Small text functions of the map's windows, scripts and messages:
// splitting, full-width numbers, number parsing and null checks.
// printf-style formatting is TMap::FormatString (tmap/formatstring.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/source/system/language/fullwidthnumber.h"

namespace TMap {

// The pieces between the delimiters, as a line reader with that delimiter
// reads them: empty pieces inside are kept, nothing follows a final
// delimiter, an empty text has no piece.
std::vector<std::string> SplitString(std::string_view text, char delimiter);

// The value of the text's leading decimal number (white space and a sign
// allowed in front, as strtol reads it); INT32_MIN when the text is null,
// holds no number or the number lies outside 32 bits.
int32_t ParseInt(const char* text);

// The decimal digits of `value` in full-width forms ("０".."９", UTF-8),
// filled in front with "０" up to `minimumDigits`, and "－" in front of a
// negative value (before the filling zeros).
inline std::string ToFullWidthNumber(int32_t value, int minimumDigits) {
  return Language::ToFullWidthNumber(value, minimumDigits, true, true);
}

// True for null and for "".
inline bool IsNullOrEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

// True when one of the pointers is null.
template <typename... Pointers>
bool AnyNull(const Pointers*... pointers) {
  return ((pointers == nullptr) || ...);
}

}  // namespace TMap
