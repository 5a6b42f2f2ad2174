#include "common/source/module/commonlayout/statusimage.h"

#include <gtest/gtest.h>

#include "common/source/system/language/language.h"

namespace CommonLayout {
namespace {

constexpr Database::SpecId kUnit = Database::MakeSpecId("G1030U00400");
constexpr Database::SpecId kOtherOfSeries = Database::MakeSpecId("G1030C01203");

class StatusImageTest : public ::testing::Test {
 protected:
  void SetUp() override { Language::SetCurrentLanguage(Language::kJapanese); }
  void TearDown() override { Language::SetCurrentLanguage(Language::kJapanese); }
};

TEST_F(StatusImageTest, EveryKindGivesItsTextureNameAndDictionary) {
  const struct {
    StatusImageKind kind;
    const char* name;
    const char* path;
  } cases[] = {
      {0, "G1030U00400_status", "data/images/unit_status/G1030U00400_status.txd"},
      {1, "G1030U00400_status", "data/images/chara_status/G1030U00400_status.txd"},
      {2, "G1030U00400_pc", "data/images/chara_pick_up/G1030U00400_pu.txd"},
      {3, "qc_G1030U00400", "data/images/chip_qc/qc_G1030U00400.txd"},
      {4, "G1030_l", "data/images/series_logo_l/G1030_l.txd"},
      {5, "GU_G1030", "data/images/series_u/GU_G1030.txd"},
      {6, "GW_G1030", "data/images/series_w/GW_G1030.txd"},
      {7, "GC_G1030", "data/images/series_c/GC_G1030.txd"},
      {8, "G1030U00400_0", "data/tmap/txds/talkChara/G1030U00400.txd"},
      {9, "G1030U00400_1", "data/tmap/txds/talkChara/G1030U00400.txd"},
      {10, "G1030U00400_2", "data/tmap/txds/talkChara/G1030U00400.txd"},
      {11, "G1030_s", "data/images/series_logo_s/G1030_s.txd"},
      {12, "G1030U00400_lvup", "data/images/ws_lvup/G1030U00400_lvup.txd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetStatusImageName(c.kind, kUnit), c.name) << "kind " << c.kind;
    EXPECT_EQ(GetStatusImagePath(c.kind, kUnit), c.path) << "kind " << c.kind;
  }
}

TEST_F(StatusImageTest, SeriesKindsUseOnlyTheSeriesCode) {
  for (StatusImageKind kind : {4u, 5u, 6u, 7u, 11u}) {
    EXPECT_EQ(GetStatusImagePath(kind, kOtherOfSeries), GetStatusImagePath(kind, kUnit)) << kind;
    EXPECT_EQ(GetStatusImageName(kind, kOtherOfSeries), GetStatusImageName(kind, kUnit)) << kind;
  }
  EXPECT_NE(GetStatusImagePath(0, kOtherOfSeries), GetStatusImagePath(0, kUnit));
}

TEST_F(StatusImageTest, TheSmallSeriesLogoLiesInTheLanguageFolder) {
  const struct {
    Language::Type language;
    const char* path;
  } cases[] = {
      {Language::kJapanese, "data/images/series_logo_s/G1030_s.txd"},
      {Language::kTraditionalChineseTaiwan, "data/images/series_logo_s/tchinese/tw/G1030_s.txd"},
      {Language::kTraditionalChineseHongKong, "data/images/series_logo_s/tchinese/hk/G1030_s.txd"},
      {Language::kSimplifiedChinese, "data/images/series_logo_s/G1030_s.txd"},
      {Language::kKorean, "data/images/series_logo_s/korean/G1030_s.txd"},
      {Language::kEnglish, "data/images/series_logo_s/english/G1030_s.txd"},
  };
  for (const auto& c : cases) {
    Language::SetCurrentLanguage(c.language);
    EXPECT_EQ(GetStatusImagePath(11, kUnit), c.path) << int(c.language);
    EXPECT_EQ(GetStatusImageName(11, kUnit), "G1030_s");
    // Other kinds ignore the language.
    EXPECT_EQ(GetStatusImagePath(4, kUnit), "data/images/series_logo_l/G1030_l.txd");
  }
}

TEST_F(StatusImageTest, KindsAboveTwelveGiveEmptyStrings) {
  for (StatusImageKind kind : {13u, 255u, 0xFFFFFFFFu}) {
    EXPECT_EQ(GetStatusImageName(kind, kUnit), "");
    EXPECT_EQ(GetStatusImagePath(kind, kUnit), "");
  }
}

}  // namespace
}  // namespace CommonLayout
