// Track number labels read from a track table with good and hostile label
// offsets.

#include "common/source/module/database/musictracklabel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/system/script/testsupport/datafolder.h"

namespace {

using DatabaseTest::Image;
using DatabaseTest::TableHeader;

constexpr size_t kTrackEntries = 40;
constexpr size_t kTrackLabels = kTrackEntries + 6 * 20;

TEST(MusicTrackLabelTest, ALabelIsReadOnlyWhenItStartsAndEndsInsideTheTable) {
  // Row i is entry i; the offsets of rows 1, 2 and 5 are placed below.
  struct Case {
    const char* name;
    uint32_t offset;  // from the entry
    const char* label;
  };
  const Case cases[] = {
      {"no label", 0, nullptr},
      {"a label after the entries", 0, "No.012"},
      {"a string that runs to the table's end", 0, nullptr},
      {"past the table's end", 0x1000, nullptr},
      {"an offset that wraps round", 0xFFFFFFF0u, nullptr},
      {"the entry's own spare byte, an empty string", 0, ""},
  };
  Image t = TableHeader(Database::kMyCharaPartsList, 40);
  t.S32(20, 6)
      .S32(28, static_cast<int32_t>(kTrackEntries))
      .S32(32, static_cast<int32_t>(kTrackEntries));
  t.S32(36, static_cast<int32_t>(kTrackEntries));
  // "No.012" and its end, then three characters with no end.
  const std::string words = "No.012";
  for (size_t i = 0; i < words.size(); ++i) t.U8(kTrackLabels + i, static_cast<uint8_t>(words[i]));
  t.U8(kTrackLabels + words.size(), 0);
  const size_t open = kTrackLabels + words.size() + 1;
  for (size_t i = 0; i < 3; ++i) t.U8(open + i, 'X');
  for (size_t i = 0; i < std::size(cases); ++i) {
    const size_t entry = kTrackEntries + 20 * i;
    uint32_t offset = cases[i].offset;
    if (i == 1) offset = static_cast<uint32_t>(kTrackLabels - entry);
    if (i == 2) offset = static_cast<uint32_t>(open - entry);
    if (i == 5) offset = 19;
    t.U32(entry, offset).U16(entry + 12, static_cast<uint16_t>(i + 1));
  }
  ScriptTest::DataFolder folder;
  DatabaseTest::WriteResidentFiles(folder, {{Database::kMyCharaPartsList, t.Bytes()}});
  ASSERT_TRUE(Database::loadResidentData());
  ASSERT_EQ(Database::GetMyCharaPartsCount(), 6);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const char* label = Database::GetMusicTrackLabel(Database::GetMyCharaPartsEntry(int(i)));
    if (cases[i].label == nullptr) {
      EXPECT_EQ(label, nullptr);
    } else {
      ASSERT_NE(label, nullptr);
      EXPECT_STREQ(label, cases[i].label);
    }
  }
  // An entry that is not the table's.
  const uint8_t outside[Database::MyCharaPart::kSize] = {4};
  EXPECT_EQ(Database::GetMusicTrackLabel(Database::MyCharaPart(outside)), nullptr);
  Database::ReleaseResidentData();
  EXPECT_EQ(Database::GetMusicTrackLabel(Database::MyCharaPart(outside)), nullptr);
}

}  // namespace
