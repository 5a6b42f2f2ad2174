// The ability bonuses of machine specs read from the generated sample
// data: a penalty comes back negative, no correction as 0, a bonus as a
// positive amount, each scaled against the base handed in; a penalty
// lowers a capture's grade and a machine's stat.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/rostersort.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/system/language/language.h"
#include "native/testsupport/samplegenerator.h"

namespace {

using Database::MakeSpecId;
using Database::SpecId;

// Lancer Heavy: armour plating (defense +10 %) and a heavy frame (attack
// +10 %, mobility -10 %); Skyrider: a booster (mobility +5 %); Vanguard:
// armour plating only; Sentinel and Titan: armour plating and an energy
// shield (HP +500).
const SpecId kLancerHeavy = MakeSpecId("G1400U00200");
const SpecId kSkyrider = MakeSpecId("G1300U00300");
const SpecId kVanguard = MakeSpecId("G1300U00100");
const SpecId kSentinel = MakeSpecId("G1300U00200");
const SpecId kTitan = MakeSpecId("G1300U01000");

class MachineAbilityBonusTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    if (HasFatalFailure()) return;
    GameState::releasePools();
    Database::ReleaseResidentData();
    Briefing::ResetConstants();
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_.Root(),
        "import languages, masterdata, scripts; languages.build('.'); "
        "scripts.build('.'); masterdata.build('.')",
        &generated))
        << generated;
    ASSERT_TRUE(BriefingConstants());
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(GameState::initPools());
    allocateBriefingBuffers();
    resetBriefingBuffers();
  }
  void TearDown() override {
    resetBriefingBuffers();
    Language::ReleaseAllTables();
    GameStateFixture::TearDown();
  }
};

TEST_F(MachineAbilityBonusTest, PenaltiesReadNegativeAndBonusesPositive) {
  enum Stat { kAttack, kDefense, kEn, kMobility };
  struct Case {
    SpecId machine;
    Stat stat;
    int32_t base;
    int32_t bonus;
  };
  const Case cases[] = {
      {kLancerHeavy, kMobility, 80, -8}, {kLancerHeavy, kMobility, 200, -20},
      {kLancerHeavy, kMobility, 4, 0},   {kLancerHeavy, kAttack, 150, 15},
      {kLancerHeavy, kDefense, 140, 14}, {kLancerHeavy, kEn, 120, 0},
      {kSkyrider, kMobility, 120, 6},    {kVanguard, kMobility, 105, 0},
      {kVanguard, kAttack, 140, 0},
  };
  for (const Case& c : cases) {
    const Database::MachineSpec spec = Database::FindMachineSpec(c.machine);
    ASSERT_TRUE(spec) << Database::formatSpecId(c.machine);
    int32_t bonus = 0;
    switch (c.stat) {
      case kAttack:
        bonus = spec.GetAbilityAttackBonus(c.base);
        break;
      case kDefense:
        bonus = spec.GetAbilityDefenseBonus(c.base);
        break;
      case kEn:
        bonus = spec.GetAbilityEnBonus(c.base);
        break;
      case kMobility:
        bonus = spec.GetAbilityMobilityBonus(c.base);
        break;
    }
    EXPECT_EQ(bonus, c.bonus) << Database::formatSpecId(c.machine) << " stat " << c.stat << " base "
                              << c.base;
  }
}

// Grades (spec strength with its own ability bonuses): Titan 714, Lancer
// Heavy 557 (its mobility 80 - 8), Sentinel 508. Read as a huge bonus, the
// penalty would lift the Lancer Heavy above the Titan.
TEST_F(MachineAbilityBonusTest, APenaltyLowersACapturesGrade) {
  for (const SpecId& id : {kSentinel, kLancerHeavy, kTitan})
    ASSERT_GE(Briefing::BBCaptureList::AddList(id), 0);
  const uint32_t byGrade[] = {107071};
  Briefing::SortCaptureList(byGrade, true);
  const SpecId order[] = {kTitan, kLancerHeavy, kSentinel};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Briefing::BBCaptureList::GetEntry(i), order[i]) << i;
}

// The rules a battle reads: the machine's own ability slots lower its
// mobility and raise its attack.
TEST_F(MachineAbilityBonusTest, APenaltyLowersTheMachinesStat) {
  const Military::Machine* machine = NewMachine(kLancerHeavy);
  ASSERT_NE(machine, nullptr);
  const int32_t mobility = machine->getBaseMobility();
  const int32_t attack = machine->getBaseAttack();
  ASSERT_GT(mobility, 20);
  EXPECT_EQ(machine->getMobilityBonus(), -((mobility * 10 + 50) / 100));
  EXPECT_EQ(machine->getMobility(), mobility + machine->spec.GetAbilityMobilityBonus(mobility));
  EXPECT_EQ(machine->getAttack(), attack + machine->spec.GetAbilityAttackBonus(attack));
  EXPECT_LT(machine->getMobility(), mobility);
}

}  // namespace
