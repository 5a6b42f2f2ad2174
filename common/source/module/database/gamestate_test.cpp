// The game state made at start-up: the army table, the owner pools and
// the campaign save block.

#include <gtest/gtest.h>

#include <cstring>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/system/save/savestream.h"

namespace {

TEST(ArmyTable, SixArmiesWithTheirPhasesAndHostilities) {
  EXPECT_EQ(Army().phase, Army::kNoPhase);  // a record never filled
  Army::initTable();
  struct Row {
    const char* name;
    uint8_t phase, hostility;
    bool player;
  };
  const Row rows[] = {
      {"ＰＬＡＹＥＲ", 0, 0x38, true},  {"ＧＵＥＳＴ", 0, 0x38, true},
      {"ＦＲＩＥＮＤ", 1, 0x38, false}, {"ＥＮＥＭＹ１", 2, 0x17, false},
      {"ＥＮＥＭＹ２", 3, 0x0F, false}, {"ＳＥＣＲＥＴ", 4, 0x07, false},
  };
  for (uint8_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const Army* a = Army::get(i);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, rows[i].name);
    EXPECT_EQ(a->phase, rows[i].phase);
    EXPECT_EQ(a->hostility, rows[i].hostility);
    EXPECT_EQ(Army::isPlayerSide(a), rows[i].player);
    EXPECT_EQ(a->flags & 1, rows[i].player ? 1 : 0);
    EXPECT_EQ(Army::indexOf(a), i);
  }
  EXPECT_EQ(Army::get(6), nullptr);
  EXPECT_EQ(Army::indexOf(nullptr), 6);
  Army outside;
  EXPECT_EQ(Army::indexOf(&outside), 6);
  EXPECT_TRUE(Army::get(3)->isHostile(Army::get(4)));
  EXPECT_TRUE(Army::get(4)->isHostile(Army::get(3)));
  EXPECT_FALSE(Army::get(5)->isHostile(Army::get(3)));
  EXPECT_FALSE(Army::get(3)->isHostile(Army::get(5)));
  EXPECT_FALSE(Army::get(0)->isHostile(Army::get(1)));
  EXPECT_FALSE(Army::get(0)->isHostile(nullptr));
  EXPECT_TRUE(Army::get(0)->isSamePhase(Army::get(1)));
  EXPECT_FALSE(Army::get(0)->isSamePhase(nullptr));

  // Colours come from the map constants' tables once they are handed
  // over; anything outside the table reads the zero colour.
  EXPECT_EQ(Army::getColor(uint8_t{0})[0], 0.0f);
  float army[6][4] = {};
  float master[6][4] = {};
  army[3][1] = 0.5f;
  master[5][2] = 0.25f;
  Army::setColorTables(army, master);
  EXPECT_EQ(Army::getColor(Army::get(3))[1], 0.5f);
  EXPECT_EQ(Army::getColor(uint8_t{3})[1], 0.5f);
  EXPECT_EQ(Army::getMasterColor(Army::get(5))[2], 0.25f);
  EXPECT_EQ(Army::getColor(uint8_t{9})[1], 0.0f);
  EXPECT_EQ(Army::getMasterColor(&outside)[2], 0.0f);
  Army::setColorTables(nullptr, nullptr);
}

class PoolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
  }
  void TearDown() override { GameState::releasePools(); }
};

