#include "common/source/module/tmap/core/utility/maptext.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace TMap {
namespace {

TEST(MapTextTest, FullWidthNumbersFillWithZerosAfterTheMinus) {
  EXPECT_EQ(ToFullWidthNumber(-5, 3), "－００５");
  EXPECT_EQ(ToFullWidthNumber(0, 0), "０");
  EXPECT_EQ(ToFullWidthNumber(1234, 2), "１２３４");
  EXPECT_EQ(ToFullWidthNumber(7, 2), "０７");
}

TEST(MapTextTest, SplittingKeepsInnerEmptyPiecesButNoneAfterAFinalDelimiter) {
  using Pieces = std::vector<std::string>;
  struct Case {
    const char* text;
    char delimiter;
    Pieces pieces;
  };
  for (const Case& c : {Case{"a,,b,", ',', {"a", "", "b"}}, Case{"a,b", ',', {"a", "b"}},
                        Case{"", ',', {}}, Case{",", ',', {""}}, Case{",x", ',', {"", "x"}},
                        Case{"one two", ',', {"one two"}}, Case{"1/2/3", '/', {"1", "2", "3"}}}) {
    EXPECT_EQ(SplitString(c.text, c.delimiter), c.pieces) << '"' << c.text << '"';
  }
}

TEST(MapTextTest, ParsingReadsTheLeadingNumberOrGivesTheLowestValue) {
  struct Case {
    const char* text;
    int32_t value;
  };
  for (const Case& c :
       {Case{"12ab", 12}, Case{"ab", INT32_MIN}, Case{"", INT32_MIN}, Case{nullptr, INT32_MIN},
        Case{"  -42", -42}, Case{"+7", 7}, Case{"0x10", 0}, Case{"2147483647", INT32_MAX},
        Case{"2147483648", INT32_MIN}, Case{"-2147483649", INT32_MIN},
        Case{"99999999999999999999", INT32_MIN}}) {
    EXPECT_EQ(ParseInt(c.text), c.value) << (c.text ? c.text : "(null)");
  }
}

TEST(MapTextTest, NullChecks) {
  EXPECT_TRUE(IsNullOrEmpty(nullptr));
  EXPECT_TRUE(IsNullOrEmpty(""));
  EXPECT_FALSE(IsNullOrEmpty(" "));
  int a = 0;
  const char* text = "x";
  EXPECT_FALSE(AnyNull(&a, text));
  EXPECT_TRUE(AnyNull(&a, static_cast<const char*>(nullptr), text));
  EXPECT_TRUE(AnyNull(static_cast<int*>(nullptr)));
}

}  // namespace
}  // namespace TMap
