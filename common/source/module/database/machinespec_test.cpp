// The machine tables read in place: specs, weapons, range shapes, growth,
// conversions, pilot forms, development and designs, from a package
// written into a real data folder and loaded by the start-up load.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"

namespace {

using Database::MakeSpecId;
using Database::SpecId;
using DatabaseTest::Image;
using DatabaseTest::TableHeader;

const SpecId kU0 = MakeSpecId("G1300U03300");  // one of the machines never sold
const SpecId kU1 = MakeSpecId("G1300U03400");
const SpecId kW0 = MakeSpecId("G1300W00100");
const SpecId kPilot = MakeSpecId("G1300C00100");

std::string MachineSpecs() {
  Image t = TableHeader(Database::kMachineSpecList, 32);
  t.S32(8, 2).S32(12, 1).S32(16, 2).S32(20, 1).S32(24, 248).S32(28, 356);
  // Unit 0: three ordinary weapons, abilities 0 and 1, a carrier-platform
  // candidate whose form follows its pilot.
  t.Id(32, kU0).Id(48, kU0).S32(56, 5000).U16(64, 0).U16(70, 7);
  t.U16(92, 12).U16(94, 100).U16(96, 120).U16(98, 90).U16(100, 80).U16(102, 500).U16(104, 30);
  t.U16(106, 30).U16(108, 4 | 3 << 3 | 2 << 6).U16(110, 1).U16(112, 0).U16(114, 1);
  for (size_t i = 2; i < 5; ++i) t.U16(112 + 2 * i, 0xFFFF);
  t.U16(122, 0).U16(124, 0).U8(126, 5).U8(127, 0).U8(129, 3).U8(130, 0).U8(138, 1 | 8);
  // Unit 1: a carrier platform of size class 5 with three ordinary and two
  // map weapons.
  t.Id(140, kU1).Id(156, kU0).U16(200, 12).U16(172, 1);
  for (size_t i = 0; i < 5; ++i) t.U16(220 + 2 * i, 0xFFFF);
  t.U16(230, 0).U16(232, 0).U8(235, 5).U8(237, 3).U8(238, 2).U8(246, 2 | 16);
  // Warship 0 carries through capacity entry 1.
  t.Id(248, kW0).U16(248 + 104, 1);
  t.S32(356, 2).U8(360, 1).U8(361, 4).U8(362, 2).U8(363, 3);
  return t.Bytes();
}

std::string Weapons() {
  Image t = TableHeader(Database::kWeaponSpecList, 28);
  t.S32(8, 3).S32(12, 2).S32(16, 136).S32(20, 208).S32(24, 220);
  const uint8_t kinds[] = {1, 2, 6};
  for (size_t i = 0; i < 3; ++i) {
    const size_t at = 28 + 36 * i;
    t.U16(at + 8, static_cast<uint16_t>(1 + i)).U16(at + 12, 35).U16(at + 14, 10);
    t.U16(at + 18, 3 | 2 << 2).U8(at + 20, static_cast<uint8_t>(10 + i)).U8(at + 21, kinds[i]);
    t.U8(at + 23, 3).U8(at + 28, 1).U8(at + 29, 4).U8(at + 30, 80).U8(at + 31, 5).U8(at + 32, 1);
  }
  for (size_t i = 0; i < 2; ++i) {
    const size_t at = 136 + 36 * i;
    t.U8(at + 20, static_cast<uint8_t>(20 + i))
        .U8(at + 21, 7)
        .U16(at + 28, 1)
        .U8(at + 32, 2)
        .U8(at + 33, 1);
  }
  t.S32(208, 2).U16(212, 5).U8(214, 1).U16(216, 6).U8(218, 2);
  t.S32(220, 1).U16(224, 7).U16(226, 8).U8(228, 3).U8(229, 0);
  return t.Bytes();
}

std::string Shapes() {
  Image t = TableHeader(Database::kRangeShapeList, 16);
  t.S32(8, 2).S32(12, 16);
  t.S32(16, 16).U16(20, 2).U8(32, 0).U8(33, 0).U8(34, 1).U8(35, 0xFF);
  t.S32(24, 12).U16(28, 1).U8(30, 4).U8(36, 0).U8(37, 1);
  return t.Bytes();
}

std::string Growth() {
  Image t = TableHeader(Database::kMachineGrowthList, 28);
  t.S32(8, 6).S32(16, 2).S32(20, 76).S32(24, 468);
  for (size_t code = 1; code <= 6; ++code) {
    const size_t at = 28 + 8 * (code - 1);
    t.U16(at, static_cast<uint16_t>(100 * code)).U8(at + 2, static_cast<uint8_t>(code));
  }
  t.U16(76, 5000).U16(76 + 4 * 97, 10000);
  t.U16(468, 10).U8(470, 3).U16(472, 20).U8(474, 5).U8(475, 0);
  return t.Bytes();
}

std::string Develop() {
  Image t = TableHeader(Database::kMachineDevelopList, 12);
  t.S32(8, 1).Id(12, kU0).S32(20, 16).U8(26, 2).Id(28, kU1).Id(40, kW0).U8(51, 0);
  return t.Bytes();
}

std::string Abilities() {
  Image t = TableHeader(Database::kAbilitySpecList, 48);
  t.S32(8, 2).S32(24, 2).S32(32, 64).S32(36, 64).S32(40, 64).S32(44, 64);
  t.U16(48, 10).U16(52, 0).U8(54, 1).U16(56, 20).U16(60, 1).U8(62, 0);
  t.U16(64 + 2, 1250).U16(64 + 4, 5).U16(64 + 6, 10);
  t.U16(196 + 2, 20).U16(196 + 6, 1100).U8(327, 0);
  return t.Bytes();
}

class MachineTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Language::SetCurrentLanguage(Language::kJapanese);
    folder_.Write("data/language/japanese/MachineSpecList.tbl",
                  LanguageTest::BuildTable({{1, "Unit zero"},
                                            {2, "Beam rifle"},
                                            {3, "Saber"},
                                            {4, "x"},
                                            {5, "x"},
                                            {6, "Shooting"},
                                            {7, "Melee"},
                                            {8, "Beam"},
                                            {9, "Anti-beam"}}));
    ASSERT_TRUE(Language::LoadTable("MachineSpecList"));
    folder_.Write(Briefing::kSystemConstantsPath, "CorrectionATK_Max = 15 CorrectionHP_Max = 400");
    ASSERT_TRUE(BriefingConstants());