TEST_F(PoolsTest, FourPoolsWithTheirCapacities) {
  struct Case {
    uint16_t groups, members, machines, characters, parts, own;
    uint8_t army;  // army of the groups after start-up
  };
  const Case cases[] = {
      {4, 76, 2300, 800, 1200, 25, 0},
      {450, 500, 500, 500, 166, 0, Army::kNone},
      {4, 76, 2300, 800, 1200, 25, 0},
      {1, 1, 3, 1, 0, 0, 0},
  };
  for (uint8_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(static_cast<int>(p));
    Military::Buffers* pool = Military::Buffers::get(p);
    const Case& c = cases[p];
    EXPECT_EQ(pool->capacities().groups, c.groups);
    EXPECT_EQ(pool->capacities().members, c.members);
    EXPECT_EQ(pool->capacities().machines, c.machines);
    EXPECT_EQ(pool->capacities().characters, c.characters);
    EXPECT_EQ(pool->capacities().optionParts, c.parts);
    EXPECT_EQ(pool->ownCharacterCount(), c.own);
    EXPECT_EQ(Military::Buffers::getOwnerIndex(pool), p);
    // Every record carries its pool and starts free; accessors stop at
    // the capacity.
    EXPECT_EQ(pool->getGroup(c.groups - 1)->owner, p);
    EXPECT_EQ(pool->getGroup(c.groups - 1)->army, c.army);
    EXPECT_EQ(pool->getGroup(0)->teams[1].group, 0);
    EXPECT_EQ(pool->getGroup(c.groups), nullptr);
    EXPECT_EQ(pool->getCharacter(c.characters - 1)->owner, p);
    EXPECT_EQ(pool->getCharacter(c.characters - 1)->level, 1);
    EXPECT_EQ(pool->getCharacter(c.characters), nullptr);
    EXPECT_EQ(pool->getMachine(c.machines), nullptr);
    EXPECT_EQ(pool->getOptionPart(c.parts), nullptr);
    // (The one member of pool 3 is wired into its group below.)
    if (p != 3) {
      EXPECT_EQ(pool->getMember(c.members - 1)->team, 0xFF);
    }
    EXPECT_EQ(pool->getMember(c.members - 1)->rider.owner, Military::kNoOwner);
  }
  EXPECT_EQ(Military::Buffers::get(4), nullptr);
  EXPECT_EQ(Military::Buffers::getOwnerIndex(nullptr), Military::kNoOwner);
  // The group array of a pool is rounded up to 8 bytes: 52 -> 56 for the
  // one-group scratch set.
  EXPECT_GE(Military::Buffers::get(3)->blockSize(), 56u);
}

TEST_F(PoolsTest, AllocationSkipsOwnCharactersAndEndsAtCapacity) {
  Military::Buffers* pool = Military::Buffers::get(0);
  for (int i = 0; i < 775; ++i) {
    Military::Character* c = pool->allocCharacter();
    ASSERT_NE(c, nullptr) << i;
    ASSERT_EQ(pool->indexOfCharacter(c), 25 + i);
  }
  EXPECT_EQ(pool->allocCharacter(), nullptr);
  EXPECT_EQ(pool->getMyCharacter(24), pool->getCharacter(24));
  EXPECT_EQ(pool->getMyCharacter(25), nullptr);
  EXPECT_EQ(Military::Buffers::get(2)->getMyCharacter(0), nullptr);
  // A record of another pool has no index here.
  EXPECT_EQ(pool->indexOfCharacter(Military::Buffers::get(1)->getCharacter(0)), Military::kNoIndex);
  EXPECT_EQ(Military::Buffers::get(3)->allocOptionPart(), nullptr);  // capacity 0

  // Clearing frees everything; pool 0's groups stay in their army, pool
  // 1's stay without.
  pool->clear();
  EXPECT_EQ(pool->indexOfCharacter(pool->allocCharacter()), 25);
  EXPECT_EQ(pool->getGroup(3)->army, 0);
  Military::Buffers::get(1)->assignGroupsToArmy(3);
  Military::Buffers::get(1)->clear();
  EXPECT_EQ(Military::Buffers::get(1)->getGroup(0)->army, Army::kNone);
}

