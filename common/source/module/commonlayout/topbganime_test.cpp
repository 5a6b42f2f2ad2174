#include "common/source/module/commonlayout/topbganime.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

using TaskTest::kFrame;

// ---- The menu background animation -----------------------------------------------

TEST(TopBGAnimeTest, RunsWhenTheResidentPackageIsThereAndKeepsRepeating) {
  {
    // Without the package: the first update answers true, then false.
    TopBGAnime missing(100);
    EXPECT_TRUE(missing.Update());
    EXPECT_EQ(missing.GetState(), TopBGAnime::kFailed);
    EXPECT_FALSE(missing.Update());
    missing.Restart();
    missing.SetAlpha(0.5f);
    missing.Draw();
  }
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  const std::string zip = LayoutSample::BuildTopBgAnimePackage();
  layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                            TopBGAnime::kPackageName);
  for (int i = 0; i < 10 && !layouts.IsPackageReady(TopBGAnime::kPackageName); ++i)
    layouts.UpdateNoInput(0.0f);
  ASSERT_TRUE(layouts.IsPackageReady(TopBGAnime::kPackageName));
  LayoutAnime::LayAniPackage* package = layouts.FindPackage(TopBGAnime::kPackageName);
  {
    TopBGAnime background(4990);
    EXPECT_TRUE(background.Update());
    EXPECT_EQ(background.GetState(), TopBGAnime::kRunning);
    const char* layout = TopBGAnime::kLayoutName;
    LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(layout, "Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetPriority(), 4990);
    EXPECT_TRUE(package->IsAnimePlaying(layout));
    // Played to its end it stops; the next update plays it from 1.0 s.
    for (int frame = 0; frame < 400 && package->IsAnimePlaying(layout); ++frame)
      layouts.UpdateNoInput(kFrame);
    ASSERT_FALSE(package->IsAnimePlaying(layout));
    EXPECT_TRUE(background.Update());
    EXPECT_TRUE(package->IsAnimePlaying(layout));
    EXPECT_NEAR(package->GetCurrentFrame(layout), 60, 1) << "from 1.0 s, not from the start";
    background.SetAlpha(0.25f);
    EXPECT_FLOAT_EQ(root->GetColor().a, 0.25f);
  }
  // The destructor only hides the resident package.
  EXPECT_EQ(layouts.FindPackage(TopBGAnime::kPackageName), package);
  EXPECT_FALSE(package->FindLayout(TopBGAnime::kLayoutName)->IsVisible());
  layouts.Release();
}

}  // namespace
}  // namespace CommonLayout
