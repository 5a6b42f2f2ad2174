#include "common/source/system/language/fullwidthnumber.h"

#include <array>
#include <string_view>

namespace Language {
namespace {

constexpr std::array<std::string_view, 10> kFullWidthNumberDigits = {"０", "１", "２", "３", "４",
                                                                     "５", "６", "７", "８", "９"};
constexpr std::string_view kFullWidthNumberSpace = "\u3000";
constexpr std::string_view kFullWidthNumberPlus = "＋";
constexpr std::string_view kFullWidthNumberMinus = "－";

// `sign` in front, then the filler up to `width` digits, then the digits.
std::string ComposeFullWidthNumber(int64_t value, int width, bool zeroPad, std::string_view sign) {
  // Negated in unsigned arithmetic, so the most negative value keeps its
  // magnitude.
  uint64_t rest =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits;
  int count = 0;
  do {
    digits.insert(0, kFullWidthNumberDigits[rest % 10]);
    rest /= 10;
    ++count;
  } while (rest != 0);
  std::string out(sign);
  for (int i = count; i < width; ++i) {
    out.append(zeroPad ? kFullWidthNumberDigits[0] : kFullWidthNumberSpace);
  }
  return out + digits;
}

}  // namespace

std::string ToFullWidthNumber(int64_t value, int width, bool zeroPad, bool withMinus) {
  return ComposeFullWidthNumber(value, width, zeroPad,
                                withMinus && value < 0 ? kFullWidthNumberMinus : "");
}

std::string ToSignedFullWidthNumber(int64_t value) {
  std::string_view sign;
  if (value > 0) sign = kFullWidthNumberPlus;
  if (value < 0) sign = kFullWidthNumberMinus;
  return ComposeFullWidthNumber(value, 0, false, sign);
}

}  // namespace Language
