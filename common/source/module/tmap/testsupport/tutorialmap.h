#pragma once
// Test support: the running sample map with its tutorial page. The page's
// layout is in the data, the tutorial queue is empty, and the seen marks
// live in the campaign's progress words, as start-up installs them (a new
// campaign starts with none); all of it is put back afterwards.

#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/module/flow/campaignenvironment.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMapTest {

class TutorialMapTest : public RunningMapTest {
 protected:
  void SetUp() override {
    RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    data_.Folder().Write(CommonLayout::kTutorialDialogPath,
                         LayoutSample::BuildTutorialDialogPackage());
    TMap::TutorialQueue().clear();
    GameState::SetEnvironment(&GameFlow::GetCampaignEnvironment());
    Tutorials::ResetFlags();
  }
  void TearDown() override {
    Tutorials::ResetFlags();
    GameState::SetEnvironment(nullptr);
    TMap::TutorialQueue().clear();
    RunningMapTest::TearDown();
  }
};

}  // namespace TMapTest
