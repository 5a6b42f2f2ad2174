#include "common/source/module/groupdispatch/savedataservice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/module/groupdispatch/dialogservice.h"
#include "common/source/module/groupdispatch/groupdispatchdialog.h"
#include "common/source/module/groupdispatch/testsupport/savesessionteardown.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/client/clientstorage.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace GroupDispatch {
namespace {

namespace fs = std::filesystem;
namespace client = native::client;

using TaskTest::kFrame;

// The sample packages of the group dispatch folder, a real save folder
// and the save/load tasks' worker threads.
class GroupDispatchSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client::Init());
    SaveLoad::InstallSaveContent();
    Game::ResetAppFlagsForTest();
    ASSERT_TRUE(LayoutSample::WriteGroupDispatchSaveData(folder_.Root()));
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    GameFlags::Clear(false);
    allocateBriefingBuffers();  // the main save carries the campaign block
    resetBriefingBuffers();
  }
  void TearDown() override {
    DecompressionPool::Stop();
    Memory::Manager::Finalize();
    GroupDispatchTest::EndSaveSession();
  }

  // One frame with these pad buttons newly pressed.
  static TaskUpdateParam Param(uint32_t pressed) {
    static Input::ButtonState buttons;
    static Input::MouseState mouse;
    Input::ClearButtonState(buttons);
    Input::ClearMouseState(mouse);
    buttons.triggered = pressed;
    buttons.repeat = pressed;
    buttons.held = pressed;
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    return param;
  }
  // Frames of `step` until `done`; the worker threads get a moment
  // between frames.
  static bool RunUntil(const std::function<void()>& step, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      step();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  static std::string SavePath(int slot) {
    return client::CloudFolder() + "/SaveData/savedata" + std::to_string(slot) + ".dat";
  }
  // A mid-map save in slot 3, written as the map writes it.
  static void WriteMapSave() {
    SaveLoad::MainDataSave save(3);
    ASSERT_TRUE(RunUntil([&] { save.Update(Param(0)); }, [&] { return save.IsFinished(); }));
    ASSERT_TRUE(save.IsSucceeded());
    ASSERT_TRUE(fs::exists(SavePath(3)));
  }

  // The service with its own caution dialog, loaded.
  void StartService() {
    service_ = std::make_unique<SaveDataService>();
    service_->StartDialogs(400);
    ASSERT_TRUE(RunUntil([] {}, [&] { return !service_->UpdateLoading(kFrame); }));
  }
  // One frame of the owner: update, step and draw.
  void Frame(uint32_t pressed = 0) {
    const TaskUpdateParam param = Param(pressed);
    service_->Update(param);
    service_->Process(param);
  }
  GroupDispatchCautionDialog* Caution() const {
    return dynamic_cast<GroupDispatchCautionDialog*>(
        service_->GetDialogService()->Find(SaveDataService::kCautionName));
  }
  // Waits until the caution can be answered, then answers it.
  bool Answer(uint32_t button) {
    if (!RunUntil([&] { Frame(); }, [&] { return Caution()->IsOpened(); })) return false;
    Frame(button);
    return true;
  }

  testsupport::TempDataHome home_;
  ScriptTest::DataFolder folder_;
  std::unique_ptr<SaveDataService> service_;
};