TEST_F(PoolsTest, ScratchSetIsWired) {
  Military::Buffers* p3 = Military::Buffers::get(3);
  const Military::Member* m = p3->getMember(0);
  EXPECT_EQ(m->machine, 0);
  EXPECT_EQ(m->crew[0], 0);
  EXPECT_EQ(m->group, 0);
  EXPECT_EQ(m->team, 0);
  EXPECT_EQ(p3->getMachine(0)->member, 0);
  EXPECT_EQ(p3->getCharacter(0)->member, 0);
  EXPECT_EQ(p3->getGroup(0)->teams[0].members[1], 0);
  EXPECT_EQ(p3->getGroup(0)->teams[0].members[0], Military::kNoIndex);

  GameState::releasePools();
  EXPECT_EQ(p3->getMember(0), nullptr);
  EXPECT_EQ(p3->capacities().members, 0);
  GameState::releasePools();  // twice: harmless
}

TEST_F(PoolsTest, SavedSectionsHaveTheirSizesAndCounts) {
  // Pool 3: one group (52 bytes rounded up to 56), then each section's
  // byte count and its records.
  SaveLoad::SaveStream stream;
  stream.Create(SaveLoad::kSaveTypeMap);
  Military::Buffers::get(3)->serialize(stream);
  ASSERT_EQ(stream.GetUsed(), 56u + (4 + 23) + (4 + 3 * 49) + (4 + 123) + 4);
  ASSERT_EQ(stream.GetUsed(), Military::Buffers::get(3)->serializedSize());
  const uint8_t* b = stream.GetBuffer();
  auto word = [b](size_t at) { return Database::ReadU32(b, at); };
  EXPECT_EQ(word(56), 23u);
  EXPECT_EQ(word(56 + 27), 3u * 49);
  EXPECT_EQ(word(56 + 27 + 151), 123u);
  EXPECT_EQ(word(56 + 27 + 151 + 127), 0u);
  // The group's padding bytes and the rounding are zero; team 0 holds the
  // scratch member in slot 1.
  EXPECT_EQ(b[3], 0);
  EXPECT_EQ(b[51], 0);
  for (size_t i = 52; i < 56; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(Database::ReadU16(b, 10 + 4 + 2), 0);
  // The member: machine 0, the crew array's size 12, pilot 0, group 0,
  // team 0.
  const uint8_t* member = b + 60;
  EXPECT_EQ(member[0], 3);
  EXPECT_EQ(member[1], Military::kInUse);
  EXPECT_EQ(Database::ReadU16(member, 2), 0);
  EXPECT_EQ(Database::ReadU32(member, 4), 12u);
  EXPECT_EQ(Database::ReadU16(member, 8), 0);
  EXPECT_EQ(Database::ReadU16(member, 10), 0xFFFF);
  EXPECT_EQ(Database::ReadU16(member, 20), 0);
  EXPECT_EQ(member[22], 0);
}

TEST_F(PoolsTest, CopyTakesTheTargetOwnerExceptOnCharacters) {
  Military::Buffers* p0 = Military::Buffers::get(0);
  Military::Buffers* p2 = Military::Buffers::get(2);
  Military::Member* member = p0->allocMember();
  member->setCharacter(p0->allocCharacter(), 0, false);
  ASSERT_TRUE(p0->getGroup(1)->teams[0].setMember(2, member));
  p2->copyFrom(*p0);
  const Military::Member* copied = p2->getMember(0);
  EXPECT_EQ(copied->owner, 2);
  EXPECT_EQ(copied->group, 1);
  EXPECT_EQ(copied->crew[0], 25);
  EXPECT_EQ(p2->getGroup(1)->owner, 2);
  EXPECT_EQ(p2->getGroup(1)->teams[1].owner, 2);
  EXPECT_EQ(p2->getGroup(1)->teams[0].members[2], 0);
  EXPECT_EQ(p2->getMachine(2299)->owner, 2);
  EXPECT_EQ(p2->getOptionPart(0)->owner, 2);
  EXPECT_EQ(p2->getCharacter(25)->owner, 0);  // characters keep their owner byte
  EXPECT_EQ(p2->getCharacter(25)->flags, Military::kInUse);
}

class PoolSaveTest : public GameStateTest::GameStateFixture {};

TEST_F(PoolSaveTest, APoolIsWrittenAndReadBackWhole) {
  using namespace GameStateTest;
  Military::Buffers* p0 = Pool(0);
  Military::Group* group = p0->getGroup(0);
  Military::Member* warship = NewMember(kShip, kPilot);
  ASSERT_TRUE(group->setWarship(warship));
  Military::Member* unit = NewMember(kUnit, kCrew);
  ASSERT_TRUE(group->teams[0].setMember(1, unit));
  Military::Character* pilot = warship->getPilot();
  pilot->setLevel(12, true);
  pilot->experience = 77;
  pilot->training[3] = 5;
  pilot->equipAbility(kGuardEffect);
  pilot->setDestroyCount(41);
  Military::Machine* machine = unit->getMachine();
  machine->hpPoints = 120;
  machine->lock = 1;
  Military::OptionPart* part = p0->allocOptionPart();
  part->attachTo(machine);
  group->setRaid(true);
  FakeUnit live;
  unit->setUnit(&live);
  unit->setRider(warship);

  SaveLoad::SaveStream stream;
  stream.Create(SaveLoad::kSaveTypeTopMenu);
  p0->serialize(stream);
  const size_t used = stream.GetUsed();
  EXPECT_EQ(used, p0->serializedSize());
  const std::vector<uint8_t> first(stream.GetBuffer(), stream.GetBuffer() + used);

  // Loading clears first: the map-unit link and the rider references are
  // not saved.
  stream.Rewind();
  stream.SetReading(true);
  p0->load(stream);
  EXPECT_EQ(stream.GetUsed(), used);
  EXPECT_EQ(live.member, nullptr);
  const Military::Member* loadedUnit = p0->getMember(unit->getIndex());
  EXPECT_EQ(loadedUnit->unit, nullptr);
  EXPECT_TRUE(loadedUnit->rider.isEmpty());
  EXPECT_TRUE(warship->mount.isEmpty());
  EXPECT_EQ(group->getWarship(), warship);
  EXPECT_EQ(group->teams[0].getMember(1, true), unit);
  EXPECT_TRUE(group->isRaid());
  EXPECT_EQ(pilot->spec, Database::FindCharacterSpec(kPilot));
  EXPECT_EQ(pilot->level, 12);
  EXPECT_EQ(pilot->experience, 77);
  EXPECT_EQ(pilot->training[3], 5);
  EXPECT_EQ(pilot->levelGrowth[0], 11);
  EXPECT_EQ(pilot->abilities[0], kGuardEffect);
  EXPECT_EQ(pilot->destroyCount, 41);
  EXPECT_EQ(machine->spec, Database::FindMachineSpec(kUnit));
  EXPECT_EQ(machine->hpPoints, 120);
  EXPECT_EQ(machine->lock, 1);
  EXPECT_EQ(part->machine, machine->getIndex());

  // Written again, the bytes are the same.
  SaveLoad::SaveStream again;
  again.Create(SaveLoad::kSaveTypeTopMenu);
  p0->serialize(again);
  EXPECT_EQ(std::vector<uint8_t>(again.GetBuffer(), again.GetBuffer() + again.GetUsed()), first);

  // A spec that no longer exists loads as none, keeping the rest.
  std::vector<uint8_t> damaged = first;
  const size_t characters = 4 * 52 + 4 + 76 * 23 + 4 + 2300 * 49 + 4;
  damaged[characters + 123 * pilot->getIndex() + 4] ^= 0x55;
  damaged.resize(SaveLoad::kMainDataCapacity);
  SaveLoad::SaveStream reading;
  reading.Begin(damaged.data(), SaveLoad::kSaveTypeTopMenu);
  reading.SetReading(true);
  p0->load(reading);
  EXPECT_FALSE(pilot->spec);
  EXPECT_EQ(pilot->level, 12);
  EXPECT_EQ(pilot->abilities[0], kGuardEffect);
}

TEST(CampaignBlock, SectionsAndZeroFill) {
  // The sections follow each other without gaps and end at the block
  // size.
  size_t next = 0;
  for (const Briefing::Section& s : Briefing::kSections) {
    EXPECT_EQ(s.offset, next) << s.content;
    next += s.size;
  }
  EXPECT_EQ(next, Briefing::kBlockSize);
  EXPECT_EQ(Briefing::kSections[18].size, 25u * Database::BBMyCharacterParam::kSize);

  // Other tests of this program may have allocated the block already;
  // then a reset brings it to what the allocation gives.
  const bool allocated = Briefing::GetBlock() != nullptr;
  if (!allocated) {
    EXPECT_EQ(Briefing::GetSection(0), nullptr);
  }
  allocateBriefingBuffers();
  if (allocated) resetBriefingBuffers();
  uint8_t* block = Briefing::GetBlock();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Briefing::GetBlockSize(), 331484u);
  EXPECT_EQ(Briefing::GetSection(28), block + 331420);
  EXPECT_EQ(Briefing::GetSection(29), nullptr);
  // The own characters took their defaults in section 18, the rosters
  // and formations their free entries (0xFFFF) and the sorted lists their
  // capacities; the stock, gauge and status sections are zero.
  const uint8_t* own = Briefing::GetSection(Briefing::kMyCharacterParams);
  EXPECT_EQ(Database::GetMyCharacterParam(0).Data(), own);
  EXPECT_EQ(Database::GetMyCharacterParam(24).GetBirthMonth(), 1);
  EXPECT_EQ(Database::GetMyCharacterParam(24).GetMusicNumber(), 1);
  const struct {
    size_t at;
    uint16_t value;
  } kEmpty[] = {{0, 0xFFFF},       {36 * 1999, 0xFFFF}, {72000, 0xFFFF}, {78400, 0xFFFF},
                {79000, 0xFFFF},   {149400, 0xFFFF},    {156600, 0},     {161368 + 350, 0xFFFF},
                {161368 + 348, 0}, {186296, 1300},      {186298, 0},     {201900, 130},
                {203464, 50},      {204068, 600},       {211272, 130},   {211276, 0xFFFF},
                {211796, 1000},    {223800, 300},       {227404, 1000}};
  for (const auto& e : kEmpty) EXPECT_EQ(Database::ReadU16(block, e.at), e.value) << e.at;
  // The quest buffer's free word 9 starts at -1 (all bytes 0xFF);
  // everything else there is zero.
  const size_t questWord9 = Briefing::kSections[Briefing::kQuestStatus].offset + 8004 + 4 * 9;
  for (int section : {8, 9, 19, 21, 22, 23, 24, 25, 26, 27, 28}) {
    const Briefing::Section& s = Briefing::kSections[section];
    for (size_t i = s.offset; i < s.offset + s.size; ++i) {
      const uint8_t expected = i >= questWord9 && i < questWord9 + 4 ? 0xFF : 0;
      ASSERT_EQ(block[i], expected) << i;
    }
  }
  // A second call keeps the block (and what it holds).
  block[331420] = 7;
  allocateBriefingBuffers();
  EXPECT_EQ(Briefing::GetBlock(), block);
  EXPECT_EQ(block[331420], 7);
  // A reset leaves the reserved section alone and takes the start
  // capital.
  block[10] = 9;
  Briefing::SetCapital(5);
  resetBriefingBuffers();
  EXPECT_EQ(block[10], 0);
  EXPECT_EQ(Database::ReadU16(block, 0), 0xFFFF);
  EXPECT_EQ(block[331420], 7);
  EXPECT_EQ(Briefing::GetCapital(), 0);
  Briefing::SetCapital(-5);
  EXPECT_EQ(Briefing::GetCapital(), 0);
  Briefing::SetCapital(2000000000);
  EXPECT_EQ(Briefing::GetCapital(), 999999999);
}

}  // namespace
