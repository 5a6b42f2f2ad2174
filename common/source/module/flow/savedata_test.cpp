// The owner pools inside the main data: written after the save type and
// read back (after clearing) by the main-data load.

#include <gtest/gtest.h>

#include "common/source/module/database/army.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/system/save/savestream.h"

namespace {

TEST(MainDataPools, PoolZeroTravelsWithTheMainData) {
  Army::initTable();
  ASSERT_TRUE(GameState::initPools());
  Military::Buffers* pool = Military::Buffers::get(0);
  Military::Member* member = pool->allocMember();
  member->setCharacter(pool->allocCharacter(), 0, false);
  ASSERT_TRUE(pool->getGroup(2)->teams[1].setMember(3, member));

  SaveLoad::SaveStream stream;
  stream.Create(SaveLoad::kSaveTypeTopMenu);
  ASSERT_EQ(SaveLoad::SaveMainData(stream), SaveLoad::kSaveTypeTopMenu);
  EXPECT_GT(stream.GetUsed(), pool->serializedSize());

  pool->clear();
  ASSERT_EQ(pool->getGroup(2)->teams[1].members[3], Military::kNoIndex);
  stream.Rewind();
  ASSERT_EQ(SaveLoad::LoadMainData(stream), SaveLoad::kSaveTypeTopMenu);
  EXPECT_EQ(pool->getGroup(2)->teams[1].getMember(3, true), member);
  EXPECT_EQ(member->getPilot(), pool->getCharacter(25));
  EXPECT_TRUE(member->isInUse());
  GameState::releasePools();
}

}  // namespace
