#include "common/source/module/tmap/window/tutorial/tutorialdialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using TaskTest::kFrame;

// The root's flag while an event skip runs.
constexpr uint16_t kSkipRunning = 0x0004;

// Tutorials 600170 "Aim", 600190 "Skills", 600300 "Abilities" (all
// available), each with a one-line page.
class MapTutorialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameState::SetEnvironment(&environment_);
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{600170, "Aim"},
                                            {600171, "aim page"},
                                            {600190, "Skills"},
                                            {600191, "skill page"},
                                            {600300, "Abilities"},
                                            {600301, "ability page"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    folder_.Write(CommonLayout::kTutorialDialogPath, LayoutSample::BuildTutorialDialogPackage());
    folder_.Write(CommonLayout::kTutorialListPath, LayoutSample::BuildTutorialListPackage());
    const int32_t ids[] = {600170, 600190, 600300};
    DatabaseTest::Image table = DatabaseTest::TableHeader(Database::kTutorialList, 12 + 16 * 3);
    table.S32(8, 3);
    for (size_t i = 0; i < 3; ++i) {
      const size_t at = 12 + 16 * i;
      table.S32(at, ids[i]).S32(at + 4, ids[i] + 1).S32(at + 8, 0);
      table.U16(at + 12, static_cast<uint16_t>(i)).U16(at + 14, 1);
    }
    DatabaseTest::WriteResidentFiles(folder_, {{Database::kTutorialList, table.Bytes()}});
    ASSERT_TRUE(Database::loadResidentData());
    Tutorials::ResetFlags();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    TutorialQueue().clear();
    SetRoot(&root_);
    TutorialDialog::InstallFactory();
  }
  void TearDown() override {
    root_.DestroyTasks();
    SetRoot(nullptr);
    SetTutorialDialogFactory(nullptr);
    TutorialQueue().clear();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Database::ReleaseResidentData();
    Language::ReleaseAllTables();
    GameState::SetEnvironment(nullptr);
  }

  // One frame as the map runs it: the layouts, then the tasks.
  void Frame(uint32_t pressed = 0) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    Input::ButtonState buttons{};
    buttons.triggered = buttons.repeat = buttons.held = pressed;
    Input::MouseState mouse{};
    root_.MergeNewTasks();
    root_.RunPass(TaskParam{&buttons, &mouse, kFrame, 0});
    root_.DrawTasks(0);
  }
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  TutorialDialog* Dialog() const {
    return dynamic_cast<TutorialDialog*>(root_.FindTask(TutorialDialog::kTypeId));
  }
  int DialogCount() const {
    int count = 0;
    for (const auto* list : {&root_.GetLiveTasks(), &root_.GetNewTasks()}) {
      for (const Task* task : *list) {
        if (task->GetTypeId() == TutorialDialog::kTypeId && task->GetState() != Task::kEnded)
          ++count;
      }
    }
    return count;
  }
  // Frames until the dialog's box stands open; the id it shows.
  int32_t WaitShown() {
    const bool shown = RunUntil([&] {
      const TutorialDialog* dialog = Dialog();
      return dialog == nullptr ||
             (dialog->GetViewer() != nullptr &&
              dialog->GetViewer()->GetState() == CommonLayout::TutorialDialog::kShown);
    });
    EXPECT_TRUE(shown);
    return Dialog() != nullptr ? Dialog()->GetShownId() : 0;
  }
  static std::string HeaderText() {
    LayoutAnime::LayAniPackage* package =
        LayoutAnime::GetGlobalManager().FindPackage(CommonLayout::kTutorialDialogPackage);
    LayoutAnime::LayoutNodeText* header =
        package != nullptr
            ? package->GetNodeText(CommonLayout::kTutorialDialogPackage, "HeaderText")
            : nullptr;
    return header != nullptr ? header->GetText() : std::string("(no header)");
  }

  GameStateTest::FakeEnvironment environment_;
  ScriptTest::DataFolder folder_;
  TaskRegistry root_;
};