TEST_F(GroupDispatchSaveTest, WithoutAMapSaveTheCallbackRunsTheFrameAfterTheHeadersAreRead) {
  struct Case {
    bool answer;
    bool saveAfter;
    bool saved;
  };
  const Case cases[] = {
      {true, true, true},
      {false, true, false},  // the callback stops the save
      {true, false, false},  // no save asked for
  };
  StartService();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.answer << c.saveAfter);
    fs::remove(SavePath(0));
    Game::SetSoftResetEnabled(true);
    int frame = 0;
    int headersReadAt = -1;
    int calledAt = -1;
    service_->BeginWithMessage(
        [&] {
          calledAt = frame;
          return c.answer;
        },
        201160, c.saveAfter);
    EXPECT_EQ(service_->GetState(), SaveDataService::kReadingHeaders);
    bool softResetStayedOff = true;
    ASSERT_TRUE(RunUntil(
        [&] {
          ++frame;
          const int32_t before = service_->GetState();
          Frame();
          if (before == SaveDataService::kReadingHeaders &&
              service_->GetState() == SaveDataService::kCallingBack)
            headersReadAt = frame;
          EXPECT_FALSE(service_->IsCautionShown());
          if (service_->GetState() != SaveDataService::kIdle)
            softResetStayedOff = softResetStayedOff && !Game::IsSoftResetEnabled();
        },
        [&] { return service_->GetState() == SaveDataService::kIdle; }));
    EXPECT_TRUE(softResetStayedOff);
    EXPECT_TRUE(Game::IsSoftResetEnabled()) << "back on once idle";
    ASSERT_GT(headersReadAt, 0);
    EXPECT_EQ(calledAt, headersReadAt + 1);
    EXPECT_EQ(fs::exists(SavePath(0)), c.saved);
  }
  service_->Stop();
}

TEST_F(GroupDispatchSaveTest, AMapSaveIsDeletedOnlyWhenTheCautionIsAnsweredYes) {
  WriteMapSave();
  Game::SetSoftResetEnabled(true);
  StartService();
  int called = 0;
  auto callback = [&] {
    ++called;
    return true;
  };
  // Not yes: back to idle, without callback or save, the map save kept.
  service_->BeginWithMessage(callback, 201160, true);
  EXPECT_FALSE(Game::IsSoftResetEnabled());
  ASSERT_TRUE(RunUntil([&] { Frame(); }, [&] { return service_->IsCautionShown(); }));
  EXPECT_EQ(Caution()->GetMessageId(), 201160);
  EXPECT_EQ(Caution()->GetDialogType(), 1) << "OK and Cancel";
  ASSERT_TRUE(Answer(Design::kCancelButton));
  ASSERT_TRUE(RunUntil([&] { Frame(); }, [&] { return !service_->IsCautionShown(); }));
  EXPECT_EQ(service_->GetState(), SaveDataService::kIdle);
  EXPECT_EQ(called, 0);
  EXPECT_FALSE(fs::exists(SavePath(0)));
  EXPECT_TRUE(fs::exists(SavePath(3)));
  EXPECT_TRUE(Game::IsSoftResetEnabled());

  // Yes: the map save goes, then the callback and the main save.
  service_->BeginWithKind(callback, 2, true);
  ASSERT_TRUE(RunUntil([&] { Frame(); }, [&] { return service_->IsCautionShown(); }));
  EXPECT_EQ(Caution()->GetMessageId(), 200740) << "the kind's message";
  ASSERT_TRUE(Answer(Design::kDecideButton));
  bool deleted = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        Frame();
        deleted = deleted || service_->GetState() == SaveDataService::kDeletingMapSave;
      },
      [&] { return service_->GetState() == SaveDataService::kIdle; }));
  EXPECT_TRUE(deleted);
  EXPECT_EQ(called, 1);
  EXPECT_FALSE(fs::exists(SavePath(3)));
  EXPECT_TRUE(fs::exists(SavePath(0)));
  EXPECT_TRUE(Game::IsSoftResetEnabled());
  // Stop gives back what the service found when it got its dialogs.
  Game::SetSoftResetEnabled(false);
  service_->Stop();
  EXPECT_TRUE(Game::IsSoftResetEnabled());
}

TEST_F(GroupDispatchSaveTest, WithoutItsPackagesTheProcessStillEndsAndCallsBack) {
  fs::remove_all(fs::path(folder_.Root()) / LayoutSample::kGroupDispatchFolder);
  StartService();
  EXPECT_EQ(service_->GetLayout(), nullptr);
  bool called = false;
  service_->BeginWithMessage(
      [&] {
        called = true;
        return false;
      },
      201160, true);
  ASSERT_TRUE(
      RunUntil([&] { Frame(); }, [&] { return service_->GetState() == SaveDataService::kIdle; }));
  EXPECT_TRUE(called);
  service_->Draw();  // nothing to draw, and no harm
}

