// Characters: levels and experience with their growth rows, the eleven
// stats with bases, bonuses and caps, tension, innate, equipped and
// learned skills, and what the campaign record and the live unit change.

#include <gtest/gtest.h>

#include <vector>

#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"

namespace {

using namespace GameStateTest;
using Military::Character;

class CharactersTest : public GameStateFixture {};

TEST_F(CharactersTest, LevelsExperienceAndGrowth) {
  Character* c = NewCharacter(kPilot);
  EXPECT_EQ(c->getNextLevelExp(), 500);
  c->setLevel(99, true);
  EXPECT_EQ(c->level, 99);
  EXPECT_EQ(c->getNextLevelExp(), 9900);  // min(9900, 500 + 9800)

  // Experience past level 99 is lost.
  c->setLevel(98, true);
  EXPECT_EQ(c->addExp(10000, nullptr, true), 1);
  EXPECT_EQ(c->level, 99);
  EXPECT_EQ(c->experience, 0);
  EXPECT_EQ(c->addExp(5000, nullptr, true), 0);

  // setLevel applies each row once and takes them off again.
  c->setLevel(5, true);
  EXPECT_EQ(c->levelGrowth[0], 4);
  c->setLevel(20, true);
  EXPECT_EQ(c->level, 20);
  EXPECT_EQ(c->experience, 0);
  EXPECT_EQ(c->levelGrowth[0], 19);
  EXPECT_EQ(c->getBaseStat(Character::kShot), 119);
  c->setLevel(5, false);
  EXPECT_EQ(c->levelGrowth[10], 4);

  // Losing experience walks levels down, never below 1.
  c->setExp(100);
  EXPECT_EQ(c->addExp(-(100 + 1), nullptr, true), -1);
  EXPECT_EQ(c->level, 4);
  EXPECT_EQ(c->experience, c->getNextLevelExp() - 1);
  c->addExp(-100000, nullptr, true);
  EXPECT_EQ(c->level, 1);
  EXPECT_EQ(c->experience, 0);
  EXPECT_EQ(c->levelGrowth[0], 0);
  c->setExp(9999);
  EXPECT_EQ(c->experience, 499);
  c->setExp(-5);
  EXPECT_EQ(c->experience, 0);

  // Learned skills appear with their level; the what-ifs run on the
  // scratch character and leave this one alone.
  EXPECT_EQ(c->countLearnedSkills(), 1);
  EXPECT_TRUE(c->wouldLearnSkillAt(10));
  EXPECT_FALSE(c->wouldLearnSkillAt(9));
  EXPECT_EQ(c->levelAfterExp(500 + 600 + 700), 4);
  EXPECT_EQ(c->level, 1);
  std::vector<Military::SkillRef> learned;
  c->addExp(100000, &learned, true);
  ASSERT_EQ(learned.size(), 1u);
  EXPECT_EQ(learned[0].getEffectCode(), 2200);
  EXPECT_EQ(c->findLearnedSkillIndex(learned[0]), 1);
  EXPECT_EQ(c->countLearnedSkills(), 2);
  EXPECT_TRUE(c->getLearnedSkill(2).isEmpty());
}

TEST_F(CharactersTest, StatsTakeBasesBonusesAndCaps) {
  Character* c = NewCharacter(kPilot);
  // Innate Shot +10 % of 100, within the cap of 15.
  EXPECT_EQ(c->getBaseStat(Character::kShot), 100);
  EXPECT_EQ(c->getStatBonus(Character::kShot), 10);
  EXPECT_EQ(c->getStat(Character::kShot), 110);
  // At a base of 150 the bonus is cut to the cap; the amplifier adds half.
  c->training[Character::kShot] = 50;
  EXPECT_EQ(c->getStatBonus(Character::kShot), 15);
  c->training[Character::kShot] = 0;
  c->equipAbility(kAmplifyEffect);
  EXPECT_EQ(c->getStatBonus(Character::kShot), 15);  // 10 + 5
  EXPECT_EQ(c->getAmplifier(0), 0);
  // A flat -1000 Defense is cut to -100 and the full stat stays at 10.
  c->equipAbility(kPenaltyEffect);
  EXPECT_EQ(c->getStatBonus(Character::kDefense), -100);
  EXPECT_EQ(c->getStat(Character::kDefense), 10);
  c->training[Character::kAwake] = -500;
  EXPECT_EQ(c->getBaseStat(Character::kAwake), 0);
  EXPECT_EQ(c->getStat(Character::kAwake), 0);
  c->training[Character::kCharm] = 5000;
  EXPECT_EQ(c->getStat(Character::kCharm), 999);

  // Without a spec every full stat reads 10 (Awake 0).
  Character* none = Pool(0)->allocCharacter();
  EXPECT_EQ(none->getBaseStat(Character::kShot), 0);
  EXPECT_EQ(none->getStat(Character::kShot), 10);
  EXPECT_EQ(none->getStat(Character::kAwake), 0);
  EXPECT_EQ(none->getTension(), 0);
  EXPECT_EQ(none->getNextLevelExp(), 0);
  EXPECT_EQ(none->addExp(1000, nullptr, true), 0);
}

TEST_F(CharactersTest, TensionAndItsLevels) {
  Military::Member* member = NewMember(kUnit, kPilot);
  Character* c = member->getPilot();
  EXPECT_EQ(c->getTension(), 200);  // no live unit
  EXPECT_EQ(c->getTensionMax(), 400);
  FakeUnit live;
  member->setUnit(&live);
  // Bands 40/30/30 of 1000 over tensions 0..400.
  struct Case {
    int16_t tension;
    uint32_t flags;
    int level;
  };
  const Case cases[] = {{0, 0, 0},   {1, 0, 1},   {160, 0, 1}, {161, 0, 2},      {280, 0, 2},
                        {281, 0, 3}, {399, 0, 3}, {400, 0, 4}, {400, 1u << 5, 5}};
  for (const Case& k : cases) {
    live.tension = k.tension;
    live.flags = k.flags;
    EXPECT_EQ(c->getTensionLevel(), k.level) << k.tension;
  }
  // Crew members other than the pilot keep the default tension; the
  // member answers for its pilot.
  Character* crew = NewCharacter(kCrew);
  member->setCharacter(crew, 2, false);
  EXPECT_EQ(crew->getTension(), 200);
  EXPECT_EQ(member->getPilotTension(), 400);
  EXPECT_EQ(member->getPilotTensionLevel(), 5);
  EXPECT_EQ(member->getPilotTensionMax(), 400);
  EXPECT_EQ(member->getPilotAwake(), 100);
  member->setCrewSkillLock(0, 0, false);
  EXPECT_TRUE(c->getInnateSkill(0).isEmpty());
  member->setCrewSkillLock(0, 0, true);
  EXPECT_FALSE(c->getInnateSkill(0).isEmpty());
  member->clearUnit();
}

TEST_F(CharactersTest, InnateEquippedAndLockedSkills) {
  Character* c = NewCharacter(kCrew);  // innate: the Defense +50 effect of group 1
  EXPECT_EQ(c->countInnateSkills(), 1);
  EXPECT_EQ(c->getInnateSkillByNumber(1).getEffectCode(), kGuardEffect);
  EXPECT_FALSE(c->canEquip(Database::FindAbilityEffect(kShotEffect)));   // same group
  EXPECT_FALSE(c->canEquip(Database::FindAbilityEffect(kGuardEffect)));  // held already
  EXPECT_TRUE(c->canEquip(Database::FindAbilityEffect(kCommandEffect)));

  // Five slots until campaign word 80 opens the sixth.
  EXPECT_EQ(Military::GetAbilitySlotCount(), 5);
  for (uint16_t id : {kCommandEffect, kAmplifyEffect, kPenaltyEffect, kShotEffect, kCommandEffect})
    EXPECT_TRUE(c->equipAbility(id));
  EXPECT_FALSE(c->equipAbility(kShotEffect));
  EXPECT_EQ(c->countFreeAbilitySlots(), 0);
  c->abilities[5] = kShotEffect;
  EXPECT_TRUE(c->getEquippedAbility(5).isEmpty());
  environment_.words[80] = 1;
  EXPECT_EQ(Military::GetAbilitySlotCount(), 6);
  EXPECT_EQ(c->getEquippedAbility(5).getEffectCode(), kShotEffect);
  environment_.words[80] = 0;

  // Emptying slot 2 moves the later ones down.
  c->setAbilitySlot(0, 2);
  EXPECT_EQ(c->abilities[2], kShotEffect);
  EXPECT_EQ(c->abilities[3], kCommandEffect);
  EXPECT_EQ(c->abilities[4], kShotEffect);
  EXPECT_EQ(c->abilities[5], 0);

  // Locks hide slots and innate skills; a locked slot reads empty and is
  // the first one filled.
  c->setAbilityLock(0, false);
  EXPECT_TRUE(c->getEquippedAbility(0).isEmpty());
  EXPECT_EQ(c->countEquippedAbilities(), 4);
  c->setSkillLock(0, false);
  EXPECT_EQ(c->countInnateSkills(), 0);
  EXPECT_FALSE(c->canEquip(Database::FindAbilityEffect(kGuardEffect)));  // slot 2 holds group 1
  c->setAllAbilityLocks(true);
  c->setSkillLock(0, true);
  EXPECT_EQ(c->countEquippedAbilities(), 5);
  EXPECT_EQ(c->getSkillCommandValue(), 2 + 2);
  EXPECT_EQ(c->findSkill(kCommandEffect).holder, c);

  // A live unit can switch an innate skill off for the crew slot.
  Military::Member* member = NewMember(kUnit, Database::SpecId{});
  member->setCharacter(c, 1, false);
  FakeUnit live;
  member->setUnit(&live);
  live.suppressedSkill = 0;
  EXPECT_TRUE(c->getInnateSkill(0).isEmpty());
  // Equipping an ability with a negative per-turn value lowers the
  // unit's count to what it would be now: none of these has one.
  live.perTurn = 3;
  live.perTurnNow = 1;
  c->setAbilitySlot(kPenaltyEffect, 0);
  EXPECT_EQ(live.perTurn, 3);
  member->clearUnit();
}

TEST_F(CharactersTest, PresentationFromTheSpecTheUnitAndTheOwnRecord) {
  Military::Member* member = NewMember(kUnit, kPilot);
  Character* c = member->getPilot();
  EXPECT_EQ(c->getPictureId(), kPilot);
  EXPECT_EQ(c->getBgmNo(), 7);
  EXPECT_EQ(c->getSecondBgmNo(), 9);
  FakeUnit live;
  member->setUnit(&live);
  live.pilotPicture = kCrew;
  live.music = 30;
  live.stageDestroys = 4;
  live.name = "Ace";
  EXPECT_EQ(c->getPictureId(), kCrew);
  EXPECT_EQ(c->getBgmNo(), 30);
  EXPECT_STREQ(c->getName(), "Ace");
  c->setDestroyCount(2000000);
  EXPECT_EQ(c->destroyCount, 999999);
  member->addDestroyCount(-5);
  EXPECT_EQ(c->getTotalDestroyCount(), 999994 + 4);
  member->clearUnit();

  // The own characters (the first 25 of pool 0) read their campaign
  // record: name, pictures, music and growth type.
  std::vector<uint8_t> records(Database::kMyCharacterCount * Database::BBMyCharacterParam::kSize);
  Database::SetMyCharacterSection(records.data());
  Database::BBMyCharacterParam param = Database::GetMyCharacterParam(3);
  param.SetName("Kai");
  DatabaseTest::Image image(std::string(reinterpret_cast<const char*>(param.Data()), 24));
  image.Id(8, kGeneric).Id(16, kCrew);
  std::copy(image.Bytes().begin(), image.Bytes().end(), param.Data());
  param.Data()[Database::BBMyCharacterParam::kMusicNumberOffset] = 12;
  Character* own = Pool(0)->getMyCharacter(3);
  own->flags |= Military::kInUse;
  own->setSpec(Database::FindCharacterSpec(kPilot), false);
  EXPECT_TRUE(own->isMyCharacter());
  EXPECT_STREQ(own->getName(), "Kai");
  EXPECT_EQ(own->getPictureId(), kGeneric);
  EXPECT_EQ(own->getSecondPictureId(), kCrew);
  EXPECT_EQ(own->getBgmNo(), 12);
  // Growth type 5 does not exist: levels bring no growth.
  param.Data()[Database::BBMyCharacterParam::kGrowthTypeOffset] = 5;
  own->setLevel(10, true);
  EXPECT_EQ(own->levelGrowth[0], 0);
  Database::SetMyCharacterSection(nullptr);
  EXPECT_EQ(own->getName(), nullptr);
}

TEST_F(CharactersTest, ResetsAndSpecChanges) {
  Military::Member* member = NewMember(kUnit, kPilot);
  Character* c = member->getPilot();
  c->setLevel(30, true);
  c->equipAbility(kCommandEffect);
  c->setAbilityLock(0, false);
  c->reset(true);  // partial: keeps the spec and the member
  EXPECT_EQ(c->level, 1);
  EXPECT_EQ(c->abilityLocks, 0);
  EXPECT_EQ(c->abilities[0], 0);
  EXPECT_TRUE(c->spec);
  EXPECT_EQ(member->getPilot(), c);
  c->setLevel(8, true);
  c->setSpec(Database::FindCharacterSpec(kCrew), true);
  EXPECT_EQ(c->levelGrowth[2], 7);  // rows 2..8 again
  c->reset(false);
  EXPECT_FALSE(c->spec);
  EXPECT_EQ(member->getPilot(), nullptr);
  EXPECT_EQ(c->flags & Military::kInUse, 0);
  EXPECT_EQ(c->adjustExpGain(50), 50);
}

}  // namespace
