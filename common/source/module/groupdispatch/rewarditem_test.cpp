#include "common/source/module/groupdispatch/rewarditem.h"

#include <gtest/gtest.h>

#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"

namespace GroupDispatch {
namespace {

TEST(RewardItemTest, ItemNamesFormatTheCountAndHostileMessagesReadNoArguments) {
  struct Case {
    const char* format;
    const char* text;
  };
  const Case cases[] = {
      {"Time-shortening items x%d", "Time-shortening items x12"},
      {"%d%% off, %d", "12% off, %d"},
      {"%s%n%x and %i", "%s%n%x and 12"},
      {"no number", "no number"},
      {"trailing %", "trailing %"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatCount(c.format, 12), c.text) << c.format;
  EXPECT_EQ(FormatCount(nullptr, 12), "");
  // A mission name goes into its message the same way.
  EXPECT_EQ(FormatName("%s is back, %s %d%%", "Belt"), "Belt is back, %s %d%");
  EXPECT_EQ(FormatName("%d %", "Belt"), "%d %");

  ScriptTest::DataFolder folder;
  folder.Write("data/language/japanese/messagestring.tbl",
               LanguageTest::BuildTable({{RewardItem::kItemsMessage, "Items: %d"}}));
  ASSERT_TRUE(Language::LoadTable("messagestring"));
  EXPECT_EQ(RewardItem(RewardItem::kItems, 3).GetName(), "Items: 3");
  Language::ReleaseAllTables();
  EXPECT_EQ(RewardItem(RewardItem::kItems, 3).GetName(), "") << "no message";
}

TEST(RewardItemTest, MissingRecordsAndUnknownMusicHaveEmptyNamesAndTheFirstTimeMarkIsZero) {
  const RewardItem rewards[] = {
      RewardItem(Database::MachineSpec()),
      RewardItem(Database::CharacterSpec(), 0.0f),
      RewardItem(RewardItem::kOptionPart, Database::AbilitySpec(), 0.5f),
      RewardItem(RewardItem::kAbility, Database::AbilitySpec()),
      RewardItem(RewardItem::kMusic, 77),
  };
  for (const RewardItem& reward : rewards) EXPECT_EQ(reward.GetName(), "") << reward.GetKind();
  EXPECT_FALSE(rewards[0].IsFirstTime()) << "no requirement";
  EXPECT_TRUE(rewards[1].IsFirstTime());
  EXPECT_FALSE(rewards[2].IsFirstTime()) << "needs half the achievement";
  EXPECT_EQ(rewards[2].GetRequiredAchievement(), std::optional<float>(0.5f));
  RewardItem granted(RewardItem::kItems, 2);
  EXPECT_FALSE(granted.IsAcquired());
  granted.SetAcquired(true);
  EXPECT_TRUE(granted.IsAcquired());
}

}  // namespace
}  // namespace GroupDispatch
