#include "common/source/module/database/messagetext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/mycharacterparam.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/font/fontcache.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"

namespace {

using LanguageTest::BuildTable;

void DrainJobs() {
  while (MainThreadQueue::RunOne()) {
  }
}

TEST(MessageTextTest, CountsAndCutsUtf8Text) {
  EXPECT_EQ(Database::CountUtf8Chars(""), 0u);
  EXPECT_EQ(Database::CountUtf8Chars("aé日\xF0\x9F\x98\x80"), 4u);
  EXPECT_EQ(Database::CountUtf8Chars("\x80\xFF\x01"), 3u);  // lone bytes
  EXPECT_EQ(Database::CountUtf8Chars("a\xE6\x97"), 3u);     // cut short: byte by byte

  struct Case {
    const char* text;
    size_t maxChars;
    bool keepNewlines;
    size_t length;
  } cases[] = {
      {"abcdef", 3, true, 3},
      {"日本語テキスト", 3, true, 9},
      {"日本語", 10, true, 9},
      {"a\nb\nc", 2, true, 3},  // line feeds are not characters
      // Without keepNewlines the prefix ends before the first line feed,
      // never inside the character after it.
      {"a\nb\nc", 2, false, 1},
      {"a\n日本", 2, false, 1},
      {"日\n本", 5, false, 3},
      {"a\n日本", 2, true, 5},
      {"\x01"
       "日本",
       2, true, 4},                // a control byte is a character of one byte
      {"ab\xE6\x97", 5, true, 2},  // a character cut by the end ends the prefix
      {"abc", 0, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Database::GetPrefixByteLength(c.text, c.maxChars, c.keepNewlines), c.length)
        << c.text << " " << c.maxChars;
  }
}

TEST(MessageTextTest, LinesAndLeadingCharactersUpToALineFeed) {
  EXPECT_EQ(Database::CountTextLines(""), 1u);
  EXPECT_EQ(Database::CountTextLines("a\nb\n"), 3u);
  struct Case {
    const char* text;
    size_t count;
    bool stopAfterNewline;
    size_t length;
  } cases[] = {
      {"日本語", 2, false, 6},     {"日本\n語", 5, false, 6},  // ends before the line feed
      {"日本\n語", 5, true, 7},                                // or after it
      {"\x01\x80日", 3, false, 5},                             // lone bytes: one-byte characters
      {"ab\xE6\x97", 4, false, 2},  // a character cut by the end ends the count
      {"abc", 0, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Database::GetCharsByteLength(c.text, c.count, c.stopAfterNewline), c.length)
        << c.text << " " << c.count;
  }
}

TEST(MessageTextTest, LayoutStringIds) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {{"d00130", true},  {"w12345", true}, {"h00020", true},   {"k99999", true},
               {"c00001", false}, {"d0013", false}, {"d001300", false}, {"x00130", false},
               {"d0a130", false}, {nullptr, false}};
  for (const Case& c : cases)
    EXPECT_EQ(Database::IsLayStringId(c.text), c.valid) << (c.text ? c.text : "null");
}

class MessageTableTest : public testing::Test {
 protected:
  void SetUp() override {
    Language::ReleaseAllTables();
    Language::SetCurrentLanguage(Language::kJapanese);
  }
  void TearDown() override {
    Database::SetMyCharacterSection(nullptr);
    Language::SetSwitchHook(nullptr);
    Language::ReleaseAllTables();
    Language::SetCurrentLanguage(Language::kJapanese);
    DrainJobs();
  }
  ScriptTest::DataFolder folder_;
};

TEST_F(MessageTableTest, MessagesComeFromTheMessageStringTable) {
  EXPECT_STREQ(Database::GetMessageText(1), "");  // not loaded: empty, never null
  folder_.Write(
      "data/language/japanese/messagestring.tbl",
      BuildTable({{0, "zero"}, {300020, "h-text"}, {200130, "d-text"}, {5000001, "c-text"}}));
  ASSERT_TRUE(Language::LoadTable("messagestring"));
  EXPECT_STREQ(Database::GetMessageText(300020), "h-text");
  EXPECT_STREQ(Database::GetMessageText(4), "");
  EXPECT_STREQ(Database::GetLayStringById("h00020"), "h-text");
  EXPECT_STREQ(Database::GetLayStringById("d00130"), "d-text");
  EXPECT_STREQ(Database::GetLayStringById("c000001"), "c-text");  // seven characters
  folder_.Write("data/language/japanese/messagestring.tbl", BuildTable({{0, "zero"},
                                                                        {300020, "h-text"},
                                                                        {200130, "d-text"},
                                                                        {5000001, "c-text"},
                                                                        {100330, "space"},
                                                                        {100919, "sixth"},
                                                                        {101271, "size 6"},
                                                                        {100000, "none"}}));
  Language::ReleaseAllTables();
  ASSERT_TRUE(Language::LoadTable("messagestring"));
  // Labels by index; out of range the empty text.
  EXPECT_STREQ(Database::GetListLabelText5(4), "space");
  EXPECT_STREQ(Database::GetListLabelText6(5), "sixth");
  EXPECT_STREQ(Database::GetListLabelText7(6), "size 6");
  EXPECT_STREQ(Database::GetListLabelText7(4), "none");
  EXPECT_STREQ(Database::GetListLabelText5(5), "");
  EXPECT_STREQ(Database::GetListLabelText6(-1), "");
  EXPECT_STREQ(Database::GetListLabelText7(7), "");
  native::testing::LogCapture logged;
  EXPECT_STREQ(Database::GetLayStringById("x00130"), "zero");
  EXPECT_EQ(logged.Text(), "GetLayStringById error:文字列が見つかりません。[x00130]\n");
}

