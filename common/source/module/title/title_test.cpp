#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/title/titlebgmlist.h"
#include "common/source/module/title/titlesaves.h"
#include "common/source/system/language/language.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"

namespace {

using Title::TitleBgmList;

std::string Words(const std::vector<uint32_t>& words) {
  std::string bytes;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(w >> (8 * i)));
  return bytes;
}

constexpr uint32_t kEnd = 0xFFFFFFFFu;

TEST(TitleBgmListTest, RecordsGiveTheMusicAtOddPositionsElseTheDefault) {
  // Word 1 is the default (7). Title 12: count 4 -> music 21 and 23.
  // Title 30: count 1 -> no music at an odd position.
  const std::vector<uint32_t> table = {99, 7,  12, 4,  20, 21,   22, 23, 30, 1,
                                       40, 50, 2,  51, 52, kEnd, 60, 2,  61, 62};
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
    int32_t title;
    std::vector<int32_t> music;
  } cases[] = {
      {"a record", table, 12, {21, 23}},
      {"no title number", table, 0, {7}},
      {"unknown title", table, 77, {7}},
      {"a record with nothing at an odd position", table, 30, {7}},
      {"the end word stops the search", table, 60, {7}},
      // A count larger than the file holds reads only what is there.
      {"a count beyond the end", {0, 7, 12, 1000000, 20, 21, 22}, 12, {21}},
      {"a negative count", {0, 7, 12, static_cast<uint32_t>(-3), 20, 21}, 12, {7}},
      {"the key as the last word", {0, 7, 12}, 12, {7}},
      {"no terminator and no key", {0, 7, 1, 2, 3}, 12, {7}},
      {"only the two first words", {0, 9}, 12, {9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = Words(c.words) + "\x01\x02";  // a trailing part word is ignored
    TitleBgmList list;
    ASSERT_TRUE(list.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), c.title));
    EXPECT_EQ(list.GetMusic(), c.music);
  }
  TitleBgmList list;
  const std::string tooShort = Words({5});
  EXPECT_FALSE(list.Parse(reinterpret_cast<const uint8_t*>(tooShort.data()), tooShort.size(), 0));
}

TEST(TitleBgmListTest, TheFileIsReadThroughTheFileLayerAndAMissingOneGivesMusicOne) {
  ScriptTest::DataFolder folder;
  {
    native::testing::LogCapture logged;
    TitleBgmList list;
    list.Load(12);
    EXPECT_EQ(list.GetMusic(), std::vector<int32_t>{TitleBgmList::kFallbackMusic});
    EXPECT_NE(logged.Text().find("[Title] TitleBgmList.cdbの読み込みに失敗しました。"),
              std::string::npos);
  }
  folder.Write(TitleBgmList::kPath, Words({0, 7, 12, 6, 0, 31, 0, 32, 0, 33, kEnd}));
  TitleBgmList list;
  list.Load(12);
  EXPECT_EQ(list.GetMusic(), (std::vector<int32_t>{31, 32, 33}));
  // Each return to the title plays the next music, wrapping.
  EXPECT_EQ(list.Next(), 31);
  EXPECT_EQ(list.Next(), 32);
  EXPECT_EQ(list.Next(), 33);
  EXPECT_EQ(list.Next(), 31);
  list.Load(0);
  EXPECT_EQ(list.GetMusic(), std::vector<int32_t>{7});
  EXPECT_EQ(list.GetIndex(), -1);
}

// A 32-byte save information record.
struct Record {
  uint8_t bytes[32] = {};
  Record(int year, int month, int day, int hour, int minute, int32_t stage, bool marked = false,
         bool empty = false) {
    bytes[0] = static_cast<uint8_t>(year);
    bytes[1] = static_cast<uint8_t>(year >> 8);
    bytes[2] = static_cast<uint8_t>(month);
    bytes[3] = static_cast<uint8_t>(day);
    bytes[4] = static_cast<uint8_t>(hour);
    bytes[5] = static_cast<uint8_t>(minute);
    std::memcpy(bytes + 8, &stage, 4);
    bytes[28] = marked ? 1 : 0;
    bytes[29] = empty ? 1 : 0;
  }
};