// A main save that cannot be written is said once and leaves the changes
// marked unsaved until a later save succeeds.
TEST_F(GroupDispatchSaveTest, AFailedMainSaveIsSaidAndLeavesTheChangesUnsaved) {
  StartService();
  const fs::path folder = fs::path(SavePath(0)).parent_path();
  fs::remove_all(folder);
  fs::create_directories(folder.parent_path());
  {
    std::ofstream blocker(folder);  // a file where the save folder should be
  }
  native::testing::LogCapture log;
  service_->SaveMain();
  ASSERT_TRUE(
      RunUntil([&] { Frame(); }, [&] { return service_->GetState() == SaveDataService::kIdle; }));
  EXPECT_TRUE(service_->HasUnsavedChanges());
  int lines = 0;
  for (const std::string& line : log.Messages())
    lines += line.find(SaveDataService::kSaveFailed) != std::string::npos;
  EXPECT_EQ(lines, 1);

  fs::remove(folder);
  service_->SaveMain();
  ASSERT_TRUE(
      RunUntil([&] { Frame(); }, [&] { return service_->GetState() == SaveDataService::kIdle; }));
  EXPECT_FALSE(service_->HasUnsavedChanges());
  EXPECT_TRUE(fs::exists(SavePath(0)));
  service_->Stop();
}

// ---- Dialogs and the dialog service --------------------------------------------------

TEST_F(GroupDispatchSaveTest, AnInterruptedDialogWaitsOnTheStackAndComesBackWithoutReopening) {
  DialogService service;
  service.Initialize();
  auto confirm = std::make_shared<GroupDispatchCautionDialog>();
  auto caution = std::make_shared<GroupDispatchCautionDialog>();
  EXPECT_TRUE(service.Register("confirm", confirm));
  EXPECT_TRUE(service.Register("caution", caution));
  EXPECT_FALSE(service.Register("caution", confirm)) << "a name is taken once";
  EXPECT_FALSE(service.Register("", confirm));
  EXPECT_FALSE(service.Register("item", nullptr));
  ASSERT_TRUE(RunUntil([] {}, [&] { return !service.UpdateLoading(kFrame); }));
  EXPECT_FALSE(service.IsBusy());
  auto frame = [&](uint32_t pressed = 0) { service.Update(Param(pressed)); };

  std::vector<std::string> answers;
  auto note = [&](const char* name, IGroupDispatchDialog* dialog) {
    dialog->GetClosedEvent().Add(
        System::CreateLambdaHandler([&answers, name, dialog](void*, System::EventArgs) {
          answers.push_back(std::string(name) + " " + std::to_string(dialog->GetResult()));
        }));
  };
  confirm->SetKind(2);  // OK and Cancel
  note("confirm", confirm.get());
  EXPECT_EQ(service.Open("confirm"), DialogService::kOpened);
  EXPECT_EQ(service.Open("confirm"), DialogService::kNothingDone) << "twice in one frame";
  EXPECT_EQ(service.Open("reconnect"), DialogService::kNothingDone) << "not registered";
  ASSERT_TRUE(RunUntil([&] { frame(); }, [&] { return confirm->IsOpened(); }));

  caution->SetKind(1);  // OK only
  note("caution", caution.get());
  EXPECT_EQ(service.Open("caution"), DialogService::kOpened);
  EXPECT_TRUE(service.IsCurrent("caution"));
  EXPECT_TRUE(service.IsQueued("confirm"));
  EXPECT_EQ(service.Open("confirm"), DialogService::kNothingDone) << "already waiting";
  EXPECT_TRUE(confirm->IsOpened()) << "it stays open underneath";
  // Cancel means nothing to a one-button dialog; the stacked confirm
  // does not see it either.
  ASSERT_TRUE(RunUntil([&] { frame(); }, [&] { return caution->IsOpened(); }));
  frame(Design::kCancelButton);
  EXPECT_TRUE(answers.empty());
  frame(Design::kDecideButton);
  ASSERT_TRUE(RunUntil([&] { frame(); }, [&] { return !caution->IsShown(); }));
  EXPECT_EQ(answers, std::vector<std::string>{"caution 1"});
  // Between the close and the next update only the stack keeps it busy.
  EXPECT_TRUE(service.IsCurrent("caution"));
  service.UpdateLoading(kFrame);
  EXPECT_TRUE(service.GetCurrentName().empty());
  EXPECT_TRUE(service.IsBusy());

  frame();
  EXPECT_TRUE(service.IsCurrent("confirm"));
  EXPECT_FALSE(service.IsQueued("confirm"));
  EXPECT_TRUE(confirm->IsOpened()) << "back without a new fade";
  frame(Design::kCancelButton);
  ASSERT_TRUE(RunUntil([&] { frame(); }, [&] { return !service.IsBusy(); }));
  EXPECT_EQ(answers, (std::vector<std::string>{"caution 1", "confirm 2"}));

  // The handlers added before an opening ran once: a second round without
  // new handlers notes nothing.
  EXPECT_EQ(service.Open("caution"), DialogService::kOpened);
  ASSERT_TRUE(RunUntil([&] { frame(); }, [&] { return caution->IsOpened(); }));
  frame(Design::kDecideButton);
  ASSERT_TRUE(RunUntil([&] { frame(); }, [&] { return !service.IsBusy(); }));
  EXPECT_EQ(answers.size(), 2u);
  service.Finalize();
  EXPECT_FALSE(service.Contains("caution"));
}

