#include "common/source/system/language/stringtable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/language/voicetext.h"
#include "common/source/system/memory/memory.h"
#include "native/testsupport/logcapture.h"

namespace {

using LanguageTest::BuildTable;
using LanguageTest::BuildVoiceTable;
using LanguageTest::Bytes;
using LanguageTest::PutU32;

// An owned copy of an image, as the file layer hands it over.
Script::DataBuffer Owned(const std::string& image) {
  auto* bytes = static_cast<uint8_t*>(Memory::Alloc(image.size() + 1));
  std::memcpy(bytes, image.data(), image.size());
  return Script::DataBuffer(bytes, image.size());
}

void SetU32(std::string& image, size_t at, uint32_t value) {
  std::string word;
  PutU32(word, value);
  image.replace(at, 4, word);
}

TEST(StringTableTest, FindsByIdThenReadsByIndex) {
  const std::string image =
      BuildTable({{100005, "TAVIS"}, {7, "seven"}, {7, "shadowed"}, {0, ""}, {42, "日本語"}});
  Language::StringTable table;
  ASSERT_TRUE(table.setTable(Bytes(image), image.size(), "messagestring", nullptr));
  EXPECT_STREQ(table.GetName(), "messagestring");
  EXPECT_EQ(table.GetTemplate(), nullptr);
  EXPECT_EQ(table.GetCount(), 5);
  EXPECT_EQ(table.FindIndex(100005), 0);
  EXPECT_EQ(table.FindIndex(7), 1);  // the first entry with an id wins
  EXPECT_STREQ(table.GetString(2), "shadowed");
  EXPECT_STREQ(table.Find(0), "");
  EXPECT_STREQ(table.Find(42), "日本語");
  EXPECT_EQ(table.FindIndex(8), -1);
  EXPECT_EQ(table.GetString(-1), nullptr);
  EXPECT_EQ(table.GetString(5), nullptr);
  EXPECT_EQ(table.Find(8), nullptr);

  // An empty table is valid; name and template copies survive a new image
  // given without them.
  const std::string empty = BuildTable({});
  ASSERT_TRUE(table.setTable(Bytes(empty), empty.size(), nullptr, "folder/<lng>"));
  EXPECT_STREQ(table.GetName(), "messagestring");
  EXPECT_STREQ(table.GetTemplate(), "folder/<lng>");
  EXPECT_EQ(table.FindIndex(7), -1);
  table.Release();
  EXPECT_EQ(table.GetName(), nullptr);
  EXPECT_FALSE(table.HasData());
}

TEST(StringTableTest, RefusesDamagedTablesWithAMessage) {
  const std::string good = BuildTable({{1, "one"}, {2, "two"}});
  struct Case {
    const char* what;
    std::string image;
    bool null;
    const char* message;  // null: accepted
  };
  std::string lastByteNotNul = good;
  lastByteNotNul.back() = 'x';  // "two" no longer ends inside the table
  std::string offsetPastEnd = good;
  SetU32(offsetPastEnd, 12 + 8 + 4, static_cast<uint32_t>(good.size()));
  std::string offsetHuge = good;
  SetU32(offsetHuge, 12 + 4, 0xFFFFFFF0u);
  std::string negativeCount = good;
  SetU32(negativeCount, 8, 0xFFFFFFFFu);
  std::string countTooLarge = good;
  SetU32(countTooLarge, 8,
         static_cast<uint32_t>((good.size() - 12) / 8 + 1));  // entries past the end
  const Case cases[] = {
      {"good", good, false, nullptr},
      {"last accepted version", BuildTable({{1, "one"}}, 0x000101FF), false, nullptr},
      {"null", "", true, "## Language::StringTable::setTable - nullptr data\n"},
      {"short", good.substr(0, 6), false,
       "## Language::StringTable::setTable - size error (6 < 12)\n"},
      {"header only half", good.substr(0, 10), false,
       "## Language::StringTable::setTable - size error (10 < 12)\n"},
      {"magic", BuildTable({{1, "one"}}, 0x00010100, 0x54525453), false,
       "## Language::StringTable::setTable - signature error (0x54525453 != 0x53545254)\n"},
      {"next version", BuildTable({{1, "one"}}, 0x00010200), false,
       "## Language::StringTable::setTable - version error (10200 != 10100)\n"},
      {"old version", BuildTable({{1, "one"}}, 0x000100FF), false,
       "## Language::StringTable::setTable - version error (100ff != 10100)\n"},
      {"negative count", negativeCount, false,
       "## Language::StringTable::setTable - count error (-1 entries in 36 bytes)\n"},
      {"count past the end", countTooLarge, false,
       "## Language::StringTable::setTable - count error (4 entries in 36 bytes)\n"},
      {"offset past the end", offsetPastEnd, false,
       "## Language::StringTable::setTable - offset error (entry 1: 0x00000024, 36 bytes)\n"},
      {"huge offset", offsetHuge, false,
       "## Language::StringTable::setTable - offset error (entry 0: 0xFFFFFFF0, 36 bytes)\n"},
      {"unterminated string", lastByteNotNul, false,
       "## Language::StringTable::setTable - offset error (entry 1: 0x00000020, 36 bytes)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Language::StringTable table;
    const std::string previous = BuildTable({{9, "previous"}});
    ASSERT_TRUE(table.setTable(Bytes(previous), previous.size(), "t", nullptr));
    native::testing::LogCapture logged;
    const bool accepted =
        table.setTable(c.null ? nullptr : Bytes(c.image), c.image.size(), nullptr, nullptr);
    EXPECT_EQ(logged.Text(), c.message ? c.message : "");
    EXPECT_EQ(accepted, c.message == nullptr);
    if (accepted) continue;
    EXPECT_FALSE(table.HasData());
    EXPECT_EQ(table.FindIndex(9), -1);
    EXPECT_EQ(table.GetString(0), nullptr);
    EXPECT_STREQ(table.GetName(), "t");
  }
}

TEST(VoiceTextTableTest, FindsBothTextsOfAKey) {
  const std::string texts = BuildTable({{500, "A text"}, {501, "B text"}, {502, "other"}});
  const std::string image =
      BuildVoiceTable({{0x1234567890ull, 0, 1}, {77, 2, 9}, {0x1234567890ull, 2, 2}}, texts);
  VoiceTextTable table;
  ASSERT_TRUE(table.SetData(Owned(image)));
  EXPECT_EQ(table.GetCount(), 3u);
  const auto found = table.Find(0x1234567890ull);  // the first record with the key
  EXPECT_STREQ(found.first, "B text");
  EXPECT_STREQ(found.second, "A text");
  const auto outOfRange = table.Find(77);  // text B index 9 does not exist
  EXPECT_EQ(outOfRange.first, nullptr);
  EXPECT_STREQ(outOfRange.second, "other");
  EXPECT_EQ(table.Find(0x90), (std::pair<const char*, const char*>(nullptr, nullptr)));
  table.Release();
  EXPECT_EQ(table.Find(0x1234567890ull), (std::pair<const char*, const char*>(nullptr, nullptr)));
}

TEST(VoiceTextTableTest, RefusesDamagedFilesWithAMessage) {
  const std::string texts = BuildTable({{1, "x"}});
  std::string tooMany = BuildVoiceTable({{5, 0, 0}}, texts);
  SetU32(tooMany, 8, 1000);
  struct Case {
    const char* what;
    std::string image;
    bool null;
    const char* message;
  };
  const Case cases[] = {
      {"null", "", true, "## VoiceTextTable::SetData - nullptr data\n"},
      {"short", "TVME", false, "## VoiceTextTable::SetData - size error (4 < 16)\n"},
      {"magic", "EMVT" + BuildVoiceTable({}, texts).substr(4), false,
       "## VoiceTextTable::SetData - signature error (0x54564D45 != 0x454D5654)\n"},
      {"version", BuildVoiceTable({}, texts, 0x00010200), false,
       "## VoiceTextTable::SetData - version error (10200 != 10100)\n"},
      {"old version", BuildVoiceTable({}, texts, 0x000100FF), false,
       "## VoiceTextTable::SetData - version error (100ff != 10100)\n"},
      {"records past the end", tooMany, false,
       "## VoiceTextTable::SetData - count error (1000 records in 54 bytes)\n"},
      {"embedded table", BuildVoiceTable({{5, 0, 0}}, BuildTable({{1, "x"}}, 0x00020100)), false,
       "## Language::StringTable::setTable - version error (20100 != 10100)\n"},
      {"no embedded table", BuildVoiceTable({{5, 0, 0}}, ""), false,
       "## Language::StringTable::setTable - size error (0 < 12)\n"},
      {"last version", BuildVoiceTable({{5, 0, 0}}, texts, 0x000101FF), false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VoiceTextTable table;
    native::testing::LogCapture logged;
    const bool accepted = table.SetData(c.null ? Script::DataBuffer() : Owned(c.image));
    EXPECT_EQ(logged.Text(), c.message ? c.message : "");
    EXPECT_EQ(accepted, c.message == nullptr);
    EXPECT_EQ(table.HasData(), accepted);
    EXPECT_EQ(table.Find(5).second == nullptr, !accepted);
  }
}

}  // namespace
