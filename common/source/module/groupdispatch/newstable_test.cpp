#include "common/source/module/groupdispatch/newstable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"

namespace GroupDispatch {
namespace {

using LanguageTest::BuildTable;
using LanguageTest::PutU32;

struct Article {
  int32_t version, value, text;
};

std::string NewsImage(const std::vector<Article>& articles, const std::string& strings,
                      uint32_t signature = NewsTable::kSignature,
                      uint32_t version = NewsTable::kVersion, int64_t count = -1) {
  std::string out;
  PutU32(out, signature);
  PutU32(out, version);
  PutU32(out, count < 0 ? static_cast<uint32_t>(articles.size()) : static_cast<uint32_t>(count));
  PutU32(out, 0xDEADBEEF);  // not read
  for (const Article& a : articles) {
    PutU32(out, static_cast<uint32_t>(a.version));
    PutU32(out, static_cast<uint32_t>(a.value));
    PutU32(out, static_cast<uint32_t>(a.text));
  }
  return out + strings;
}

Script::DataBuffer Buffer(const std::string& bytes) {
  auto* data = static_cast<uint8_t*>(Memory::Alloc(bytes.empty() ? 1 : bytes.size()));
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return Script::DataBuffer(data, bytes.size());
}

TEST(NewsTableTest, ChecksTheImageAndAnswersDefaultsWhenRefused) {
  const std::string strings = BuildTable({{500, "first"}, {400, "second"}});
  const std::vector<Article> two = {{102, 3, 1}, {250, -7, 0}};
  struct Case {
    const char* name;
    std::string image;    // "" for a failed load
    const char* printed;  // null: the string table's own line
    int32_t version, value;
    const char* text;  // of article 0; null expected as null
  };
  const Case cases[] = {
      {"good", NewsImage(two, strings), "", 102, 3, "second"},
      {"failed load", "", "## NewsTable::SetData - nullptr data\n", 0, -1, ""},
      {"too short", "SWEN", "## NewsTable::SetData - size error (4 < 16)\n", 0, -1, ""},
      {"foreign signature", NewsImage(two, strings, 0x53545254),
       "## NewsTable::SetData - signature error (0x53545254 != 0x4E455753)\n", 0, -1, ""},
      {"version 0x20001", NewsImage(two, strings, NewsTable::kSignature, 0x20001),
       "## NewsTable::SetData - version error (20001 != 20000)\n", 0, -1, ""},
      // A count the file cannot hold would read entries past its end.
      {"count beyond the file",
       NewsImage(two, strings, NewsTable::kSignature, NewsTable::kVersion, 0x20000000),
       "## NewsTable::SetData - count error (536870912 entries in 81 bytes)\n", 0, -1, ""},
      {"damaged string block", NewsImage(two, "TRTS"), nullptr, 102, 3, nullptr},
      {"text index outside the strings", NewsImage({{5, 6, 2}}, strings), "", 5, 6, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::LogCapture logged;
    NewsTable table;
    table.SetData(c.image.empty() ? Script::DataBuffer() : Buffer(c.image));
    if (c.printed != nullptr) {
      EXPECT_EQ(logged.Text(), c.printed);
    } else {
      EXPECT_NE(logged.Text().find("## Language::StringTable::setTable - "), std::string::npos);
    }
    EXPECT_EQ(table.GetVersion(0), c.version);
    EXPECT_EQ(table.GetArticleValue(0), c.value);
    if (c.text != nullptr) {
      EXPECT_STREQ(table.GetText(0), c.text);
    } else {
      EXPECT_EQ(table.GetText(0), nullptr);
    }
  }

  NewsTable table;
  table.SetData(Buffer(NewsImage(two, strings)));
  EXPECT_EQ(table.GetVersion(1), 250);
  EXPECT_EQ(table.GetArticleValue(1), -7);
  EXPECT_STREQ(table.GetText(1), "first");
  for (int index : {-1, 2}) {
    EXPECT_EQ(table.GetVersion(index), 0) << index;
    EXPECT_EQ(table.GetArticleValue(index), -1) << index;
    EXPECT_STREQ(table.GetText(index), "") << index;
  }
  table.SetData(Buffer(NewsImage({}, strings)));
  EXPECT_EQ(table.GetVersion(0), 0);
  EXPECT_EQ(table.GetArticleValue(0), -1);
  EXPECT_STREQ(table.GetText(0), "");
}

// The generated sample data has a news table in every language folder,
// and the table of the current language is the one loaded.
TEST(NewsTableTest, SampleDataHasATableForEveryLanguage) {
  EXPECT_EQ(NewsTable::PathFor(Language::kTraditionalChineseTaiwan),
            "data/group_dispatch/whats_new/news/tchinese/tw/whats_new.tbl");
  ScriptTest::DataFolder folder;
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder.Root(), "import whatsnew; whatsnew.build('.')", &generated))
      << generated;
  const Language::Type before = Language::GetLanguage();
  std::vector<std::string> texts;
  for (Language::Type language : Language::GetSelectableLanguages()) {
    SCOPED_TRACE(static_cast<int>(language));
    Language::SetCurrentLanguage(language);
    native::testing::LogCapture logged;
    std::unique_ptr<NewsTable> table = NewsTable::Load();
    EXPECT_EQ(logged.Text(), "");
    EXPECT_GT(table->GetVersion(0), 0);
    ASSERT_NE(table->GetText(0), nullptr);
    EXPECT_STRNE(table->GetText(0), "");
    texts.emplace_back(table->GetText(0));
  }
  Language::SetCurrentLanguage(before);
  EXPECT_NE(texts.front(), texts.back()) << "Japanese and English texts differ";
}

}  // namespace
}  // namespace GroupDispatch
