#include "common/source/system/telemetry/kpiinterfacetable.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/system/language/language.h"

namespace {

TEST(KpiInterfaceTable, EventKeysMapToInterfacesPrioritiesAndLimits) {
  struct Case {
    int32_t key;
    int32_t interfaceId;
    int32_t priority;
    int32_t limit;
    const char* name;
  };
  const Case cases[] = {
      {0, 5, 100, 64, "ゲームタイトルプレイ"},
      {1, 7, 200, 1024, "到達"},
      {3, 7, 100, 1024, "到達"},  // the limit is shared by the keys of one interface
      {4, 10, 0, 0, "ゲーム内通貨"},
      {5, 14, 100, 64, "ゲームモードプレイ"},
      {7, 22, 0, 0, "ゲーム言語設定"},
      {12, 45, 50, 32, "ステージクリア時の編成情報"},
      {14, 46, 0, 0, "マイキャラクター情報"},
      {23, 55, 100, 64, "戦闘アニメーション情報"},
      {6, 5, 0, 64, "ゲームタイトルプレイ"},  // no entry holds key 6
      {99, 5, 0, 64, "ゲームタイトルプレイ"},
      {-1, 5, 0, 64, "ゲームタイトルプレイ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Kpi::GetInterfaceId(c.key), c.interfaceId);
    EXPECT_EQ(Kpi::GetOfflinePriority(c.key), c.priority);
    EXPECT_EQ(Kpi::GetInterfaceValue(c.interfaceId), c.limit);
    EXPECT_STREQ(Kpi::GetInterfaceName(c.interfaceId), c.name);
  }
  // Keys whose events never wait offline.
  for (int32_t key : {4, 7, 8, 13, 14, 15, 16, 17, 18, 19, 20})
    EXPECT_EQ(Kpi::GetOfflinePriority(key), 0) << key;
  EXPECT_EQ(Kpi::GetInterfaceValue(6), 0);
  EXPECT_STREQ(Kpi::GetInterfaceName(6), "");
}

TEST(KpiTexts, ModeNamesAndLanguageTags) {
  const char* modes[] = {"situation", "organization", "group_dispatch", "edit_bgm", "gallery"};
  for (int32_t m = 0; m < 5; ++m) EXPECT_STREQ(Kpi::GetModeName(m), modes[m]);
  EXPECT_STREQ(Kpi::GetModeName(5), "");
  EXPECT_STREQ(Kpi::GetModeName(-1), "");

  struct Tag {
    int32_t number;
    const char* tag;  // null: none
  };
  const Tag tags[] = {{0, "ar"},      {2, "zh-Hans"}, {3, "zh-Hant"}, {4, "zh-Hant-TW"},
                      {6, "da"},      {7, "nl"},      {8, "en"},      {9, "en-BR"},
                      {12, "fr-CA"},  {16, "id"},     {18, "ja"},     {19, "ko"},
                      {27, "es-419"}, {32, "vi"},     {33, nullptr},  {-1, nullptr}};
  for (const Tag& t : tags) {
    SCOPED_TRACE(t.number);
    const std::optional<std::string> code = Kpi::GetLanguageCode(t.number);
    ASSERT_EQ(code.has_value(), t.tag != nullptr);
    if (t.tag) {
      EXPECT_EQ(*code, t.tag);
    }
  }

  // Game languages to platform numbers and their tags.
  const int32_t platform[] = {18, 4, 3, 2, 19, 8, 11, 13, 17, 26, 25};
  const char* gameTags[] = {"ja", "zh-Hant-TW", "zh-Hant", "zh-Hans", "ko", "en",
                            "fr", "de",         "it",      "es",      "ru"};
  for (int32_t g = 0; g < 11; ++g) {
    EXPECT_EQ(Kpi::GameLanguageToPlatformLanguage(g), platform[g]) << g;
    EXPECT_EQ(Kpi::GetLanguageCode(platform[g]), gameTags[g]) << g;
  }
  EXPECT_EQ(Kpi::GameLanguageToPlatformLanguage(11), 18);
  EXPECT_EQ(Kpi::GameLanguageToPlatformLanguage(-3), 18);

  const Language::Type before = Language::GetLanguage();
  Language::SetCurrentLanguage(Language::kKorean);
  EXPECT_EQ(Kpi::GetGameLanguageTag(), "ko");
  Language::SetCurrentLanguage(Language::kTraditionalChineseHongKong);
  EXPECT_EQ(Kpi::GetGameLanguageTag(), "zh-Hant");
  Language::SetCurrentLanguage(before);
}

TEST(KpiTexts, StageIdAndUtcTimeTexts) {
  struct Stage {
    int32_t id;
    const char* text;
  };
  const Stage stages[] = {
      {12345, "012_34"}, {1010, "001_01"}, {7, "000_00"}, {999999, "999_99"}, {1000999, "1000_99"}};
  for (const Stage& s : stages) EXPECT_EQ(Kpi::FormatStageIdText(s.id), s.text) << s.id;

  EXPECT_EQ(Kpi::FormatUtcTime(0), "1970-01-01 00:00:00.000");
  EXPECT_EQ(Kpi::FormatUtcTime(951782400 + 86399), "2000-02-29 23:59:59.000");
  EXPECT_EQ(Kpi::FormatUtcTime(4102444800), "2100-01-01 00:00:00.000");
  EXPECT_EQ(Kpi::FormatUtcTime(-1), "1969-12-31 23:59:59.000");
}

}  // namespace
