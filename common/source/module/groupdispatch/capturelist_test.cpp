// The group dispatch capture panel over the sample package "ListCapture"
// ("command" and "dialog" beside it), a small master data set, the
// campaign capture list with a capacity of 5, the message table and the
// resident sound bank.

#include "common/source/module/groupdispatch/capturelist.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/testsupport/capturelistfixture.h"
#include "common/source/module/commonlayout/testsupport/capturelistframe.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace GroupDispatch {
namespace {

using BriefingBuffer::BBCaptureID;
using CommonLayout::CaptureList;
using CommonLayout::CommonDialog;
using GameStateTest::kCarrier;
using GameStateTest::kHuge;
using GameStateTest::kLarge;
using GameStateTest::kUnit;
using Snapshot = CommonLayout::FilingCaptureList::Snapshot;
using Sounds = std::vector<std::string>;

constexpr uint32_t kDecide = Input::kConfirm;
constexpr uint32_t kCancel = Input::kCancel;
constexpr const char* kList = CaptureList::kListLayout;

class DispatchCaptureListTest : public CaptureListSupport::CampaignFixture {
 protected:
  void SetUp() override {
    CampaignFixture::SetUp();
    if (HasFatalFailure()) return;
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{"sa00010.hqa", "HQA-decide"},
                                                                   {"sa00040.hqa", "HQA-cancel"},
                                                                   {"sa00070.hqa", "HQA-refuse"}}));
    Sound::LoadSystemBank();
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{100922, "--"},
                                            {1081, "Release the marked units?"},
                                            {1082, "Mark more units to release."},
                                            {1225, "The capture list is full."}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    WriteExternals();
    RegisterResident(PanelPackages());
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
    Sound::Finalize();
    CampaignFixture::TearDown();
  }
  // The campaign list holding `count` seen captured units from slot 0.
  static void Hold(int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(Briefing::BBCaptureList::AddList(kUnit), i);
    Briefing::BBCaptureList::ClearNewFlags();
  }
  static std::shared_ptr<Snapshot> New(const std::vector<Database::SpecId>& ids) {
    auto snapshot = std::make_shared<Snapshot>();
    for (const Database::SpecId& id : ids) snapshot->push_back(BBCaptureID{id, 1, {}});
    return snapshot;
  }
  static bool Step(CaptureList& panel, uint32_t pad = 0) {
    return CaptureListSupport::Step(panel, pad);
  }
  static LayoutAnime::LayAniPackage* Package() {
    return LayoutAnime::GetGlobalManager().FindPackage(CaptureList::kPackageName);
  }
  static bool Visible(const char* node) { return Package()->GetNodeBase(kList, node)->IsVisible(); }
  static std::string Text(const char* node) {
    return Package()->GetNodeText(kList, node)->GetText();
  }
  // Frames until the panel takes input.
  static void RunToInput(CaptureList& panel) {
    for (int frame = 0; frame < 30 && panel.GetState() != CaptureList::kInput; ++frame)
      ASSERT_TRUE(Step(panel));
    ASSERT_EQ(panel.GetState(), CaptureList::kInput);
  }
  // Frames until the dialog waits for its answer, then `answer` and the
  // frames until it has closed.
  static void Answer(CaptureList& panel, uint32_t answer) {
    ASSERT_NE(panel.GetDialog(), nullptr);
    for (int frame = 0; frame < 30 && panel.GetDialog()->GetState() != CommonDialog::kWaiting;
         ++frame)
      Step(panel);
    Step(panel, answer);
    // The dialog closes before it answers.
    for (int frame = 0; frame < 30 && panel.GetDialog() != nullptr; ++frame) Step(panel);
    ASSERT_EQ(panel.GetDialog(), nullptr);
  }
  // Opens the panel and closes the explanation it shows first.
  static void Open(GroupDispatchCaptureList& panel) {
    RunToInput(panel);
    Step(panel);
    Answer(panel, kDecide);
    ASSERT_TRUE(panel.IsAcknowledged());
    RunToInput(panel);
    SoundTest::TakePlayedEffects();
  }
  // The mark switch of the cell the layout engine fills at (column, row).
  static int MarkShown(int column, int row) {
    Package()->GetNodeLoop(kList, "LoopY")->SetCurrentIndex(row);
    LayoutAnime::LayoutNodeLoop* cells = Package()->GetNodeLoop(kList, "LoopX");
    cells->SetCurrentIndex(column);
    cells->CallItemCallback();
    return Package()->GetNodeSwitch(kList, GroupDispatchCaptureList::kMarkSwitch)->GetSwitchIndex();
  }
};

