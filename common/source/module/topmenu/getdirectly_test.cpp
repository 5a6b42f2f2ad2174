// Direct delivery into a capture list without room: the screen over the
// sample capture panel ("ListCapture", "command", "dialog"), a small
// master data set and the campaign capture list with a capacity of 5. The
// screen runs on its own here (the top menu task adds it as screen 19).

#include "common/source/module/topmenu/getdirectly.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/testsupport/capturelistfixture.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/groupdispatch/capturelist.h"
#include "common/source/module/topmenu/newgetinfo.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TopMenu {
namespace {

using CommonLayout::CaptureList;
using CommonLayout::CommonDialog;
using Database::SpecId;
using GameStateTest::kHuge;
using GameStateTest::kLarge;
using GameStateTest::kUnit;

constexpr SpecId kPart{0, 1000};

class GetDirectlyTest : public CaptureListSupport::CampaignFixture {
 protected:
  void SetUp() override {
    CampaignFixture::SetUp();
    if (HasFatalFailure()) return;
    PendingDirectAcquisitions().clear();
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{"sa00010.hqa", "HQA-decide"}}));
    Sound::LoadSystemBank();
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{100922, "--"}, {1081, "Release?"}, {1225, "Full."}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    WriteExternals();
  }
  void TearDown() override {
    PendingDirectAcquisitions().clear();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
    Sound::Finalize();
    CampaignFixture::TearDown();
  }
  // The panel's packages; without `withList` the capture list's own is
  // missing.
  void Register(bool withList) {
    auto packages = PanelPackages();
    if (!withList) packages.erase(packages.begin());  // the panel's own comes first
    RegisterResident(std::move(packages));
  }
  static void Hold(int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(Briefing::BBCaptureList::AddList(kUnit), i);
  }
  // One frame of 1/30 s with `pad` newly pressed.
  static void Frame(TopMenuGetDirectly& screen, uint32_t pad = 0) {
    BriefingTask::BriefingTaskParam param;
    param.deltaTime = 1.0f / 30.0f;
    param.buttons.triggered = param.buttons.repeat = pad;
    Input::ClearMouseState(param.mouse);
    screen.Update(&param);
  }
  // Frames (at most 60) until `done`.
  template <typename Done>
  static bool RunUntil(TopMenuGetDirectly& screen, Done done) {
    for (int frame = 0; frame < 60 && !done(); ++frame) Frame(screen);
    return done();
  }
  static bool Waiting(const TopMenuGetDirectly& screen) {
    const CommonDialog* dialog = screen.GetPanel()->GetDialog();
    return dialog != nullptr && dialog->GetState() == CommonDialog::kWaiting;
  }
};

TEST_F(GetDirectlyTest, NothingPendingEndsAtOnceWithoutAPanel) {
  TopMenuGetDirectly screen;
  screen.Start();
  EXPECT_EQ(screen.GetState(), TopMenuGetDirectly::kFinished);
  EXPECT_EQ(screen.GetPanel(), nullptr);
  Frame(screen);
  screen.Draw();
}

TEST_F(GetDirectlyTest, WhatIsLeftAfterThePlayerLetsCapturesGoIsDelivered) {
  Register(true);
  Hold(4);
  PendingDirectAcquisitions() = {kLarge, kPart, kHuge};
  TopMenuGetDirectly screen;
  screen.Start();
  EXPECT_TRUE(PendingDirectAcquisitions().empty());
  ASSERT_NE(screen.GetPanel(), nullptr);
  ASSERT_EQ(screen.GetRecords().size(), 3u);
  // Seven against five: the first two start marked.
  EXPECT_TRUE(screen.GetPanel()->GetCaptures().IsMarked(0));
  EXPECT_TRUE(screen.GetPanel()->GetCaptures().IsMarked(1));
  EXPECT_FALSE(screen.GetPanel()->GetCaptures().IsMarked(2));

  // The explanation, then leaving and confirming.
  ASSERT_TRUE(RunUntil(screen, [&] { return Waiting(screen); }));
  Frame(screen, Input::kConfirm);
  ASSERT_TRUE(RunUntil(screen, [&] { return screen.GetPanel()->AreButtonsEnabled(); }));
  Frame(screen, Input::kCancel);
  ASSERT_TRUE(RunUntil(screen, [&] { return Waiting(screen); }));
  EXPECT_EQ(screen.GetPanel()->GetDialog()->GetText(),
            GroupDispatch::GroupDispatchCaptureList::kConfirmRelease);
  EXPECT_EQ(Briefing::BBCaptureList::CountByKind(0), 4) << "nothing delivered before the end";
  Frame(screen, Input::kConfirm);
  ASSERT_TRUE(RunUntil(screen, [&] { return screen.GetState() == TopMenuGetDirectly::kFinished; }));

  // The released records are empty and stay out of the list.
  EXPECT_TRUE(screen.GetRecords()[0].id.IsNone());
  EXPECT_TRUE(screen.GetRecords()[1].id.IsNone());
  EXPECT_EQ(Briefing::BBCaptureList::CountByKind(0), 5);
  EXPECT_EQ(Briefing::BBCaptureList::GetEntry(4), kHuge);
  EXPECT_TRUE(PendingDirectAcquisitions().empty());
}

TEST_F(GetDirectlyTest, WithoutThePanelsPackageEverythingWaitsForTheNextVisit) {
  Register(false);
  Hold(5);
  PendingDirectAcquisitions() = {kLarge, kPart};
  TopMenuGetDirectly screen;
  screen.Start();
  Frame(screen);
  EXPECT_EQ(screen.GetState(), TopMenuGetDirectly::kFinished);
  EXPECT_EQ(PendingDirectAcquisitions(), (std::vector<SpecId>{kLarge, kPart}));
  EXPECT_EQ(Briefing::BBCaptureList::CountByKind(0), 5);
}

}  // namespace
}  // namespace TopMenu
