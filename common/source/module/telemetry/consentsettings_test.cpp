#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/source/module/telemetry/gameanalyticstable.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"

namespace {

using LanguageTest::BuildTable;
using LanguageTest::PutU32;

TEST(ConsentSettings, FreshAnswersAndTheirStoredForm) {
  Agreement::SystemParameter fresh;
  EXPECT_FALSE(fresh.IsPrivacyPolicyAgreed());
  EXPECT_TRUE(fresh.IsPrivacyPolicyPending());
  EXPECT_FALSE(fresh.IsAnalyticsAnswered());
  EXPECT_FALSE(fresh.IsAnalyticsConsent());
  EXPECT_FALSE(fresh.IsLicenseAgreementPending());

  Agreement::SystemParameter answers;
  answers.SetPrivacyPolicyAgreed(true);
  answers.SetAnalyticsAnswered(true);
  answers.SetAnalyticsConsent(false);
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeTopMenu);
  out.Skip(3);  // the block sits wherever the system data puts it
  answers.Save(out);
  EXPECT_EQ(out.GetUsed(), 3u + Agreement::SystemParameter::kStoredSize);
  std::vector<uint8_t> expected(64, 0);
  expected[1] = expected[2] = 1;
  EXPECT_EQ(std::vector<uint8_t>(out.GetBuffer() + 3, out.GetBuffer() + 67), expected);

  // Reading restores the four flags whatever the reserved bytes hold, and
  // moves past all 64; writing again clears the reserved bytes.
  SaveLoad::SaveBuffer image = out.Release();
  std::memset(image.get() + 3 + 4, 0xEE, 60);
  image[3 + 0] = 1;
  image[3 + 3] = 7;
  SaveLoad::SaveStream in;
  in.Begin(image.get(), SaveLoad::kSaveTypeTopMenu);
  in.SetReading(true);
  in.Skip(3);
  Agreement::SystemParameter loaded;
  loaded.Load(in);
  EXPECT_EQ(in.GetUsed(), 67u);
  EXPECT_TRUE(loaded.IsPrivacyPolicyAgreed());
  EXPECT_TRUE(loaded.IsAnalyticsAnswered());
  EXPECT_TRUE(loaded.IsAnalyticsConsent());
  // Write on a reading stream only moves the cursor.
  loaded.Write(in);
  EXPECT_EQ(in.GetUsed(), 67u + 64u);

  SaveLoad::SaveStream again;
  again.Create(SaveLoad::kSaveTypeTopMenu);
  loaded.Serialize(again);  // a writing stream: as Write
  const std::vector<uint8_t> written(again.GetBuffer(), again.GetBuffer() + 64);
  std::vector<uint8_t> flags(64, 0);
  flags[0] = flags[1] = flags[2] = flags[3] = 1;
  EXPECT_EQ(written, flags);
}

// A message-table image: header with the five entry indices, then the
// string block.
std::string TableImage(const std::vector<uint32_t>& indices, const std::string& block,
                       uint32_t signature = 0x47414D54, uint32_t version = 0x00010000) {
  std::string out;
  PutU32(out, signature);
  PutU32(out, version);
  for (uint32_t index : indices) PutU32(out, index);
  PutU32(out, 0);
  return out + block;
}

Script::DataBuffer Buffer(const std::string& bytes) {
  auto* data = static_cast<uint8_t*>(Memory::Alloc(bytes.size() ? bytes.size() : 1));
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return Script::DataBuffer(data, bytes.size());
}

