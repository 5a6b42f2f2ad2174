// The ability, stage, quest, guest-unit, profile, series, cell-attribute,
// battle-background and mission tables read in place, the credit-list
// helpers and the percentage arithmetic of ability values.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"

namespace {

using Database::MakeSpecId;
using Database::SpecId;
using DatabaseTest::Image;
using DatabaseTest::TableHeader;

const SpecId kUnit = MakeSpecId("G1300U03300");
const SpecId kMissing = MakeSpecId("G1300U09900");
const SpecId kCharacter = MakeSpecId("G1300C00100");

std::string Abilities() {
  Image t = TableHeader(Database::kAbilitySpecList, 48);
  t.S32(8, 2).S32(12, 3).S32(16, 2).S32(20, 1).S32(24, 1).S32(28, 3);
  t.S32(32, 64).S32(36, 184).S32(40, 252).S32(44, 266);
  t.U16(48, 10).U16(56, 20);
  const uint16_t ids[] = {100, 200, 300};
  const uint16_t categories[] = {1, 2, 1};
  for (size_t i = 0; i < 3; ++i) {
    const size_t at = 64 + 40 * i;
    t.U16(at, ids[i])
        .U16(at + 2, static_cast<uint16_t>(i))
        .U16(at + 4, 0)
        .U16(at + 10, static_cast<uint16_t>(i));
    t.U16(at + 36, static_cast<uint16_t>(categories[i] << 6));
  }
  t.U16(184, 1000).U16(186, 1).U8(184 + 33, 4).U16(218, 2000).U16(220, 2).U16(222, 7);
  t.U16(252, 730).U8(262, 2).U8(263, 9);
  t.U16(266, 0).U16(266 + 6, 15).U16(266 + 26, 5).U8(266 + 127, 0xFE).U8(266 + 130, 4).U8(397, 0);
  return t.Bytes();
}

std::string Machines() {
  Image t = TableHeader(Database::kMachineSpecList, 32);
  t.S32(8, 1).S32(24, 140).S32(28, 140).Id(32, kUnit).Id(48, MakeSpecId("G1300U00100")).S32(140, 0);
  return t.Bytes();
}

std::string Stages() {
  Image t = TableHeader(Database::kStageList, 12 + 208);
  t.S32(8, 2);
  // Stage 1010: two unit entries (one names a missing machine), flags 0
  // and 3, display offset, the value at 16 not positive.
  t.S32(12, 1010).S32(16, 7).S32(28, 0).S32(36, 100).S32(40, 200).S32(44, 300);
  t.S32(48, 2).S32(52, 208).U16(58, 1);
  t.U16(64, 11).U16(72, 14).U16(80, 21).U16(92, 34).U16(98, 41);
  t.U8(108, 0xFF).U8(110, 0xFE).U8(111, 1 | 8).U8(112, 1);
  t.Id(220, kUnit).U8(228, 5).Id(232, kMissing).U8(240, 6).U8(243, 0);
  // Stage 12345.
  t.S32(116, 12345).S32(120, 7).S32(132, 1);
  return t.Bytes();
}

std::string Quests() {
  Image t = TableHeader(Database::kQuestList, 12 + 216);
  t.S32(8, 2);
  // Quest 5: two ids in the first list, two values in the first u16
  // list, a series code.
  t.S32(12, 216).S32(16, 2).S32(68, 232).S32(72, 2).U8(50, 2).U32(64, 0x00470514);
  t.U16(104, 5).U16(112, 0);
  t.Id(228, kUnit).Id(236, kMissing).U16(244, 7).U16(246, 8);
  // Quest 9: an empty target, a value that is no series code.
  t.U8(120 + 38, 1).U32(120 + 52, 7).U16(120 + 92, 9).U16(120 + 100, 1);
  return t.Bytes();
}

class ListTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Language::SetCurrentLanguage(Language::kJapanese);
    for (const char* name :
         {"AbilitySpecList", "StageList", "SpecProfileList", "MiscData", "messagestring"})
      folder_.Write(std::string("data/language/japanese/") + name + ".tbl",
                    LanguageTest::BuildTable({{1, std::string(name) + " 0"},
                                              {2, std::string(name) + " 1"},
                                              {100005, "TAVIS"},
                                              {600226, "Moving"},
                                              {600227, "How to move"}}));
    for (const char* name : {"AbilitySpecList", "StageList", "MiscData", "messagestring"})
      ASSERT_TRUE(Language::LoadTable(name));

