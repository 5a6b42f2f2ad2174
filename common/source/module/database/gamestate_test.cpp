// The game state made at start-up: the army table, the owner pools and
// the campaign save block.

#include <gtest/gtest.h>

#include <cstring>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/mycharacterparam.h"

namespace {

TEST(ArmyTable, SixArmiesWithTheirPhasesAndHostilities) {
  EXPECT_EQ(Army::get(0)->phase, Army::kNoPhase);  // before the table is filled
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

  EXPECT_EQ(Briefing::GetBlock(), nullptr);
  EXPECT_EQ(Briefing::GetSection(0), nullptr);
  allocateBriefingBuffers();
  uint8_t* block = Briefing::GetBlock();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Briefing::GetBlockSize(), 331484u);
  EXPECT_EQ(Briefing::GetSection(28), block + 331420);
  EXPECT_EQ(Briefing::GetSection(29), nullptr);
  // The own characters took their defaults in section 18; everything
  // else is zero.
  const uint8_t* own = Briefing::GetSection(Briefing::kMyCharacterParams);
  EXPECT_EQ(Database::GetMyCharacterParam(0).Data(), own);
  EXPECT_EQ(Database::GetMyCharacterParam(24).GetBirthMonth(), 1);
  EXPECT_EQ(Database::GetMyCharacterParam(24).GetMusicNumber(), 1);
  for (size_t i = 0; i < Briefing::kBlockSize; ++i) {
    if (i >= 239408 && i < 239408 + 67700) continue;
    ASSERT_EQ(block[i], 0) << i;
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
  EXPECT_EQ(block[331420], 7);
  EXPECT_EQ(Briefing::GetCapital(), 0);
  Briefing::SetCapital(-5);
  EXPECT_EQ(Briefing::GetCapital(), 0);
  Briefing::SetCapital(2000000000);
  EXPECT_EQ(Briefing::GetCapital(), 999999999);
}

}  // namespace
