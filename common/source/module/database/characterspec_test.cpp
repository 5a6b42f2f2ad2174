// The character tables read in place: character and generic specs with
// their tension tables, growth rows, skill acquisition and own-character
// parts, from a package loaded by the start-up load.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/random/sharedrandom.h"

namespace {

using Database::MakeSpecId;
using Database::SpecId;
using DatabaseTest::Image;
using DatabaseTest::TableHeader;

const SpecId kC0 = MakeSpecId("G1300C00100");
const SpecId kC1 = MakeSpecId("G1300C00200");
const SpecId kGeneric = MakeSpecId("G0880N09100");

std::string Characters() {
  Image t = TableHeader(Database::kCharacterSpecList, 28);
  t.S32(8, 2).S32(12, 1).S32(16, 252).S32(20, 324).U16(24, 1).U16(26, 1);
  t.Id(28, kC0).Id(44, kC0).U16(56, 0);
  for (size_t k = 0; k < 11; ++k) t.U16(60 + 2 * k, static_cast<uint16_t>(10 * (k + 1)));
  t.U16(82, 500).U16(86, 1).U16(88, 0).U16(90, 1).U16(92, 0xFFFF).U16(94, 12).U8(98, 1);
  t.U16(108, 50).U16(110, 3).U16(132, 15).U16(134, 0).U8(136, 1);
  t.Id(140, kC1).U16(168, 1).U16(140 + 70, 9).Id(140 + 72, kC0).U16(140 + 80, 1).U8(140 + 108, 2);
  t.Id(252, kGeneric).U16(280, 2).U16(252 + 70, 0);
  t.S32(324, 2).U8(328, 1).U8(329, 4).U8(330, 3).U8(331, 3).U8(332, 5).U8(333, 1).U8(334, 1).U8(335,
                                                                                                1);
  return t.Bytes();
}

std::string Growth() {
  Image t = TableHeader(Database::kCharacterGrowthList, 20);
  t.S32(8, 1).S32(12, 3).S32(16, 218);
  for (size_t level = 1; level <= 99; ++level)
    t.U16(20 + 2 * (level - 1), static_cast<uint16_t>(level <= 2 ? level - 1 : 2));
  for (size_t row = 0; row < 3; ++row)
    for (size_t k = 0; k < 11; ++k)
      t.U8(218 + 11 * row + k, static_cast<uint8_t>(row == 2 ? -1 : row + k));
  return t.Bytes();
}

std::string Parts() {
  Image t = TableHeader(Database::kMyCharaPartsList, 40);
  t.S32(8, 1).S32(12, 1).S32(16, 3).S32(20, 1).S32(24, 1).S32(28, 56).S32(32, 72).S32(36, 90);
  t.U16(40 + 10, 8).U16(56 + 10, 9);
  t.U16(72 + 2, 2).U8(72 + 4, 0).U16(78 + 2, 3).U8(78 + 4, 1).U16(84 + 2, 4).U8(84 + 4, 1);
  t.U16(90 + 12, 7).U16(90 + 16, 7).U16(110 + 12, 9).U16(110 + 14, 2).U16(110 + 16, 6).U8(129, 0);
  return t.Bytes();
}

class CharacterTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Language::SetCurrentLanguage(Language::kJapanese);
    folder_.Write("data/language/japanese/CharacterSpecList_ps.tbl",
                  LanguageTest::BuildTable({{1, "Amuro"},
                                            {2, "Ray"},
                                            {3, "Soldier"},
                                            {4, "Ken"},
                                            {5, "Joe"},
                                            {6, "Ann"},
                                            {7, "Visor"},
                                            {8, "Cape"}}));
    Image saq = TableHeader(Database::kSaqList, 12 + 36);
    saq.S32(8, 1).U16(12, 4).U16(14, 1).U16(16, 7).U16(18, 10);
    DatabaseTest::WriteResidentFiles(folder_, {{Database::kCharacterSpecList, Characters()},
                                               {Database::kCharacterGrowthList, Growth()},
                                               {Database::kSaqList, saq.Bytes()},
                                               {Database::kMyCharaPartsList, Parts()}});
    ASSERT_TRUE(Database::loadResidentData());
  }
  void TearDown() override {
    Database::ReleaseResidentData();
    Language::ReleaseAllTables();
    MersenneTwister::Seed(GetSharedRandom(), MersenneTwister::kDefaultSeed);
  }
  ScriptTest::DataFolder folder_;
};