    Image guests = TableHeader(Database::kGuestUnitList, 24);
    guests.U32(0, 0x01000000)
        .U32(4, Database::MakeMagic("GUTL"))
        .S32(8, 1)
        .Id(12, kUnit)
        .S32(20, 4);
    Image profiles = TableHeader(Database::kSpecProfileList, 20 + 72);
    profiles.S32(8, 1)
        .S32(16, 1)
        .Id(20, kUnit)
        .Id(28, kUnit)
        .S32(40, 1010)
        .U16(48, 1)
        .U16(50, 5)
        .U16(52, 3);
    profiles.Id(56, kCharacter).Id(64, kCharacter);
    Image series =
        DatabaseTest::CountedTable(Database::kSeriesList, 2, 12, [](Image& t, size_t at, int i) {
          t.U32(at, i == 0 ? 0x00470514 : 0x004726FE).U16(at + 8, 1);
        });
    Image tutorials = DatabaseTest::CountedTable(
        Database::kTutorialList, 1, 16,
        [](Image& t, size_t at, int) { t.S32(at, 600226).S32(at + 4, 600227); });
    Image cells = DatabaseTest::CountedTable(
        Database::kCellAttributeList, 2, 24, [](Image& t, size_t at, int i) {
          t.U16(at + 4, static_cast<uint16_t>(1 + 2 * i))
              .U16(at + 6, static_cast<uint16_t>(i))
              .U16(at + 8, 1);
          t.U8(at + 22, static_cast<uint8_t>(i == 0 ? 0x5 : 0));
        });
    Image backgrounds = DatabaseTest::CountedTable(
        Database::kBattleBackgroundList, 2, 16, [](Image& t, size_t at, int i) {
          t.S32(at, 0)
              .S32(at + 4, static_cast<int32_t>(44 - at + 8 * static_cast<size_t>(i)))
              .S32(at + 8, 4);
          t.U16(at + 12, static_cast<uint16_t>(i == 0 ? 2 : 0));
        });
    backgrounds.Text(44, "sea").Text(52, "space");
    Image missions = DatabaseTest::CountedTable(
        Database::kGroupSendingMissionList, 1, 92,
        [](Image& t, size_t at, int) { t.U16(at + 70, 3).U16(at + 74, 1); });
    DatabaseTest::WriteResidentFiles(folder_,
                                     {{Database::kAbilitySpecList, Abilities()},
                                      {Database::kMachineSpecList, Machines()},
                                      {Database::kStageList, Stages()},
                                      {Database::kQuestList, Quests()},
                                      {Database::kGuestUnitList, guests.Bytes()},
                                      {Database::kSpecProfileList, profiles.Bytes()},
                                      {Database::kSeriesList, series.Bytes()},
                                      {Database::kTutorialList, tutorials.Bytes()},
                                      {Database::kCellAttributeList, cells.Bytes()},
                                      {Database::kBattleBackgroundList, backgrounds.Bytes()},
                                      {Database::kGroupSendingMissionList, missions.Bytes()}});
    ASSERT_TRUE(Database::loadResidentData());
  }
  void TearDown() override {
    Database::ReleaseResidentData();
    Language::ReleaseAllTables();
  }
  ScriptTest::DataFolder folder_;
};