TEST_F(DispatchCaptureListTest, TheFirstInputOnlyShowsTheExplanation) {
  Hold(4);
  const auto captures = New({kLarge, kHuge});
  GroupDispatchCaptureList panel(800, nullptr);
  panel.SetCaptures(captures);
  RunToInput(panel);
  EXPECT_EQ(Package()->GetNodeSwitch(kList, "SWBG")->GetSwitchIndex(), 0);
  EXPECT_TRUE(Visible("delete_container"));
  SoundTest::TakePlayedEffects();

  // Neither cancel (which would ask to leave) nor decide (which would move
  // a mark) does anything but open the explanation.
  Step(panel, kCancel | kDecide);
  ASSERT_NE(panel.GetDialog(), nullptr);
  EXPECT_EQ(panel.GetDialog()->GetText(), GroupDispatchCaptureList::kExplanation);
  const CommonLayout::CommonDialog* explanation = panel.GetDialog();
  Step(panel, kCancel);
  EXPECT_EQ(panel.GetDialog(), explanation) << "shown once";
  EXPECT_FALSE(panel.AreButtonsEnabled());
  EXPECT_FALSE(panel.IsAcknowledged());
  EXPECT_TRUE(panel.GetCaptures().IsMarked(0));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Sounds{});
  Answer(panel, kDecide);
  EXPECT_TRUE(panel.IsAcknowledged());
  RunToInput(panel);
  EXPECT_TRUE(panel.AreButtonsEnabled());
  Step(panel, kDecide);
  EXPECT_FALSE(panel.GetCaptures().IsMarked(0)) << "input reaches the list once explained";
}

TEST_F(DispatchCaptureListTest, AtTheLimitTheCounterIsAWhiteZeroAndLeavingAsksAtOnce) {
  Hold(3);
  const auto captures = New({kLarge, kHuge});
  GroupDispatchCaptureList panel(800, nullptr);
  panel.SetCaptures(captures);
  Open(panel);
  EXPECT_EQ(panel.GetStillToRelease(), 0);
  EXPECT_EQ(Text(GroupDispatchCaptureList::kCounterWhite), "０");
  EXPECT_TRUE(Visible(GroupDispatchCaptureList::kCounterWhite));
  EXPECT_FALSE(Visible(GroupDispatchCaptureList::kCounterRed));
  EXPECT_EQ(MarkShown(0, 0), 0);

  // Nothing must go, so nothing may be marked.
  Step(panel, kDecide);
  EXPECT_FALSE(panel.GetCaptures().IsMarked(0));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Sounds{"sa00070.hqa"});

  Step(panel, kCancel);
  ASSERT_NE(panel.GetDialog(), nullptr);
  EXPECT_EQ(panel.GetDialog()->GetText(), GroupDispatchCaptureList::kConfirmRelease);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Sounds{"sa00010.hqa"});
  const CommonLayout::CommonDialog* question = panel.GetDialog();
  panel.OnDeleteButton();
  EXPECT_EQ(panel.GetDialog(), question) << "the open question stays";
  // "No" returns to the list; asking again and "yes" closes it.
  Answer(panel, kCancel);
  RunToInput(panel);
  Step(panel, kCancel);
  Answer(panel, kDecide);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Sounds({"sa00040.hqa", "sa00010.hqa", "sa00010.hqa"}))
      << "no, asking again, yes";
  bool running = true;
  for (int frame = 0; frame < 60 && running; ++frame) running = Step(panel);
  EXPECT_FALSE(running);
  EXPECT_EQ((*captures)[0].id, kLarge);
  EXPECT_EQ((*captures)[1].id, kHuge);
  EXPECT_EQ(Briefing::BBCaptureList::CountByKind(0), 3);
}