TEST(GameAnalyticsTable, HeaderChecksAndTexts) {
  const std::string block = BuildTable(
      {{10, "いいえ"}, {11, "はい"}, {12, "見出し"}, {13, "設定"}, {14, "送信について"}});
  struct Case {
    const char* name;
    std::string image;  // "" for a failed load
    const char* printed;
    std::vector<std::string> texts;  // no, yes, heading, option heading, option send
  };
  const std::vector<std::string> none(5, "");
  const Case cases[] = {
      {"good",
       TableImage({0, 1, 2, 3, 4}, block),
       "",
       {"いいえ", "はい", "見出し", "設定", "送信について"}},
      {"indices out of order and at the end",
       TableImage({4, 4, 0, 5, 0xFFFFFFFF}, block),
       "",
       {"送信について", "送信について", "いいえ", "", ""}},
      {"string block of version 0x101FF",
       TableImage({1, 0, 0, 0, 0}, BuildTable({{1, "a"}, {2, "b"}}, 0x000101FF)),
       "",
       {"b", "a", "a", "a", "a"}},
      {"failed load", "", "## GameAnalyticsTable::SetData - nullptr data\n", none},
      {"too short", std::string("TMAG", 4),
       "## GameAnalyticsTable::SetData - size error (4 < 32)\n", none},
      {"foreign signature", TableImage({0, 1, 2, 3, 4}, block, 0x53545254),
       "## GameAnalyticsTable::SetData - signature error (0x53545254 != 0x47414D54)\n", none},
      {"version 0x00010001", TableImage({0, 1, 2, 3, 4}, block, 0x47414D54, 0x00010001),
       "## GameAnalyticsTable::SetData - version error (10001 != 10000)\n", none},
      {"damaged string block", TableImage({0, 1, 2, 3, 4}, "TRTS"), nullptr, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::LogCapture logged;
    Agreement::GameAnalyticsTable table;
    table.SetData(c.image.empty() ? Script::DataBuffer() : Buffer(c.image));
    if (c.printed) {
      EXPECT_EQ(logged.Text(), c.printed);
    } else {
      EXPECT_FALSE(logged.Text().empty());  // the string table's own line
    }
    EXPECT_EQ(table.GetNoText(), c.texts[0]);
    EXPECT_EQ(table.GetYesText(), c.texts[1]);
    EXPECT_EQ(table.GetHeadingText(), c.texts[2]);
    EXPECT_EQ(table.GetOptionHeadingText(), c.texts[3]);
    EXPECT_EQ(table.GetOptionSendText(), c.texts[4]);
  }
}

TEST(GameAnalyticsTable, LoadsTheCurrentLanguagesFile) {
  EXPECT_EQ(Agreement::GameAnalyticsTable::PathFor(Language::kTraditionalChineseHongKong),
            "data/qa_melo/game_analytics/tchinese/hk/game_analytics_message.tbl");
  ScriptTest::DataFolder folder;
  const Language::Type before = Language::GetLanguage();
  Language::SetCurrentLanguage(Language::kEnglish);
  folder.Write(Agreement::GameAnalyticsTable::PathFor(Language::kEnglish),
               TableImage({0, 1, 0, 0, 0}, BuildTable({{1, "No"}, {2, "Yes"}})));
  std::unique_ptr<Agreement::GameAnalyticsTable> table = Agreement::GameAnalyticsTable::Load();
  EXPECT_STREQ(table->GetYesText(), "Yes");
  EXPECT_STREQ(table->GetNoText(), "No");

  Language::SetCurrentLanguage(Language::kKorean);  // no file for it
  native::testing::LogCapture logged;
  table = Agreement::GameAnalyticsTable::Load();
  EXPECT_FALSE(table->HasData());
  EXPECT_STREQ(table->GetYesText(), "");
  EXPECT_NE(logged.Text().find("## GameAnalyticsTable::SetData - nullptr data\n"),
            std::string::npos);
  Language::SetCurrentLanguage(before);
}

// The bundled sample data has a table for every language.
TEST(GameAnalyticsTable, SampleDataHasATableForEveryLanguage) {
  ScriptTest::DataFolder folder;
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder.Root(), "import analytics; analytics.build('.')", &generated))
      << generated;
  const Language::Type before = Language::GetLanguage();
  const char* yes[] = {"はい", "是", "是", "是", "예", "Yes"};
  for (Language::Type language : Language::GetSelectableLanguages()) {
    SCOPED_TRACE(static_cast<int>(language));
    Language::SetCurrentLanguage(language);
    native::testing::LogCapture logged;
    std::unique_ptr<Agreement::GameAnalyticsTable> table = Agreement::GameAnalyticsTable::Load();
    EXPECT_EQ(logged.Text(), "");
    EXPECT_STREQ(table->GetYesText(), yes[language]);
    for (const char* text : {table->GetNoText(), table->GetHeadingText(),
                             table->GetOptionHeadingText(), table->GetOptionSendText()})
      EXPECT_STRNE(text, "");
  }
  Language::SetCurrentLanguage(before);
}

}  // namespace