TEST_F(MapTutorialTest, RequestsShowOneAfterAnotherInOneDialogAndMarkEachSeen) {
  // Two in one frame: one dialog.
  EXPECT_FALSE(TutorialDialog::IsTutorialShown(600170));
  TutorialDialog::RequestTutorial(600170);
  TutorialDialog::RequestTutorial(600190);
  EXPECT_EQ(DialogCount(), 1);
  EXPECT_EQ(TutorialQueue(), (std::deque<int32_t>{600170, 600190}));

  EXPECT_EQ(WaitShown(), 600170);
  EXPECT_EQ(HeaderText(), "Aim");
  EXPECT_TRUE(TutorialDialog::IsTutorialShown(600170));
  EXPECT_FALSE(TutorialDialog::IsTutorialShown(600190));
  EXPECT_EQ(root_.GetFocusTask(), Dialog()) << "the box takes the input";
  // A request while a box is open waits behind the queue, same dialog.
  TutorialDialog* first = Dialog();
  TutorialDialog::RequestTutorial(600300);
  EXPECT_EQ(DialogCount(), 1);

  const std::vector<std::pair<int32_t, const char*>> expected = {{600190, "Skills"},
                                                                 {600300, "Abilities"}};
  for (const auto& [id, title] : expected) {
    SCOPED_TRACE(id);
    Frame(Input::kConfirm);
    EXPECT_EQ(WaitShown(), id);
    EXPECT_EQ(Dialog(), first);
    EXPECT_EQ(HeaderText(), title);
    EXPECT_TRUE(TutorialDialog::IsTutorialShown(id));
  }
  Frame(Input::kConfirm);
  // The last box closes; the task ends one frame later with the queue empty.
  ASSERT_TRUE(RunUntil([&] { return Dialog() == nullptr || Dialog()->GetViewer() == nullptr; }));
  EXPECT_TRUE(TutorialQueue().empty());
  EXPECT_FALSE(LayoutAnime::GetGlobalManager().FindPackage(CommonLayout::kTutorialDialogPackage))
      << "each closed box removes its layout";
  Frame();
  Frame();
  EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(MapTutorialTest, WhatTheDialogShowsOfItsQueue) {
  struct Case {
    const char* name;
    std::vector<int32_t> queued;  // before the dialog is made with id 0
    std::vector<int32_t> shown;
    const char* logged;  // a line that must be printed, or null
  };
  const Case cases[] = {
      {"an empty queue: the dialog ends on its first update", {}, {}, nullptr},
      {"an id queued twice is shown twice", {600190, 600190}, {600190, 600190}, nullptr},
      {"an id the table lacks is left out",
       {123, 600300},
       {600300},
       "[TMap::TutorialDialog] tutorial 123 is not in the tutorial table; left out\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::LogCapture log;
    TutorialQueue().assign(c.queued.begin(), c.queued.end());
    root_.AddTask(new TutorialDialog(0), Task::kPriorityLast);
    std::vector<int32_t> shown;
    for (size_t i = 0; i < c.shown.size(); ++i) {
      shown.push_back(WaitShown());
      Frame(Input::kConfirm);
      ASSERT_TRUE(
          RunUntil([&] { return Dialog() == nullptr || Dialog()->GetViewer() == nullptr; }));
    }
    Frame();
    Frame();
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(Dialog(), nullptr);
    if (c.logged != nullptr) {
      EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    }
  }
  // A non-zero id given to the dialog itself is queued.
  root_.AddTask(new TutorialDialog(600170), Task::kPriorityLast);
  EXPECT_EQ(WaitShown(), 600170);
}

TEST_F(MapTutorialTest, ATutorialWhoseLayoutCannotBeHadIsLeftOutAndTheDialogEnds) {
  std::filesystem::remove(folder_.Absolute(CommonLayout::kTutorialDialogPath));
  native::testing::LogCapture log;
  TutorialDialog::RequestTutorial(600170);
  EXPECT_TRUE(RunUntil([&] { return Dialog() == nullptr; }));
  EXPECT_NE(log.Text().find("[TMap::TutorialDialog] the layout "
                            "data/layout/common/tutorialDialog.zip cannot be had; tutorial "
                            "600170 is left out\n"),
            std::string::npos)
      << log.Text();
  EXPECT_FALSE(TutorialDialog::IsTutorialShown(600170));
}

TEST_F(MapTutorialTest, WithoutADialogMakerARequestOnlyQueues) {
  SetTutorialDialogFactory(nullptr);
  TutorialDialog::RequestTutorial(600170);
  EXPECT_EQ(DialogCount(), 0);
  EXPECT_EQ(TutorialQueue(), (std::deque<int32_t>{600170}));
  // The queue outlives the map: the next dialog shows what was left.
  TutorialDialog::InstallFactory();
  TutorialDialog::RequestTutorial(600190);
  EXPECT_EQ(WaitShown(), 600170);
}

TEST_F(MapTutorialTest, AScriptsTutorialWaitsForTheSkipThenLastsAsLongAsTheDialog) {
  auto* procedure = new ShowTutorialFromScript(600190);
  root_.AddTask(procedure, Task::kPriorityLast);
  root_.SetFlags(kSkipRunning);
  Frame();
  Frame();
  EXPECT_FALSE(procedure->IsRequested()) << "held back while the event is skipped";
  EXPECT_EQ(DialogCount(), 0);
  root_.ClearFlags(kSkipRunning);
  Frame();
  EXPECT_TRUE(procedure->IsRequested());
  EXPECT_EQ(WaitShown(), 600190);
  EXPECT_NE(root_.FindTask(ShowTutorialFromScript::kTypeId), nullptr);
  Frame(Input::kConfirm);
  EXPECT_TRUE(RunUntil([&] { return root_.FindTask(ShowTutorialFromScript::kTypeId) == nullptr; }));
  EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(MapTutorialTest, TheTutorialListOpensAPageAndEndsWhenLeft) {
  auto* list = new Tutorial;
  root_.AddTask(list, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] {
    return list->GetPanel() != nullptr &&
           list->GetPanel()->GetState() == CommonLayout::TutorialListPanel::kWaiting;
  }));
  int32_t help = 0;
  list->GetInformationMessageId(&help, nullptr);
  EXPECT_EQ(help, 3780);
  ASSERT_EQ(list->GetPanel()->GetEntries().size(), 3u);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  EXPECT_EQ(list->GetPanel()->GetState(), CommonLayout::TutorialListPanel::kDialogShown);
  ASSERT_TRUE(RunUntil([&] {
    return list->GetPanel()->GetDialog()->GetState() == CommonLayout::TutorialDialog::kShown;
  }));
  EXPECT_EQ(HeaderText(), "Skills");
  EXPECT_TRUE(TutorialDialog::IsTutorialShown(600190));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil(
      [&] { return list->GetPanel()->GetState() == CommonLayout::TutorialListPanel::kWaiting; }));
  Frame(Input::kCancel);
  EXPECT_TRUE(RunUntil([&] { return root_.FindTask(Tutorial::kTypeId) == nullptr; }));
  Frame();  // reaped
  EXPECT_FALSE(LayoutAnime::GetGlobalManager().FindPackage(CommonLayout::kTutorialListPackage))
      << "the list's layouts go with it";
}

}  // namespace
}  // namespace TMap
