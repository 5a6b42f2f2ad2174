#include "common/source/module/groupdispatch/layouthelpers.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(GroupDispatchLayoutPath, PackagesLieInTheGroupDispatchFolderUnderTheirName) {
  EXPECT_EQ(GroupDispatch::MakeLayoutPath("group_dispatch_save_process"),
            "data/layout/group_dispatch/group_dispatch_save_process.zip");
}

TEST(GroupDispatchFullWidthNumber, WritesFullWidthDigitsAndOnlyTheRequestedSign) {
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
    EXPECT_EQ(GroupDispatch::FormatFullWidthNumber(c.value, c.withSign), c.text)
        << c.value << " sign " << c.withSign;
  }
}

}  // namespace
