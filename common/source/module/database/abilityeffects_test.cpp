// Ability effects: the percentage-or-flat arithmetic, the description
// fields and record operations, display codes and texts, the weapon-kind
// pickers, the small id families and the chains of machine abilities.

#include <gtest/gtest.h>

#include <climits>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/combatrecords.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/database/unitskills.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"

namespace {

using namespace RulesTest;

TEST(AbilityValueTest, PercentagesAndFlatAmounts) {
  struct Case {
    int32_t v, base, minimum, expected;
  } cases[] = {
      {15, 1000, 1, 150},
      {-15, 10, 1, -2},
      {1, 20, 1, 1},
      {1250, 7, 0, 250},
      {-1100, 7, 0, -100},
      {30, 0, 5, 0},
      {1000, 3, 0, 30},
      {1001, 3, 0, 1},
      {-1000, 3, 0, -30},
      {-1, 20, 2, -2},
      {50, -3, 0, -2},
      {0, 100, 5, 0},
      // The product needs 64 bits: 1000 x 10,000,000.
      {1000, 10000000, 0, 100000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Database::ScaleByPercent(c.v, c.base, c.minimum), c.expected)
        << c.v << " of " << c.base;
  }
  // A result beyond 32 bits saturates instead of wrapping.
  EXPECT_EQ(Database::ScaleByPercent(1000, INT32_MAX, 0), INT32_MAX);
  EXPECT_EQ(Database::FlatAmount(1001), 1);
  EXPECT_EQ(Database::FlatAmount(-1001), -1);
  EXPECT_EQ(Database::FlatAmount(1000), 0);

  // The 16-bit form takes base and minimum as 16-bit values and clamps.
  EXPECT_EQ(Database::ScaleByPercent16(1000, 30000), 32767);
  EXPECT_EQ(Database::ScaleByPercent16(-1000, 30000), -32768);
  EXPECT_EQ(Database::ScaleByPercent16(100, 65536 + 50), 50);
  // The plain form has no zero-base rule and no minimum.
  EXPECT_EQ(Database::ScaleByPercentPlain(1, 20), 0);
  EXPECT_EQ(Database::ScaleByPercentPlain(-15, 10), -2);
  EXPECT_EQ(Database::ScaleByPercentPlain(1300, 0), 300);
  // The unsigned forms round half up and clamp to their width.
  EXPECT_EQ(Database::ScaleByPercentUnsigned16(15, 10), 2);
  EXPECT_EQ(Database::ScaleByPercentUnsigned16(1000, 65535), 65535);
  EXPECT_EQ(Database::ScaleByPercentUnsigned16(1900, 0), 900);
  EXPECT_EQ(Database::ScaleByPercentUnsigned16(-1100, 0), 0);
  EXPECT_EQ(Database::ScaleByPercentByte(1001, 0), 1);
  EXPECT_EQ(Database::ScaleByPercentByte(1500, 0), 255);
  EXPECT_FLOAT_EQ(Database::PercentFactor(50, 3.0f), 1.5f);
  EXPECT_FLOAT_EQ(Database::PercentFactor(1200, 3.0f), 200.0f);
}

class AbilityEffectsTest : public RulesFixture {};

TEST_F(AbilityEffectsTest, DescriptionTablesAndPredicates) {
  const Database::AbilitySpec barrier = Database::FindAbilitySpec(106);
  ASSERT_TRUE(barrier);
  // Reduction and barrier tables answer weapon kinds 1..7 only.
  EXPECT_EQ(barrier.getBarrierFor(1), 1500);
  for (int kind : {0, 2, 7, 8, -1}) EXPECT_EQ(barrier.getBarrierFor(kind), 0) << kind;
  EXPECT_EQ(barrier.getReductionFor(0), 0);
  EXPECT_TRUE(barrier.hasBarrier());
  EXPECT_FALSE(barrier.hasReduction());
  EXPECT_FALSE(barrier.hasWeaponHitBonus());
  EXPECT_EQ(barrier.GetDescription().GetThreshold(), 5);

  // Terrain aptitude changes: layer 1 of part 791 is +2.
  const Database::AbilitySpec terrain = Database::FindAbilitySpec(791);
  struct Case {
    int layer, grade, expected;
  } cases[] = {{5, 3, 6}, {1, 0, 0}, {1, 4, 5}, {1, 2, 4}, {0, 3, 3}, {4, 1, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(terrain.adjustAptitude(c.layer, c.grade), c.expected) << c.layer << "/" << c.grade;

  // Condition kinds and fields.
  const Database::SkillSpec situational = Database::FindSkill(2120);
  EXPECT_TRUE(situational.hasSituationalCondition());
  EXPECT_FALSE(Database::FindSkill(2100).hasSituationalCondition());
  EXPECT_TRUE(Database::FindSkill(2100).hasCondition(0));
  // Nothing answers for a missing record.
  const Database::AbilitySpec none;
  EXPECT_FALSE(none.hasCondition(0));
  EXPECT_EQ(none.adjustAptitude(1, 3), 3);
  EXPECT_EQ(none.getFlatEnValue(), 0);
  EXPECT_EQ(none.GetDisplayCode(), 0);
}

TEST_F(AbilityEffectsTest, WeaponKindPickers) {
  const Database::AbilitySpec booster = Database::FindAbilitySpec(105);
  auto weapon = [](uint8_t number) { return Database::FindMachineSpec(kUnit).FindWeapon(number); };
  // Shooting (kind 1): 10 % plus the flat 100 of kinds 1-2; shooting kind
  // 5 takes the 10 % alone; close combat (kind 2) only the kind 1-2 part.
  EXPECT_EQ(booster.getWeaponPowerPercent(weapon(kRifle), 3000), 300 + 100);
  EXPECT_EQ(booster.getWeaponPowerPercent(weapon(kAwakeGun), 3000), 300);
  EXPECT_EQ(booster.getWeaponPowerPercent(weapon(kSaber), 3000), 100);
  EXPECT_EQ(booster.getWeaponPowerPercent(weapon(kCannon), 3000), 0);
  EXPECT_EQ(booster.getWeaponPowerPercent(Database::WeaponSpec(), 3000), 0);

  // Critical bonuses add the kind pair's part and stop at 100.
  const Database::AbilityEffectSpec crit = Database::FindAbilityEffect(3480);
  EXPECT_EQ(crit.getWeaponCriticalBonus(weapon(kRifle)), 30);
  EXPECT_EQ(crit.getWeaponCriticalBonus(weapon(kSaber)), 0);
  EXPECT_EQ(crit.getWeaponCriticalBonus(weapon(kCannon)), 0);
  // Range steps of shooting weapons.
  EXPECT_EQ(Database::FindAbilityEffect(4600).getWeaponRangeSteps(weapon(kRifle)), 1);
  EXPECT_EQ(Database::FindAbilityEffect(4600).getWeaponRangeSteps(weapon(kSaber)), 0);
  // The byte-117 percentage of an amount, at least 1.
  EXPECT_EQ(Database::FindAbilityEffect(3130).scaleByByte117(30), 15);
  EXPECT_EQ(Database::FindAbilityEffect(3130).scaleByByte117(1), 1);
}

TEST_F(AbilityEffectsTest, DisplayCodesTextIdsAndFamilies) {
  // Display codes by id, then by the reduction values.
  EXPECT_EQ(Database::FindAbilitySpec(100).GetDisplayCode(), 0);
  EXPECT_FALSE(Database::FindAbilitySpec(100).HasDisplayedEffect());
  EXPECT_TRUE(Database::FindAbilitySpec(830).IsTensionPart() == false);
  EXPECT_EQ(Database::FindAbilitySpec(100).GetPrice(), 120);

  struct TextCase {
    uint16_t code;
    int32_t id;
    uint8_t tag;
  } texts[] = {{730, 10078, 0}, {2100, 10036, 1}, {2110, 10036, 2}, {2120, 10067, 0}};
  for (const TextCase& c : texts) {
    int32_t id = -1;
    uint8_t tag = 9;
    Database::FindSkill(c.code).GetTextId(&id, &tag);
    EXPECT_EQ(id, c.id) << c.code;
    EXPECT_EQ(tag, c.tag) << c.code;
  }
  int32_t id = -1;
  uint8_t tag = 9;
  Database::SkillSpec().GetTextId(&id, &tag);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(tag, 0);

  const int32_t kinds[] = {0, 40068, 40069, 40070, 40071, 0, 0, 40072, 0};
  for (int kind = 0; kind <= 8; ++kind) EXPECT_EQ(Database::WeaponKindTextId(kind), kinds[kind]);
  for (uint16_t code : {2440, 2450, 2460}) EXPECT_TRUE(Database::IsCommandAccuracyCode(code));
  for (uint16_t code : {2490, 2500, 2510}) EXPECT_TRUE(Database::IsCommandEvasionCode(code));
  EXPECT_FALSE(Database::IsCommandAccuracyCode(2490));
  for (uint16_t code : {830, 840, 850, 851, 860, 870})
    EXPECT_TRUE(Database::IsTensionSkillCode(code));
  EXPECT_FALSE(Database::IsTensionSkillCode(880));
  EXPECT_TRUE(Database::IsMapEffectCode(680));
}

TEST_F(AbilityEffectsTest, RecordKindsAndMachineAbilityChains) {
  // A record of one kind never reads as another (fields beyond an 8-byte
  // entry must not be read through the 40-byte view).
  const Database::MachineAbility armor = Database::FindMachineAbility(10);
  ASSERT_TRUE(armor);
  EXPECT_TRUE(Database::AsMachineAbility(armor));
  EXPECT_FALSE(Database::AsAbilitySpec(armor));
  EXPECT_FALSE(Database::AsEffectSpec(armor));
  EXPECT_TRUE(Database::AsAbilitySpec(Database::FindAbilitySpec(100)));
  EXPECT_TRUE(Database::AsSkillSpec(Database::FindSkill(730)));
  EXPECT_FALSE(Database::AsSkillSpec(Database::FindAbilityEffect(1000)));

  // Chains: at most two steps, stopping at the flagged end and at the
  // table's end; a flagged or missing entry answers itself.
  const Database::MachineAbility start = Database::FindMachineAbility(1060);
  EXPECT_EQ(Database::AdvanceMachineAbility(start, 0).GetId(), 1060);
  EXPECT_EQ(Database::AdvanceMachineAbility(start, 1).GetId(), 1100);
  EXPECT_EQ(Database::AdvanceMachineAbility(start, 5).GetId(), 1101);
  const Database::MachineAbility chain = Database::FindMachineAbility(1100);
  EXPECT_EQ(Database::AdvanceMachineAbility(chain, 2).GetId(), 1101);
  const Database::MachineAbility end = Database::FindMachineAbility(1101);
  EXPECT_EQ(Database::AdvanceMachineAbility(end, 2).GetId(), 1101);
  EXPECT_FALSE(Database::AdvanceMachineAbility(Database::MachineAbility(), 1));
}

TEST_F(AbilityEffectsTest, UnitSkillChoiceAndTheAbilitySeal) {
  // Accuracy 10 twice (lasting, then used up), 15 under a condition, and
  // the seal skill with no accuracy.
  FakeUnit unit;
  for (uint16_t code : {730, 2100, 2110, 2120})
    unit.extraAbilities.push_back(Database::FindSkill(code));
  auto accuracy = [](const Database::SkillSpec& s) -> int32_t {
    return s.GetDescription().GetAccuracy();
  };
  EXPECT_EQ(Database::ChooseBestUnitSkill(&unit, accuracy).GetId(), 2110);
  unit.extraAbilities = {Database::FindSkill(2110), Database::FindSkill(2100)};
  EXPECT_EQ(Database::ChooseBestUnitSkill(&unit, accuracy).GetId(), 2110);
  auto negative = [](const Database::SkillSpec& s) -> int32_t {
    return s.GetId() == 2100 ? -5 : -3;
  };
  EXPECT_EQ(Database::ChooseBestUnitSkill(&unit, negative, true).GetId(), 2100);
  unit.extraAbilities = {Database::FindSkill(730)};
  EXPECT_FALSE(Database::ChooseBestUnitSkill(&unit, accuracy));
  EXPECT_FALSE(Database::ChooseBestUnitSkill(nullptr, accuracy));

  // The seal: a leading attacker whose unit holds skill 730 switches off
  // the target's machine abilities and its pilot's skills until restored.
  Combat::BattleParticipant from;
  Combat::BattleParticipant to;
  from.member = NewMember(kUnit, kPilot);
  to.member = NewMember(kUnit, kPilot);
  FakeUnit sealer;
  from.member->setUnit(&sealer);
  Military::Machine* machine = to.member->getMachine();
  Military::Character* pilot = to.member->getPilot();
  EXPECT_FALSE(Database::SealAbilities(&from, &to, false, true));  // no seal skill
  sealer.extraAbilities = {Database::FindSkill(730)};
  EXPECT_FALSE(Database::SealAbilities(&from, &to, false, false));  // not leading
  from.action = Combat::kCrewAttack;
  EXPECT_FALSE(Database::SealAbilities(&from, &to, false, true));  // area action
  from.action = Combat::kWeaponAttack;
  EXPECT_EQ(machine->countActiveAbilities(), 3);
  EXPECT_EQ(Database::SealAbilities(&from, &to, false, true).GetId(), 730);
  EXPECT_EQ(machine->countActiveAbilities(), 0);
  EXPECT_TRUE(pilot->getInnateSkill(0).isEmpty());
  EXPECT_FALSE(Database::SealAbilities(&from, &to, true, true));
  EXPECT_EQ(machine->countActiveAbilities(), 3);
  EXPECT_FALSE(pilot->getInnateSkill(0).isEmpty());
  // A target in the sealed state is sealed whoever attacks, without record.
  FakeUnit target;
  target.state = 0x2;
  to.member->setUnit(&target);
  EXPECT_FALSE(Database::SealAbilities(nullptr, &to, false, false));
  EXPECT_EQ(machine->countActiveAbilities(), 0);
  Database::SealAbilities(nullptr, &to, true, false);
  to.member->clearUnit();
  from.member->clearUnit();

  // A working record resets to its fresh state.
  Combat::CombatAttackRecord record;
  record.damage = 5;
  record.flags = 3;
  record.criticalFactor = 1.2f;
  record.partsUsed.resize(4);
  record.attackerContribution[6] = 9;
  record.Reset();
  EXPECT_EQ(record.damage, 0);
  EXPECT_EQ(record.flags, 0);
  EXPECT_TRUE(record.IsCriticalUnset());
  EXPECT_EQ(record.partsUsed.capacity(), 0u);
  EXPECT_EQ(record.attackerContribution[6], 0);
}

TEST_F(AbilityEffectsTest, TextsOfEffectRecords) {
  folder_.Write("data/language/japanese/messagestring.tbl",
                LanguageTest::BuildTable({{100183, "class two"},
                                          {100182, "one"},
                                          {100195, "other (%s) 100%% %d"},
                                          {100188, "note zero"},
                                          {100191, "note two"}}));
  Language::SetCurrentLanguage(Language::kJapanese);
  ASSERT_TRUE(Language::LoadTable("messagestring"));
  const Database::AbilityEffectSpec shot = Database::FindAbilityEffect(1000);
  const Database::AbilityEffectSpec leader = Database::FindAbilityEffect(1050);
  EXPECT_EQ(shot.GetTextClass(), "class two");
  // Above class 6: the format of message 100195 with message 100182; any
  // other conversion is copied as it stands.
  EXPECT_EQ(leader.GetTextClass(), "other (one) 100% %d");
  EXPECT_STREQ(shot.GetUseNote(), "note zero");
  EXPECT_STREQ(leader.GetUseNote(), "note two");
  EXPECT_EQ(Database::FindAbilityEffect(1025).GetUseNote(), nullptr);
  EXPECT_EQ(Database::AbilityEffectSpec().GetTextClass(), "");
  Language::ReleaseAllTables();
}

}  // namespace