TEST(TitleSavesTest, TheNewestMapSaveIsTheQuickLoadAndTheNewerSaveGivesTheStage) {
  const Record older(2026, 5, 1, 10, 0, 1010);
  const Record newer(2026, 5, 1, 10, 1, 2020);
  const Record newest(2027, 1, 1, 0, 0, 3030);
  const Record marked(2030, 1, 1, 0, 0, 4040, true);
  const Record empty(2030, 1, 1, 0, 0, 5050, false, true);
  const Record sameAsNewer(2026, 5, 1, 10, 1, 6060);
  struct Case {
    const char* name;
    std::vector<std::pair<int, const Record*>> slots;
    int quickLoad;
    bool slotZero;
    int32_t stage;  // 0: none
  } cases[] = {
      {"no saves", {}, -1, false, 0},
      {"only slot 0", {{0, &older}}, -1, true, 1010},
      // Slot 0 empty: no stage, even with map saves.
      {"map saves only", {{3, &newer}, {5, &older}}, 3, false, 0},
      {"the newest wins", {{2, &older}, {7, &newest}, {9, &newer}}, 7, false, 0},
      {"equal dates keep the lower slot", {{4, &sameAsNewer}, {2, &newer}}, 2, false, 0},
      {"marked and empty records do not compete",
       {{1, &marked}, {2, &empty}, {6, &older}},
       6,
       false,
       0},
      {"slot 0 newer than the map saves", {{0, &newest}, {1, &newer}}, 1, true, 3030},
      {"a map save newer than slot 0", {{0, &older}, {1, &newer}}, 1, true, 2020},
      {"slot 0 as new as the map save: the map save",
       {{0, &newer}, {8, &sameAsNewer}},
       8,
       true,
       6060},
      {"an empty slot 0", {{0, &empty}, {1, &newer}}, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t* records[Title::kSaveSlotCount] = {};
    for (const auto& [slot, record] : c.slots) records[slot] = record->bytes;
    const Title::SaveChoice choice = Title::ChooseSaves(records);
    EXPECT_EQ(choice.quickLoadSlot, c.quickLoad);
    EXPECT_EQ(choice.slotZeroHasSave, c.slotZero);
    EXPECT_EQ(choice.hasStage, c.stage != 0);
    if (c.stage != 0) {
      EXPECT_EQ(choice.stageId, c.stage);
    }
  }
}

TEST(TitleSavesTest, OnlyTitleNumbersOneTo9979OfAStageCount) {
  ScriptTest::DataFolder folder;
  // Stages 1010, 2020, 3030 and 4040 with title numbers 12, 9979, 9980
  // and -5.
  const int32_t ids[] = {1010, 2020, 3030, 4040};
  const int16_t numbers[] = {12, 9979, 9980, -5};
  DatabaseTest::Image stages = DatabaseTest::CountedTable(
      Database::kStageList, 4, 104, [&](DatabaseTest::Image& t, size_t at, int i) {
        t.S32(at, ids[i]).U16(at + 50, static_cast<uint16_t>(numbers[i]));
      });
  DatabaseTest::WriteResidentFiles(folder, {{Database::kStageList, stages.Bytes()}});
  ASSERT_TRUE(Database::loadResidentData());
  EXPECT_EQ(Title::TitleNumberOfStage(1010), 12);
  EXPECT_EQ(Title::TitleNumberOfStage(1017), 12);  // a variant of stage 1010
  EXPECT_EQ(Title::TitleNumberOfStage(2020), 9979);
  EXPECT_EQ(Title::TitleNumberOfStage(3030), 0);
  EXPECT_EQ(Title::TitleNumberOfStage(4040), 0);
  EXPECT_EQ(Title::TitleNumberOfStage(5050), 0);  // no such stage
  Database::ReleaseResidentData();
  Language::ReleaseAllTables();
}

}  // namespace