    auto one = [](Database::Table table, size_t size, std::initializer_list<SpecId> ids,
                  uint8_t kind) {
      return DatabaseTest::CountedTable(table, 1, size,
                                        [&](Image& t, size_t at, int) {
                                          size_t field = 0;
                                          for (const SpecId& id : ids) t.Id(at + 8 * field++, id);
                                          if (kind) t.U8(at + 16, kind);
                                        })
          .Bytes();
    };
    DatabaseTest::WriteResidentFiles(
        folder_,
        {{Database::kMachineSpecList, MachineSpecs()},
         {Database::kWeaponSpecList, Weapons()},
         {Database::kRangeShapeList, Shapes()},
         {Database::kMachineGrowthList, Growth()},
         {Database::kMachineConversionList,
          one(Database::kMachineConversionList, 20, {kU0, kU1}, 8)},
         {Database::kPilotMachineList, one(Database::kPilotMachineList, 24, {kU0, kPilot, kU1}, 0)},
         {Database::kMachineDevelopList, Develop()},
         {Database::kMachineDesignList, one(Database::kMachineDesignList, 28, {kU0, kU1}, 0)},
         {Database::kAbilitySpecList, Abilities()}});
    ASSERT_TRUE(Database::loadResidentData());
  }
  void TearDown() override {
    Database::ReleaseResidentData();
    Language::ReleaseAllTables();
    Briefing::ResetConstants();
  }
  ScriptTest::DataFolder folder_;
};

