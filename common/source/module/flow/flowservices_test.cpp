// Start-up pieces of the game flow: the options record, the statistics
// mark and the tutorial flags from the resident tutorial table.

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/flow/campaignenvironment.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/flowservices.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/system/script/testsupport/datafolder.h"

namespace {

TEST(ConfigParameterTest, DefaultsAndStoredForm) {
  SystemBuffer::ConfigParameter config;
  EXPECT_EQ(config.Get(20), 163);
  EXPECT_EQ(config.Get(45), 16);
  EXPECT_EQ(config.Get(46), 0);
  // The input switches: 1 is on, the second's default 2 is off.
  EXPECT_TRUE(config.IsInputSwitch1On());
  EXPECT_FALSE(config.IsInputSwitch2On());

  config.Set(SystemBuffer::ConfigParameter::kInputSwitch2, 1);
  config.Set(45, 8);
  SaveLoad::SaveStream stream;
  stream.Create(SaveLoad::kSaveTypeSystem);
  stream.WriteValue<uint8_t>(0xAA);
  config.Save(stream);
  EXPECT_EQ(stream.GetUsed(), 1u + SystemBuffer::ConfigParameter::kSize);
  EXPECT_EQ(stream.GetBuffer()[1 + 25], 1);
  EXPECT_EQ(stream.GetBuffer()[1 + 45], 8);

  stream.Rewind();
  stream.SetReading(true);
  stream.Skip(1);
  SystemBuffer::ConfigParameter loaded;
  EXPECT_FALSE(loaded.IsEqual(&config));
  loaded.Load(stream);
  EXPECT_TRUE(loaded.IsEqual(&config));
  EXPECT_TRUE(loaded.IsInputSwitch2On());
  EXPECT_FALSE(loaded.IsEqual(nullptr));
}

TEST(FlowServicesTest, StatisticsMark) {
  EXPECT_EQ(GameFlow::GetStatsAvailable(), 0);
  GameFlow::SetStatsAvailable(1);
  EXPECT_EQ(GameFlow::GetStatsAvailable(), 1);
  GameFlow::SetStatsAvailable(0);
}

// The resident files with a tutorial table of `count` tutorials (ids
// 1000 + i, available from the start when i is even).
void WriteResidentData(const ScriptTest::DataFolder& folder, int count) {
  DatabaseTest::Image tutorials = DatabaseTest::TableHeader(Database::kTutorialList, 12);
  tutorials.S32(8, count);
  for (int i = 0; i < count; ++i) {
    const size_t at = 12 + 16 * static_cast<size_t>(i);
    tutorials.S32(at, 1000 + i).U16(at + 14, i % 2 == 0 ? 1 : 0);
  }
  DatabaseTest::WriteResidentFiles(folder, {{Database::kTutorialList, tutorials.Bytes()}});
}

TEST(TutorialFlagsTest, AvailableBitsComeFromTheTutorialTable) {
  ScriptTest::DataFolder folder;
  // The flags reach the progress table through the campaign's environment.
  GameState::SetEnvironment(&GameFlow::GetCampaignEnvironment());
  WriteResidentData(folder, 100);
  ASSERT_TRUE(Database::loadResidentData());
  GameFlags::Clear(true);
  GameFlags::SetWord(4, 0xFFFFFFFFu);
  GameFlags::SetWord(9, 0xFFFFFFFFu);
  GameFlags::SetWord(10, 0x5u);

  Tutorials::ResetFlags();
  EXPECT_EQ(GameFlags::GetWord(4), 0u);           // nothing seen
  EXPECT_EQ(GameFlags::GetWord(7), 0x55555555u);  // even indices available
  EXPECT_EQ(GameFlags::GetWord(9), 0x55555555u);
  EXPECT_EQ(GameFlags::GetWord(10), 0x5u);  // past the tutorial words
  EXPECT_TRUE(Tutorials::IsAvailable(1000));
  EXPECT_FALSE(Tutorials::IsAvailable(1001));
  EXPECT_FALSE(Tutorials::IsAvailable(1098));  // index 98: no flags
  EXPECT_FALSE(Tutorials::IsAvailable(5));     // not in the table

  Tutorials::SetSeen(1033, true);
  EXPECT_TRUE(Tutorials::IsSeen(1033));
  EXPECT_EQ(GameFlags::GetWord(5), 0x2u);
  Tutorials::SetSeen(1097, true);  // no flags: nothing changes
  EXPECT_FALSE(Tutorials::IsSeen(1097));

  // Without the table only the clearing happens.
  Database::ReleaseResidentData();
  Tutorials::ResetFlags();
  EXPECT_EQ(GameFlags::GetWord(5), 0u);
  EXPECT_EQ(GameFlags::GetWord(7), 0u);
  GameFlags::Clear(true);
  GameState::SetEnvironment(nullptr);
}

}  // namespace