TEST_F(DispatchCaptureListTest, OverTheLimitOnlyMarksThatStillMustGoAreAccepted) {
  Hold(4);
  // Eight against five: the first three new captures start marked.
  const auto captures = New({kLarge, kHuge, kCarrier, kUnit});
  GroupDispatchCaptureList panel(800, nullptr);
  panel.SetCaptures(captures);
  // The delete button clicked before the first input frame only explains.
  RunToInput(panel);
  panel.OnDeleteButton();
  ASSERT_NE(panel.GetDialog(), nullptr);
  EXPECT_EQ(panel.GetDialog()->GetText(), GroupDispatchCaptureList::kExplanation);
  Answer(panel, kDecide);
  ASSERT_TRUE(panel.IsAcknowledged());
  RunToInput(panel);
  SoundTest::TakePlayedEffects();
  EXPECT_EQ(panel.GetStillToRelease(), 0);
  EXPECT_EQ(MarkShown(0, 0), 1);
  EXPECT_EQ(MarkShown(3, 0), 0);

  // A fourth mark is refused.
  for (int i = 0; i < 3; ++i) Step(panel, Input::kRight);
  ASSERT_EQ(panel.GetCursorIndex(), 3);
  SoundTest::TakePlayedEffects();
  Step(panel, kDecide);
  EXPECT_FALSE(panel.GetCaptures().IsMarked(3));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Sounds{"sa00070.hqa"});

  // Any marked capture can be taken back; then one still must go.
  Step(panel, Input::kLeft);
  SoundTest::TakePlayedEffects();
  Step(panel, kDecide);
  EXPECT_FALSE(panel.GetCaptures().IsMarked(2));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Sounds{"sa00040.hqa"});
  Step(panel);
  EXPECT_EQ(panel.GetStillToRelease(), 1);
  EXPECT_EQ(Text(GroupDispatchCaptureList::kCounterRed), "１");
  EXPECT_TRUE(Visible(GroupDispatchCaptureList::kCounterRed));
  EXPECT_FALSE(Visible(GroupDispatchCaptureList::kCounterWhite));
  EXPECT_EQ(Text("PossessionNumRed"), "\u3000\u3000６") << "what stays after the release";

  // Leaving is refused while one still must go.
  Step(panel, kCancel);
  ASSERT_NE(panel.GetDialog(), nullptr);
  EXPECT_EQ(panel.GetDialog()->GetText(), GroupDispatchCaptureList::kStillToRelease);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Sounds{"sa00070.hqa"});
  Answer(panel, kDecide);
  RunToInput(panel);

  // Marking an old capture instead, then leaving, releases the marked ones.
  Step(panel, Input::kDown);
  ASSERT_EQ(panel.GetCursorIndex(), 7);
  SoundTest::TakePlayedEffects();
  Step(panel, kDecide);
  EXPECT_TRUE(panel.GetCaptures().IsMarked(7));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Sounds{"sa00010.hqa"});
  Step(panel, kCancel);
  Answer(panel, kDecide);
  bool running = true;
  for (int frame = 0; frame < 60 && running; ++frame) running = Step(panel);
  EXPECT_FALSE(running);
  EXPECT_TRUE((*captures)[0].id.IsNone());
  EXPECT_TRUE((*captures)[1].id.IsNone());
  EXPECT_EQ((*captures)[2].id, kCarrier);
  EXPECT_EQ((*captures)[3].id, kUnit);
  EXPECT_EQ(Briefing::BBCaptureList::CountByKind(0), 3);
}

}  // namespace
}  // namespace GroupDispatch