TEST_F(MachineTablesTest, SpecsAreFoundByIdTextAndIndex) {
  const Database::MachineSpec u0 = Database::FindMachineSpec(kU0);
  ASSERT_TRUE(u0);
  EXPECT_EQ(Database::FindUnitSpecByText("G1300U03300"), u0);
  EXPECT_EQ(Database::GetUnitSpec(0), u0);
  EXPECT_EQ(Database::GetUnitSpecCount(), 2);
  EXPECT_EQ(Database::GetWarshipSpecCount(), 1);
  EXPECT_EQ(Database::FindMachineSpec(kW0), Database::GetWarshipSpec(0));
  EXPECT_FALSE(Database::FindUnitSpec(kW0));
  EXPECT_FALSE(Database::FindWarshipSpec(kU0));
  EXPECT_FALSE(Database::FindMachineSpec(kPilot));  // kind 'C'
  EXPECT_FALSE(Database::FindMachineSpecByText("G1300U0330"));
  EXPECT_FALSE(Database::GetUnitSpec(2));

  EXPECT_STREQ(u0.GetName(), "Unit zero");
  EXPECT_EQ(u0.GetSortKey(), 7);
  EXPECT_EQ(u0.GetAptitude(0), 4);
  EXPECT_EQ(u0.GetAptitude(1), 3);
  EXPECT_EQ(u0.GetAptitude(2), 2);
  EXPECT_EQ(u0.GetStatTotal(), 50 + 100 + 120 + 90 + 80);
  EXPECT_EQ(u0.GetMove(), 5);
  EXPECT_TRUE(u0.IsSfsCapable());
  EXPECT_TRUE(u0.FollowsPilot());
  EXPECT_FALSE(u0.IsSfs());
  const Database::MachineSpec u1 = Database::FindMachineSpec(kU1);
  EXPECT_TRUE(u1.IsSfs());
  EXPECT_TRUE(u1.HasSecondExtraAction());
  EXPECT_FALSE(u1.IsSfsCapable());
  EXPECT_EQ(u1.GetProductId(), kU0);
  EXPECT_EQ(u1.GetSizeClass(), 5);

  // Never sold, whatever the price; the sale value of price 12 at level 10.
  EXPECT_FALSE(u0.IsSellable());
  EXPECT_TRUE(u1.IsSellable());
  EXPECT_EQ(u1.GetSaleValue(10), 660);
  EXPECT_EQ(u1.GetSaleValue(1), 600);

  const Database::MachineSpec w0 = Database::FindWarshipSpec(kW0);
  EXPECT_TRUE(w0.IsWarship());
  EXPECT_EQ(w0.GetTeamsCarried(), 2);
  EXPECT_EQ(w0.GetSlotsPerTeam(), 3);
  EXPECT_EQ(u0.GetTeamsCarried(), 0);
  EXPECT_FALSE(w0.AsUnit());
  EXPECT_EQ(w0.AsWarship(), w0);
  EXPECT_FALSE(w0.IsSfs());
  EXPECT_EQ(Database::GetCarryingCapacity(2), nullptr);

  // A missing record answers the empty values.
  const Database::MachineSpec none;
  EXPECT_EQ(none.GetName(), nullptr);
  EXPECT_EQ(none.GetSizeClass(), 7);
  EXPECT_EQ(none.GetByte99(), 255);
  EXPECT_FALSE(none.GetWeapon(0));
  EXPECT_FALSE(none.IsSellable());
}

