#include "common/source/module/flow/gameflags.h"

#include <gtest/gtest.h>

#include "common/source/module/flow/flowids.h"
#include "common/source/module/flow/savedata.h"
#include "native/testsupport/logcapture.h"

namespace {

TEST(GameFlagsTest, BitsOutsideAWordAreNeverSetOrSeen) {
  GameFlags::Clear(false);
  GameFlags::SetWord(3, 0xFFFFFFFFu);
  EXPECT_TRUE(GameFlags::Test(3, 31));
  EXPECT_FALSE(GameFlags::Test(3, 32));
  EXPECT_FALSE(GameFlags::Test(3, -1));
  GameFlags::Set(3, 32, false);
  GameFlags::Set(3, -1, false);
  EXPECT_EQ(GameFlags::GetWord(3), 0xFFFFFFFFu);
  GameFlags::Set(3, 5, false);
  EXPECT_EQ(GameFlags::GetWord(3), 0xFFFFFFDFu);
  EXPECT_FALSE(GameFlags::Test(3, 5));
  GameFlags::Set(200, 0, true);
  EXPECT_EQ(GameFlags::GetWord(200), 1u);
  GameFlags::Set(256, 0, true);  // no such word
  EXPECT_FALSE(GameFlags::Test(256, 0));
  // Bits over the whole table: bit 6400 is bit 0 of word 200.
  EXPECT_TRUE(GameFlags::TestBit(6400));
  GameFlags::Clear(false);
  EXPECT_EQ(GameFlags::GetWord(3), 0u);
  EXPECT_EQ(GameFlags::GetWord(200), 0u);
}

TEST(GameFlagsTest, ClearingWithTheUserNameAsksForItAndStoresItEmpty) {
  for (int i = 0; i < GameFlags::kWordCount; ++i) GameFlags::SetWord(i, 0xA5A5A5A5u);
  native::testing::LogCapture log;
  GameFlags::Clear(true);
  EXPECT_TRUE(log.Contains(">> userName=\n"));
  for (int i = 0; i < GameFlags::kWordCount; ++i) EXPECT_EQ(GameFlags::GetWord(i), 0u) << i;
  EXPECT_FALSE(SaveLoad::GetUserName(nullptr));

  // A name's first 16 bytes land in words 41..44.
  const uint8_t name[16] = {'T', 'A', 'V', 'I', 'S', 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
  GameFlags::SetUserName(name);
  EXPECT_EQ(GameFlags::GetWord(41), 0x49564154u);
  EXPECT_EQ(GameFlags::GetWord(42), 0x53u);
  EXPECT_EQ(GameFlags::GetWord(44), 0x04030201u);
  EXPECT_EQ(GameFlags::GetWord(45), 0u);
  GameFlags::SetUserName(nullptr);
  EXPECT_EQ(GameFlags::GetWord(41), 0u);
}

TEST(FlowIds, PredicatesAnswerForTheirListedIdsOnly) {
  using Database::MakeSpecId;
  EXPECT_TRUE(GameFlow::IsListedLargeUnit(MakeSpecId("G1030U00402")));
  EXPECT_TRUE(GameFlow::IsListedLargeUnit(MakeSpecId("G1030U00501")));
  EXPECT_FALSE(GameFlow::IsListedLargeUnit(MakeSpecId("G1030U00401")));
  // Without master data only the listed units take several slots.
  EXPECT_TRUE(GameFlow::IsMultiSlotUnit(MakeSpecId("G1030U00400")));
  EXPECT_FALSE(GameFlow::IsMultiSlotUnit(MakeSpecId("G1300U00500")));
  EXPECT_TRUE(GameFlow::IsListedCharacter(MakeSpecId("G5190C00100")));
  EXPECT_FALSE(GameFlow::IsListedCharacter(MakeSpecId("G5190C00101")));
  EXPECT_TRUE(GameFlow::IsPostCompletionPartKey(31));
  EXPECT_FALSE(GameFlow::IsPostCompletionPartKey(287));
  EXPECT_TRUE(GameFlow::IsCharacterLinkedPartKey(287));
  EXPECT_FALSE(GameFlow::IsCharacterLinkedPartKey(31));
  const uint32_t g4110 = Database::parseSeriesCode("G4110", false);
  EXPECT_TRUE(GameFlow::IsListedSeries(g4110));
  EXPECT_TRUE(GameFlow::IsListedSeries(Database::parseSeriesCode("G5190", false)));
  EXPECT_FALSE(GameFlow::IsListedSeries(Database::parseSeriesCode("G4111", false)));
  EXPECT_FALSE(GameFlow::IsListedSeries(Database::parseSeriesCode("g4110", false)));
  EXPECT_TRUE(GameFlow::IsUnlistedSeries(Database::parseSeriesCode("G9983", false)));
  EXPECT_FALSE(GameFlow::IsUnlistedSeries(Database::parseSeriesCode("G9982", false)));
  EXPECT_EQ(GameFlow::kCompletionBonusUnit, MakeSpecId("G5190U00100"));
}

}  // namespace
