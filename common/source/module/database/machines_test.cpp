// Machines, option parts and machine weapons: levels and experience with
// their growth points, stats with bonuses and caps, ability slots, parts
// and their placement, aptitudes, forms, and each weapon's power, costs,
// ranges and critical rate.

#include <gtest/gtest.h>

#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/savedform.h"
#include "common/source/module/database/testsupport/rulesfixture.h"

namespace {

using namespace RulesTest;
using Military::Machine;
using Military::MachineWeapon;
using Military::Member;

class MachinesTest : public RulesFixture {
 protected:
  void Equip(Military::Character* c, uint16_t code) {
    c->setAbilitySlot(code, c->countEquippedAbilities());
  }
};

TEST_F(MachinesTest, LevelsExperienceAndGrowthPoints) {
  Machine* m = NewMachine(kUnit);  // experience base 300
  const struct {
    int16_t level;
    int32_t next;
  } levels[] = {{1, 300}, {5, 700}, {99, 9900}};
  for (const auto& l : levels) {
    m->level = l.level;
    EXPECT_EQ(m->getNextLevelExp(), l.next) << l.level;
  }
  m->level = 98;
  EXPECT_EQ(m->addExperience(1000), 0);
  EXPECT_EQ(m->experience, 1000);
  EXPECT_EQ(m->addExperience(100000), 1);  // the rest past 99 is dropped
  EXPECT_EQ(m->level, 99);
  EXPECT_EQ(m->experience, 0);

  // Levels gained by a listed unit of pool 0 grant its growth points
  // (factor 1.0 x rate 30 per level) to the roster entry.
  Machine* listed = NewMachine(kUnit);
  ASSERT_GE(Briefing::BBUnitList::AddList(listed->getIndex(), -1, false), 0);
  EXPECT_EQ(listed->addExperience(300 + 400), 2);
  EXPECT_EQ(listed->level, 3);
  EXPECT_EQ(Briefing::BBUnitList::GetUnitGetPoint(listed), 60);
  Machine* ship = NewMachine(kShip);
  ASSERT_GE(Briefing::BBWarshipList::AddList(ship->getIndex(), -1, false), 0);
  ship->addExperience(800);
  EXPECT_EQ(Briefing::BBWarshipList::GetUnitGetPoint(ship), 50);
  // A machine of another pool grants nothing.
  Machine* enemy = NewMachine(kUnit, 1);
  enemy->addExperience(700);
  EXPECT_EQ(enemy->level, 3);

  // Losing experience walks levels down, keeping the unit's HP ratio (the
  // enemy growth row adds 500 HP a level); never below level 1.
  Member* member = NewMember(kUnit, kNone, 3);
  Machine* grown = member->getMachine();
  grown->setLevel(3, false);
  EXPECT_EQ(grown->getMaxHp(), 4000);
  FakeUnit unit;
  member->setUnit(&unit);
  unit.maxHp = 4000;
  unit.hp = 2000;
  EXPECT_EQ(grown->addExperience(-1), -1);
  EXPECT_EQ(grown->level, 2);
  EXPECT_EQ(grown->experience, 399);
  EXPECT_EQ(unit.hp, 1750);
  grown->addExperience(-100000);
  EXPECT_EQ(grown->level, 1);
  EXPECT_EQ(grown->experience, 0);
  grown->setLevel(10, true);
  EXPECT_EQ(grown->level, 10);
  EXPECT_EQ(grown->experience, 0);
  EXPECT_EQ(unit.hp, 4000);  // refilled up to what the unit holds
  grown->setLevel(4, false);
  EXPECT_EQ(grown->level, 4);
  member->clearUnit();

  // The preview runs on the scratch machine and changes nothing here.
  Machine* fresh = NewMachine(kUnit);
  EXPECT_EQ(fresh->previewLevel(700), 3);
  EXPECT_EQ(fresh->level, 1);
  EXPECT_EQ(fresh->experience, 0);
}

TEST_F(MachinesTest, StatsBonusesAndCaps) {
  // Maximum HP: 999,999 for the enemy armies, 99,999 for the others.
  EXPECT_EQ(NewMember(kHeavy, kNone, 3)->getMachine()->getMaxHp(), 150000);
  EXPECT_EQ(NewMember(kHeavy, kNone, 0)->getMachine()->getMaxHp(), 99999);
  EXPECT_EQ(Machine().getMaxHp(), 0);

  Member* member = NewMember(kUnit, kPilot);
  Machine* m = member->getMachine();
  EXPECT_EQ(m->getDefense(), 100 + 10);  // armor: +10 %
  m->fitOptionPart(NewPart(100, 1), 0);  // plate: HP +1000, Defense +5 %
  EXPECT_EQ(m->getDefense(), 100 + 10 + 5);
  EXPECT_EQ(m->getMaxHp(), 4000);
  // The sixth slot: the machine ability the granting part names.
  EXPECT_FALSE(m->getAbility(5).spec);
  m->fitOptionPart(NewPart(104, 1), 1);
  EXPECT_EQ(m->getAbility(5).getAbilityId(), 900);
  EXPECT_EQ(m->getAttack(), 120 + 24);
  m->setAbilityOff(5, false);
  EXPECT_EQ(m->getAttack(), 120);
  m->setAbilityOff(5, true);

  // The unit's states: attack and defense -20 % (a pilot with 3440 is
  // exempt), attack +20 %.
  FakeUnit unit;
  member->setUnit(&unit);
  unit.state = GameState::UnitState::kAttackDown | GameState::UnitState::kDefenseDown;
  EXPECT_EQ(m->getAttack(), 120 + 24 - 24);
  EXPECT_EQ(m->getDefense(), 100 + 15 - 20);
  Equip(member->getPilot(), 3440);
  EXPECT_EQ(m->getAttack(), 120 + 24);
  unit.state = GameState::UnitState::kAttackUp;
  EXPECT_EQ(m->getAttack(), 120 + 24 + 24);

  // Move: base 5 (or the unit's override), bonuses within +-3, the
  // result within 0..15.
  unit.state = 0;
  EXPECT_EQ(m->getMove(), 5);
  unit.tension = 300;  // level 3: ability 1060 adds 2
  EXPECT_EQ(m->getMove(), 7);
  unit.unitEffects = {{3900, 1}, {3900, 1}};
  EXPECT_EQ(m->getMove(), 8);  // capped at +3
  unit.moveOverride = 15;
  EXPECT_EQ(m->getMove(), 15);
  unit.tension = 0;
  unit.unitEffects.clear();
  unit.moveOverride = 1;
  unit.state = GameState::UnitState::kMoveDown;
  member->getPilot()->removeAbilityAt(0);  // the exemption goes
  EXPECT_EQ(m->getMove(), 0);
  member->clearUnit();

  // Extra actions and team capacity.
  EXPECT_TRUE(m->hasExtraAction());
  member->setUnit(&unit);
  unit.state2 = GameState::UnitState2::kNoFirstExtraAction;
  EXPECT_FALSE(m->hasExtraAction());
  member->clearUnit();
  Machine* ship = NewMachine(kShip);
  EXPECT_EQ(ship->getTeamCapacity(), 1);
  ship->fitOptionPart(NewPart(830), 0);
  EXPECT_EQ(ship->getTeamCapacity(), 2);
  EXPECT_EQ(m->getTeamCapacity(), 0);
}

TEST_F(MachinesTest, PartsPlacementAndAptitudes) {
  Machine* unit = NewMachine(kUnit);
  Machine* ship = NewMachine(kShip);
  struct Case {
    uint16_t part;
    Machine* machine;
    bool fitted;
  } cases[] = {{101, ship, false}, {101, unit, true},  {102, unit, false},
               {102, ship, true},  {103, unit, false}, {100, ship, true}};
  for (const Case& c : cases) {
    Military::OptionPart* part = NewPart(c.part);
    c.machine->fitOptionPart(part, 2);
    EXPECT_EQ(c.machine->getOptionPart(2) == part, c.fitted) << c.part;
    EXPECT_EQ(part->getMachine() == c.machine, c.fitted) << c.part;
    c.machine->clearSlot(2);
  }
  // A part fitted elsewhere moves; slots above 2 and free parts do nothing.
  Military::OptionPart* plate = NewPart(100);
  unit->fitOptionPart(plate, 0);
  ship->fitOptionPart(plate, 1);
  EXPECT_EQ(unit->getOptionPart(0), nullptr);
  EXPECT_EQ(ship->getOptionPart(1), plate);
  unit->fitOptionPart(plate, 3);
  EXPECT_EQ(ship->getOptionPart(1), plate);
  Military::OptionPart loose;
  loose.spec = Database::FindAbilitySpec(100);
  unit->fitOptionPart(&loose, 0);
  EXPECT_EQ(unit->getOptionPart(0), nullptr);
  ship->fitOptionPart(nullptr, 1);
  EXPECT_EQ(ship->getOptionPart(1), nullptr);
  EXPECT_EQ(plate->machine, Military::kNoIndex);

  // A part that names an ability the machine already has is refused.
  Military::OptionPart* grant = NewPart(104);
  EXPECT_TRUE(unit->canTakeOptionPart(grant));
  unit->fitOptionPart(grant, 0);
  EXPECT_FALSE(unit->canTakeOptionPart(NewPart(104)));
  EXPECT_EQ(unit->hasNoBlockingPart(7), 7);
  unit->fitOptionPart(NewPart(840), 1);
  EXPECT_EQ(unit->hasNoBlockingPart(7), 0);

  // Aptitudes (4, 4, 3, 2, 1; the alternative for terrain 1 is 5): the
  // unit's override first, then the terrain parts.
  Machine* m = NewMachine(kUnit);
  EXPECT_EQ(m->getAptitude(1, false), 4);
  EXPECT_EQ(m->getAptitude(1, true), 5);
  EXPECT_EQ(m->getAptitude(4, false), 1);
  m->fitOptionPart(NewPart(791), 0);  // terrain 1 +2, and terrain 0 uses terrain 1
  EXPECT_EQ(m->getAptitude(1, false), 5);
  EXPECT_EQ(m->getAptitude(0, false), 5);
  EXPECT_EQ(m->getAptitude(2, false), 3);
  EXPECT_EQ(m->work, 0);
  Member* member = NewMember(kUnit, kPilot, 0, 0);
  member->getMachine()->fitOptionPart(NewPart(791), 0);
  FakeUnit live;
  member->setUnit(&live);
  live.aptitudeOverride[0] = 2;
  EXPECT_EQ(member->getMachine()->getAptitude(0, false), 2);
  member->clearUnit();
}

TEST_F(MachinesTest, WeaponPowerCostsAndCriticals) {
  Member* member = NewMember(kUnit, kPilot);
  Machine* m = member->getMachine();
  const MachineWeapon rifle = m->findWeapon(kRifle);
  ASSERT_TRUE(rifle);
  EXPECT_EQ(rifle.getPower(false), 3000);
  EXPECT_EQ(rifle.getPower(true), 6000);
  m->fitOptionPart(NewPart(105, 1), 0);  // shooting +10 %, kinds 1-2 flat +100
  EXPECT_EQ(m->findWeapon(kRifle).getPower(false), 3000 + 300 + 100);
  EXPECT_EQ(m->findWeapon(kAwakeGun).getPower(false), 99900);  // 999 and bonuses
  EXPECT_EQ(m->findWeapon(kCannon).getPower(true), 6000);      // map weapons never double

  // EN use: the base, a reduction within its cap, then 5..999.
  EXPECT_EQ(rifle.getConsumeEn(), 10);
  EXPECT_EQ(m->findWeapon(kSaber).getConsumeEn(), 5);
  EXPECT_EQ(m->findWeapon(kGatling).getConsumeEn(), 999);
  Equip(member->getPilot(), 4700);  // -50 %, limited to -40 %
  EXPECT_EQ(m->findWeapon(kRifle).getConsumeEn(), 6);
  // MP use: 0 stays 0; the pilot's effect 3400 lowers it.
  EXPECT_EQ(rifle.getConsumeMp(), 0);
  EXPECT_EQ(m->findWeapon(kGatling).getConsumeMp(), 20);
  Equip(member->getPilot(), 3400);
  EXPECT_EQ(m->findWeapon(kGatling).getConsumeMp(), 10);
  EXPECT_EQ(m->findWeapon(kRifle).getConsumeMp(), 0);

  // Critical rate: the weapon's, the unit's override, the pilot's skills;
  // 100 from tension level 4 for ordinary weapons only.
  FakeUnit unit;
  member->setUnit(&unit);
  unit.maxHp = 1000;
  unit.hp = 1000;
  EXPECT_EQ(m->findWeapon(kRifle).getCriticalRate(), 10);
  Equip(member->getPilot(), 3480);  // +30 below half HP
  EXPECT_EQ(m->findWeapon(kRifle).getCriticalRate(), 10);
  unit.hp = 499;
  EXPECT_EQ(m->findWeapon(kRifle).getCriticalRate(), 40);
  unit.criticalOverride = 25;
  EXPECT_EQ(m->findWeapon(kRifle).getCriticalRate(), 55);
  unit.tension = 400;
  EXPECT_EQ(m->findWeapon(kRifle).getCriticalRate(), 100);
  EXPECT_EQ(m->findWeapon(kCannon).getCriticalRate(), 0);

  // Upgrades of the unit: power, hit and range shape; tension waiver.
  unit.upgrades = {{kRifle, 500, 5, 5}};
  const MachineWeapon upgraded = m->findWeapon(kRifle);
  EXPECT_EQ(upgraded.getPower(false), 3000 + 500 + 350 + 100);
  EXPECT_EQ(upgraded.getHitValue(), 85);
  EXPECT_EQ(upgraded.getMaxRange(), 4);
  EXPECT_EQ(m->findWeapon(kSaber).getRequiredTension(), 30);
  unit.abilityState = GameState::kTensionWaived;
  EXPECT_EQ(m->findWeapon(kSaber).getRequiredTension(), 0);
  EXPECT_FALSE(m->findWeapon(kSaber).needsTension());
  member->clearUnit();

  // Map weapons' own bytes.
  const MachineWeapon cannon = m->findWeapon(kCannon);
  EXPECT_TRUE(cannon.isMapWeapon());
  EXPECT_EQ(cannon.getHitValue(), 100);
  EXPECT_EQ(cannon.getCountByte(), 1);
  EXPECT_EQ(cannon.getMapWeaponType(), 1);
  EXPECT_EQ(cannon.getMapWeaponParam1(), 7);
  EXPECT_EQ(cannon.getMapWeaponParam2(), 8);
  EXPECT_EQ(cannon.getImpactRangeShape().GetCellCount(), 4);
  EXPECT_EQ(cannon.getAimMode(), 8);
  EXPECT_FALSE(cannon.isDirectional()) << "byte 30 is 7, not 1";
  // An ordinary weapon's bytes 25, 28, 30 and 31 are its own values, not
  // aiming bytes.
  const MachineWeapon saber = m->findWeapon(kSaber);
  ASSERT_NE(saber.spec.GetCriticalValue(), 0);
  ASSERT_NE(saber.spec.GetMinRange(), 0);
  EXPECT_EQ(saber.getAimMode(), 0);
  EXPECT_FALSE(saber.isDirectional());
  EXPECT_EQ(saber.getAreaKind(), 0);
  EXPECT_FALSE(saber.getImpactRangeShape());
  EXPECT_EQ(MachineWeapon().getPower(true), 0);
}

TEST_F(MachinesTest, RangesFromShapesFootprintsAndSteps) {
  // The unit's footprint covers (0, 0) and (1, 0).
  Member* member = NewMember(kUnit, kPilot);
  Machine* m = member->getMachine();
  struct Case {
    uint8_t weapon, min, max;
  } cases[] = {{kRifle, 1, 1}, {kSaber, 1, 4}, {kGatling, 2, 2}};
  for (const Case& c : cases) {
    const MachineWeapon w = m->findWeapon(c.weapon);
    EXPECT_EQ(w.getMinRange(), c.min) << int(c.weapon);
    EXPECT_EQ(w.getMaxRange(), c.max) << int(c.weapon);
  }
  // Without a machine the weapon's own bytes.
  const MachineWeapon plain(Database::FindMachineSpec(kUnit).FindWeapon(kRifle), nullptr);
  EXPECT_EQ(plain.getMinRange(), 1);
  EXPECT_EQ(plain.getMaxRange(), 3);

  // The awake gun steps by the pilot's Awake row (100: one step), and a
  // skill's range step adds one more; the chain ends at shape 4.
  EXPECT_EQ(m->findWeapon(kAwakeGun).getMaxRange(), 2);
  Equip(member->getPilot(), 4600);
  EXPECT_EQ(m->findWeapon(kAwakeGun).getMaxRange(), 3);
  EXPECT_EQ(m->findWeapon(kRifle).getMaxRange(), 2);
}

TEST_F(MachinesTest, ResetsConversionsAndFormations) {
  Machine* m = NewMachine(kUnit);
  const int32_t slot = Briefing::BBUnitList::AddList(m->getIndex(), -1, false);
  ASSERT_GE(slot, 0);
  Briefing::BBUnitList::SetGrowthPoint(2, m, 40);
  Briefing::BBUnitList::SetUnitGetPoint(m, 90);
  EXPECT_EQ(Briefing::BBUnitList::GetRemainingPoint(m), 50);
  m->level = 7;
  m->attackPoints = 40;
  m->reset(0x06);
  EXPECT_EQ(m->level, 1);
  EXPECT_EQ(m->attackPoints, 0);
  EXPECT_EQ(Briefing::BBUnitList::GetUnitGetPoint(m), 0);
  EXPECT_EQ(Briefing::BBUnitList::GetGrowthPoint(2, m), 0);
  EXPECT_TRUE(m->spec);

  // A machine cleared from pool 0 leaves every saved formation.
  uint8_t* formation = Briefing::GetSection(Briefing::kGroupSaves);
  Military::Saved::PutU16(formation, 364, m->getIndex());        // master unit
  Military::Saved::PutU16(formation, 370 + 6, m->getIndex());    // team 0, member 1
  Military::Saved::PutU16(formation, 422 + 368, m->getIndex());  // record 1: master's carrier
  m->reset(Machine::kResetAll);
  EXPECT_EQ(Briefing::BBGroupSaveList::GetReference(0, 364), Military::kNoIndex);
  EXPECT_EQ(Briefing::BBGroupSaveList::GetReference(0, 376), Military::kNoIndex);
  EXPECT_EQ(Briefing::BBGroupSaveList::GetReference(1, 368), m->getIndex());  // not a carrier
  EXPECT_FALSE(m->spec);
  // So does a character, from the pilot fields and the warship crew.
  Military::Character* c = NewCharacter(kCrew);
  Military::Saved::PutU16(formation, 366, c->getIndex());      // master pilot
  Military::Saved::PutU16(formation, 370 + 2, c->getIndex());  // team 0, member 0 pilot
  Military::Saved::PutU16(formation, 352, c->getIndex());      // warship crew slot 0
  c->reset(false);
  EXPECT_EQ(Briefing::BBGroupSaveList::GetReference(0, 366), Military::kNoIndex);
  EXPECT_EQ(Briefing::BBGroupSaveList::GetReference(0, 372), Military::kNoIndex);
  EXPECT_EQ(Briefing::BBGroupSaveList::GetReference(0, 352), Military::kNoIndex);

  // Conversion kind 5 refills the unit and enters the new form's profile.
  Member* member = NewMember(kUnit, kPilot, 0, 0);
  FakeUnit unit;
  unit.maxHp = 100000;
  unit.maxEn = 100000;
  member->setUnit(&unit);
  member->getMachine()->convertTo(5);
  EXPECT_EQ(member->getMachine()->getSpecId(), kUnitForm);
  EXPECT_EQ(unit.hp, 4000);
  EXPECT_TRUE(Briefing::ProfileListUnits::Get().Contains(kUnitForm));
  // The conversion lock keeps the form.
  member->getMachine()->lock = 1;
  member->getMachine()->convertBack(5);
  EXPECT_EQ(member->getMachine()->getSpecId(), kUnitForm);
  member->getMachine()->lock = 0;
  member->getMachine()->convertBack(5);
  EXPECT_EQ(member->getMachine()->getSpecId(), kUnit);
  member->clearUnit();
}

// Whether a machine's entries or fitted parts act on an attack: barriers
// of the attacking weapon's kind the unit can pay for, and reductions of
// that kind under their conditions.
TEST_F(MachinesTest, AbilitiesThatActAgainstAWeapon) {
  constexpr uint16_t kNoPart = 0;
  constexpr uint16_t kBarrierPart = 106;    // vs kind 1, for 5 EN
  constexpr uint16_t kReductionPart = 107;  // vs kind 1
  constexpr uint16_t kStatePart = 180;      // vs kind 2 while unit flag bit 18
  constexpr uint8_t kUnarmed = 0;
  struct Case {
    const char* name;
    SpecId machine;
    uint16_t part;
    uint8_t weapon;  // of a kUnit; kUnarmed: an empty view
    bool live;
    int32_t en;
    int32_t cost;
    uint32_t flags;
    bool acts;
  };
  const Case cases[] = {
      {"barrier entries against their kind", kGuardian, kNoPart, kRifle, true, 20, 10, 0, true},
      {"the whole EN may be spent", kGuardian, kNoPart, kRifle, true, 10, 10, 0, true},
      {"a barrier the unit cannot pay for", kGuardian, kNoPart, kRifle, true, 10, 11, 0, false},
      {"a barrier without a live unit", kGuardian, kNoPart, kRifle, false, 0, 0, 0, false},
      {"a barrier against another kind", kGuardian, kNoPart, kSaber, true, 20, 0, 0, false},
      {"no weapon", kGuardian, kNoPart, kUnarmed, true, 20, 0, 0, false},
      {"stat entries never act", kUnit, kNoPart, kRifle, true, 20, 0, 0, false},
      {"a fitted reduction of the kind", kUnit, kReductionPart, kRifle, true, 0, 0, 0, true},
      {"a fitted reduction of another kind", kUnit, kReductionPart, kGatling, true, 0, 0, 0, false},
      {"a reduction bound to unit flag 18, set", kUnit, kStatePart, kSaber, true, 0, 0, 0x40000,
       true},
      {"the same, flag clear", kUnit, kStatePart, kSaber, true, 0, 0, 0, false},
      {"a fitted barrier part does not stop attacks", kUnit, kBarrierPart, kRifle, true, 20, 0, 0,
       false},
  };
  const MachineWeapon armed[] = {NewMachine(kUnit)->findWeapon(kRifle),
                                 NewMachine(kUnit)->findWeapon(kSaber),
                                 NewMachine(kUnit)->findWeapon(kGatling)};
  for (const MachineWeapon& w : armed) ASSERT_TRUE(w);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Member* member = NewMember(c.machine, kPilot);
    Machine* machine = member->getMachine();
    if (c.part != kNoPart) machine->fitOptionPart(NewPart(c.part, 1), 0);
    FakeUnit unit;
    unit.en = c.en;
    unit.flags = c.flags;
    if (c.live) member->setUnit(&unit);
    const MachineWeapon weapon = c.weapon == kUnarmed ? MachineWeapon()
                                 : c.weapon == kRifle ? armed[0]
                                 : c.weapon == kSaber ? armed[1]
                                                      : armed[2];
    EXPECT_EQ(machine->hasAbilityFor(weapon, c.cost, false), c.acts);
    EXPECT_EQ(machine->hasAbilityFor(weapon, c.cost, true), c.acts) << "no guard-only entries";
    member->clearUnit();
  }
}

}  // namespace