TEST_F(GroupDispatchSaveTest, TheCautionKindsSetTheMessageAndButtonsThatTheLayoutShows) {
  GroupDispatchCautionDialog dialog;
  ASSERT_TRUE(RunUntil([] {}, [&] { return !dialog.UpdateLoading(kFrame); }));
  LayoutAnime::LayAniObject* layout = dialog.GetLayout();
  ASSERT_NE(layout, nullptr);
  LayoutAnime::LayAniPackage* package = dialog.GetReadyPackage();
  ASSERT_NE(package, nullptr);
  const char* name = GroupDispatchCautionDialog::kLayoutName;
  struct Case {
    int32_t kind;
    int32_t messageId;
    int32_t type;
  };
  const Case cases[] = {{0, 200720, 4}, {1, 200750, 0}, {2, 200740, 1}, {3, 200760, 1},
                        {4, 200780, 1}, {5, 200810, 1}, {6, 200850, 0}, {7, 200860, 0},
                        {8, 200860, 0}, {-1, 200860, 0}};  // unknown kinds change nothing
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    dialog.SetKind(c.kind);
    dialog.ApplyToRoot(layout);
    EXPECT_FALSE(dialog.IsDirty());
    EXPECT_EQ(package->GetNodeText(name, "dialog_message")->GetStringId(), c.messageId);
    EXPECT_EQ(package->GetNodeSwitch(name, "dialog_button_type")->GetSwitchIndex(), c.type);
  }
  // Only a change marks the dialog for the next draw.
  dialog.SetMessageId(200860);
  dialog.SetDialogType(0);
  EXPECT_FALSE(dialog.IsDirty());
  dialog.SetDialogType(1);
  EXPECT_TRUE(dialog.IsDirty());
  dialog.SetBackgroundShown(false);
  dialog.ApplyToRoot(layout);
  EXPECT_FALSE(package->GetNodeBase(name, "dialog_bg")->IsVisible());
  EXPECT_EQ(dialog.GetPriority(), 20000);
}

