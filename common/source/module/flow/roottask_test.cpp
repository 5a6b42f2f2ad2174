#include "common/source/module/flow/roottask.h"

#include <gtest/gtest.h>

#include "common/source/system/core/appflags.h"

TEST(RootTaskTest, FirstStartPicksBootCheckAndLaterStartsTheTitle) {
  RootTask::ResetFirstBootForTest();
  Game::ResetAppFlagsForTest();
  Scene::SetSceneResultCode(7);

  RootTask first;
  first.Start();
  EXPECT_EQ(first.GetNextScene(), Scene::kBootCheck);
  EXPECT_FALSE(Game::IsSoftResetEnabled());
  EXPECT_EQ(Scene::GetSceneResultCode(), 0);

  Game::SetSoftResetEnabled(true);
  RootTask second;
  second.Start();
  EXPECT_EQ(second.GetNextScene(), Scene::kTitle);
  EXPECT_TRUE(Game::IsSoftResetEnabled());
  EXPECT_NE(second.FindChild("SampleModelView"), nullptr) << "no game scene yet";
  EXPECT_NE(second.FindChild("LayoutSampleScreen"), nullptr);
  first.End();
  second.End();
  EXPECT_EQ(second.FindChild("SampleModelView"), nullptr);
  EXPECT_EQ(second.FindChild("LayoutSampleScreen"), nullptr);
}
