#include "common/source/module/tmap/com/comconstants.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

constexpr const char* kPath = "data/tmap/resident/comConstant.luac";
using V = ComConstantValues;

class ComConstantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetComConstants();
    savedRandom_ = GetSharedRandom();
    GetComConstants() = ComConstantValues{};
    SetComStageLevel(0);
  }
  void TearDown() override {
    GetComConstants() = saved_;
    GetSharedRandom() = savedRandom_;
    SetComStageLevel(0);
  }

  ScriptTest::DataFolder folder_;
  ComConstantValues saved_;
  MersenneTwister savedRandom_;
};

TEST_F(ComConstantsTest, ReadsTheSevenTablesIntoTheirPlaces) {
  folder_.Write(kPath, R"(
    MSSupportPercent = {1, 2, 3, 4}
    WSSupportPercent = {5, 6, 7, 8}
    GroupAttackPercent = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18}
    AttackPreferDamage = {21, 22.5, "23", 24}
    CharacterAddWeaponTrend = {31, 32, 33, 34, 35, 36}
    MSAddWeaponTrend = {20, 30, 10}
  )");
  ASSERT_TRUE(ComConstants());
  const auto& v = GetComConstants().values;
  EXPECT_EQ(v[V::kMsSupportPercent + 3], 4);
  EXPECT_EQ(v[V::kWsSupportPercent], 5);
  EXPECT_EQ(v[V::kGroupAttackPercent + 3], 12) << "a longer list is read up to its four places";
  EXPECT_EQ(v[V::kAttackPreferDamage], 21);
  EXPECT_EQ(v[V::kAttackPreferDamage + 1], 0) << "not an integer";
  EXPECT_EQ(v[V::kAttackPreferDamage + 2], 0) << "not a number";
  EXPECT_EQ(v[V::kCounterPreferDamage], 0) << "a missing table";
  EXPECT_EQ(v[V::kCharacterAddWeaponTrend + 5], 36);
  // Running sums: a draw of 55 falls to the third rule, 60 to none.
  EXPECT_EQ(WeaponTrendThreshold(512), 20);
  EXPECT_EQ(WeaponTrendThreshold(1024), 50);
  EXPECT_EQ(WeaponTrendThreshold(2048), 60);
  EXPECT_EQ(WeaponTrendThreshold(4096), 0);
}

TEST_F(ComConstantsTest, AFileThatCannotBeReadOrRunKeepsTheValues) {
  GetComConstants().values[V::kGroupAttackPercent] = 77;
  {
    native::testing::LogCapture logged;
    EXPECT_FALSE(ComConstants());
    EXPECT_EQ(logged.Text(), "[ComConstants] ファイル読み込み失敗\n");
  }
  folder_.Write(kPath, "GroupAttackPercent = {1, 2");
  {
    native::testing::LogCapture logged;
    EXPECT_FALSE(ComConstants());
    EXPECT_FALSE(logged.Text().empty()) << "the damaged chunk is reported";
  }
  EXPECT_EQ(GetComConstants().values[V::kGroupAttackPercent], 77);
}

// A level from a damaged save never reads outside the tables.
TEST_F(ComConstantsTest, TheStageLevelIsClampedToTheTables) {
  auto& v = GetComConstants().values;
  for (int level = 0; level < 4; ++level) v[V::kMsSupportPercent + level] = 10 * (level + 1);
  const struct {
    int64_t stored;
    int32_t level;
  } cases[] = {{-1, 0}, {0, 0}, {2, 2}, {3, 3}, {4, 3}, {4294967295LL, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    SetComStageLevel(c.stored);
    EXPECT_EQ(GetComStageLevel(), c.level);
    EXPECT_TRUE(IsUnitSupportValue(10 * (c.level + 1) - 1));
    EXPECT_FALSE(IsUnitSupportValue(10 * (c.level + 1)));
  }
}

// A roll draws 0..100: an entry of 100 fails exactly on the draw of 100.
TEST_F(ComConstantsTest, ARollOfOneHundredPercentFailsOneDrawInOneHundredAndOne) {
  auto& v = GetComConstants().values;
  for (int level = 0; level < 4; ++level) v[V::kGroupAttackPercent + level] = 100;
  MersenneTwister::Seed(GetSharedRandom(), 99u);
  MersenneTwister replay = GetSharedRandom();
  int failures = 0;
  int hundreds = 0;
  for (int i = 0; i < 3000; ++i) {
    failures += RollGroupAttack() ? 0 : 1;
    hundreds += MersenneTwister::NextInt(replay, 0, 100) == 100 ? 1 : 0;
  }
  EXPECT_GT(hundreds, 0);
  EXPECT_EQ(failures, hundreds);
}

// The personality kind and the stage level pick the AttackPreferDamage
// entry: base 2 for kinds 1 and 4, 1 for 2 and 5, 0 for 6, 3 otherwise,
// less the level, 0 below 1.
TEST_F(ComConstantsTest, ThePreferenceEntryFollowsKindAndLevel) {
  const struct {
    uint8_t kind;
    int32_t level;
    int index;
  } cases[] = {{4, 0, 2}, {4, 3, 0}, {1, 1, 0}, {2, 0, 1}, {5, 1, 0}, {6, 0, 0}, {9, 0, 3},
               {9, 2, 1}, {0, 1, 2}};
  auto& v = GetComConstants().values;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int{c.kind} << " level " << c.level);
    SetComStageLevel(c.level);
    for (int i = 0; i < 4; ++i) v[V::kAttackPreferDamage + i] = i == c.index ? 101 : 0;
    EXPECT_TRUE(RollAttackPreference(c.kind));
    for (int i = 0; i < 4; ++i) v[V::kAttackPreferDamage + i] = i == c.index ? 0 : 101;
    EXPECT_FALSE(RollAttackPreference(c.kind));
  }
}

}  // namespace
}  // namespace TMap
