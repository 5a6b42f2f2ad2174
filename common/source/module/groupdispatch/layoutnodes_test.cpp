// The layout-node helpers on the sample war record package, whose
// "return_button" External holds a "Button" and whose "top_00_base" does
// not.

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"
#include "tools/layoutsample/samplelayouts.h"

namespace GroupDispatch {
namespace {

class GroupDispatchLayoutNodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* external : {"top_00_base", "return_button"})
      folder_.Write(std::string(LayoutAnime::kExternalPackageFolder) + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    zip_ = LayoutSample::BuildWarRecordPackage();
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip_.data()), zip_.size(),
                              LayoutSample::kWarRecordLayoutName);
    for (int frame = 0; frame < 100 && !manager.IsPackageReady(LayoutSample::kWarRecordLayoutName);
         ++frame)
      manager.UpdateNoInput(0.0f);
    ASSERT_TRUE(manager.IsPackageReady(LayoutSample::kWarRecordLayoutName));
  }
  void TearDown() override { LayoutAnime::GetGlobalManager().ResetTextureCache(); }
  static LayoutAnime::LayoutNodeExternal* External(const char* name) {
    return LayoutAnime::GetGlobalManager()
        .FindPackage(LayoutSample::kWarRecordLayoutName)
        ->FindNodeOfClass<LayoutAnime::LayoutNodeExternal>(LayoutSample::kWarRecordLayoutName,
                                                           name);
  }

  ScriptTest::DataFolder folder_;
  std::string zip_;
};

TEST_F(GroupDispatchLayoutNodesTest, TheButtonOfAnExternalIsFoundStyledAndItsAnimationRestarted) {
  LayoutAnime::LayoutNodeExternal* back = External("return_button");
  ASSERT_NE(back, nullptr);
  LayoutAnime::LayoutNodeButton* button = GetActiveButtonNode(back);
  ASSERT_NE(button, nullptr);
  EXPECT_STREQ(button->GetName(), "Button");
  EXPECT_EQ(GetActiveButtonNode(External("top_00_base")), nullptr) << "no button inside";
  EXPECT_EQ(GetActiveButtonNode(nullptr), nullptr);

  struct Case {
    bool focused, enabled;
    int16_t state;
  };
  for (const Case& c :
       {Case{true, true, 2}, Case{true, false, 3}, Case{false, false, 1}, Case{false, true, 0}}) {
    SetButtonState(button, c.focused, c.enabled);
    EXPECT_EQ(button->SetButtonState(-1), c.state) << c.focused << c.enabled;
  }
  SetButtonState(nullptr, true, true);

  LayoutAnime::LayAniPackage* sub = back->GetPackage();
  ASSERT_NE(sub, nullptr);
  sub->SetLoop(false, nullptr);
  sub->StopAnime(nullptr);
  RestartLayoutAnime(back);
  EXPECT_TRUE(sub->IsAnimePlaying(nullptr));
  EXPECT_TRUE(sub->SetLoop(false, "return_button")) << "it was looping";
  RestartLayoutAnime(nullptr);
}

}  // namespace
}  // namespace GroupDispatch
