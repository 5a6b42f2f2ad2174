#include "common/source/module/commonlayout/informationmessage.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

constexpr const char* kLayout = InformationMessage::kPackageName;

// The common package and the message table of the sample data, read
// through the real file layer as start-up reads them.
class InformationMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LayoutSample::PutBuiltSamplePackage(folder_, LayoutSample::kCommonPackagePath,
                                        LayoutSample::BuildCommonPackage);
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{300020, "Choose a unit."}, {300021, "Back."}}));
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    CommonDataManager::Initialize();
    ASSERT_NE(CommonDataManager::GetMessageTable(), nullptr);
  }
  void TearDown() override {
    InformationMessage::SetHiddenQuery(nullptr);
    CommonDataManager::Release();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
  }
  static LayoutAnime::LayoutNodeText* Text() {
    return LayoutAnime::GetGlobalManager().FindPackage(kLayout)->GetNodeText(kLayout,
                                                                             "MessageText");
  }
  static std::string Shown() {
    const char* text = Text()->GetText();
    return text != nullptr ? text : "";
  }
  static bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
  }
  // Updates until the resident package is ready and the line is live.
  static void MakeLive(InformationMessage& line) {
    for (int frame = 0; frame < 10 && line.GetState() == 0; ++frame) {
      LayoutAnime::GetGlobalManager().UpdateNoInput(0.0f);
      line.Update(0.0f);
    }
    ASSERT_EQ(line.GetState(), 1);
  }

  ScriptTest::DataFolder folder_;
};

TEST_F(InformationMessageTest, MessageNumbersGiveTheTableTextsAndAMissingOneShowsItsNumber) {
  InformationMessage line;
  EXPECT_EQ(line.GetPriority(), InformationMessage::kDefaultPriority);
  // A number given before the package is ready is kept, and its text goes
  // in as soon as the line is live (a screen names its first line while
  // it starts, often before the package is ready); asking for the same
  // number again leaves it.
  line.SetMessageId(20);
  EXPECT_EQ(line.GetMessageId(), 20);
  EXPECT_EQ(Shown(), "");
  MakeLive(line);
  ASSERT_NE(line.GetScroller(), nullptr);
  EXPECT_TRUE(StartsWith(Shown(), "Choose a unit.")) << Shown();
  line.SetMessageId(20);
  EXPECT_TRUE(StartsWith(Shown(), "Choose a unit.")) << Shown();

  line.SetMessageId(21);
  EXPECT_TRUE(StartsWith(Shown(), "Back.")) << Shown();
  // A number the table lacks: its five digits.
  line.SetMessageId(12);
  EXPECT_TRUE(StartsWith(Shown(), "ID: h00012")) << Shown();
  // The text is made endless: one copy, then the same again.
  const std::string shown = Shown();
  ASSERT_EQ(shown.size() % 2, 0u);
  EXPECT_EQ(shown.substr(0, shown.size() / 2), shown.substr(shown.size() / 2));

  line.SetMessageId(InformationMessage::kClear);
  EXPECT_EQ(line.GetMessageId(), -1);
  EXPECT_EQ(Shown().find_first_not_of("\u3000"), std::string::npos) << "only filling spaces";
}

TEST_F(InformationMessageTest, TheLineFadesInAndOutAndTheOptionHidesItsDrawOnly) {
  InformationMessage line;
  MakeLive(line);
  LayoutAnime::LayoutNodeBase* root =
      LayoutAnime::GetGlobalManager().FindPackage(kLayout)->GetNodeBase(kLayout, "Root");
  line.SetMessageId(20);
  line.Update(0.05f);
  EXPECT_FLOAT_EQ(line.GetAlpha(), 0.5f);
  EXPECT_FLOAT_EQ(root->GetColor().a, 0.5f);
  line.Update(0.2f);
  EXPECT_FLOAT_EQ(line.GetAlpha(), 1.0f);

  // Hidden, then "keep": it stays hidden; 0 shows it again, text kept.
  line.SetMessageId(InformationMessage::kHide);
  line.SetMessageId(InformationMessage::kKeep);
  line.Update(0.1f);
  EXPECT_FALSE(line.IsVisible());
  EXPECT_FLOAT_EQ(line.GetAlpha(), 0.0f);
  line.SetMessageId(0);
  EXPECT_TRUE(line.IsVisible());
  EXPECT_TRUE(StartsWith(Shown(), "Choose a unit.")) << Shown();

  // The option hides the line: no draw (the draw would set the priority),
  // while the fade goes on.
  InformationMessage::SetHiddenQuery([] { return true; });
  root->SetPriority(1, false);
  line.Draw();
  EXPECT_EQ(root->GetPriority(), 1);
  line.Update(0.05f);
  EXPECT_FLOAT_EQ(line.GetAlpha(), 0.5f);
  InformationMessage::SetHiddenQuery([] { return false; });
  line.SetPriority(5200);
  line.Draw();
  EXPECT_EQ(root->GetPriority(), 5200);
}

}  // namespace
}  // namespace CommonLayout
