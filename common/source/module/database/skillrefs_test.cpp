// Skill references and ability evaluation: when a character's skill acts
// where the character sits, how its effects add to stats, and the values
// an option part or machine entry offers in its conditions.

#include <gtest/gtest.h>

#include "common/source/module/database/testsupport/rulesfixture.h"

namespace {

using namespace RulesTest;
using Database::DescriptionField;
using Military::Character;
using Military::Member;
using Military::OptionPart;
using Military::SkillRef;

class SkillRefsTest : public RulesFixture {
 protected:
  // A team member in slot 1 (not the leader) of a fresh group.
  Member* SecondSlotMember(const SpecId& machine, bool raid) {
    Member* leader = NewMember(kUnit, kCrew);
    Military::Group* g = leader->getGroup();
    g->setRaid(raid);
    Member* m = Pool(1)->allocMember();
    m->setMachine(NewMachine(machine, 1), false, nullptr, false);
    m->setCharacter(NewCharacter(kCrew, 1), 0, false);
    EXPECT_TRUE(g->teams[0].setMember(1, m));
    return m;
  }
  SkillRef Equip(Character* c, uint16_t code) {
    c->setAbilitySlot(code, c->countEquippedAbilities());
    return c->findEquippedAbility(code);
  }
};

TEST_F(SkillRefsTest, EffectivenessFollowsTheHoldersPlace) {
  // A command-value ability acts for raid groups and for the pilots of a
  // warship, the master or a team leader; not for another team member.
  Member* second = SecondSlotMember(kUnit, false);
  const SkillRef leaderSkill = Equip(second->getPilot(), 1050);
  ASSERT_FALSE(leaderSkill.isEmpty());
  EXPECT_EQ(leaderSkill.getCommandValue(), 5);
  EXPECT_FALSE(leaderSkill.isEffective());
  Member* leader = second->getGroup()->teams[0].getMember(0, true);
  EXPECT_TRUE(Equip(leader->getPilot(), 1050).isEffective());
  second->getGroup()->setRaid(true);
  EXPECT_TRUE(leaderSkill.isEffective());

  // 1760 acts only for a raid group's pilot.
  const SkillRef raidSkill = Equip(second->getPilot(), 1760);
  EXPECT_TRUE(raidSkill.isEffective());
  second->getGroup()->setRaid(false);
  EXPECT_FALSE(raidSkill.isEffective());
  Character* crew = NewCharacter(kCrew, 1);
  second->setCharacter(crew, 1, false);
  second->getGroup()->setRaid(true);
  EXPECT_FALSE(Equip(crew, 1760).isEffective());  // not the pilot

  // 2900 needs a machine of size class 5 or more.
  EXPECT_FALSE(Equip(second->getPilot(), 2900).isEffective());
  Member* big = NewMember(kBig, kCrew, 0, 0);
  EXPECT_TRUE(Equip(big->getPilot(), 2900).isEffective());

  // 4050: a character of pool 0 from the threshold's level on.
  const SkillRef gate = Equip(big->getPilot(), 4050);
  big->getPilot()->setLevel(9, false);
  EXPECT_FALSE(gate.isEffective());
  big->getPilot()->setLevel(10, false);
  EXPECT_TRUE(gate.isEffective());
  Character* foreign = NewCharacter(kCrew, 2);
  foreign->setLevel(20, false);
  EXPECT_FALSE(Equip(foreign, 4050).isEffective());

  // Accessors of a learned skill (a skill record) and of nothing.
  EXPECT_EQ(leaderSkill.getGroup(), 0);
  EXPECT_EQ((SkillRef{Database::FindAbilityEffect(1000), crew}.getGroup()), 1);
  EXPECT_EQ((SkillRef{Database::FindSkill(2100), crew}.getGroup()), 0);
  EXPECT_EQ(gate.getFlatThreshold(), 10);
  EXPECT_EQ(Military::kNoSkill.getEffectCode(), 0);
  EXPECT_FALSE(Military::kNoLearnedSkill.isEffective());
}

TEST_F(SkillRefsTest, EffectsAddToStatsUnderTheirConditions) {
  Member* member = NewMember(kUnit, kPilot);
  Character* pilot = member->getPilot();
  const DescriptionField shot = DescriptionField::Stat(Character::kShot);
  const DescriptionField defense = DescriptionField::Stat(Character::kDefense);
  // Innate Shot +10 % and an ability of -20 %.
  EXPECT_EQ(pilot->sumEffects(shot, 100), 10);
  Equip(pilot, 1025);
  EXPECT_EQ(pilot->sumEffects(shot, 100), -10);
  EXPECT_EQ(pilot->getStatBonus(Character::kShot), -10);
  // Effect 3440 keeps the negative contributions away.
  Equip(pilot, 3440);
  EXPECT_EQ(pilot->sumEffects(shot, 100), 10);

  // 2850 acts while the machine is at full HP, 3410 below half of it (or
  // while assuming conditions); neither recurses through the HP they read.
  Equip(pilot, 2850);
  Equip(pilot, 3410);
  GameStateTest::FakeUnit unit;
  member->setUnit(&unit);
  unit.maxHp = member->getMachine()->getMaxHp();
  unit.hp = unit.maxHp;
  EXPECT_EQ(pilot->sumEffects(defense, 100), 10);
  unit.hp = unit.maxHp / 2;
  EXPECT_EQ(pilot->sumEffects(defense, 100), 0);
  unit.hp = unit.maxHp / 2 - 1;
  EXPECT_EQ(pilot->sumEffects(defense, 100), 20);
  unit.hp = unit.maxHp - 1;
  pilot->setAssumeConditions(true);
  EXPECT_EQ(pilot->sumEffects(defense, 100), 20);
  pilot->setAssumeConditions(false);
  EXPECT_EQ(pilot->evaluation, 0);
  member->clearUnit();

  // The amplifier scales what was summed; nothing for 0.
  Equip(pilot, 3360);
  EXPECT_EQ(pilot->getAmplifier(0), 0);
  EXPECT_EQ(pilot->getAmplifier(20), 10);
}

TEST_F(SkillRefsTest, ByteEffectsAndMachineEntries) {
  // Kind-8 byte effects need their machine trait: the unit has trait 64.
  Member* unit = NewMember(kUnit, kPilot);
  Equip(unit->getPilot(), 3010);
  EXPECT_EQ(unit->getPilot()->sumEffectsRaw(Database::Field::kMove), 1);
  Member* heavy = NewMember(kHeavy, kPilot);
  Equip(heavy->getPilot(), 3010);
  EXPECT_EQ(heavy->getPilot()->sumEffectsRaw(Database::Field::kMove), 0);

  // Two entries with the same id add their value once; fitted parts add
  // without that check.
  Character* pilot = heavy->getPilot();
  EXPECT_EQ(pilot->sumMachineEntries(Database::Field::kDefense, 100), 10);
  Military::Machine* machine = heavy->getMachine();
  machine->fitOptionPart(NewPart(100, 1), 0);
  machine->fitOptionPart(NewPart(100, 1), 1);
  EXPECT_EQ(pilot->sumMachineEntries(Database::Field::kDefense, 100), 10 + 5 + 5);
  // A crew member's sum sees the same machine; a character without member
  // sees none.
  EXPECT_EQ(NewCharacter(kCrew)->sumMachineEntries(Database::Field::kDefense, 100), 0);

  // The tension-table entry 620 counts from tension level 4 (or when
  // assuming conditions).
  GameStateTest::FakeUnit live;
  unit->setUnit(&live);
  const OptionPart entry = unit->getMachine()->findAbility(620);
  ASSERT_TRUE(entry.isActive());
  live.tension = 399;
  EXPECT_FALSE(unit->getPilot()->isTensionEntryActive(entry));
  live.tension = 400;
  EXPECT_TRUE(unit->getPilot()->isTensionEntryActive(entry));
  live.tension = 0;
  unit->getPilot()->setAssumeConditions(true);
  EXPECT_TRUE(unit->getPilot()->isTensionEntryActive(entry));
  unit->getPilot()->setAssumeConditions(false);
  unit->clearUnit();
}

TEST_F(SkillRefsTest, PartValuesUnderTheirConditions) {
  Member* member = NewMember(kUnit, kPilot);
  Military::Machine* machine = member->getMachine();
  OptionPart* barrier = NewPart(106, 1);
  OptionPart* reduction = NewPart(107, 1);
  OptionPart* stateLinked = NewPart(180, 1);
  machine->fitOptionPart(barrier, 0);
  machine->fitOptionPart(reduction, 1);
  machine->fitOptionPart(stateLinked, 2);
  EXPECT_EQ(barrier->getMachine(), machine);
  EXPECT_TRUE(barrier->isActiveKind(0));

  // A barrier acts while the unit can pay its threshold in EN.
  EXPECT_EQ(barrier->getUsableValue(1, 0, false), 0);  // no live unit
  GameStateTest::FakeUnit unit;
  member->setUnit(&unit);
  unit.en = 5;
  EXPECT_EQ(barrier->getUsableValue(1, 0, false), 1500);
  EXPECT_EQ(barrier->getUsableValue(1, 1, false), 0);
  EXPECT_EQ(barrier->getUsableValue(2, 0, false), 0);

  // Reductions: unconditional, or for 180 while unit flag bit 18 is set.
  EXPECT_EQ(reduction->getConditionalValue(1, 0, false, false), -30);
  EXPECT_EQ(reduction->getConditionalValue(3, 0, false, false), 0);
  EXPECT_EQ(stateLinked->getConditionalValue(2, 0, false, false), 0);
  unit.flags = 0x40000;
  EXPECT_EQ(stateLinked->getConditionalValue(2, 0, false, false), -40);
  member->clearUnit();

  // Views and their identity.
  EXPECT_EQ(barrier->getAbilityId(), 106);
  EXPECT_TRUE(barrier->equals(*barrier));
  EXPECT_FALSE(barrier->equals(*reduction));
  EXPECT_EQ(NewPart(100)->getPrice(), 120);
  EXPECT_EQ(NewPart(100)->getPriceValue(), 1200);
  EXPECT_TRUE(NewPart(104)->isKind4());
  EXPECT_FALSE(NewPart(100)->isKind4());
  EXPECT_EQ(NewPart(100)->getKindBits(), 3);
  EXPECT_TRUE(NewPart(100)->hasStatCorrection());
  EXPECT_FALSE(Military::kNoOptionPart.isActive());
  EXPECT_EQ(Military::kNoOptionPart.getUsableValue(1, 0, false), 0);

  // The list search by kind byte (owner) and ability id.
  const std::vector<OptionPart> list{*barrier, *reduction};
  EXPECT_EQ(Military::FindOptionPart(list, 1, 107), &list[1]);
  EXPECT_EQ(Military::FindOptionPart(list, 0, 107), list.data() + list.size());
}

}  // namespace