// The confirm dialog's kinds ask with OK and Cancel; those about no group
// out (a mission to send on, a sortie setting) drop the group shown, and
// the situation row shows exactly while a group is set.
TEST_F(GroupDispatchSaveTest, TheConfirmKindsSetTheQuestionAndTheRowShowsOnlyWithAGroup) {
  GroupDispatchConfirmDialog dialog;
  ASSERT_TRUE(RunUntil([] {}, [&] { return !dialog.UpdateLoading(kFrame); }));
  LayoutAnime::LayAniObject* layout = dialog.GetLayout();
  ASSERT_NE(layout, nullptr);
  LayoutAnime::LayAniPackage* package = dialog.GetReadyPackage();
  ASSERT_NE(package, nullptr);
  const char* name = GroupDispatchConfirmDialog::kLayoutName;
  LayoutAnime::LayoutNodeBase* row = package->GetNodeBase(name, "group_situation");
  ASSERT_NE(row, nullptr);
  ASSERT_NE(dialog.GetSituationItem(), nullptr);
  EXPECT_EQ(dialog.GetGroup(), std::nullopt);
  struct Case {
    int32_t kind;
    int32_t messageId;
    bool keepsGroup;
  };
  const Case cases[] = {
      {0, 200730, false}, {1, 200770, true}, {2, 200790, true}, {3, 200800, true},
      {4, 200222, false}, {5, 200222, true}, {-1, 200222, true}};  // unknown kinds change nothing
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    dialog.SetDialogType(0);
    dialog.SetGroup(2);
    dialog.SetKind(c.kind);
    dialog.ApplyToRoot(layout);
    EXPECT_EQ(package->GetNodeText(name, "dialog_message")->GetStringId(), c.messageId);
    EXPECT_EQ(package->GetNodeSwitch(name, "dialog_button_type")->GetSwitchIndex(),
              c.kind >= 0 && c.kind < 5 ? 1 : 0);
    EXPECT_EQ(dialog.GetGroup(), c.keepsGroup ? std::optional<int32_t>(2) : std::nullopt);
    EXPECT_EQ(row->IsVisible(), c.keepsGroup);
  }
  dialog.SetGroup(std::nullopt);
  dialog.ApplyToRoot(layout);
  EXPECT_FALSE(row->IsVisible());
}

}  // namespace
}  // namespace GroupDispatch

namespace GroupDispatch {
namespace {

// The caution dialog drawn, so that its buttons can be clicked.
class CautionOnScreenTest : public LayoutTest::ScreenTest {
 protected:
  void SetUp() override {
    LayoutTest::ScreenTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(LayoutSample::WriteGroupDispatchSaveData(folder_.Root()));
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    started_ = true;
    dialog_ = std::make_unique<GroupDispatchCautionDialog>();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dialog_->UpdateLoading(kFrame)) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  void ReleaseDeviceObjects() override {
    dialog_.reset();
    if (!started_) return;
    DecompressionPool::Stop();
    Memory::Manager::Finalize();
  }
  // One drawn frame of `dt` seconds with the pointer on (x, y) and its
  // first button pressed (`press`) or released.
  void Frame(float x, float y, bool press, bool release, float dt = kFrame) {
    Input::ButtonState buttons{};
    Input::MouseState mouse{};
    mouse.x = x;
    mouse.y = y;
    mouse.triggered = mouse.held = press ? 1 : 0;
    mouse.released = release ? 1 : 0;
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = dt;
    dialog_->Update(param);
    ScreenTest::Frame([&] { dialog_->Draw(); });
  }
  void Click(float x, float y) {
    Frame(x, y, false, false);
    Frame(x, y, true, false);
    Frame(x, y, false, true);
  }

  ScriptTest::DataFolder folder_;
  bool started_ = false;
  std::unique_ptr<GroupDispatchCautionDialog> dialog_;
};

TEST_F(CautionOnScreenTest, AClickedButtonAnswersWithItsResultButNotDuringTheFadeIn) {
  // On the sample layout's left button of a pair (640, 640, 240 x 56).
  constexpr float kLongFrame = 0.2f;
  constexpr float kX = 760.0f;
  constexpr float kY = 668.0f;
  struct Case {
    int32_t kind;
    int32_t result;
  };
  const Case cases[] = {
      {2, Design::kResultDecide},  // OK of OK and Cancel
      {0, 4},                      // Retry of Retry and Cancel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    dialog_->SetKind(c.kind);
    ASSERT_TRUE(dialog_->Open());
    Click(kX, kY);
    EXPECT_FALSE(dialog_->IsOpened()) << "still fading in";
    EXPECT_EQ(dialog_->GetResult(), Design::kResultNone);
    // A long frame ends a fade.
    Frame(0.0f, 0.0f, false, false, kLongFrame);
    ASSERT_TRUE(dialog_->IsOpened());
    Click(kX, kY);
    EXPECT_EQ(dialog_->GetResult(), c.result);
    Frame(0.0f, 0.0f, false, false, kLongFrame);
    ASSERT_FALSE(dialog_->IsShown()) << "closed after its fade-out";
  }
}

}  // namespace
}  // namespace GroupDispatch
