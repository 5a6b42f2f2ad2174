#include "common/source/module/commonlayout/nowloading.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

using CommonLayout::NowLoading;

TaskUpdateParam Frame(float seconds) {
  TaskUpdateParam p;
  p.deltaTime = seconds;
  return p;
}

TEST(NowLoadingTest, LifeCycleFadesAndReset) {
  // Nothing exists yet: every call is harmless.
  const TaskUpdateParam tick = Frame(0.1f);
  NowLoading::Update(&tick);
  NowLoading::Draw();
  NowLoading::Reset();
  NowLoading::Destroy();
  ASSERT_EQ(NowLoading::Get(), nullptr);

  NowLoading::Create();
  NowLoading* overlay = NowLoading::Get();
  ASSERT_NE(overlay, nullptr);
  NowLoading::Create();
  EXPECT_EQ(NowLoading::Get(), overlay);

  // Set-up waits for the resident package.
  NowLoading::Update(&tick);
  EXPECT_EQ(overlay->GetState(), NowLoading::kSetup);
  const std::string zip = LayoutSample::BuildNowLoadingPackage();
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  manager.ResetTextureCache();
  manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                            NowLoading::kPackageName);
  NowLoading::Update(&tick);
  EXPECT_EQ(overlay->GetState(), NowLoading::kSetup);  // added, not loaded yet
  for (int frame = 0; frame < 10 && !manager.IsPackageReady(NowLoading::kPackageName); ++frame) {
    manager.UpdateNoInput(0.0f);
  }
  ASSERT_TRUE(manager.IsPackageReady(NowLoading::kPackageName));
  NowLoading::Update(&tick);
  EXPECT_EQ(overlay->GetState(), NowLoading::kHidden);
  LayoutAnime::LayAniPackage* package = manager.FindPackage(NowLoading::kPackageName);
  LayoutAnime::LayoutNodeBase* root =
      package->GetNodeBase(NowLoading::kPackageName, NowLoading::kRootNodeName);
  auto rootAlpha = [&] { return root->GetColor().a; };
  // Over everything, transparent, its animation looping and playing.
  EXPECT_EQ(root->GetPriority(), NowLoading::kPriority);
  EXPECT_EQ(rootAlpha(), 0.0f);
  LayoutAnime::LayAniObject* layout = package->FindLayout(NowLoading::kPackageName);
  ASSERT_NE(layout, nullptr);
  EXPECT_TRUE(layout->IsPlaying());
  EXPECT_TRUE(layout->IsLooping());
  NowLoading::Draw();
  EXPECT_EQ(overlay->GetDrawCount(), 0u);  // nothing to draw at alpha 0

  // A 0.4 s fade in; Show during it is ignored.
  NowLoading::Show();
  const TaskUpdateParam half = Frame(0.2f);
  NowLoading::Update(&half);
  EXPECT_EQ(overlay->GetState(), NowLoading::kFadingIn);
  EXPECT_FLOAT_EQ(overlay->GetAlpha(), 0.5f);
  EXPECT_FLOAT_EQ(rootAlpha(), 0.5f);
  NowLoading::Show();
  NowLoading::Update(&half);
  EXPECT_EQ(overlay->GetState(), NowLoading::kShown);
  EXPECT_FLOAT_EQ(overlay->GetAlpha(), 1.0f);
  NowLoading::Draw();
  EXPECT_EQ(overlay->GetDrawCount(), 1u);

  // Fade out, then a teardown hides it at once.
  NowLoading::Hide();
  const TaskUpdateParam quarter = Frame(0.1f);
  NowLoading::Update(&quarter);
  EXPECT_EQ(overlay->GetState(), NowLoading::kFadingOut);
  EXPECT_FLOAT_EQ(overlay->GetAlpha(), 0.75f);
  EXPECT_FLOAT_EQ(rootAlpha(), 0.75f);
  NowLoading::Reset();
  EXPECT_EQ(overlay->GetState(), NowLoading::kHidden);
  EXPECT_EQ(overlay->GetAlpha(), 0.0f);
  EXPECT_EQ(rootAlpha(), 0.0f);
  NowLoading::Hide();  // hidden: ignored
  EXPECT_EQ(overlay->GetState(), NowLoading::kHidden);

  NowLoading::Destroy();
  EXPECT_EQ(NowLoading::Get(), nullptr);
  LayoutAnime::GetGlobalManager().ResetTextureCache();
}

}  // namespace