TEST_F(MessageTableTest, OwnCharactersTakeTheDefaultsOfTheNewLanguage) {
  const std::string longName =
      "０１２３４５６７８９０１２３４５６７８９０１２３４５６７８９";  // 30 characters
  std::string longProfile;
  for (int i = 0; i < 450; ++i) longProfile += (i % 50 == 49) ? "\n" : "p";
  folder_.Write("data/language/japanese/messagestring.tbl",
                BuildTable({{102320, longName}, {102310, "プロフィール"}}));
  folder_.Write("data/language/english/messagestring.tbl",
                BuildTable({{102320, "Name"}, {102310, longProfile}}));
  ASSERT_TRUE(Language::LoadTable("messagestring"));

  std::vector<uint8_t> section(Database::kMyCharacterCount * Database::BBMyCharacterParam::kSize,
                               0xAB);
  Database::SetMyCharacterSection(section.data());
  Database::ResetMyCharacterParams();
  for (int i = 0; i < Database::kMyCharacterCount; ++i) {
    const Database::BBMyCharacterParam param = Database::GetMyCharacterParam(i);
    ASSERT_NE(param.Data(), nullptr);
    EXPECT_EQ(std::string(param.GetName()),
              longName.substr(0, 28 * 3));  // 28 characters of 3 bytes
    EXPECT_STREQ(param.GetProfile(), "プロフィール");
    EXPECT_EQ(param.GetBirthMonth(), 1);
    EXPECT_EQ(param.GetBirthDay(), 1);
    EXPECT_EQ(param.GetMusicNumber(), 1);
  }
  EXPECT_EQ(Database::GetMyCharacterParam(25).Data(), nullptr);
  // Everything but the set fields is zero.
  const uint8_t* record = section.data() + 3 * Database::BBMyCharacterParam::kSize;
  size_t nonZero = 0;
  for (size_t i = 0; i < Database::BBMyCharacterParam::kSize; ++i) nonZero += record[i] != 0;
  EXPECT_EQ(nonZero,
            28 * 3 + std::string("プロフィール").size() + 3);  // name, profile, month, day, music

  // A language switch resets them with the new language's texts.
  Language::SetSwitchHook(&Database::ResetMyCharacterParams);
  native::testing::LogCapture logged;
  Language::SetLanguage(Language::kEnglish);
  const Database::BBMyCharacterParam last = Database::GetMyCharacterParam(24);
  EXPECT_STREQ(last.GetName(), "Name");
  // 400 characters with their line feeds kept.
  EXPECT_EQ(Database::CountUtf8Chars(last.GetProfile()), 400u + 8u);
  EXPECT_EQ(std::string(last.GetProfile()), longProfile.substr(0, 408));

  // Line feeds take room without counting as characters: when the field is
  // full the text ends before a character that does not fit whole.
  Database::BBMyCharacterParam edited = Database::GetMyCharacterParam(2);
  const std::string feeds(Database::BBMyCharacterParam::kProfileBytes - 2, '\n');
  edited.SetProfile((feeds + "日本").c_str());  // one byte too few for 日
  EXPECT_TRUE(std::string(edited.GetProfile()) == feeds);
  edited.SetProfile((feeds.substr(2) + "日本").c_str());  // room for 日 exactly
  EXPECT_TRUE(std::string(edited.GetProfile()) == feeds.substr(2) + "日");
}