TEST_F(ListTablesTest, AbilityRecordsByIdIndexAndCategory) {
  const Database::AbilitySpec spec = Database::FindAbilitySpec(200);
  ASSERT_TRUE(spec);
  EXPECT_EQ(Database::GetAbilitySpec(1), spec);
  EXPECT_EQ(Database::GetAbilitySpecCount(), 3);
  EXPECT_STREQ(spec.GetName(), "AbilitySpecList 1");
  EXPECT_EQ(spec.GetContentPack(), 1);
  EXPECT_EQ(spec.GetCategory(), 2);
  EXPECT_FALSE(Database::FindAbilitySpec(150));
  std::vector<Database::AbilitySpec> list{spec};
  Database::GetAbilitySpecsOfCategory(1, &list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].GetId(), 300);

  const Database::AbilityEffectSpec effect = Database::FindAbilityEffect(2000);
  EXPECT_EQ(Database::GetAbilityEffect(1), effect);
  EXPECT_EQ(Database::GetAbilityEffect(0).GetGroup(), 4);
  EXPECT_EQ(Database::GetAbilityEffectCount(), 2);
  EXPECT_FALSE(effect.GetDescription());  // description 7 does not exist
  EXPECT_EQ(Database::FindMachineAbility(20), Database::GetMachineAbility(1));
  EXPECT_EQ(Database::FindSkill(730).GetUseKind(), 2);
  EXPECT_EQ(Database::FindSkill(730).GetTextKind(), 9);

  const Database::AbilityDescription description = spec.GetDescription();
  ASSERT_TRUE(description);
  EXPECT_STREQ(description.GetText(), "AbilitySpecList 0");
  EXPECT_EQ(description.GetAttackCorrection(), 15);
  EXPECT_EQ(description.GetStatBonus(0), 5);
  EXPECT_EQ(description.GetStatBonus(11), 0);
  EXPECT_EQ(description.GetCommandValue(), -2);
  EXPECT_EQ(description.GetConditionKind(), 4);
  EXPECT_EQ(description.Int16At(131), 0);
}

TEST_F(ListTablesTest, StagesQuestsAndGuests) {
  EXPECT_EQ(Database::FindStage(1013, true).GetId(), 1010);
  EXPECT_FALSE(Database::FindStage(1013, false));
  const Database::Stage stage = Database::FindStage(1010, false);
  EXPECT_EQ(stage.GetFolderName(), "001_010");
  EXPECT_EQ(Database::FindStage(12345, false).GetFolderName(), "012_340");
  EXPECT_EQ(stage.GetNextStageId(), 1012);
  EXPECT_EQ(Database::FindStage(12345, false).GetNextStageId(), 12346);
  EXPECT_EQ(stage.GetDisplayId(), 1013);
  EXPECT_STREQ(stage.GetTitle(), "StageList 1");
  EXPECT_TRUE(stage.HasFlag(0));
  EXPECT_TRUE(stage.HasFlag(3));
  EXPECT_FALSE(stage.HasFlag(1));
  EXPECT_FALSE(stage.HasFlag(5));
  EXPECT_EQ(stage.GetLevelValue(1), 200);
  EXPECT_EQ(stage.GetLevelValue(3), 0);
  EXPECT_EQ(stage.GetLevelByte(0), -1);
  EXPECT_EQ(stage.GetLevelByte(2), -2);
  EXPECT_EQ(stage.GetMusicA(0), 11);
  EXPECT_EQ(stage.GetMusicB(0), 14);
  EXPECT_EQ(stage.GetPhaseMusic(0), 21);
  EXPECT_EQ(stage.GetPhaseMusic(5), 0);
  EXPECT_EQ(stage.GetPhaseValue1(1), 34);
  EXPECT_EQ(stage.GetPhaseValue2(0), 41);
  EXPECT_EQ(stage.GetPhaseValue2(4), 0);
  std::vector<std::pair<Database::MachineSpec, uint8_t>> units;
  stage.CollectUnits(&units);
  ASSERT_EQ(units.size(), 1u);  // the missing machine is left out
  EXPECT_EQ(units[0].first.GetId(), kUnit);
  EXPECT_EQ(units[0].second, 5);
  std::vector<Database::Stage> stages;
  Database::CollectStagesWithField4(7, &stages);
  EXPECT_EQ(stages.size(), 2u);

  const Database::Quest quest = Database::FindQuest(5);
  ASSERT_TRUE(Database::QuestExists(5));
  EXPECT_FALSE(Database::QuestExists(6));
  EXPECT_EQ(quest.GetSeries(), 0x00470514u);
  EXPECT_EQ(Database::CheckQuestSeries(quest), 0u);
  EXPECT_EQ(quest.GetIdList1(1), kMissing);
  EXPECT_TRUE(quest.GetIdList1(2).IsNone());
  EXPECT_TRUE(quest.GetIdList2(0).IsNone());
  EXPECT_EQ(quest.GetU16A(1), 8);
  EXPECT_EQ(quest.GetU16A(2), 0);
  EXPECT_TRUE(quest.HasMultipleChoices());
  EXPECT_FALSE(quest.IsCheckedKind());  // kind 2
  EXPECT_EQ(quest.GetFirstIdListSpec(0), MakeSpecId("G1300U00100"));
  EXPECT_TRUE(quest.GetFirstIdListSpec(1).IsNone());
  EXPECT_STREQ(quest.GetText(), "StageList 0");
  const Database::Quest other = Database::GetQuest(1);
  EXPECT_EQ(other.GetSeries(), 0u);
  EXPECT_EQ(Database::CheckQuestSeries(other), 7u);
  EXPECT_TRUE(other.IsCheckedKind());
  EXPECT_TRUE(other.IsEmptyTarget());
  EXPECT_FALSE(other.HasMultipleChoices());

  EXPECT_EQ(Database::FindGuestUnitIndex(kUnit), 4);
  EXPECT_EQ(Database::FindGuestUnitIndex(kMissing), -1);
}