TEST_F(CharacterTablesTest, CharactersAndGenericsWithTheirFields) {
  const Database::CharacterSpec c0 = Database::FindCharacterSpec(kC0);
  ASSERT_TRUE(c0);
  EXPECT_EQ(Database::FindCharacterSpecByText("G1300C00100"), c0);
  EXPECT_EQ(Database::GetCharacterSpec(0), c0);
  EXPECT_EQ(Database::GetCharacterSpecCount(), 2);
  EXPECT_STREQ(c0.GetName(), "Amuro");
  EXPECT_STREQ(c0.GetLongName(), "Amuro");  // its long name index is past the table
  EXPECT_EQ(c0.GetBaseStat(0), 10);
  EXPECT_EQ(c0.GetBaseStat(10), 110);
  EXPECT_EQ(c0.GetBaseStat(11), 0);
  EXPECT_EQ(c0.GetExperienceBase(), 500);
  EXPECT_EQ(c0.GetGrowthType(), 1);
  EXPECT_EQ(c0.GetSkillIndex(1), 1);
  EXPECT_EQ(c0.GetMusicNo(), 12);
  EXPECT_EQ(c0.GetTensionTable().GetKey(), 5);
  EXPECT_EQ(c0.GetSortKey(), 3);
  EXPECT_EQ(c0.GetCost(), 1500);
  EXPECT_EQ(c0.GetSaqIndex(), 0);
  EXPECT_TRUE(c0.GetGalleryFlag());
  EXPECT_FALSE(c0.HasLinkedId());
  EXPECT_TRUE(c0.IsRegular());
  EXPECT_FALSE(c0.GetSkill(0));  // no ability list

  const Database::CharacterSpec c1 = Database::FindCharacterSpecExact(kC1);
  EXPECT_STREQ(c1.GetLongName(), "Ray");
  EXPECT_EQ(c1.GetLinkedId(), kC0);
  EXPECT_TRUE(c1.IsPresetGroup());
  EXPECT_EQ(Database::GetPresetCharacterCount(), 1);
  EXPECT_EQ(Database::GetPresetCharacterSpec(0), c1);
  EXPECT_FALSE(Database::GetPresetCharacterSpec(1));

  // Generic characters come from their own array; the fields past their
  // 72 bytes read as empty.
  const Database::CharacterSpec generic = Database::FindCharacterSpec(kGeneric);
  ASSERT_TRUE(generic);
  EXPECT_FALSE(Database::FindCharacterSpecExact(kGeneric));
  EXPECT_TRUE(generic.IsGeneric());
  EXPECT_TRUE(generic.IsFixedGeneric());
  EXPECT_FALSE(generic.AsNamed());
  EXPECT_STREQ(generic.GetLongName(), "Soldier");
  EXPECT_EQ(generic.GetCost(), 0);
  EXPECT_EQ(generic.GetSaqIndex(), 0xFFFF);
  EXPECT_EQ(generic.GetSortKey(), 0);
  EXPECT_TRUE(generic.GetLinkedId().IsNone());
  EXPECT_EQ(generic.GetTensionTable().GetBand(1), 4);
  EXPECT_EQ(Database::FindTensionTable(5).GetBand(3), 1);
  EXPECT_FALSE(Database::FindTensionTable(2));
  EXPECT_FALSE(Database::FindCharacterSpec(MakeSpecId("G1300C00300")));
}

TEST_F(CharacterTablesTest, GrowthRowsSkillAcquisitionAndParts) {
  EXPECT_EQ(Database::GetCharacterGrowthRow(0, 0), Database::GetCharacterGrowthRow(0, 1));
  EXPECT_EQ(Database::GetCharacterGrowthRow(0, 1).GetStat(3), 3);
  EXPECT_EQ(Database::GetCharacterGrowthRow(0, 2).GetStat(0), 1);
  EXPECT_EQ(Database::GetCharacterGrowthRow(0, 99).GetStat(4), -1);
  EXPECT_FALSE(Database::GetCharacterGrowthRow(0, 100));
  EXPECT_FALSE(Database::GetCharacterGrowthRow(1, 5));

  const Database::SaqRecord saq = Database::GetSaq(0);
  EXPECT_EQ(saq.GetSkillIndex(1), 7);
  EXPECT_EQ(saq.GetLevel(1), 10);
  EXPECT_EQ(saq.GetSkillIndex(9), 0xFFFF);
  EXPECT_FALSE(Database::GetSaq(1));

  EXPECT_EQ(Database::GetMyCharaPartsCount(), 2);
  EXPECT_STREQ(Database::GetMyCharaPartsEntry(1).GetName(), "Visor");
  EXPECT_EQ(Database::GetMyCharaPartsEntry(1).GetContentPack(), 2);
  EXPECT_EQ(Database::FindMyCharaPartsEntry(9), Database::GetMyCharaPartsEntry(1));
  EXPECT_FALSE(Database::FindMyCharaPartsEntry(8));
  EXPECT_EQ(Database::GetMyCharaParts16Count(), 1);
  EXPECT_EQ(Database::GetMyCharaParts16(0)[10], 8);
  EXPECT_EQ(Database::GetMyCharaPartsB16(0)[10], 9);
  EXPECT_EQ(Database::GetMyCharaPartsB16(1), nullptr);

  // Names are drawn only from the asked group; a group without names
  // gives null.
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) names.insert(Database::GetRandomMyCharaName(1));
  EXPECT_EQ(names, (std::set<std::string>{"Ken", "Joe"}));
  EXPECT_STREQ(Database::GetRandomMyCharaName(0), "Soldier");
  EXPECT_EQ(Database::GetRandomMyCharaName(2), nullptr);
}

}  // namespace
