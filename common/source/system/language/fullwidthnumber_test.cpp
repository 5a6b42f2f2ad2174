#include "common/source/system/language/fullwidthnumber.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace Language {
namespace {

TEST(FullWidthNumbers, DigitsArePaddedWithZerosOrSpacesAndSignedOnRequest) {
  EXPECT_EQ(ToFullWidthNumber(-42, 4, true, true), "－００４２");
  EXPECT_EQ(ToFullWidthNumber(7, 3, false, false), "\u3000\u3000７");
  EXPECT_EQ(ToFullWidthNumber(0, 0, true, true), "０");
  EXPECT_EQ(ToFullWidthNumber(-5, 1, true, false), "５");
  EXPECT_EQ(ToFullWidthNumber(1234, 2, true, true), "１２３４");
  EXPECT_EQ(ToFullWidthNumber(2147483647, 0, false, false), "２１４７４８３６４７");
  EXPECT_EQ(ToFullWidthNumber(INT32_MIN, 0, false, true), "－２１４７４８３６４８");
}

TEST(FullWidthNumbers, ZeroFilledMinimumDigitsPutTheMinusBeforeTheZeros) {
  struct Case {
    int32_t value;
    int minDigits;
    const char* text;
  };
  for (const Case& c :
       {Case{-5, 3, "\xEF\xBC\x8D\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x95"},  // －００５
        Case{0, 0, "０"}, Case{0, 2, "００"}, Case{1234, 2, "１２３４"}, Case{907, 5, "００９０７"},
        Case{-60, 0, "－６０"}, Case{INT32_MAX, 0, "２１４７４８３６４７"},
        Case{INT32_MIN, 0, "－２１４７４８３６４８"}}) {
    EXPECT_EQ(ToFullWidthNumber(c.value, c.minDigits, true, true), c.text)
        << c.value << " " << c.minDigits;
  }
}

TEST(FullWidthNumbers, WritesFullWidthDigitsAndOnlyTheRequestedSign) {
  struct Case {
    int64_t value;
    bool withSign;
    const char* text;
  };
  const Case cases[] = {
      {0, false, "０"},
      {0, true, "０"},
      {7, false, "７"},
      {-12, false, "１２"},
      {-12, true, "－１２"},
      {305, true, "＋３０５"},
      {LLONG_MIN, true, "－９２２３３７２０３６８５４７７５８０８"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.withSign ? ToSignedFullWidthNumber(c.value) : ToFullWidthNumber(c.value), c.text)
        << c.value << " sign " << c.withSign;
  }
}

}  // namespace
}  // namespace Language
