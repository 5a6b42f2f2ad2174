#include "common/source/module/tmap/event/scoutcharactermessage.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

std::string Entry(const std::string& key, uint8_t v2, uint8_t v1, uint8_t v0) {
  return std::string(1, static_cast<char>(key.size())) + key + static_cast<char>(v2) +
         static_cast<char>(v1) + static_cast<char>(v0);
}

std::string Image(uint16_t count, const std::string& entries) {
  return std::string("MSMT") + static_cast<char>(count & 0xFF) + static_cast<char>(count >> 8) +
         entries;
}

bool Load(const std::string& image) {
  return ScoutCharacterMessage::Load(reinterpret_cast<const uint8_t*>(image.data()), image.size());
}

class ScoutCharacterMessageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ScoutCharacterMessage::Clear();
    Language::ReleaseAllTables();
  }
};

TEST_F(ScoutCharacterMessageTest, ReadsEntriesAndRefusesDamagedImages) {
  const std::string two = Entry("G1300C00100", 3, 2, 1) + Entry("G1400C00100", 6, 5, 4);
  const struct {
    const char* why;
    std::string image;
    bool read;
    size_t count;
    const char* log;
  } cases[] = {
      {"whole", Image(2, two), true, 2, ""},
      {"none", Image(0, ""), true, 0, ""},
      {"another signature", "TMSM" + two, false, 0,
       "[TMapScoutCharacterMessage] 違うタイプのデータです。(FourCC = 4D534D54)\n"},
      {"count beyond the image", Image(3, two), false, 2,
       "[TMapScoutCharacterMessage] データが途中で切れています。(2 / 3)\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Load(Image(1, Entry("old", 0, 0, 0))));
    native::testing::LogCapture logged;
    EXPECT_EQ(Load(c.image), c.read) << c.why;
    EXPECT_EQ(ScoutCharacterMessage::GetCount(), c.count) << c.why;
    EXPECT_EQ(logged.Text(), c.log) << c.why;
  }
}

TEST_F(ScoutCharacterMessageTest, FindGivesTheLineAndExpressionOfTheVariant) {
  ScriptTest::DataFolder folder;
  // Entry 1's lines have the ids 10, 11 and 12; 11 is empty.
  folder.Write("data/tmap/stage/scoutMessage/japanese/ScoutMessageTable.tbl",
               LanguageTest::BuildTable({{0, "a0"}, {10, "b0"}, {11, ""}, {12, "b2"}}));
  ASSERT_TRUE(Language::LoadTable("ScoutMessageTable", "data/tmap/stage/scoutMessage/japanese/"));
  ASSERT_TRUE(Load(Image(2, Entry("G1300C00100", 3, 2, 1) + Entry("G1400C00100", 6, 5, 4))));
  const struct {
    const char* key;
    int32_t variant;
    const char* text;
    int32_t id;
    int32_t expression;
    bool reported;
  } cases[] = {
      {"G1400C00100", 0, "b0", 10, 4, false}, {"G1400C00100", 2, "b2", 12, 6, false},
      {"G1300C00100", 0, "a0", 0, 1, false},  {"G1400C00100", 1, "", 11, 5, true},
      {"G1300C00100", 2, "", 2, 3, true},     {"G1300C0010", 0, "", 0, 0, true},
  };
  for (const auto& c : cases) {
    native::testing::LogCapture logged;
    const ScoutCharacterMessage::Line line = ScoutCharacterMessage::Find(c.key, c.variant);
    EXPECT_EQ(line.text, c.text) << c.key << c.variant;
    EXPECT_EQ(line.messageId, c.id) << c.key << c.variant;
    EXPECT_EQ(line.expression, c.expression) << c.key << c.variant;
    const std::string report = std::string("[TMapScoutCharacterMessage] 指定されたキャラクター(") +
                               c.key + ", " + std::to_string(c.variant) +
                               ")のスカウト台詞が見つかりません。\n";
    EXPECT_EQ(logged.Text(), c.reported ? report : "") << c.key << c.variant;
  }
}

}  // namespace
}  // namespace TMap
