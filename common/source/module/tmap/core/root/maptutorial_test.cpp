// The map's tutorials on the running sample stage: the stage of two maps
// explains them once its opening event is over, the page takes the keys
// until it is closed and is not asked for again, and the system menu's
// tutorial list reads it again.
#include <gtest/gtest.h>

#include <string>

#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/module/flow/campaignenvironment.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/testsupport/tutorialmap.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/module/tmap/window/tutorial/tutorialdialog.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr int32_t kSeveralMaps = 600130;
constexpr int32_t kConditions = 600020;

class MapTutorialRunTest : public TMapTest::TutorialMapTest {
 protected:
  void SetUp() override {
    TMapTest::TutorialMapTest::SetUp();
    if (HasFatalFailure()) return;
    data_.Folder().Write(CommonLayout::kTutorialListPath, LayoutSample::BuildTutorialListPackage());
    PutSaveLoadScreenData();  // the shared buttons the list embeds
    // The stage start's explanation of the conditions, read before (the
    // stage start's own test takes it).
    Tutorials::SetSeen(kConditions, true);
  }
  TutorialDialog* Dialog() const {
    return dynamic_cast<TutorialDialog*>(Map()->FindTask(TutorialDialog::kTypeId));
  }
  static std::string PageTitle() {
    LayoutAnime::LayAniPackage* package =
        LayoutAnime::GetGlobalManager().FindPackage(CommonLayout::kTutorialDialogPackage);
    LayoutAnime::LayoutNodeText* header =
        package != nullptr
            ? package->GetNodeText(CommonLayout::kTutorialDialogPackage, "HeaderText")
            : nullptr;
    return header != nullptr ? header->GetText() : std::string();
  }
  SystemCommandMenu* Menu() const {
    return dynamic_cast<SystemCommandMenu*>(Map()->FindTask(SystemCommandMenu::kTypeId));
  }
};

TEST_F(MapTutorialRunTest, TheTwoMapStageExplainsItsMapsOnceAndTheListReadsItAgain) {
  StartRoot();
  for (int i = 0; i < 12 && Map() == nullptr; ++i) {
    Frame(Input::kConfirm);
    Frame();
  }
  ASSERT_NE(Map(), nullptr);
  // The opening event ends (its talk read) and the stage start shows its
  // conditions (read): the page of the stage's two maps opens.
  ASSERT_TRUE(RunUntil([&] {
    if (TMapTest::ReadStageTalk(*Map())) return false;
    if (TMapTest::ReadStageConditions(*Map())) return false;
    const TutorialDialog* dialog = Dialog();
    return dialog != nullptr && dialog->GetViewer() != nullptr &&
           dialog->GetViewer()->GetState() == CommonLayout::TutorialDialog::kShown;
  }));
  EXPECT_EQ(Dialog()->GetShownId(), kSeveralMaps);
  const char* title = Database::FindTutorial(kSeveralMaps).GetTitle();
  ASSERT_NE(title, nullptr);
  EXPECT_FALSE(std::string(title).empty());
  EXPECT_EQ(PageTitle(), title) << "the sample data names the page";
  EXPECT_TRUE(IsTutorialShown(kSeveralMaps));
  // It holds the keys: the cursor stays while the page is up.
  const CellPos cursor = Map()->GetCurrentMap()->GetCursorCell();
  Frame(Input::kLeft);
  Frame();
  EXPECT_EQ(Map()->GetCurrentMap()->GetCursorCell(), cursor);
  EXPECT_EQ(Map()->GetFocusTask(), Dialog());
  EXPECT_EQ(Map()->GetPhase(), TaskRegistry::kNoPhase) << "the first phase waits for the page";

  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*Map()); }));
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_TRUE(TutorialQueue().empty());

  // The system menu's lists: its fourth row opens them, the last of them
  // is the tutorial list.
  for (int i = 0; i < 12 && Map()->GetCurrentMap()->GetUnitAtCursor(false) != nullptr; ++i) {
    ASSERT_TRUE(RunUntil([&] { return Map()->GetCurrentMap()->IsCursorIdle(true); }));
    Frame(Input::kLeft);
  }
  ASSERT_TRUE(RunUntil([&] { return Map()->GetCurrentMap()->IsCursorIdle(true); }));
  Frame(Input::kConfirm);  // on an empty cell: the system menu
  ASSERT_TRUE(RunUntil(
      [&] { return Menu() != nullptr && Menu()->GetMenuState() == SystemCommandMenu::kCommands; }));
  for (int i = 0; i < 3; ++i) {
    Frame(Input::kDown);
    Frame();
  }
  ASSERT_EQ(Menu()->GetCurrentCommand(), 8);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return Menu()->GetMenuState() == SystemCommandMenu::kSubCommands; }));
  for (int i = 0; i < 4; ++i) {
    Frame(Input::kDown);
    Frame();
  }
  Frame(Input::kConfirm);
  Tutorial* list = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    list = dynamic_cast<Tutorial*>(Map()->FindTask(Tutorial::kTypeId));
    return list != nullptr && list->GetPanel() != nullptr &&
           list->GetPanel()->GetState() == CommonLayout::TutorialListPanel::kWaiting;
  }));
  bool listed = false;
  for (const auto& entry : list->GetPanel()->GetEntries()) {
    if (entry.id == kSeveralMaps) listed = entry.seen;
  }
  EXPECT_TRUE(listed) << "the page just read is listed as seen";
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(Tutorial::kTypeId) == nullptr; }));
  EXPECT_TRUE(RunUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*Map()); }));
  EXPECT_EQ(Dialog(), nullptr) << "a seen tutorial is not asked for again";
}

}  // namespace
}  // namespace TMap
