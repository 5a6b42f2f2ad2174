#include "common/source/module/groupdispatch/layouthelpers.h"

#include <array>

namespace GroupDispatch {
namespace {

constexpr std::string_view kLayoutFolder = "data/layout/group_dispatch/";
constexpr std::array<std::string_view, 10> kFullWidthDigits = {"０", "１", "２", "３", "４",
                                                               "５", "６", "７", "８", "９"};
constexpr std::string_view kFullWidthPlus = "＋";
constexpr std::string_view kFullWidthMinus = "－";

}  // namespace

std::string MakeLayoutPath(std::string_view name) {
  std::string path(kLayoutFolder);
  path.append(name);
  path.append(".zip");
  return path;
}

std::string FormatFullWidthNumber(int64_t value, bool withSign) {
  // Work on the unsigned magnitude so the lowest 64-bit value has digits too.
  uint64_t magnitude =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits;
  do {
    digits.insert(0, kFullWidthDigits[magnitude % 10]);
    magnitude /= 10;
  } while (magnitude != 0);
  if (withSign && value != 0) digits.insert(0, value > 0 ? kFullWidthPlus : kFullWidthMinus);
  return digits;
}

}  // namespace GroupDispatch
