// The dispatch state of the player's groups as the management menu shows
// and controls it: the state forms over the sample package, their confirm
// dialog and save, a real save folder, driven by the pad's buttons and
// the pointer, first through the controller the menu owns and then
// through the menu the scene switch makes.

#include "common/source/module/groupdispatch/groupstate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/groupdispatch/dialogservice.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/groupdispatchdialog.h"
#include "common/source/module/groupdispatch/groupdispatchtask.h"
#include "common/source/module/groupdispatch/observers.h"
#include "common/source/module/groupdispatch/savedataservice.h"
#include "common/source/module/groupdispatch/scrollitems.h"
#include "common/source/module/groupdispatch/testsupport/drawntexts.h"
#include "common/source/module/groupdispatch/testsupport/savesessionteardown.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/client/clientstorage.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "tools/layoutsample/samplelayouts.h"

namespace GroupDispatch {
namespace {

namespace fs = std::filesystem;
namespace client = native::client;

using TaskTest::kFrame;
constexpr int64_t kGroupStateNow = 5000;
using Form = GroupDispatchGroupState;
using Controller = GroupStateController;
using GroupDispatchTest::CollectDrawnTexts;
using GroupDispatchTest::NodeTexts;

// The rules data set with four crewed warship groups, the sample packages
// of the state forms, their rows and dialogs, the texts they show, a real
// save folder and the state observer on a fixed clock.
class GroupStateTest : public RulesTest::RulesFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client::Init());
    SaveLoad::InstallSaveContent();
    Game::ResetAppFlagsForTest();
    RulesTest::RulesFixture::SetUp();
    if (HasFatalFailure()) return;
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    GameFlags::Clear(false);
    folder_.Write(LayoutSample::kGroupDispatchStatePackagePath,
                  LayoutSample::BuildGroupDispatchStatePackage());
    ASSERT_TRUE(LayoutSample::WriteGroupDispatchSaveData(folder_.Root()));
    for (const char* row :
         {kGroupItemLayoutName, kGroupSituationLayoutName, kSituationItemLayoutName})
      folder_.Write(std::string(LayoutAnime::kExternalPackageFolder) + row + ".zip",
                    LayoutSample::BuildExternalPackage(row));
    for (uint16_t group = 0; group < 4; ++group) {
      Military::Member* ship = Pool(0)->allocMember();
      ship->setMachine(NewMachine(RulesTest::kShip), false, nullptr, false);
      ship->setCharacter(NewCharacter(RulesTest::kCrew), 0, false);
      ASSERT_TRUE(Pool(0)->getGroup(group)->setWarship(ship));
      Briefing::GroupRecords::SetGroupRecordName(group, ("Wing " + std::to_string(group)).c_str());
    }
    folder_.Write(
        "data/language/japanese/messagestring.tbl",
        LanguageTest::BuildTable({{Controller::kAbortMessage, "Recall?"},
                                  {Controller::kAbortWithItemsMessage, "Recall, items lost?"},
                                  {Controller::kSortieCancelMessage, "No sortie?"},
                                  {LayoutSample::kGroupDispatchRecallTextId, "Recall"},
                                  {LayoutSample::kGroupDispatchReportTextId, "Report"},
                                  {LayoutSample::kGroupDispatchSortieCancelTextId, "No sortie"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    // The labels' message ids are read through the common data's table.
    CommonDataManager::Initialize();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    SetStateObserverClock([] { return std::optional<int64_t>(kGroupStateNow); });
    GroupDispatchStartGroup() = -1;
  }
  void TearDown() override {
    controller_.reset();
    SetStateObserverClock(nullptr);
    for (int group = 0; group < 4; ++group) ClearDispatch(group);
    GroupDispatchStartGroup() = -1;
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Release();
    DecompressionPool::Stop();
    Memory::Manager::Finalize();
    RulesTest::RulesFixture::TearDown();
    GroupDispatchTest::EndSaveSession();
  }

  // Group `group` out until after now (`items` used), or back.
  static void SendOut(int group, int32_t items = 0) {
    WriteDispatch(group, 100, 1, kGroupStateNow - 100, kGroupStateNow + 100, items);
  }
  static void SendBack(int group) {
    WriteDispatch(group, 100, 1, kGroupStateNow - 200, kGroupStateNow - 100, 0);
  }

  // The controller as the menu starts it, loaded, with every form shown.
  void StartController() {
    controller_ = std::make_unique<Controller>();
    controller_->Start();
    ASSERT_TRUE(
        testsupport::RunFramesUntil([&] { return !controller_->UpdateLoading(kFrame); }, [] {}));
    for (int group = 0; group < 4; ++group) controller_->SetVisible(group, true);
    for (int i = 0; i < 3; ++i) Frame();
  }
  // One frame of the menu's use: update (with these buttons newly
  // pressed) and draw; the save's worker threads get a moment.
  bool Frame(uint32_t pressed = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.repeat = buttons.held = pressed;
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    const bool took = controller_->Update(param);
    controller_->Draw();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    return took;
  }
  bool RunUntil(const std::function<bool()>& done) {
    return testsupport::RunFramesUntil(
        done, [&] { Frame(); }, std::chrono::seconds(60));
  }
  GroupDispatchConfirmDialog& Confirm() const { return controller_->GetConfirmDialog(); }
  // Waits until the confirm dialog takes its answer, then gives it.
  bool Answer(uint32_t button) {
    if (!RunUntil([&] { return Confirm().IsOpened(); })) return false;
    Frame(button);
    return true;
  }
  static std::string MainSavePath() { return client::CloudFolder() + "/SaveData/savedata0.dat"; }

  testsupport::TempDataHome home_;
  std::unique_ptr<Controller> controller_;
};

// What the highlighted form of each state shows and what its buttons ask:
// a group out offers the recall, a group back the recall and the report,
// a group set for a sortie only the sortie cancel, and a group home that
// is not set for a sortie shows nothing and takes nothing. A form that is
// not highlighted takes no button.
TEST_F(GroupStateTest, EachStateOffersItsCommandsToItsButtons) {
  struct Case {
    const char* name;
    std::function<void()> state;
    bool sortie;
    std::vector<std::string> commands;
    uint32_t button;
    int32_t result;
    int32_t message;                 // the confirm dialog's question, 0: none opens
    const char* question = nullptr;  // its text
    bool showsGroup = false;         // the question shows the group's row
  };
  const Case cases[] = {
      {"out, recall",
       [] { SendOut(1); },
       false,
       {"Recall"},
       Form::kAbortButton,
       Controller::kAsked,
       Controller::kAbortMessage,
       "Recall?",
       true},
      {"out with items",
       [] { SendOut(1, 2); },
       false,
       {"Recall"},
       Form::kAbortButton,
       Controller::kAsked,
       Controller::kAbortWithItemsMessage,
       "Recall, items lost?",
       true},
      {"out, report refused",
       [] { SendOut(1); },
       false,
       {"Recall"},
       Form::kReportButton,
       Controller::kNone,
       0},
      {"back, report",
       [] { SendBack(1); },
       false,
       {"Recall", "Report"},
       Form::kReportButton,
       Controller::kReportAsked,
       0},
      {"back, recall",
       [] { SendBack(1); },
       false,
       {"Recall", "Report"},
       Form::kAbortButton,
       Controller::kAsked,
       Controller::kAbortMessage,
       "Recall?",
       true},
      {"sortie",
       [] {},
       true,
       {"No sortie"},
       Form::kAbortButton,
       Controller::kAsked,
       Controller::kSortieCancelMessage,
       "No sortie?"},
      {"home", [] {}, false, {}, Form::kAbortButton, Controller::kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearDispatch(1);
    c.state();
    StartController();
    ASSERT_FALSE(HasFatalFailure());
    controller_->SetSortie(1, c.sortie);
    controller_->SetHighlight(1);
    Frame();
    std::vector<std::string> commands;
    for (const char* node :
         {"abort_button_text", "return_report_button_text", "sortie_cancel_button_text"})
      for (const std::string& text :
           NodeTexts(CollectDrawnTexts([&] { controller_->Draw(); }), node))
        commands.push_back(text);
    EXPECT_EQ(commands, c.commands);
    controller_->SetHighlight(0);
    Frame(c.button);
    EXPECT_EQ(controller_->GetResult(), Controller::kNone) << "form 0 is highlighted";
    controller_->SetHighlight(1);
    Frame(c.button);
    EXPECT_EQ(controller_->GetResult(), c.result);
    if (c.result != Controller::kNone) {
      EXPECT_EQ(controller_->GetResultGroup(), std::optional<int32_t>(1));
    }
    EXPECT_EQ(controller_->GetDialogService()->IsCurrent("confirm"), c.message != 0);
    if (c.message != 0) {
      EXPECT_EQ(Confirm().GetMessageId(), c.message);
      EXPECT_EQ(Confirm().GetGroup(), c.showsGroup ? std::optional<int32_t>(1) : std::nullopt);
      // The question draws its text, and the group's row with its name
      // only when it asks about the group.
      ASSERT_TRUE(RunUntil([&] { return Confirm().IsOpened(); }));
      const std::vector<LayoutAnime::DrawnText> drawn =
          CollectDrawnTexts([&] { Confirm().Draw(); });
      EXPECT_EQ(NodeTexts(drawn, "dialog_message"), std::vector<std::string>{c.question});
      EXPECT_EQ(NodeTexts(drawn, "group_name_text"),
                c.showsGroup ? std::vector<std::string>{"Wing 1"} : std::vector<std::string>{});
    }
    controller_.reset();
  }
}

// Recalling a group: while the question is open no form takes a button
// and the controller reports itself busy; a no leaves the dispatch as it
// was, a yes clears it and saves the campaign, after which the controller
// is idle again.
TEST_F(GroupStateTest, ARecallAnsweredYesClearsTheDispatchAndSaves) {
  SendOut(2, 1);
  StartController();
  controller_->SetHighlight(2);
  Frame(Form::kAbortButton);
  ASSERT_TRUE(controller_->GetDialogService()->IsCurrent("confirm"));
  EXPECT_TRUE(Frame(Form::kAbortButton)) << "busy while the question is open";
  EXPECT_TRUE(controller_->IsBusy());
  ASSERT_TRUE(Answer(Input::kCancel));
  ASSERT_TRUE(RunUntil([&] { return !controller_->IsBusy(); }));
  EXPECT_TRUE(IsGroupDispatched(2)) << "a no keeps the group out";
  EXPECT_EQ(GetDispatchItemsUsed(2), 1);
  EXPECT_FALSE(fs::exists(MainSavePath()));

  Frame(Form::kAbortButton);
  ASSERT_TRUE(Answer(Input::kConfirm));
  EXPECT_TRUE(controller_->IsBusy()) << "saving";
  ASSERT_TRUE(RunUntil([&] { return !controller_->IsBusy(); }));
  EXPECT_FALSE(IsGroupDispatched(2));
  EXPECT_TRUE(fs::exists(MainSavePath()));
  EXPECT_TRUE(CollectDrawnTexts([&] { controller_->Draw(); }).empty()) << "the form has gone";
  EXPECT_TRUE(RunUntil([&] { return !Frame(); })) << "idle again";
  EXPECT_EQ(controller_->GetResult(), Controller::kNone);
}

// A sortie cancel agreed to gives result 3 for one frame; refused, never.
TEST_F(GroupStateTest, ASortieCancelAgreedToReportsOnce) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    StartController();
    controller_->SetSortie(0, true);
    Frame(Form::kAbortButton);
    ASSERT_TRUE(Answer(yes ? Input::kConfirm : Input::kCancel));
    std::vector<int32_t> results;
    for (int i = 0; i < 90; ++i) {
      Frame();
      if (controller_->GetResult() == Controller::kSortieCancelled)
        results.push_back(controller_->GetResult());
    }
    EXPECT_EQ(results,
              yes ? std::vector<int32_t>{Controller::kSortieCancelled} : std::vector<int32_t>{});
    controller_.reset();
  }
}

// Without its package the controller still loads to an end, and its forms
// show nothing.
TEST_F(GroupStateTest, WithoutItsPackageTheFormsStayEmpty) {
  fs::remove(folder_.Root() + "/" + LayoutSample::kGroupDispatchStatePackagePath);
  SendOut(0);
  StartController();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(Frame(Form::kAbortButton));
  EXPECT_TRUE(CollectDrawnTexts([&] { controller_->Draw(); }).empty());
}

// The management menu the scene switch opens, with group dispatch's
// panel installed: the forms of the groups out and back stand under the
// summary; the right key takes the highlight to the group back, whose
// report (key 0x2) leaves the menu for the dispatch scene on that group.
// A click on the recall of the group out asks; the confirm key answers
// the question, not the menu under it, and the group is recalled and
// saved.
class GroupStateMenuTest : public GroupStateTest {
 protected:
  void SetUp() override {
    GroupStateTest::SetUp();
    if (HasFatalFailure()) return;
    for (const auto& [path, zip] :
         {std::pair{LayoutSample::kBriefingTopPackagePath, LayoutSample::BuildBriefingTopPackage()},
          std::pair{LayoutSample::kProductPackagePath, LayoutSample::BuildProductPackage()},
          std::pair{LayoutSample::kBriefingRoomPackagePath,
                    LayoutSample::BuildBriefingRoomPackage()},
          std::pair{LayoutSample::kGroupDispatchGroupDisplayerPackagePath,
                    LayoutSample::BuildGroupDispatchGroupDisplayerPackage()}})
      folder_.Write(path, zip);
    // Drawn on a window, so that the buttons are hit where they are drawn.
    display_ = std::make_unique<LayoutTest::Screen>();
    ASSERT_TRUE(display_->Open()) << "no graphics device";
    briefingFactory_ = Scene::GetFactory(Scene::kBriefingRoom);
    dispatchFactory_ = Scene::GetFactory(Scene::kGroupDispatch);
    BriefingRoom::RegisterScenes();
    RegisterScenes();
  }
  void TearDown() override {
    menu_.reset();
    // The menu has let go of its device objects: the window may close.
    if (display_ != nullptr) display_->Close();
    display_.reset();
    BriefingRoom::SetMenuPanelFactory(nullptr);
    Scene::SetFactory(Scene::kBriefingRoom, briefingFactory_);
    Scene::SetFactory(Scene::kGroupDispatch, dispatchFactory_);
    GroupStateTest::TearDown();
  }
  void OpenMenu() {
    menu_.reset(Scene::GetFactory(Scene::kBriefingRoom)());
    menu_->Start();
  }
  BriefingRoom::BriefingRoomTask& Menu() const {
    return dynamic_cast<BriefingRoom::BriefingRoomTask&>(*menu_);
  }
  // One frame of the menu with these keys newly pressed; the texts and
  // buttons it drew.
  void MenuFrame(uint32_t pressed = 0) {
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    Step(pressed, mouse);
  }
  // The pointer at (x, y) with `pressed` buttons newly down, `released`
  // let go.
  void PointerFrame(float x, float y, uint32_t pressed, uint32_t released) {
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    mouse.x = x;
    mouse.y = y;
    mouse.triggered = mouse.held = pressed;
    mouse.released = released;
    Step(0, mouse);
  }
  // As the game's loop runs a frame: the layout engine takes the pointer,
  // the task updates with the pad's buttons and draws.
  void Step(uint32_t pressed, const Input::MouseState& mouse) {
    LayoutAnime::GetGlobalManager().Update(kFrame, mouse);
    Input::ButtonState buttons{};
    buttons.triggered = buttons.repeat = buttons.held = pressed;
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    menu_->Update(param);
    Observe();
  }
  void Observe() {
    drawn_.clear();
    buttons_.clear();
    LayoutAnime::SetTextDrawObserver(
        [this](const LayoutAnime::DrawnText& t) { drawn_.push_back(t); });
    LayoutAnime::SetButtonDrawObserver(
        [this](const LayoutAnime::DrawnButton& b) { buttons_.push_back(b); });
    LayoutTest::Screen::Frame([this] { menu_->Draw(); });
    LayoutAnime::SetTextDrawObserver(nullptr);
    LayoutAnime::SetButtonDrawObserver(nullptr);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  bool MenuUntil(const std::function<bool()>& done) {
    return testsupport::RunFramesUntil(
        done, [&] { MenuFrame(); }, std::chrono::seconds(60));
  }
  // The drawn place of a button of a layout: the n-th drawn.
  std::optional<LayoutAnime::DrawnButton> Drawn(const std::string& layout, const std::string& node,
                                                size_t n = 0) const {
    for (const LayoutAnime::DrawnButton& b : buttons_)
      if (b.layout == layout && b.node == node && n-- == 0) return b;
    return std::nullopt;
  }

  std::unique_ptr<LayoutTest::Screen> display_;
  Scene::Factory briefingFactory_;
  Scene::Factory dispatchFactory_;
  std::unique_ptr<BaseTaskHandler> menu_;
  std::vector<LayoutAnime::DrawnText> drawn_;
  std::vector<LayoutAnime::DrawnButton> buttons_;
};

TEST_F(GroupStateMenuTest, TheMenuShowsTheStatesAndLeavesForTheReportOfAGroupBack) {
  SendOut(1);
  SendBack(3);
  OpenMenu();
  ASSERT_TRUE(MenuUntil([&] {
    return NodeTexts(drawn_, "abort_button_text").size() == 2 &&
           !NodeTexts(drawn_, "MenuName").empty();
  })) << "the recall of both groups beside the menu";
  EXPECT_EQ(NodeTexts(drawn_, "return_report_button_text"), (std::vector<std::string>{"Report"}));
  // Under the summary, one under the other, the group out first, once the
  // rows have slid to their places (two frames drawn them at one place; a
  // loaded machine's frames may still catch them on the way).
  std::optional<LayoutAnime::DrawnButton> out, back;
  ASSERT_TRUE(MenuUntil([&] {
    const auto nowOut = Drawn(Form::kWorkingLayout, "abort_button");
    const auto nowBack = Drawn(Form::kReturnedLayout, "abort_button");
    const bool settled = out.has_value() && back.has_value() && nowOut.has_value() &&
                         nowBack.has_value() && out->top == nowOut->top &&
                         back->top == nowBack->top;
    out = nowOut;
    back = nowBack;
    return settled;
  })) << "the recall buttons come to rest";
  EXPECT_LT(out->bottom, back->top);
  MenuFrame(Form::kReportButton);
  EXPECT_EQ(menu_->GetEndState(), 0) << "the group out is highlighted: no report";
  MenuFrame(Input::kRight);
  MenuFrame(Form::kReportButton);
  EXPECT_NE(menu_->GetEndState(), 0);
  EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultGroupDispatch);
  EXPECT_EQ(GroupDispatchStartGroup(), 3);
  EXPECT_TRUE(IsGroupDispatched(3)) << "reported by the dispatch scene";
}

TEST_F(GroupStateMenuTest, AClickOnARecallAsksAndTheAnswerStaysWithTheQuestion) {
  SendOut(0);
  SendOut(2);
  OpenMenu();
  ASSERT_TRUE(MenuUntil([&] {
    return Drawn(Form::kWorkingLayout, "abort_button", 1).has_value() &&
           !NodeTexts(drawn_, "MenuName").empty();
  }));
  // The second group's recall, where it is drawn: the pointer entering it
  // takes the highlight there, the click asks.
  const LayoutAnime::DrawnButton recall = *Drawn(Form::kWorkingLayout, "abort_button", 1);
  const float x = (recall.left + recall.right) / 2.0f;
  const float y = (recall.top + recall.bottom) / 2.0f;
  PointerFrame(x, y, 0, 0);
  PointerFrame(x, y, Input::kFirstPointer, 0);
  PointerFrame(x, y, 0, Input::kFirstPointer);
  ASSERT_TRUE(MenuUntil([&] { return !NodeTexts(drawn_, "dialog_message").empty(); }))
      << "the question shows";
  EXPECT_EQ(NodeTexts(drawn_, "dialog_message"), (std::vector<std::string>{"Recall?"}));
  for (int i = 0; i < 30; ++i) MenuFrame();
  MenuFrame(Input::kConfirm);
  ASSERT_TRUE(MenuUntil([&] { return !IsGroupDispatched(2); }));
  EXPECT_TRUE(IsGroupDispatched(0)) << "only the group clicked";
  ASSERT_TRUE(MenuUntil([&] { return fs::exists(MainSavePath()) && !IsGroupDispatched(2); }));
  for (int i = 0; i < 30; ++i) MenuFrame();
  EXPECT_EQ(Menu().GetTask(BriefingRoom::kScreenProductUnit), nullptr)
      << "the menu's first entry did not open under the question";
  EXPECT_EQ(menu_->GetEndState(), 0);
  EXPECT_EQ(NodeTexts(drawn_, "abort_button_text").size(), 1u) << "one group out is left";
}

}  // namespace
}  // namespace GroupDispatch