// Fitting a text to a width with the language's fonts: the data folder's
// font files are the Debian fonts (a CJK face for the language file, a
// monospaced Latin face for the common file), drawn through a real device
// under a shown window.
class FitTextTest : public testing::Test {
 protected:
  static constexpr const char* kCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  static constexpr const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kCjk) && std::filesystem::exists(kMono))
        << "run tools/install-deps.sh";
    std::filesystem::create_directories("data/resident");
    for (int i = 0; i <= 6; ++i) {
      std::filesystem::create_symlink(i == 1 ? kMono : kCjk,
                                      "data/resident/qz0" + std::to_string(i) + ".rnm");
    }
    window_ = std::make_unique<dav::Window>(64, 48, "fit text");
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    ASSERT_TRUE(dav::DrawManager::Initialize(window_->GetHandle(), {64.0f, 48.0f}));
    device_ = true;
    dav::FontCache::ClearRegistry();
    Language::SetupFonts(Language::kJapanese);
  }
  void TearDown() override {
    Language::ReleaseFonts();
    dav::FontCache::ClearRegistry();
    if (device_) dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }
  // The advance of one character in a slot's font.
  static float Advance(int slot, uint32_t codePoint) {
    dav::FontCache::Glyph glyph;
    EXPECT_TRUE(dav::FontCache::GetByKey(
                    dav::MakeFontCacheKey(static_cast<int>(Language::GetMainFontId(slot))))
                    ->GetGlyph(codePoint, &glyph));
    return glyph.advance;
  }

  ScriptTest::DataFolder folder_;
  std::unique_ptr<dav::Window> window_;
  bool device_ = false;
};

TEST_F(FitTextTest, KeepsTheCharactersWhoseWidthsStayBelowTheWidth) {
  const float mono = Advance(3, 'a');  // every Latin glyph of the common file
  const float kanji = Advance(0, 0x65E5);
  ASSERT_GT(mono, 5.0f);
  ASSERT_GT(kanji, mono);
  struct Case {
    const char* text;
    float width;
    int font;
    bool stopAfterNewline;
    size_t length;
  } cases[] = {
      {"abcdef", 3.5f * mono, 3, false, 3},
      {"abcdef", 3.0f * mono, 3, false, 2},  // exactly three wide is not below
      {"abcdef", 100.0f * mono, 3, false, 6},
      {"abcdef", 0.5f * mono, 3, false, 0},
      {"ab\ncd", 100.0f * mono, 3, false, 2},  // ends before the line feed
      {"ab\ncd", 100.0f * mono, 3, true, 3},   // or after it
      {"ab\ncd", 1.5f * mono, 3, true, 1},     // the width ends it first
      {"a\x01\x80"
       "bc",
       2.5f * mono, 3, false, 4},                  // lone bytes take no room
      {"ab\xE6\x97", 100.0f * mono, 3, false, 2},  // a character cut by the end
      {"日本語テキスト", 2.5f * kanji, 0, false, 6},
      {"日本語テキスト", 2.5f * kanji, 2, false, 3},  // the 48-pixel slot: wider glyphs
      {"", 10.0f, 0, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Database::FitTextToWidth(c.text, c.width, c.font, c.stopAfterNewline), c.length)
        << c.text << " " << c.width << " font " << c.font;
  }
}

TEST_F(FitTextTest, NeverEndsInsideACharacterAndGrowsWithTheWidth) {
  const std::string text = "a日\xC3\xA9本\xF0\x9F\x98\x80語b\xE2\x84\xA2テ";
  std::vector<size_t> boundaries;
  for (size_t at = 0; at <= text.size();
       at += Database::Utf8CharLength(static_cast<uint8_t>(at < text.size() ? text[at] : 0))) {
    boundaries.push_back(at);
    if (at == text.size()) break;
  }
  size_t previous = 0;
  for (float width = 0; width < 400.0f; width += 1.5f) {
    const size_t length = Database::FitTextToWidth(text.c_str(), width, 0, false);
    EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), length), boundaries.end())
        << "width " << width << " cut inside a character at " << length;
    EXPECT_GE(length, previous) << width;
    previous = length;
  }
  EXPECT_EQ(previous, text.size());
}

TEST_F(FitTextTest, WithoutTheFontOfTheIndexNothingFits) {
  native::testing::LogCapture logged;
  EXPECT_EQ(Database::FitTextToWidth("abc", 1000.0f, 7, false), 0u);
  EXPECT_EQ(Database::FitTextToWidth("abc", 1000.0f, -1, false), 0u);
  Language::ReleaseFonts();
  EXPECT_EQ(Database::FitTextToWidth("abc", 1000.0f, 0, false), 0u);
  EXPECT_EQ(logged.Text(),
            "FitTextToWidth: no font 7\nFitTextToWidth: no font -1\nFitTextToWidth: no font 0\n");
  EXPECT_EQ(Database::FitTextToWidth(nullptr, 10.0f, 0, false), 0u);
}

}  // namespace
