#include "common/source/module/tmap/formatstring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatStringTest, FormatsValuesIntoANewString) {
  EXPECT_EQ(TMap::FormatString("sk%04d", 7), "sk0007");
  EXPECT_EQ(TMap::FormatString("wp%02d", 123), "wp123");
  EXPECT_EQ(TMap::FormatString("%s/%u:%.2f", "map", 42u, 1.5), "map/42:1.50");
  EXPECT_EQ(TMap::FormatString("plain"), "plain");
}

TEST(FormatStringTest, NullOrEmptyFormatGivesEmptyString) {
  const char* none = nullptr;
  const char* empty = "";
  // Formats that are not literals on purpose: the function's own guard is
  // what this checks.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
  EXPECT_EQ(TMap::FormatString(none), "");
  EXPECT_EQ(TMap::FormatString(empty), "");
#pragma GCC diagnostic pop
  EXPECT_EQ(TMap::FormatString("%s", ""), "");
}

// Texts longer than any fixed scratch buffer come out whole.
TEST(FormatStringTest, LongTextsAreNotCut) {
  const std::string part(3000, 'x');
  const std::string text = TMap::FormatString("[%s|%s]", part.c_str(), part.c_str());
  EXPECT_EQ(text, "[" + part + "|" + part + "]");
}

}  // namespace