TEST_F(MachineTablesTest, WeaponsRunOverOrdinaryThenMapWeapons) {
  const Database::MachineSpec u0 = Database::FindMachineSpec(kU0);
  const Database::MachineSpec u1 = Database::FindMachineSpec(kU1);
  EXPECT_EQ(u0.GetWeapon(2).GetNumber(), 12);
  EXPECT_FALSE(u0.GetWeapon(3));  // 3 ordinary, no map weapons
  EXPECT_EQ(u1.GetWeapon(4), Database::GetMapWeaponSpec(1));
  EXPECT_FALSE(u1.GetWeapon(5));
  EXPECT_FALSE(u1.GetOrdinaryWeapon(3));  // a map weapon
  EXPECT_EQ(u1.FindWeapon(21), Database::GetMapWeaponSpec(1));
  EXPECT_FALSE(u1.FindWeapon(99));

  const Database::WeaponSpec rifle = u0.GetWeapon(0);
  EXPECT_STREQ(rifle.GetName(), "Beam rifle");
  EXPECT_STREQ(rifle.GetKindName(), "Shooting");
  EXPECT_STREQ(u0.GetWeapon(1).GetKindName(), "Melee");
  EXPECT_EQ(u0.GetWeapon(2).GetKindName(), nullptr);
  EXPECT_STREQ(rifle.GetAttributeTexts().first, "Beam");
  EXPECT_STREQ(rifle.GetAttributeTexts().second, "Anti-beam");
  EXPECT_EQ(rifle.GetAttributeTextId(), 40030);
  EXPECT_EQ(rifle.GetTerrainSuitability(0), 3);
  EXPECT_EQ(rifle.GetTerrainSuitability(1), 2);
  EXPECT_TRUE(rifle.IsKindOdd());
  EXPECT_TRUE(rifle.IsKind12());
  EXPECT_TRUE(u0.GetWeapon(2).IsKindEven());
  EXPECT_EQ(rifle.GetMapWeaponType(), 5);
  EXPECT_EQ(rifle.GetMinRange(), 1);
  EXPECT_EQ(rifle.GetMaxRange(), 4);
  EXPECT_FALSE(rifle.GetMapRangeShape());

  const Database::WeaponSpec map = Database::GetMapWeaponSpec(0);
  EXPECT_TRUE(map.AsMapWeapon());
  EXPECT_FALSE(map.AsOrdinary());
  EXPECT_EQ(map.GetMapWeaponType(), 2);
  EXPECT_EQ(map.GetMapWeaponSubtype(), 1);
  EXPECT_EQ(map.GetMapRangeShape(), Database::GetRangeShape(1));
  EXPECT_EQ(map.GetRangeShape(), Database::GetRangeShape(0));

  const Database::WeaponSpec none;
  EXPECT_EQ(none.GetHitValue(), 100);
  EXPECT_EQ(none.GetCount(), 1);
}

TEST_F(MachineTablesTest, RangeShapesGrowthAndBonuses) {
  const Database::RangeShape shape = Database::GetRangeShape(0);
  ASSERT_EQ(shape.GetCellCount(), 2);
  EXPECT_EQ(shape.GetCell(1), (std::pair<int8_t, int8_t>{1, -1}));
  EXPECT_EQ(shape.GetCell(2), (std::pair<int8_t, int8_t>{0, 0}));
  EXPECT_FALSE(shape.IsChainEnd());
  EXPECT_TRUE(Database::GetRangeShape(1).IsChainEnd());
  EXPECT_EQ(Database::GetRangeShape(1).GetCell(0), (std::pair<int8_t, int8_t>{0, 1}));
  EXPECT_FALSE(Database::GetRangeShape(2));
  EXPECT_EQ(Database::GetRangeShapeIndex(Database::GetRangeShape(1)), 1);
  EXPECT_EQ(Database::GetRangeShapeIndex(Database::RangeShape()), -1);
  EXPECT_EQ(Database::FindMachineSpec(kU0).GetFootprint(), Database::GetRangeShape(1));

  struct Case {
    uint8_t army, owner;
    bool warship, allowPlayer;
    int code;  // 0: no row
  };
  const Case cases[] = {
      {0, 0, false, false, 0}, {0, 0, false, true, 1},  {0, 0, true, true, 2},
      {6, 0, false, true, 1},  {6, 1, false, true, 0},  {1, 1, false, false, 3},
      {2, 1, true, false, 4},  {3, 1, false, false, 5}, {5, 1, true, false, 6},
  };
  for (const Case& c : cases) {
    const Database::MachineGrowthRow row =
        Database::GetMachineGrowthRow(c.army, c.owner, c.warship, c.allowPlayer);
    EXPECT_EQ(row.GetCode(), c.code) << int{c.army} << " " << int{c.owner};
    EXPECT_EQ(row.GetHp(), 100 * c.code);
  }
  const Database::MachineSpec u0 = Database::FindMachineSpec(kU0);
  EXPECT_EQ(Database::GetGrowthPoints(u0, 2), 15);  // 0.5 x 30 + 0.5
  EXPECT_EQ(Database::GetGrowthPoints(u0, 99), 30);
  EXPECT_EQ(Database::GetGrowthPoints(u0, 1), 0);
  EXPECT_EQ(Database::GetGrowthPoints(u0, 100), 0);
  EXPECT_EQ(Database::GetLevelBonusValue(5), 3);
  EXPECT_EQ(Database::GetLevelBonusValue(15), 5);
  EXPECT_EQ(Database::GetLevelBonusValue(25), 0);

  // Ability 0 (always active, +10 %) counts, ability 1 does not; the
  // attack cap is 15. The HP bonus takes both (flat 250, 20 %), capped at
  // 400.
  EXPECT_EQ(u0.GetAbilityAttackBonus(100), 10);
  EXPECT_EQ(u0.GetAbilityAttackBonus(200), 15);
  EXPECT_EQ(u0.GetAbilityEnBonus(100), 0);  // no cap set: 0
  EXPECT_EQ(u0.GetAbilityHpBonus(500), 350);
  EXPECT_EQ(u0.GetAbilityHpBonus(1000), 400);
  EXPECT_EQ(u0.GetAbility(0).GetId(), 10);
  EXPECT_FALSE(u0.GetAbility(2));
  EXPECT_FALSE(u0.GetAbility(5));
}

