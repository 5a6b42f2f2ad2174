// Formula tables and battle-value formulas: the threshold lookups with
// their fallbacks, command values, crew and army rows, unit strength,
// battle experience, defeat rewards, overkill, levelled values, the
// own-character presets and the characters' next-level experience.

#include <gtest/gtest.h>

#include <random>

#include "common/source/module/database/calctable.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/combatrecords.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/savedform.h"
#include "common/source/module/database/testsupport/rulesfixture.h"

namespace {

using namespace RulesTest;
using Military::Character;
using Military::Member;
namespace Calc = Database::CalcTable;

class FormulasTest : public RulesFixture {
 protected:
  // A member without machine whose pilot has Shot, Martial, Response and
  // Defense of `stat` (the crew spec has no skills).
  Member* PilotOnly(int32_t stat, uint8_t army = 0) {
    Member* m = NewMember(kNone, kCrew, army);
    for (int k : {Character::kShot, Character::kMartial, Character::kResponse, Character::kDefense})
      m->getPilot()->training[k] = stat - 100;
    return m;
  }
};

TEST_F(FormulasTest, ThresholdLookupsAndFallbacks) {
  struct RatioCase {
    float (*lookup)(int32_t);
    int32_t x;
    float expected;
  } ratios[] = {
      {Calc::GetRatio3, -5, 1.0f},        {Calc::GetRatio3, 30, 1.2f},
      {Calc::GetRatio3, 5000, 1.5f},      {Calc::GetRatio4, 100, 1.0f},
      {Calc::GetRatio4, 101, 1.1f},       {Calc::GetRatio9, 3, 0.8f},
      {Calc::GetRatio9, -3, 1.0f},        {Calc::GetRatio9, 70000, 0.5f},  // x as 16 bits: 4464
      {Calc::GetRatio9, 65536 + 3, 0.8f}, {Calc::GetRatio15, 100, 1.5f},
      {Calc::GetRatio15, 101, 2.0f},
  };
  for (const RatioCase& c : ratios) EXPECT_FLOAT_EQ(c.lookup(c.x), c.expected) << c.x;

  EXPECT_EQ(Calc::GetByte5(1), 1);  // below 2 without a look at the table
  EXPECT_EQ(Calc::GetByte5(-7), 1);
  EXPECT_EQ(Calc::GetByte5(2), 2);
  EXPECT_EQ(Calc::GetByte5(3), 3);
  EXPECT_EQ(Calc::GetByte5(400), 4);
  // Table 6 runs over descending thresholds; values A or B by the flag.
  EXPECT_EQ(Calc::GetByte6(60, false), 3);
  EXPECT_EQ(Calc::GetByte6(60, true), -2);
  EXPECT_EQ(Calc::GetByte6(10, true), -1);
  EXPECT_EQ(Calc::GetByte6(-5, false), 1);
  EXPECT_EQ(Calc::GetByte6(-200, true), -16);  // none qualifies: the last row
  EXPECT_EQ(Calc::GetByte7(1), 0);
  EXPECT_EQ(Calc::GetByte7(3), -5);
  EXPECT_EQ(Calc::GetByte7(900), -10);
  EXPECT_EQ(Calc::GetByte16(120), 3);
  EXPECT_EQ(Calc::GetByte16(2000), -6);
  EXPECT_EQ(Calc::GetValue8(0), 0);
  EXPECT_EQ(Calc::GetValue8(150), 9);
  EXPECT_EQ(Calc::GetValue8(300), 0);  // no qualifying row gives 0 here
  EXPECT_EQ(Calc::GetAwakePower(40), 0);
  EXPECT_EQ(Calc::GetAwakePower(100), 500);
  EXPECT_EQ(Calc::GetAwakeSteps(5000), 2);
  EXPECT_EQ(Database::GetRecoveryRow(30).values[1], 11);
  EXPECT_EQ(Database::GetRecoveryRow(300).values[0], 20);

  // Without the formula tables every lookup gives its fallback.
  Database::ReleaseResidentData();
  EXPECT_FLOAT_EQ(Calc::GetRatio3(10), 0.0f);
  EXPECT_FLOAT_EQ(Calc::GetRatio9(10), 0.1f);
  EXPECT_FLOAT_EQ(Calc::GetRatio15(10), 1.0f);
  EXPECT_EQ(Calc::GetByte5(9), 1);
  EXPECT_EQ(Calc::GetByte6(9, false), 0);
  EXPECT_EQ(Calc::GetCommandByte(120, 4), 0);
  EXPECT_EQ(Database::GetRecoveryRow(30).values[0], 0);
  EXPECT_EQ(Calc::GetAwakePower(100), 0);
}

TEST_F(FormulasTest, CommandValuesCrewAndArmyRows) {
  Member* leader = NewMember(kUnit, kPilot);  // Command 120
  // Columns 4, 5, 6 of the row for 120: bytes 4, 5, 6 of {11 .. 16}.
  EXPECT_EQ(Calc::GetCaptainValue(leader->getPilot()), 13);
  EXPECT_EQ(Calc::GetMasterValue(leader->getPilot()), 14);
  EXPECT_EQ(Calc::GetLeaderValue(leader->getPilot()), 15);
  EXPECT_EQ(Calc::GetLeaderValue(nullptr), 0);

  // Raid groups average their pilots' Command (the marked ones when any).
  Military::Group* group = leader->getGroup();
  Member* second = Pool(1)->allocMember();
  second->setCharacter(NewCharacter(kCrew, 1), 0, false);  // Command 100
  ASSERT_TRUE(group->teams[1].setMember(0, second));
  EXPECT_EQ(Calc::GetGroupCommandValue(group), 0);  // not a raid group
  group->setRaid(true);
  EXPECT_EQ(Calc::GetGroupCommandValue(group), 13);  // average 110
  FakeUnit marked;
  marked.sortieMark = 1;
  second->setUnit(&marked);
  EXPECT_EQ(Calc::GetGroupCommandValue(group), 3);  // 100 alone
  marked.excluded = true;
  EXPECT_EQ(Calc::GetGroupCommandValue(group), 0);
  second->clearUnit();

  // A warship's crew row follows the Assistance of crew slot 1.
  Member* ship = NewMember(kShip, kPilot);
  EXPECT_EQ(Calc::GetCrewRow(ship->getMachine()), nullptr);
  ship->setCharacter(NewCharacter(kCrew, 1), 1, false);
  EXPECT_EQ(Calc::GetCrewHpValue(ship->getMachine()), 1);
  EXPECT_EQ(Calc::GetCrewEnValue(ship->getMachine()), 6);
  EXPECT_EQ(Calc::GetCrewRow(leader->getMachine()), nullptr);

  // The army row: the first row with the kind bit and the army's bit.
  struct Case {
    const SpecId& machine;
    uint8_t army;
    bool raid;
    uint8_t first;
  } cases[] = {{kUnit, 3, false, 1},
               {kUnit, 0, false, 13},
               {kShip, 0, false, 16},
               {kUnit, 0, true, 7},
               {kUnit, 4, false, 0}};
  for (const Case& c : cases) {
    Member* m = NewMember(c.machine, kCrew, c.army);
    m->getGroup()->setRaid(c.raid);
    FakeUnit unit;
    m->setUnit(&unit);
    EXPECT_EQ(Calc::GetArmyRow(&unit).values[0], c.first) << int(c.army) << c.raid;
    m->clearUnit();
  }
  EXPECT_EQ(Calc::GetArmyRow(nullptr).values[0], 0);
}

TEST_F(FormulasTest, StrengthExperienceAndRewards) {
  // Strength: (Shot + machine values + Martial + Response + Defense +
  // extra) / 9, crew sums averaged from two crew on.
  EXPECT_NEAR(Calc::GetUnitStrength(PilotOnly(100)), 400.0f / 9, 1e-4);
  Member* ship = NewMember(kShip, kCrew);
  ship->setCharacter(NewCharacter(kCrew, 1), 1, false);
  // HP 15000 + 1 (crew), EN 250 + 6 (crew), attack 100, defense 150,
  // mobility 60; two crew; 50 for a warship.
  EXPECT_NEAR(Calc::GetUnitStrength(ship), (400.0f + 256 + 150.01f + 100 + 150 + 60 + 50) / 9,
              1e-3);
  EXPECT_EQ(Calc::GetUnitStrength(nullptr), 0.0f);

  // Battle experience: machine and pilot values x the strength ratio.
  Combat::BattleParticipant attacker;
  Combat::BattleParticipant defender;
  attacker.member = NewMember(kUnit, kPilot);
  defender.member = NewMember(kUnit, kPilot, 3);
  attacker.weapon = attacker.member->getMachine()->findWeapon(kRifle);
  EXPECT_FLOAT_EQ(Calc::ComputeBattleExperience(&attacker, &defender, 2), (40 + 50) / 2.0f);
  EXPECT_FLOAT_EQ(Calc::ComputeBattleExperienceBonus(&attacker, &defender, 2),
                  (40 + 50) / 2.0f * 1.1f);
  EXPECT_EQ(Calc::ComputeBattleExperience(&attacker, &defender, 0), 0.0f);
  EXPECT_EQ(Calc::ComputeBattleExperience(&attacker, nullptr, 1), 0.0f);
  FakeUnit unit;
  defender.member->setUnit(&unit);
  unit.battleExperience = 7;
  unit.state = GameState::UnitState::kExperiencePenalty;
  EXPECT_FLOAT_EQ(Calc::ComputeBattleExperience(&attacker, &defender, 2), 7 + 90 * 0.3f / 2);
  unit.battleExperience = -1;
  EXPECT_FLOAT_EQ(Calc::ComputeBattleExperience(&attacker, &defender, 2), 1.0f);
  defender.member->clearUnit();
  attacker.action = Combat::kCrewAttack;  // no division by n
  attacker.weapon = attacker.member->getMachine()->findWeapon(kCannon);
  EXPECT_FLOAT_EQ(Calc::ComputeBattleExperience(&attacker, &defender, 2), 90 * 0.5f);
  defender.member->getGroup()->setArmy(Army::get(5));
  EXPECT_FLOAT_EQ(Calc::ComputeBattleExperience(&attacker, &defender, 2), 90 * 0.5f * 1.5f);

  // Defeat rewards of strength 80, then of a very strong enemy (capped).
  Member* weak = PilotOnly(180, 3);
  FakeUnit weakUnit;
  weak->setUnit(&weakUnit);
  Calc::RewardTotals r = Calc::ComputeDefeatReward(&weakUnit, 0, 0, 100);
  EXPECT_EQ(r.values[0], 100);
  EXPECT_EQ(r.values[1], 10);
  EXPECT_EQ(Calc::ComputeDefeatExperience(&weakUnit), 100);
  r = Calc::ComputeDefeatReward(&weakUnit, 2, 3, 150);
  const int32_t expected[] = {100, 18, 60, 80, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.values[i], expected[i]) << i;
  r = Calc::ComputeDefeatReward(&weakUnit, 20, 3, 100);  // 10 / 20 would divide by 0
  EXPECT_EQ(r.values[2], 300);
  weakUnit.state = GameState::UnitState::kExperiencePenalty;
  weakUnit.defeatAdjustment = 5;
  EXPECT_EQ(Calc::ComputeDefeatExperience(&weakUnit), 30 + 5);
  weakUnit.defeatAdjustment = -1;
  EXPECT_EQ(Calc::ComputeDefeatExperience(&weakUnit), 1);
  weak->clearUnit();

  Member* strong = PilotOnly(180, 3);
  Military::Machine* heavy = NewMachine(kHeavy, 1);
  strong->setMachine(heavy, false, nullptr, false);
  heavy->hpPoints = 650000;
  FakeUnit strongUnit;
  strong->setUnit(&strongUnit);
  r = Calc::ComputeDefeatReward(&strongUnit, 0, 0, 100);
  EXPECT_EQ(r.values[0], 4500);
  EXPECT_EQ(r.values[1], 1790);
  strong->clearUnit();
  EXPECT_EQ(Calc::ComputeDefeatReward(nullptr, 1, 1, 100).values[0], 0);

  Calc::RewardTotals sum;
  sum.add(r);
  sum.add(r);
  EXPECT_EQ(sum.values[1], 3580);
  EXPECT_EQ(sum.values[4], 0);
}

TEST_F(FormulasTest, OverkillLevelledValuesPresetsAndNextLevels) {
  Military::Machine* machine = NewMachine(kUnit);  // 3,000 HP
  struct Case {
    int32_t damage, percent;
  } cases[] = {{0, 100},    {3000, 100},  {4500, 120},  {7500, 140},
               {9000, 150}, {18000, 200}, {300000, 200}};
  for (const Case& c : cases)
    EXPECT_EQ(Calc::ComputeOverkillPercent(machine, c.damage), c.percent) << c.damage;
  EXPECT_EQ(Calc::ComputeOverkillPercent(nullptr, 9000), 0);

  // The levelled value draws one real from a generator seeded with the
  // unit's value seed (signed, sign-extended): the same machine always
  // gets the same value.
  machine->level = 3;
  auto expected = [](int32_t seed, double points) {
    std::mt19937 reference(static_cast<uint32_t>(seed));
    const double x = static_cast<float>(reference()) / 4294967296.0f;
    return static_cast<int32_t>((x * (1.0 - 0.8) + 0.8) * (460 + points));
  };
  EXPECT_EQ(Calc::ComputeLevelledValue(machine), expected(0, 0));  // not listed: seed 0
  const int32_t slot = Briefing::BBUnitList::AddList(machine->getIndex(), -1, false);
  ASSERT_GE(slot, 0);
  uint8_t* entry = Briefing::GetSection(0) + 36 * static_cast<size_t>(slot);
  Military::Saved::PutU16(entry, 28, 12345);
  Briefing::BBUnitList::AddUnitGetPoint(machine, 35);  // 10 more after / 3.5
  const int32_t value = expected(12345, 10);
  EXPECT_EQ(Calc::ComputeLevelledValue(machine), value);
  EXPECT_EQ(Calc::ComputeLevelledValue(machine), value);
  // A negative seed seeds the engine with its 32-bit two's complement,
  // not with the 16-bit pattern read as unsigned.
  Military::Saved::PutU16(entry, 28, static_cast<uint16_t>(-12345));
  EXPECT_EQ(Calc::ComputeLevelledValue(machine), expected(-12345, 10));
  EXPECT_NE(expected(-12345, 10), expected(static_cast<uint16_t>(-12345), 10));
  machine->level = 1;
  EXPECT_EQ(Calc::ComputeLevelledValue(machine), 0);
  EXPECT_EQ(Calc::ComputeLevelledValue(NewMachine(kShip)), 0);

  // Own-character presets: the spec n mod 10 places after the first of
  // the variant's group, the parameters from table 13.
  Database::BBMyCharacterParam param = Database::GetMyCharacterParam(0);
  param.Data()[Database::BBMyCharacterParam::kVariantOffset] = 1;
  param.Data()[Database::BBMyCharacterParam::kTypeOffset] = 2;
  Calc::ApplyOwnCharacterPreset(param);  // born 1/1: n = 2
  EXPECT_EQ(Database::ReadSpecId(param.Data(), 0), kPreset);
  EXPECT_EQ(Database::ReadS16(param.Data(), Database::BBMyCharacterParam::kGrowthTypeOffset), 32);
  EXPECT_EQ(Database::ReadS16(param.Data(), Database::BBMyCharacterParam::kSkillIndexOffset), 132);
  param.Data()[Database::BBMyCharacterParam::kBirthDayOffset] = 9;  // n = 10
  param.Data()[Database::BBMyCharacterParam::kTypeOffset] = 4;
  Calc::ApplyOwnCharacterPreset(param);
  EXPECT_EQ(Database::ReadSpecId(param.Data(), 0), kPilot);
  EXPECT_EQ(Database::ReadS16(param.Data(), Database::BBMyCharacterParam::kGrowthTypeOffset), 0);
  param.Data()[Database::BBMyCharacterParam::kVariantOffset] = 0;  // the preset group
  param.Data()[Database::BBMyCharacterParam::kTypeOffset] = 5;     // no table row
  Calc::ApplyOwnCharacterPreset(param);
  EXPECT_EQ(Database::ReadSpecId(param.Data(), 0), kPreset);
  EXPECT_EQ(Database::ReadS16(param.Data(), Database::BBMyCharacterParam::kGrowthTypeOffset), 0);

  // Next-level experience of characters (experience base 250).
  Character* c = NewCharacter(kCrew);
  const struct {
    int16_t level;
    int32_t next;
  } levels[] = {{1, 250}, {2, 350}, {60, 6150}, {99, 9900}};
  for (const auto& l : levels) {
    c->level = l.level;
    EXPECT_EQ(Calc::GetCharacterNextLevelExp(c), l.next) << l.level;
    EXPECT_EQ(c->getNextLevelExp(), l.next);
  }
  EXPECT_EQ(Calc::GetCharacterNextLevelExp(nullptr), 0);
}

}  // namespace