TEST_F(ListTablesTest, ProfilesSeriesTutorialsCellsAndBackgrounds) {
  const Database::SpecProfile profile = Database::FindSpecProfile(kUnit);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile.GetStage(), Database::FindStage(1010, false));
  EXPECT_EQ(profile.GetQuest(), Database::FindQuest(5));
  EXPECT_EQ(profile.GetMission(), Database::FindGroupSendingMission(3));
  EXPECT_STREQ(profile.GetMission().GetName(), "MiscData 1");
  EXPECT_EQ(profile.GetSubjectName(), nullptr);  // no "MachineSpecList" texts
  EXPECT_STREQ(profile.GetText(), "SpecProfileList 1");
  EXPECT_EQ(Database::FindSpecProfile(kCharacter), Database::GetCharacterProfile(0));
  EXPECT_FALSE(Database::FindSpecProfile(MakeSpecId("G1300N00100")));
  EXPECT_FALSE(Database::FindSpecProfile(MakeSpecId("G1300W00100")));
  EXPECT_EQ(Database::GetWarshipProfileCount(), 0);
  EXPECT_FALSE(Database::GetUnitProfile(1));

  EXPECT_STREQ(Database::GetSeriesName(Database::FindSeries(0x00470514)), "MiscData 1");
  EXPECT_STREQ(Database::GetSeriesName(Database::GetSeries(1)), "TAVIS");
  EXPECT_FALSE(Database::FindSeries(0x00470515));

  const Database::Tutorial tutorial = Database::FindTutorial(600226);
  EXPECT_STREQ(tutorial.GetTitle(), "Moving");
  EXPECT_STREQ(tutorial.GetText(), "How to move");
  EXPECT_EQ(Database::GetTutorialIndex(tutorial), 0);

  const Database::CellAttribute cell = Database::FindCellAttribute(3);
  ASSERT_TRUE(cell);
  EXPECT_FALSE(Database::FindCellAttribute(2));
  EXPECT_STREQ(cell.GetBattleBackground1().GetName(), "space");
  EXPECT_STREQ(cell.GetBattleBackground2().GetName(), "space");
  EXPECT_TRUE(Database::FindCellAttribute(1).HasFlag(4));
  EXPECT_FALSE(cell.HasFlag(0xFF));
  const Database::BattleBackground sea = Database::GetBattleBackground(0);
  EXPECT_STREQ(sea.GetName(), "sea");
  EXPECT_TRUE(sea.HasFlag(2));
  EXPECT_EQ(Database::GetRecordPayload(sea.Data()), sea.Data());
  EXPECT_EQ(sea.GetData(), sea.Data() + 4);
  EXPECT_EQ(Database::GetBattleBackgroundCount(), 2);

  for (int layer : {0, 6, 7, -1}) EXPECT_EQ(Database::SelectByLayer(1, 2, 3, 4, layer), 255);
  EXPECT_EQ(Database::SelectByLayer(1, 2, 3, 4, 1), 4);
  EXPECT_EQ(Database::SelectByLayer(1, 2, 3, 4, 3), 2);
  EXPECT_EQ(Database::SelectByLayer(1, 2, 3, 4, 5), 1);
}