TEST_F(MachineTablesTest, ConversionsPilotFormsDevelopmentAndDesigns) {
  const Database::MachineSpec u0 = Database::FindMachineSpec(kU0);
  EXPECT_EQ(Database::FindConversion(kU0, 8).GetTo(), kU1);
  EXPECT_FALSE(Database::FindConversion(kU0, 7));
  EXPECT_FALSE(Database::FindConversion(SpecId{}, 8));
  EXPECT_EQ(u0.GetConversion(8), Database::FindMachineSpec(kU1));
  EXPECT_FALSE(u0.HasConversion(2));
  EXPECT_EQ(Database::FindConversionSource(kU1, 8).GetFrom(), kU0);
  EXPECT_FALSE(Database::FindConversionSource(kU1, 2));
  const int kinds[] = {1, 2, 4, 5, 6, 7, 8, 15, 16, 18, 19, 20};
  const int ids[] = {0, 30, 30, 40, 50, 0, 0, 0, 20, 20, 250, 0};
  for (size_t i = 0; i < std::size(kinds); ++i)
    EXPECT_EQ(Database::GetConversionAbilityId(kinds[i]), ids[i]) << kinds[i];

  EXPECT_EQ(Database::FindPilotMachine(kU0, kPilot), kU1);
  EXPECT_TRUE(Database::FindPilotMachine(kU1, kPilot).IsNone());
  EXPECT_EQ(Database::FindPilotMachineBase(kU1), kU0);
  EXPECT_EQ(Database::GetPilotsOfForm(kU1), std::vector<SpecId>{kPilot});
  EXPECT_TRUE(Database::GetPilotsOfForm(kU0).empty());
  EXPECT_EQ(u0.GetPilotForm(kPilot), Database::FindMachineSpec(kU1));
  EXPECT_EQ(Database::FindMachineSpec(kU1).GetPilotBaseForm(), u0);

  const Database::MachineDevelop develop = Database::MachineDevelopList::Find(kU0);
  ASSERT_EQ(develop.GetEntryCount(), 2);
  EXPECT_EQ(develop.GetEntryId(0), kU1);
  EXPECT_EQ(develop.GetEntryId(1), kW0);
  EXPECT_EQ(develop.GetEntry(2), nullptr);
  EXPECT_EQ(Database::MachineDevelopList::GetCount(), 1);
  EXPECT_FALSE(Database::MachineDevelopList::Find(kU1));

  EXPECT_TRUE(Database::MachineDesignList::Find(kU0, kU1));
  EXPECT_EQ(Database::MachineDesignList::Find(kU1, kU0),
            Database::MachineDesignList::Find(kU0, kU1));
  EXPECT_FALSE(Database::MachineDesignList::Find(kU0, kW0));

  // Without the tables every lookup answers its empty value.
  Database::ReleaseResidentData();
  EXPECT_FALSE(Database::FindMachineSpec(kU0));
  EXPECT_EQ(Database::MachineDesignList::GetCount(), 0);
  EXPECT_EQ(Database::GetGrowthPoints(u0, 2), 0);
  EXPECT_TRUE(Database::FindPilotMachine(kU0, kPilot).IsNone());
  EXPECT_EQ(Database::GetWeaponKindName(1), nullptr);
}

}  // namespace
