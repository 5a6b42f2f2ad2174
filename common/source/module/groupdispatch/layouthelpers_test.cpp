#include "common/source/module/groupdispatch/layouthelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <optional>

namespace {

TEST(GroupDispatchLayoutPath, PackagesLieInTheGroupDispatchFolderUnderTheirName) {
  EXPECT_EQ(GroupDispatch::MakeLayoutPath("group_dispatch_save_process"),
            "data/layout/group_dispatch/group_dispatch_save_process.zip");
}

TEST(GroupDispatchTexts, PercentRateFractionAndOptionalNumbersAreFullWidth) {
  EXPECT_EQ(GroupDispatch::FormatPercent(45, false), "４５％");
  EXPECT_EQ(GroupDispatch::FormatPercent(-5, true), "－５％");
  struct Rate {
    float rate;
    const char* text;
  };
  const Rate rates[] = {{0.0f, "０％"},     {0.999f, "９９％"}, {1.0f, "１００％"},
                        {7.5f, "１００％"}, {-0.2f, "０％"},    {std::nanf(""), "０％"}};
  for (const Rate& r : rates) EXPECT_EQ(GroupDispatch::FormatRate(r.rate), r.text) << r.rate;
  EXPECT_EQ(GroupDispatch::FormatFraction(3, -12), "３／１２");
  EXPECT_EQ(GroupDispatch::FormatOptionalNumber(std::nullopt), "？？？？？");
  EXPECT_EQ(GroupDispatch::FormatOptionalNumber(-40), "４０");
}

TEST(GroupDispatchTexts, DurationsShowClampedHoursWithBlankLeadingZeroDigits) {
  struct Case {
    int64_t seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, "　　０：００：００"},
      {-5, "　　０：００：００"},
      {3'596'400, "９９９：００：００"},
      {4'000'000, "９９９：０６：４０"},
      {LLONG_MIN, "　　０：００：００"},
      {105 * 3600 + 61, "１　５：０１：０１"},
      {12 * 3600 + 59 * 60 + 59, "　１２：５９：５９"},
      {7 * 3600, "　　７：００：００"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GroupDispatch::FormatDuration(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(GroupDispatch::FormatRemaining(std::nullopt), "－－－：－－：－－");
  EXPECT_EQ(GroupDispatch::FormatRemaining(90), "　　０：０１：３０");
}

TEST(GroupDispatchTexts, GroupHeadingsAndKindLabelsFallBackForOtherValues) {
  EXPECT_EQ(GroupDispatch::GetGroupHeadingId(0), 103660);
  EXPECT_EQ(GroupDispatch::GetGroupHeadingId(3), 103690);
  for (std::optional<int> none :
       {std::optional<int>{}, std::optional<int>{4}, std::optional<int>{-1}})
    EXPECT_EQ(GroupDispatch::GetGroupHeadingId(none), 100200);
  const int32_t labels[] = {100290, 100300, 100310, 100320, 100330, 0, 108580, 0};
  for (int kind = 0; kind < 8; ++kind)
    EXPECT_EQ(GroupDispatch::GetKindLabelId(kind), labels[kind]) << kind;
  EXPECT_EQ(GroupDispatch::GetKindLabelId(-1), 0);
}

}  // namespace