// The terrain tables sit at bytes 10, 14 and 18 of the record, each read
// by a grade from its last byte (grade 1) to its first (grades 4 and 5).
TEST(CellAttributeTest, TerrainTablesAreReadByGrade) {
  std::array<uint8_t, Database::CellAttribute::kSize> record{};
  for (int i = 0; i < 12; ++i) record[static_cast<size_t>(10 + i)] = static_cast<uint8_t>(100 + i);
  record[22] = 0x1F;
  const Database::CellAttribute cell(record.data());
  const struct {
    int table;
    uint8_t grade;
    uint8_t value;
  } cases[] = {{0, 0, 255}, {0, 1, 103}, {0, 2, 102},  {0, 3, 101}, {0, 4, 100},
               {0, 5, 100}, {0, 6, 255}, {1, 1, 107},  {1, 5, 104}, {2, 1, 111},
               {2, 2, 110}, {2, 4, 108}, {2, 255, 255}};
  for (const auto& c : cases) {
    EXPECT_EQ(Database::CellAttribute::LookupTerrainValue(cell.GetTerrainTable(c.table), c.grade),
              c.value)
        << "table " << c.table << ", grade " << int{c.grade};
  }
  EXPECT_EQ(cell.GetTerrainTable(3), nullptr);
  EXPECT_EQ(cell.GetTerrainTable(-1), nullptr);
  EXPECT_EQ(Database::CellAttribute{}.GetTerrainTable(0), nullptr);
  EXPECT_EQ(Database::CellAttribute::LookupTerrainValue(nullptr, 2), 255);
  EXPECT_EQ(cell.GetLayerFlags(), 0x1F) << "the tables end before the flags";
}

TEST(CreditListTest, EntriesAboveTheRevisionAreHidden) {
  Image credits(8 + 64);
  credits.S32(4, 3).U16(8 + 2, 0).S32(8 + 20, 1).U16(40 + 2, 0xFFFF);
  const Database::CreditList list(reinterpret_cast<const uint8_t*>(credits.Bytes().data()),
                                  credits.Size());
  EXPECT_EQ(list.GetCount(), 2);  // the third entry lies outside the image
  EXPECT_NE(list.GetEntry(0), nullptr);
  EXPECT_EQ(list.GetEntry(1), nullptr);
  EXPECT_EQ(list.GetEntry(2), nullptr);
  EXPECT_STREQ(Database::CreditList::GetText(list.GetEntry(0), 0), "");  // no table loaded
}

TEST(AbilityValues, PercentagesAndFlatAmounts) {
  struct Case {
    int32_t v, base, minimum, expected;
  };
  const Case cases[] = {
      {15, 1000, 1, 150},  {-15, 10, 1, -2}, {1, 20, 1, 1},      {1250, 7, 0, 250},
      {-1100, 7, 0, -100}, {30, 0, 5, 0},    {1000, 50, 0, 500}, {1001, 50, 0, 1},
      {-1, 20, 3, -3},     {5, 10, 0, 1},    {-5, 10, 0, -1},    {0, 10, 7, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Database::ScaleByPercent(c.v, c.base, c.minimum), c.expected) << c.v << " " << c.base;
  EXPECT_EQ(Database::ScaleByPercent16(1000, 30000), 32767);
  EXPECT_EQ(Database::ScaleByPercent16(-1000, 30000), -32768);
  // Base and minimum are taken as 16-bit values.
  EXPECT_EQ(Database::ScaleByPercent16(100, 65536 + 40), 40);
  EXPECT_EQ(Database::FlatAmount(1000), 0);
  EXPECT_EQ(Database::FlatAmount(-2000), -1000);
}

}  // namespace
