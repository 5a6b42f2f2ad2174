#include "common/source/module/tmap/window/menu/messageformat.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace TMap {
namespace {

TEST(MessageFormatTest, OnlyIntegerConversionsTakeTheValuesGiven) {
  struct Case {
    const char* format;
    std::initializer_list<int64_t> values;
    const char* expected;
  } const cases[] = {
      {"%d / %d", {2, 8}, "2 / 8"},
      {"%03d%% %-3i| %+d %u", {7, 5, 4, 9}, "007% 5  | +4 9"},
      {"%ld and %hhd", {-12, 3}, "-12 and 3"},
      // Conversions the window does not pass stay as written and read
      // nothing: a translation may hold any of them.
      {"%s at %d", {4}, "%s at 4"},
      {"%d %d %d", {1}, "1 %d %d"},
      {"%n%p%f%x", {1}, "%n%p%f%x"},
      {"no values %d", {}, "no values %d"},
      {"cut %", {1}, "cut %"},
      {"cut %-0", {1}, "cut %-0"},
      // Widths are bounded.
      {"%99999999999d|", {1}, "                                                               1|"},
      {"", {1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatMessageIntegers(c.format, c.values), c.expected);
  }
  EXPECT_EQ(FormatMessageIntegers(nullptr, {1}), "");
}

}  // namespace
}  // namespace TMap
