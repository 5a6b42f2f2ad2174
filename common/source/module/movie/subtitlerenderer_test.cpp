// The caption renderer on the sample "subtitle" package: per language the
// variant a caption's line count picks shows, the others hide.

#include "common/source/module/movie/subtitlerenderer.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace Movie {
namespace {

class SubtitleRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    language_ = Language::GetLanguage();
    package_ = LayoutSample::BuildSubtitlePackage();
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(package_.data()), package_.size(),
                              CommonSubtitleRenderer::kPackage);
    for (int i = 0; i < 200 && !manager.IsPackageReady(CommonSubtitleRenderer::kPackage); ++i)
      manager.UpdateNoInput(0.0f);
    ASSERT_TRUE(manager.IsPackageReady(CommonSubtitleRenderer::kPackage));
  }
  void TearDown() override {
    Language::SetLanguage(language_);
    LayoutAnime::GetGlobalManager().RemoveLayout(CommonSubtitleRenderer::kPackage, true);
  }
  static LayoutAnime::LayoutNodeBase* Node(const std::string& name) {
    return LayoutAnime::GetGlobalManager()
        .FindPackage(CommonSubtitleRenderer::kPackage)
        ->FindNode(CommonSubtitleRenderer::kLayout, name.c_str());
  }

  std::string package_;
  Language::Type language_ = Language::kJapanese;
};

TEST_F(SubtitleRendererTest, TheLineCountPicksTheLanguagesVariant) {
  const struct {
    Language::Type language;
    const char* text;
    const char* folder;  // the variant shown
    const char* name;
    const char* caption;
  } cases[] = {
      {Language::kJapanese, "one line", "caption_JP_1", "name_1", "caption_text_1"},
      {Language::kJapanese, "a\nb\nc", "caption_JP_3", "name_3", "caption_text_3"},
      {Language::kJapanese, "a\nb\nc\nd\ne\nf", "caption_JP_3", "name_3", "caption_text_3"},
      {Language::kEnglish, "a\nb\nc\nd\ne\nf", "caption_EN_4", "name_4_2", "caption_text_4_2"},
      {Language::kEnglish, "a\nb", "caption_EN_2", "name_2_2", "caption_text_2_2"},
      {Language::kKorean, "one line", "caption_multi_lingual_1", "name_1_1", "caption_text_1_1"},
  };
  const char* const allFolders[] = {
      "caption_JP_1",           "caption_JP_2", "caption_JP_3", "caption_EN_1",
      "caption_EN_2",           "caption_EN_3", "caption_EN_4", "caption_multi_lingual_1",
      "caption_multi_lingual_4"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Language::SetLanguage(c.language);
    CommonSubtitleRenderer renderer;
    for (const char* folder : allFolders) EXPECT_FALSE(Node(folder)->IsVisible()) << folder;
    renderer.SetCaption("Aya", c.text);
    for (const char* folder : allFolders)
      EXPECT_EQ(Node(folder)->IsVisible(), std::string(folder) == c.folder) << folder;
    auto* name = dynamic_cast<LayoutAnime::LayoutNodeText*>(Node(c.name));
    auto* caption = dynamic_cast<LayoutAnime::LayoutNodeText*>(Node(c.caption));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(name->GetText(), "Aya");
    EXPECT_STREQ(caption->GetText(), c.text);
  }
}

TEST(SubtitleRendererWithoutPackageTest, DoesNothingWithoutItsPackage) {
  CommonSubtitleRenderer renderer;
  renderer.SetCaption("speaker", "text");
  renderer.SetPriority(5);
  renderer.SetPosition(1.0f, 2.0f);
  renderer.Draw();
  EXPECT_EQ(renderer.GetVariantCount(), 3);
}

}  // namespace
}  // namespace Movie
