// The group dispatch scene as the scene switch makes it, over the sample
// scene package, its dialogs and save process, a real save folder and a
// small mission table, driven by the player's buttons and clicks.

#include "common/source/module/groupdispatch/groupdispatchtask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/generalimage.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/groupdispatch/dialogservice.h"
#include "common/source/module/groupdispatch/dispatchmodel.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/dispatchreport.h"
#include "common/source/module/groupdispatch/groupdispatchdatagrid.h"
#include "common/source/module/groupdispatch/groupdispatchdialog.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/module/groupdispatch/missionboard.h"
#include "common/source/module/groupdispatch/observers.h"
#include "common/source/module/groupdispatch/resultform.h"
#include "common/source/module/groupdispatch/rewarditem.h"
#include "common/source/module/groupdispatch/savedataservice.h"
#include "common/source/module/groupdispatch/scrollitems.h"
#include "common/source/module/groupdispatch/settingforms.h"
#include "common/source/module/groupdispatch/testsupport/savesessionteardown.h"
#include "common/source/module/groupdispatch/whatsnewform.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/input.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/buttonclick.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/platform/window.h"
#include "native/client/clientstorage.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/inputevents.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/layoutsample/zipwriter.h"

namespace GroupDispatch {
namespace {

namespace fs = std::filesystem;
namespace client = native::client;

using TaskTest::kFrame;
constexpr int64_t kNow = 1768003200;  // 2026-01-10 00:00 UTC, a Saturday
using VM = GroupDispatchViewModel;
using Announce = GroupDispatchAchievementAnnounce;
// The level label of the result form's member rows.
constexpr uint32_t kLevelLabelMessage = 108565;

// Missions 10, 11 and 12 on keys of their own, 120 minutes each, paying
// capital 5 and experience 10 (hundreds); 13 a weekday mission of Mondays
// only (closed today).
class GroupDispatchSceneTest : public RulesTest::RulesFixture {
 protected:
  std::map<Database::Table, std::string> Data() override {
    std::map<Database::Table, std::string> tables = RulesTest::Tables();
    using Mission = Database::GroupSendingMission;
    const uint16_t ids[] = {10, 11, 12, 13};
    const size_t count = std::size(ids);
    DatabaseTest::Image t = DatabaseTest::TableHeader(Database::kGroupSendingMissionList, 12);
    t.S32(8, static_cast<int32_t>(count));
    const size_t end = 12 + Mission::kSize * count;
    for (size_t i = 0; i < count; ++i) {
      const size_t at = 12 + Mission::kSize * i;
      t.S32(at, 1000).S32(at + 4, 400).U16(at + 70, ids[i]).U16(at + 72, ids[i]);
      t.U16(at + 74, static_cast<uint16_t>(i + 1));  // its name: mission text i + 1
      t.U16(at + 78, ids[i] == 10 ? firstMinutes_ : 120)
          .U8(at + 87, 6)
          .S32(at + 16, 5)
          .U16(at + 80, 10);
      for (size_t list : {8, 20, 28, 36, 44, 52})
        t.S32(at + list, static_cast<int32_t>(end - at)).S32(at + list + 4, 0);
      if (ids[i] == 13) t.U8(at + 86, 1).S32(at + 56, 1);  // one weekday byte: Sunday (0)
    }
    t.U8(end, 0);
    if (cumulative_) {
      // Mission 11 (400 full points) becomes a cumulative one with two
      // rewards: 3 items at the first completion, 5 items at 50 %.
      // Further rewards, when asked for: 6, 7, ... items at 60 %, 70 %, ...
      const size_t at = 12 + Mission::kSize;
      const size_t rewards = end + 4;
      t.U8(at + 86, 5)
          .S32(at + 20, static_cast<int32_t>(rewards - at))
          .S32(at + 24, 2 + furtherRewards_);
      t.S32(rewards + 4, 3).U8(rewards + 8, 0).U8(rewards + 9, 4);
      t.S32(rewards + 16, 5).U8(rewards + 20, 50).U8(rewards + 21, 4).U8(rewards + 23, 0);
      for (int32_t k = 0; k < furtherRewards_; ++k) {
        const size_t entry = rewards + 12 * static_cast<size_t>(2 + k);
        t.S32(entry + 4, 6 + k)
            .U8(entry + 8, static_cast<uint8_t>(60 + 10 * k))
            .U8(entry + 9, 4)
            .U8(entry + 11, 0);
      }
    }
    if (extraItems_ > 0) {
      // Mission 11 rolls that many time-shortening items, every roll a hit.
      const size_t at = 12 + Mission::kSize;
      t.U8(at + 88, extraItems_).U8(at + 89, static_cast<uint8_t>(-100));
    }
    if (bigReward_) {
      // Mission 11 surely brings back one machine, by default of size
      // class 5 (not for a cumulative mission: the list takes the place of
      // its rewards).
      const size_t at = 12 + Mission::kSize;
      const size_t reward = end + 4;
      t.S32(at + 28, static_cast<int32_t>(reward - at)).S32(at + 32, 1);
      t.Id(reward, rewardMachine_)
          .U8(reward + 8, static_cast<uint8_t>(-100))
          .U8(reward + 9, 1)
          .U16(reward + 10, 0);
    }
    tables[Database::kGroupSendingMissionList] = t.Bytes();
    return tables;
  }

  void SetUp() override {
    ASSERT_TRUE(client::Init());
    SaveLoad::InstallSaveContent();
    Game::ResetAppFlagsForTest();
    // The mission names (texts 1 to 4), found by the mission table as it
    // loads.
    folder_.Write(
        "data/language/japanese/MiscData.tbl",
        LanguageTest::BuildTable({{0, ""}, {1, "Orbit"}, {2, "Belt"}, {3, "Moon"}, {4, "Dock"}}));
    ASSERT_TRUE(Language::LoadTable("MiscData"));
    // The machines' names, when a fixture wrote them, are found by the
    // machine table as it loads.
    if (fs::exists(fs::path(folder_.Root()) / "data/language/japanese/MachineSpecList.tbl")) {
      ASSERT_TRUE(Language::LoadTable("MachineSpecList"));
    }
    RulesTest::RulesFixture::SetUp();
    if (HasFatalFailure()) return;
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    GameFlags::Clear(false);
    // Group 0 of the player is a crewed warship group.
    Military::Member* ship = Pool(0)->allocMember();
    ship->setMachine(NewMachine(RulesTest::kShip), false, nullptr, false);
    ship->setCharacter(NewCharacter(RulesTest::kCrew), 0, false);
    ASSERT_TRUE(Pool(0)->getGroup(0)->setWarship(ship));
    folder_.Write(
        "data/language/japanese/messagestring.tbl",
        LanguageTest::BuildTable({{static_cast<uint32_t>(GetGroupHeadingId(0)), "Group 1"},
                                  {static_cast<uint32_t>(GetGroupHeadingId(1)), "Group 2"},
                                  {static_cast<uint32_t>(GetGroupHeadingId({})), "No group"},
                                  {kLevelLabelMessage, "Lv"},
                                  {VM::kConfirmStart, "Send?"},
                                  {GroupDispatchItemDialog::kMessageId, "Use %s items?"},
                                  {GroupDispatchResultForm::kReturnMessage, "Back from %s %d"},
                                  {Announce::kFirstCompletionMessage, "First"},
                                  {Announce::kItemsMessage, "%d items"},
                                  {RewardItem::kItemsMessage, "Items x%d"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    ASSERT_TRUE(LayoutSample::WriteGroupDispatchSaveData(folder_.Root()));
    for (const char* row : {kGroupItemLayoutName, kGroupSituationLayoutName, kMissionItemLayoutName,
                            kSituationItemLayoutName, LayoutSample::kScrollBarLayoutName,
                            "Xmark_button", "cursor_anime"})
      folder_.Write(std::string(LayoutAnime::kExternalPackageFolder) + row + ".zip",
                    LayoutSample::BuildExternalPackage(row));
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{"sa00010.hqa", "HQA-decide"},
                                                                   {"sa00040.hqa", "HQA-back"},
                                                                   {"sa00070.hqa", "HQA-refuse"},
                                                                   {"sa00080.hqa", "HQA-page"},
                                                                   {"sa00130.hqa", "HQA-count"},
                                                                   {"sa00140.hqa", "HQA-move"},
                                                                   {"sa00230.hqa", "HQA-reward"},
                                                                   {"sa00240.hqa", "HQA-named"}}));
    Sound::LoadSystemBank();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    SetStateObserverClock([this] { return clock_; });
    GetRememberedSelection() = {};
    GroupDispatchStartGroup() = -1;
  }
  void TearDown() override {
    unsetenv("TAVIS_CLIENT_LOGGED_ON");
    if (task_ != nullptr) task_->End();
    task_.reset();
    // The scene has let go of its device objects: the window may close.
    if (display_ != nullptr) display_->Close();
    display_.reset();
    Scene::SetFactory(Scene::kGroupDispatch, nullptr);
    SetStateObserverClock(nullptr);
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Sound::Finalize();
    DecompressionPool::Stop();
    Memory::Manager::Finalize();
    RulesTest::RulesFixture::TearDown();
    GroupDispatchTest::EndSaveSession();
    // Installed by the scenes' registration.
    BriefingRoom::SetMenuPanelFactory(nullptr);
  }

  // The scene as the switch creates it after the top menu's row.
  void StartScene(bool withPackage = true) {
    if (withPackage) {
      ASSERT_TRUE(LayoutSample::WriteGroupDispatchSceneData(folder_.Root()));
    }
    RegisterScenes();
    Scene::Factory factory = Scene::GetFactory(Scene::kGroupDispatch);
    ASSERT_NE(factory, nullptr);
    task_.reset(dynamic_cast<GroupDispatchTask*>(factory()));
    ASSERT_NE(task_, nullptr);
    task_->Start();
  }
  VM& Scene() { return task_->GetViewModel(); }

  // One frame with these buttons newly pressed (and the pointer's).
  void Frame(uint32_t pressed = 0, uint32_t pointer = 0) {
    // On a window each frame is drawn and ended as the game's loop ends a
    // frame no one sees (no picture is read).
    if (display_ != nullptr) {
      LayoutTest::Screen::UnseenFrame(
          [&] { testsupport::RunScreenFrame(*task_, kFrame, pressed, pointer); });
    } else {
      testsupport::RunScreenFrame(*task_, kFrame, pressed, pointer);
    }
    Sound::Update(kFrame);
    // The save tasks' worker threads get a moment.
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  // One frame with these pad masks and this pointer record as they are,
  // e.g. a direction held and repeating without a new press, or a wheel
  // turn.
  void FrameWith(const Input::ButtonState& buttons, Input::MouseState mouse) {
    LayoutAnime::GetGlobalManager().Update(kFrame, mouse);
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    task_->Update(param);
    if (display_ != nullptr) {
      LayoutTest::Screen::UnseenFrame([this] { task_->Draw(); });
    } else {
      task_->Draw();
    }
    Sound::Update(kFrame);
  }
  bool RunUntil(const std::function<bool()>& done) {
    return testsupport::RunFramesUntil(
        done, [&] { Frame(); }, std::chrono::seconds(60));
  }
  // The screen once it takes the player's input in a state.
  bool AwaitInput(int32_t state) {
    const bool ok = RunUntil([&] {
      return Scene().GetState() == state && Scene().GetScreenFade() == 0.0f &&
             Scene().GetHelpId() >= 0 && Scene().IsTakingInput();
    });
    if (!ok)
      ADD_FAILURE() << "state " << Scene().GetState() << " fade " << Scene().GetScreenFade()
                    << " help " << Scene().GetHelpId() << " bound " << Scene().IsBound();
    return ok;
  }
  // The result form on `page`, with its page change and count-up done.
  bool AwaitPage(int32_t page) {
    const GroupDispatchResultForm& form = Scene().GetResultForm();
    const bool ok = RunUntil([&] {
      return form.IsOpened() && form.GetPage() == page && !form.IsInTransition() &&
             !form.GetExperienceReport().IsFading() && !form.GetRewardReport().IsFading() &&
             !form.GetAchievementReport().IsFading();
    });
    if (!ok) ADD_FAILURE() << "page " << form.GetPage() << " awaited " << page;
    return ok;
  }
  GroupDispatchDialogBase* Dialog(const char* name) {
    return dynamic_cast<GroupDispatchDialogBase*>(Scene().GetDialogService()->Find(name));
  }
  // The group whose row the confirm dialog shows.
  std::optional<int32_t> ConfirmGroup() {
    return dynamic_cast<GroupDispatchConfirmDialog&>(*Dialog("confirm")).GetGroup();
  }
  // Waits until the dialog can be answered, then answers it.
  bool Answer(const char* name, uint32_t button) {
    if (!RunUntil([&] { return Dialog(name)->IsOpened() && Dialog(name)->IsReady(); }))
      return false;
    for (int i = 0; i < 30; ++i) Frame();  // its fade-in
    Frame(button);
    return true;
  }
  // The texts one frame draws, by layout and node.
  struct DrawnTexts {
    std::vector<LayoutAnime::DrawnText> texts;
    std::vector<std::string> All(const std::string& layout, const std::string& node) const {
      std::vector<std::string> found;
      for (const LayoutAnime::DrawnText& t : texts)
        if (t.layout == layout && t.node == node) found.push_back(t.text);
      return found;
    }
    bool Shows(const std::string& layout, const std::string& node) const {
      return !All(layout, node).empty();
    }
  };
  DrawnTexts Draw() {
    DrawnTexts drawn;
    LayoutAnime::SetTextDrawObserver(
        [&drawn](const LayoutAnime::DrawnText& t) { drawn.texts.push_back(t); });
    Frame();
    LayoutAnime::SetTextDrawObserver(nullptr);
    return drawn;
  }
  std::vector<uint16_t> ListedIds() {
    std::vector<uint16_t> ids;
    for (const MissionRow& row : Scene().GetMissions()) ids.push_back(row.first.GetId());
    return ids;
  }
  static std::string SavePath(int slot) {
    return client::CloudFolder() + "/SaveData/savedata" + std::to_string(slot) + ".dat";
  }
  // Sends the group of the model to the selected mission through the
  // dispatch setting: decide the mission, step to the first free group,
  // cursor to the start, decide, yes.
  void ChooseMissionAndGroup() {
    Frame(Input::kConfirm);
    ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
    ChooseFirstGroup();
    if (HasFatalFailure()) return;
    EXPECT_EQ(Scene().GetModel().GetGroup(), std::optional<int32_t>(0));
    Frame(Input::kDown);
    Frame(Input::kDown);
    EXPECT_EQ(Scene().GetSettingCursor(), 2);
    EXPECT_EQ(Scene().GetHelpId(), 6030);
  }

  // A form of the scene once it is fully opened and takes input.
  bool AwaitOpened(const Design::Form& form) {
    return RunUntil([&] { return form.IsOpened(); });
  }
  // Decide on the setting's group row opens the group setting form, whose
  // cursor stands on row 0; decide there chooses group 0 and closes it.
  void ChooseFirstGroup() {
    Frame(Input::kConfirm);
    ASSERT_TRUE(AwaitOpened(Scene().GetGroupSettingForm()));
    Frame(Input::kConfirm);
    ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  }
  // Whether the group setting form's organise button, drawn in a frame,
  // takes clicks.
  bool OrganiseTakesThePointer() {
    bool acts = false;
    LayoutAnime::SetButtonDrawObserver([&acts](const LayoutAnime::DrawnButton& drawn) {
      if (drawn.node == "organize_group_button") acts = drawn.acts;
    });
    Frame();
    LayoutAnime::SetButtonDrawObserver(nullptr);
    return acts;
  }
  GroupDispatchItemDialog* ItemDialog() {
    return dynamic_cast<GroupDispatchItemDialog*>(Scene().GetDialogService()->Find("item"));
  }
  // The texts one frame draws of a form's layout.
  std::vector<std::string> FormTexts(const DrawnTexts& drawn, const char* node) {
    return drawn.All(GroupDispatchItemSettingForm::kLayoutName, node);
  }

  testsupport::TempDataHome home_;
  // The duration of mission 10.
  uint16_t firstMinutes_ = 120;
  bool cumulative_ = false;
  uint8_t extraItems_ = 0;
  bool bigReward_ = false;
  Database::SpecId rewardMachine_ = RulesTest::kBig;
  int32_t furtherRewards_ = 0;
  // A window the frames are rendered on, when a test opens one.
  std::unique_ptr<LayoutTest::Screen> display_;
  std::optional<int64_t> clock_ = kNow;
  std::unique_ptr<GroupDispatchTask> task_;
};

TEST_F(GroupDispatchSceneTest, OpensOnTodaysMissionsStepsThroughThemAndLeavesOnCancel) {
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  bgm.SetCrossfade(false, 0.5f);
  GroupDispatchStartGroup() = 2;
  StartScene();
  EXPECT_EQ(Scene().GetModel().GetGroup(), std::optional<int32_t>(2)) << "the start group";
  EXPECT_TRUE(bgm.IsCrossfade()) << "music changes cross-fade while the scene runs";
  EXPECT_EQ(bgm.CrossfadeTime(), VM::kCrossfadeSeconds);
  EXPECT_EQ(Scene().GetScreenFade(), 1.0f) << "black until loaded";
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  EXPECT_EQ(Scene().GetHelpId(), VM::kHelpMissionList);
  EXPECT_EQ(ListedIds(), (std::vector<uint16_t>{10, 11, 12})) << "the Sunday mission is shut";
  EXPECT_EQ(Briefing::OperationsStatusBuffer::GetState(13), 0);
  EXPECT_EQ(GetLastRefreshTime(), kNow);
  EXPECT_EQ(Scene().GetSelectedMission(), std::optional<uint16_t>(10));

  // Down steps and wraps only on a fresh press; up wraps back.
  struct Step {
    uint32_t button;
    uint16_t selected;
  };
  for (const Step& s : {Step{Input::kDown, 11}, Step{Input::kDown, 12}, Step{Input::kDown, 10},
                        Step{Input::kUp, 12}, Step{Input::kUp, 11}}) {
    SoundTest::TakePlayedEffects();
    Frame(s.button);
    EXPECT_EQ(Scene().GetSelectedMission(), std::optional<uint16_t>(s.selected));
    EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00140.hqa"});
  }

  // The header's return button leaves like cancel: the list closes, the
  // screen goes black, the selection is remembered and the scene ends.
  SoundTest::TakePlayedEffects();
  LayoutTest::ClickButton(Scene().GetPackage(), VM::kLayoutNames[VM::kTop], "return_button");
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
  ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != 0; }));
  EXPECT_EQ(Scene().GetState(), VM::kLeft);
  EXPECT_EQ(Scene().GetScreenFade(), 1.0f);
  EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultDefault);
  EXPECT_EQ(Scene::NextScene(Scene::kGroupDispatch, Scene::GetSceneResultCode(), 0),
            Scene::kTopMenu);
  EXPECT_EQ(GetRememberedSelection().mission, std::optional<uint16_t>(11));
  task_->End();
  task_.reset();
  EXPECT_FALSE(bgm.IsCrossfade()) << "the music settings of before";
  EXPECT_EQ(bgm.CrossfadeTime(), 0.5f);

  // The next visit selects the remembered mission again.
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  EXPECT_EQ(Scene().GetSelectedMission(), std::optional<uint16_t>(11));
}

// Each open mission shows on a row of its own with its name and time, and
// nothing past the list's end; the detail, the dispatch setting and the
// dispatched groups show only once opened, and the setting shows dashes,
// not a time and a rate, for what is not chosen yet.
TEST_F(GroupDispatchSceneTest, TheListShowsEachMissionAndThePanelsOnlyOnceOpened) {
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  DrawnTexts drawn = Draw();
  EXPECT_EQ(drawn.All(kMissionItemLayoutName, "list_name_text"),
            (std::vector<std::string>{"Orbit", "Belt", "Moon"}));
  EXPECT_EQ(drawn.All(kMissionItemLayoutName, "list_time_number"),
            std::vector<std::string>(3, FormatDuration(120 * 60)));
  for (const char* closed : {"mission_detail01_name_text", "setting_start_button_text"})
    EXPECT_FALSE(drawn.Shows(VM::kLayoutNames[VM::kTop], closed)) << closed;
  EXPECT_FALSE(drawn.Shows(VM::kLayoutNames[VM::kSituation], "return_report_button_text"));

  LayoutTest::ClickButton(Scene().GetPackage(), VM::kLayoutNames[VM::kTop],
                          "mission_detail_button");
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  drawn = Draw();
  EXPECT_EQ(drawn.All(VM::kLayoutNames[VM::kTop], "mission_detail01_name_text"),
            std::vector<std::string>{"Orbit"});
  EXPECT_FALSE(drawn.Shows(VM::kLayoutNames[VM::kTop], "setting_start_button_text"));

  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  ASSERT_FALSE(Scene().GetModel().GetGroup().has_value());
  drawn = Draw();
  EXPECT_EQ(drawn.All(VM::kLayoutNames[VM::kTop], "setting_content_time_number"),
            std::vector<std::string>{FormatDuration(120 * 60)});
  EXPECT_EQ(drawn.All(VM::kLayoutNames[VM::kTop], "setting_content_execution_number"),
            std::vector<std::string>{"－－％"});
  ChooseFirstGroup();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Scene().GetModel().GetGroup(), std::optional<int32_t>(0));
  EXPECT_EQ(Draw().All(VM::kLayoutNames[VM::kTop], "setting_content_execution_number"),
            std::vector<std::string>{FormatPercent(Scene().GetModel().GetRate(), false)});

  Frame(Input::kCancel);
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  drawn = Draw();
  EXPECT_FALSE(drawn.Shows(VM::kLayoutNames[VM::kTop], "setting_start_button_text"));
  EXPECT_EQ(drawn.All(kMissionItemLayoutName, "list_name_text").size(), 3u);

  Frame(Input::kStart);
  ASSERT_TRUE(AwaitInput(VM::kSituationList));
  drawn = Draw();
  EXPECT_TRUE(drawn.Shows(VM::kLayoutNames[VM::kSituation], "return_report_button_text"));
  EXPECT_FALSE(drawn.Shows(kSituationItemLayoutName, "group_name_text")) << "no group is out";
  EXPECT_TRUE(drawn.All(kMissionItemLayoutName, "list_name_text").empty());
  Frame(Input::kCancel);
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  EXPECT_FALSE(Draw().Shows(VM::kLayoutNames[VM::kSituation], "return_report_button_text"));
}

TEST_F(GroupDispatchSceneTest, AConfirmedDispatchIsWrittenSavedAndTheListComesBack) {
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  Frame(Input::kDown);  // mission 11
  ChooseMissionAndGroup();
  if (HasFatalFailure()) return;
  // No answer: nothing is sent.
  Frame(Input::kConfirm);
  ASSERT_TRUE(Answer("confirm", Input::kCancel));
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  EXPECT_FALSE(IsGroupDispatched(0));

  fs::remove(SavePath(0));
  Frame(Input::kConfirm);
  EXPECT_EQ(Dialog("confirm")->GetMessageId(), VM::kConfirmStart);
  EXPECT_EQ(ConfirmGroup(), std::nullopt) << "a mission to send on is no group out";
  ASSERT_TRUE(Answer("confirm", Input::kConfirm));
  ASSERT_TRUE(RunUntil([&] { return IsGroupDispatched(0); }));
  EXPECT_EQ(GetDispatchMissionId(0), 11);
  EXPECT_EQ(GetDispatchStartTime(0), kNow);
  EXPECT_EQ(GetDispatchReturnTime(0), kNow + 120 * 60);
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  EXPECT_TRUE(fs::exists(SavePath(0))) << "the campaign is saved with the dispatch";
  EXPECT_FALSE(Scene().GetModel().GetMissionId().value_or(0) == 11) << "the model starts over";
  EXPECT_EQ(Scene().GetSettingCursor(), 0);

  // A mission a group is already on is refused.
  SoundTest::TakePlayedEffects();
  Frame(Input::kConfirm);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00070.hqa"});
  EXPECT_EQ(Scene().GetState(), VM::kMissionList);

  // The dispatched groups list it; a recall, once agreed, clears it.
  LayoutTest::ClickButton(Scene().GetPackage(), VM::kLayoutNames[VM::kTop],
                          "group_menu_situation_button");
  ASSERT_TRUE(AwaitInput(VM::kSituationList));
  EXPECT_EQ(Scene().GetSituationRows()[0], std::optional<int32_t>(0));
  EXPECT_EQ(Draw().All(kSituationItemLayoutName, "mission_name_text"),
            std::vector<std::string>{"Belt"})
      << "the one row of the group out, and no empty ones";
  Frame(Input::kReset);
  EXPECT_EQ(Dialog("confirm")->GetMessageId(), VM::kConfirmRecall);
  EXPECT_EQ(ConfirmGroup(), std::optional<int32_t>(0)) << "the question shows the group's row";
  ASSERT_TRUE(Answer("confirm", Input::kConfirm));
  ASSERT_TRUE(RunUntil([&] { return !IsGroupDispatched(0); }));
  ASSERT_TRUE(AwaitInput(VM::kSituationList));
  EXPECT_FALSE(Scene().GetSituationRows()[0].has_value());
  Frame(Input::kCancel);
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
}

// A mid-map save is given up first: once the player agrees it is deleted
// even when the dispatch is then refused for want of a time.
TEST_F(GroupDispatchSceneTest, AnAgreedMidMapSaveIsDeletedBeforeTheTimeIsChecked) {
  {
    // A mid-map save in slot 3, written as the map writes it.
    SaveLoad::MainDataSave save(3);
    Input::ButtonState buttons{};
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!save.IsFinished() && std::chrono::steady_clock::now() < deadline) {
      save.Update(param);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(save.IsSucceeded());
    ASSERT_TRUE(fs::exists(SavePath(3)));
  }
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  ChooseMissionAndGroup();
  if (HasFatalFailure()) return;
  clock_.reset();  // the platform gives no time from now on
  native::testing::LogCapture log;
  LayoutTest::ClickButton(Scene().GetPackage(), VM::kLayoutNames[VM::kTop], "setting_start_button");
  ASSERT_TRUE(Answer("confirm", Input::kConfirm));
  ASSERT_TRUE(Answer("caution", Input::kConfirm)) << "the mid-map save question";
  ASSERT_TRUE(RunUntil([&] { return log.Text().find(VM::kNoTimeMessage) != std::string::npos; }));
  ASSERT_TRUE(RunUntil([&] { return Scene().GetSaveService().GetState() == 0; }));
  EXPECT_FALSE(fs::exists(SavePath(3)));
  EXPECT_FALSE(IsGroupDispatched(0));
}

// Logged off the platform, the screen asks to reconnect; retry only
// closes the caution (it comes again while still logged off), cancel
// leaves the scene without touching the campaign.
TEST_F(GroupDispatchSceneTest, LoggedOffTheReconnectCautionAsksAgainOrLeavesTheScene) {
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  setenv("TAVIS_CLIENT_LOGGED_ON", "0", 1);
  ASSERT_TRUE(RunUntil([&] { return Dialog("reconnect")->IsOpened(); }));
  EXPECT_EQ(Dialog("reconnect")->GetMessageId(), 200720);
  EXPECT_EQ(Dialog("reconnect")->GetDialogType(), 4);
  ASSERT_TRUE(Answer("reconnect", Input::kConfirm));
  ASSERT_TRUE(RunUntil([&] { return !Dialog("reconnect")->IsOpened(); }));
  EXPECT_EQ(task_->GetEndState(), 0);
  ASSERT_TRUE(RunUntil([&] { return Dialog("reconnect")->IsOpened(); }));
  ASSERT_TRUE(Answer("reconnect", Input::kCancel));
  ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != 0; }));
  EXPECT_EQ(Scene().GetScreenFade(), 1.0f);
  EXPECT_FALSE(IsGroupDispatched(0));
}

// A group back from its mission is reported when the scene opens (the
// question answered yes) or, after a no, from the dispatched groups' screen
// with the return-report button: the cut-in plays, the report is rolled on
// the dispatch's seed, its capital and experience are applied, the group
// comes home, the mission's counters and the war record count it, and the
// campaign is saved.
TEST_F(GroupDispatchSceneTest, AReturnedGroupIsReportedItsResultsAppliedAndTheCampaignSaved) {
  constexpr uint32_t kSeed = 77;
  const Military::Character* crew = Pool(0)->getGroup(0)->getWarship()->getCharacter(0);
  ASSERT_NE(crew, nullptr);
  for (const bool answerYes : {true, false}) {
    SCOPED_TRACE(answerYes ? "asked on opening" : "from the dispatched groups");
    WriteDispatch(0, 11, kSeed, kNow - 7200, kNow - 60, 0);
    DispatchReport expected(0, Database::FindGroupSendingMission(11), 0);
    expected.Evaluate(kSeed, DispatchReport::kFullEvaluation);
    ASSERT_GT(expected.GetCapital(), 0);
    ASSERT_GT(expected.GetExperience(), 0);
    const int32_t capital = Briefing::GetCapital();
    const int32_t dispatches = BriefingBuffer::GetUserWarRecord().GetDispatchCount();
    const int32_t runs = Briefing::OperationsStatusBuffer::GetSecondCounter(11);
    const int32_t crewLevel = crew->level;
    const int32_t crewExperience = crew->experience;
    fs::remove(SavePath(0));

    StartScene();
    ASSERT_TRUE(
        RunUntil([&] { return Dialog("confirm") != nullptr && Dialog("confirm")->IsOpened(); }));
    EXPECT_EQ(Dialog("confirm")->GetMessageId(), VM::kConfirmReturns);
    EXPECT_EQ(Scene().GetState(), VM::kReturnQuestion);
    if (answerYes) {
      ASSERT_TRUE(Answer("confirm", Input::kConfirm));
    } else {
      ASSERT_TRUE(Answer("confirm", Input::kCancel));
      ASSERT_TRUE(AwaitInput(VM::kMissionList));
      EXPECT_TRUE(IsGroupDispatched(0)) << "a no leaves the group returned";
      Frame(Input::kStart);
      ASSERT_TRUE(AwaitInput(VM::kSituationList));
      Frame(Input::kDown);
      Frame(Input::kDown);
      Frame(Input::kDown);
      EXPECT_EQ(Scene().GetSituationCursor(), VM::kSituationRows) << "on the return report";
      LayoutTest::ClickButton(Scene().GetPackage(), VM::kLayoutNames[VM::kSituation],
                              "return_report_button");
    }
    ASSERT_TRUE(RunUntil([&] { return Scene().GetState() == VM::kReturnReport; }));
    EXPECT_EQ(Scene().GetHelpId(), VM::kHelpReturnReport);
    EXPECT_EQ(Scene().GetReturnedCount(), std::optional<int32_t>(1));

    // The report pages: title, experience, rewards (the mission is not a
    // cumulative one, so no achievement page); cancel pages back but never
    // leaves the title page, and nothing is applied before the last page.
    using Form = GroupDispatchResultForm;
    const Form& form = Scene().GetResultForm();
    LayoutAnime::LayAniPackage* formPackage = form.GetReadyPackage();
    ASSERT_TRUE(AwaitPage(Form::kTitle));
    DrawnTexts title = Draw();
    EXPECT_EQ(title.All(Form::kLayoutName, "mission_name_text"), std::vector<std::string>{"Belt"});
    EXPECT_EQ(title.All(Form::kLayoutName, "return_message"),
              std::vector<std::string>{"Back from Belt %d"});
    EXPECT_EQ(title.All(Form::kLayoutName, "rate"),
              std::vector<std::string>{
                  FormatPercent(static_cast<int64_t>(expected.GetFinalRate() * 100.0), false)});
    EXPECT_FALSE(title.Shows(Form::kLayoutName, "exp_value"));
    Frame(Input::kCancel);
    EXPECT_TRUE(AwaitPage(Form::kTitle)) << "cancel on the title page does nothing";
    Frame(Input::kConfirm);
    ASSERT_TRUE(AwaitPage(Form::kExperience));
    DrawnTexts experience = Draw();
    EXPECT_EQ(experience.All(Form::kLayoutName, "exp_value"),
              std::vector<std::string>{Language::ToFullWidthNumber(expected.GetExperience())});
    Frame(Input::kCancel);
    ASSERT_TRUE(AwaitPage(Form::kTitle)) << "back to the title page";
    // A click on the next button during the page change does nothing.
    Frame(Input::kConfirm);
    LayoutTest::ClickButton(formPackage, Form::kLayoutName, "next_ok_button");
    ASSERT_TRUE(AwaitPage(Form::kExperience));
    if (answerYes) {
      Frame(Input::kConfirm);
    } else {
      LayoutTest::ClickButton(formPackage, Form::kLayoutName, "next_ok_button");
    }
    ASSERT_TRUE(AwaitPage(Form::kRewards)) << "straight from the experience to the rewards";
    DrawnTexts rewards = Draw();
    EXPECT_EQ(rewards.All(Form::kLayoutName, "capital_value"),
              std::vector<std::string>{Language::ToFullWidthNumber(expected.GetCapital())});
    EXPECT_FALSE(rewards.Shows(Form::kLayoutName, "current_mission_achievement"));
    EXPECT_FALSE(rewards.Shows(Form::kLayoutName, "exp_value"));
    EXPECT_EQ(form.GetRewardReport().GetEntries().size(),
              expected.GetMachines().size() + expected.GetOptionParts().size() +
                  expected.GetAbilities().size() + static_cast<size_t>(expected.GetItemCount()));
    LayoutTest::ClickButton(formPackage, Form::kLayoutName, "back_button");
    ASSERT_TRUE(AwaitPage(Form::kExperience)) << "back from the rewards to the experience";
    EXPECT_EQ(Briefing::GetCapital(), capital) << "nothing applied while the report shows";
    Frame(Input::kConfirm);
    ASSERT_TRUE(AwaitPage(Form::kRewards));
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] { return !form.IsShown(); }));
    EXPECT_EQ(form.GetResult(), Design::kResultDecide);
    ASSERT_TRUE(AwaitInput(VM::kMissionList));
    EXPECT_FALSE(IsGroupDispatched(0)) << "the group is home";
    EXPECT_TRUE(Scene().GetReports().empty());
    EXPECT_EQ(Briefing::GetCapital(), capital + expected.GetCapital());
    EXPECT_TRUE(crew->level > crewLevel ||
                (crew->level == crewLevel && crew->experience > crewExperience))
        << "the crew gained experience";
    EXPECT_EQ(Briefing::OperationsStatusBuffer::GetSecondCounter(11), runs + 1);
    EXPECT_EQ(Briefing::OperationsStatusBuffer::GetFirstCounter(11), 0)
        << "sent the day before: it does not count for today";
    EXPECT_TRUE(Briefing::OperationsStatusBuffer::IsCleared(11));
    EXPECT_EQ(BriefingBuffer::GetUserWarRecord().GetDispatchCount(), dispatches + 1);
    EXPECT_TRUE(fs::exists(SavePath(0))) << "the campaign is saved with the results";
    EXPECT_FALSE(Scene().GetSaveService().HasUnsavedChanges());
    task_->End();
    task_.reset();
  }
}

class GroupDispatchCumulativeSceneTest : public GroupDispatchSceneTest {
 protected:
  GroupDispatchCumulativeSceneTest() { cumulative_ = true; }
};

// A cumulative mission's report has an achievement page: its first visit
// announces the reward this result newly reached (the first completion's
// items, not the one at 50 %) with both sounds, later visits do not; the
// rewards page leads back to the achievement page.
TEST_F(GroupDispatchCumulativeSceneTest, TheAchievementPageAnnouncesNewRewardsOnItsFirstVisit) {
  using Form = GroupDispatchResultForm;
  WriteDispatch(0, 11, 77, kNow - 7200, kNow - 60, 0);
  DispatchReport expected(0, Database::FindGroupSendingMission(11), 0);
  expected.Evaluate(77, DispatchReport::kFullEvaluation);
  ASSERT_GT(expected.GetPoints(), 0);
  ASSERT_LT(expected.GetPoints(), 200) << "the reward at 50 % stays out of reach";
  StartScene();
  ASSERT_TRUE(
      RunUntil([&] { return Dialog("confirm") != nullptr && Dialog("confirm")->IsOpened(); }));
  ASSERT_TRUE(Answer("confirm", Input::kConfirm));
  const Form& form = Scene().GetResultForm();
  ASSERT_TRUE(AwaitPage(Form::kTitle));
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitPage(Form::kExperience));
  SoundTest::TakePlayedEffects();
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return form.GetAnnounce().IsOpened(); }));
  ASSERT_EQ(form.GetAnnounce().GetRewards().size(), 1u);
  DrawnTexts announced = Draw();
  EXPECT_EQ(announced.All(Announce::kLayoutName, "text_1"), std::vector<std::string>{"First"});
  EXPECT_EQ(announced.All(Announce::kLayoutName, "text_2"),
            std::vector<std::string>{Language::ToFullWidthNumber(3) + " items"});
  EXPECT_EQ(form.GetPage(), 11) << "the page waits for the announcement";
  ASSERT_TRUE(AwaitPage(Form::kAchievement));
  EXPECT_EQ(form.GetAnnounce().GetState(), Announce::kFinished);
  const std::vector<std::string> played = SoundTest::TakePlayedEffects();
  for (const char* sound : {Announce::kStartSound, Announce::kSecondSound})
    EXPECT_EQ(std::count(played.begin(), played.end(), sound), 1) << sound;
  const Parts::Result::AchievementReport& achievement = form.GetAchievementReport();
  EXPECT_EQ(achievement.GetRateBefore(), 0.0f);
  EXPECT_FLOAT_EQ(achievement.GetRateAfter(), expected.GetPoints() / 400.0f);
  ASSERT_EQ(achievement.GetRewards().size(), 2u);
  EXPECT_TRUE(achievement.GetRewards()[0].IsAcquired());
  EXPECT_FALSE(achievement.GetRewards()[1].IsAcquired());
  EXPECT_EQ(Draw().All(Form::kLayoutName, "current_mission_achievement"),
            std::vector<std::string>{FormatRate(achievement.GetRateAfter())});
  // The mission's rewards are listed; down moves through them and, newly
  // pressed on the last one, wraps to the first, without paging.
  EXPECT_EQ(Draw().All(Form::kLayoutName, "reward_name_text"),
            (std::vector<std::string>{"Items x3", "Items x5"}));
  EXPECT_EQ(achievement.GetList().GetSelection(), std::optional<int32_t>(0));
  // Its scroll bar stays hidden while all rewards fit.
  ASSERT_NE(achievement.GetScrollBar(), nullptr);
  EXPECT_EQ(achievement.GetScrollBar()->GetTotal(), 2);
  EXPECT_EQ(achievement.GetScrollBar()->GetRootAlpha(), 0.0f);
  for (const int32_t selected : {1, 0}) {
    Frame(Input::kDown);
    EXPECT_EQ(achievement.GetList().GetSelection(), std::optional<int32_t>(selected));
  }
  EXPECT_EQ(form.GetPage(), Form::kAchievement);

  Frame(Input::kCancel);
  ASSERT_TRUE(AwaitPage(Form::kExperience));
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitPage(Form::kAchievement));
  EXPECT_FALSE(form.GetAnnounce().IsShown()) << "announced once per report";
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitPage(Form::kRewards));
  Frame(Input::kCancel);
  ASSERT_TRUE(AwaitPage(Form::kAchievement)) << "back from the rewards to the achievement";
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitPage(Form::kRewards));
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  EXPECT_FALSE(IsGroupDispatched(0));
}

class GroupDispatchRewardGridSceneTest : public GroupDispatchSceneTest {
 protected:
  GroupDispatchRewardGridSceneTest() { extraItems_ = 8; }
};

// The experience page shows each crewed member's level before and after
// the result (the levels the results step then gives them), passing the
// level-up marks by a click; the reward page lays the eight items out in
// a grid of two rows that the pad walks round and the wheel scrolls.
TEST_F(GroupDispatchRewardGridSceneTest, TheReportShowsMemberLevelsAndTheRewardsInAGrid) {
  using Form = GroupDispatchResultForm;
  using Grid = GroupDispatchDataGrid<RewardItem>;
  WriteDispatch(0, 11, 77, kNow - 7200, kNow - 60, 0);
  DispatchReport expected(0, Database::FindGroupSendingMission(11), 0);
  expected.Evaluate(77, DispatchReport::kFullEvaluation);
  ASSERT_EQ(expected.GetItemCount(), 8);
  ASSERT_TRUE(expected.GetMachines().empty() && expected.GetAbilities().empty() &&
              expected.GetOptionParts().empty());
  const Military::Member* ship = Pool(0)->getGroup(0)->getWarship();
  Military::Character* crew = ship->getCharacter(0);
  // One point short of the next level: any experience raises it.
  crew->setExp(crew->getNextLevelExp() - 1);
  const Military::Machine* machine = ship->getMachine();
  const int32_t crewBefore = crew->level;

  StartScene();
  ASSERT_TRUE(
      RunUntil([&] { return Dialog("confirm") != nullptr && Dialog("confirm")->IsOpened(); }));
  ASSERT_TRUE(Answer("confirm", Input::kConfirm));
  const Form& form = Scene().GetResultForm();
  ASSERT_TRUE(AwaitPage(Form::kTitle));
  const Parts::Result::ExperienceReport& experience = form.GetExperienceReport();
  ASSERT_TRUE(experience.GetWarshipRow().has_value());
  ASSERT_TRUE(experience.GetCrewRows()[0].has_value());
  const int32_t crewAfter = experience.GetCrewRows()[0]->after;
  const int32_t shipAfter = experience.GetWarshipRow()->after;
  ASSERT_GT(crewAfter, crewBefore) << "the crew rises a level with this result";
  EXPECT_TRUE(experience.HasLevelUp());
  EXPECT_FALSE(experience.IsRaid());
  for (size_t slot = 1; slot < experience.GetCrewRows().size(); ++slot)
    EXPECT_FALSE(experience.GetCrewRows()[slot].has_value()) << "empty crew slot " << slot;

  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return form.GetPage() == 4; })) << "the level-up marks show";
  EXPECT_EQ(experience.GetPhase(), 2);
  EXPECT_TRUE(experience.IsPlaying());
  Input::ButtonState none{};
  Input::MouseState click;
  Input::ClearMouseState(click);
  click.triggered = click.held = Input::kFirstPointer;
  FrameWith(none, click);
  EXPECT_NE(form.GetPage(), 4) << "a click passes the marks";
  ASSERT_TRUE(AwaitPage(Form::kExperience));
  EXPECT_EQ(experience.GetPhase(), 4);
  // Both rows show the level reached: the warship's and its crew's.
  std::vector<std::string> levels = Draw().All(Form::kLayoutName, "lv_text");
  std::sort(levels.begin(), levels.end());
  std::vector<std::string> shown = {Language::ToFullWidthNumber(shipAfter),
                                    Language::ToFullWidthNumber(crewAfter)};
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(levels, shown);

  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitPage(Form::kRewards));
  const Grid& grid = form.GetRewardReport().GetGrid();
  ASSERT_EQ(grid.Count(), 8);
  EXPECT_EQ(grid.GetSelection(), std::optional<int32_t>(0));
  const std::string itemName = RewardItem(RewardItem::kItems, 1).GetName();
  EXPECT_EQ(itemName, "Items x1");
  EXPECT_EQ(Draw().All(Form::kLayoutName, "reward_name_text"),
            std::vector<std::string>(8, itemName))
      << "one cell per item, in two rows of the grid";

  // Pad: right, down onto the short last row, down again wraps to row 0,
  // left from the first column goes to the row's end.
  SoundTest::TakePlayedEffects();
  const struct {
    uint32_t pressed;
    int32_t selected;
  } steps[] = {{Input::kRight, 1}, {Input::kDown, 7}, {Input::kDown, 1},
               {Input::kLeft, 0},  {Input::kLeft, 5}, {Input::kRight, 0}};
  for (const auto& step : steps) {
    Frame(step.pressed);
    EXPECT_EQ(grid.GetSelection(), std::optional<int32_t>(step.selected)) << step.pressed;
  }
  const std::vector<std::string> moved = SoundTest::TakePlayedEffects();
  EXPECT_EQ(std::count(moved.begin(), moved.end(), "sa00140.hqa"), 6);
  EXPECT_EQ(form.GetPage(), Form::kRewards) << "directions never page";
  // A direction held and repeating without a new press stays at the last
  // row and at the row's end; elsewhere it moves.
  Frame(Input::kDown);
  ASSERT_EQ(grid.GetSelection(), std::optional<int32_t>(6));
  Input::ButtonState held{};
  held.held = held.repeat = Input::kDown;
  Input::MouseState still;
  Input::ClearMouseState(still);
  FrameWith(held, still);
  EXPECT_EQ(grid.GetSelection(), std::optional<int32_t>(6)) << "held down on the last row";
  held.held = held.repeat = Input::kRight;
  FrameWith(held, still);
  EXPECT_EQ(grid.GetSelection(), std::optional<int32_t>(7)) << "repeating right inside the row";
  FrameWith(held, still);
  EXPECT_EQ(grid.GetSelection(), std::optional<int32_t>(7)) << "held right at the row's end";
  held.held = held.repeat = Input::kUp;
  FrameWith(held, still);
  EXPECT_EQ(grid.GetSelection(), std::optional<int32_t>(1)) << "repeating up off the last row";
  // The wheel has nothing to scroll in two rows of a four-row window.
  Input::MouseState wheel = still;
  wheel.wheelDelta = -1.0f;
  FrameWith(none, wheel);
  EXPECT_EQ(grid.GetTopIndex(), 0);

  // The pointer entering a cell selects its reward: drawn on a window, so
  // that each cell's button is hit where it is drawn.
  display_ = std::make_unique<LayoutTest::Screen>();
  ASSERT_TRUE(display_->Open()) << "no graphics device";
  std::vector<std::pair<float, float>> cells;
  LayoutAnime::SetButtonDrawObserver([&cells](const LayoutAnime::DrawnButton& drawn) {
    if (drawn.layout == Form::kLayoutName && drawn.node == "button")
      cells.emplace_back((drawn.left + drawn.right) * 0.5f, (drawn.top + drawn.bottom) * 0.5f);
  });
  Frame();
  LayoutAnime::SetButtonDrawObserver(nullptr);
  ASSERT_EQ(cells.size(), 8u) << "one button per reward";
  SoundTest::TakePlayedEffects();
  for (int i = 0; i < 2; ++i)
    testsupport::RunPointerFrame(*task_, kFrame, cells[4].first, cells[4].second, 0, 0,
                                 [this] { LayoutTest::Screen::Frame([this] { task_->Draw(); }); });
  EXPECT_EQ(grid.GetSelection(), std::optional<int32_t>(4));
  const std::vector<std::string> hovered = SoundTest::TakePlayedEffects();
  EXPECT_EQ(std::count(hovered.begin(), hovered.end(), "sa00140.hqa"), 1);

  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  EXPECT_EQ(crew->level, crewAfter) << "the level shown is the level reached";
  EXPECT_EQ(machine->level, shipAfter);
}

// Group 1 is a raid group with one unit and its pilot in the second slot
// of its first team; mission 11 brings back 30 items, five rows of the
// reward grid. The player's keys, clicks and wheel reach the screen as
// window events through the game's input, on a window the form is drawn
// on.
class GroupDispatchRaidSceneTest : public GroupDispatchSceneTest {
 protected:
  GroupDispatchRaidSceneTest() { extraItems_ = 30; }
  void SetUp() override {
    // The machines' and characters' names, read with the rules: "Machine n"
    // and "Character n" for name entry n.
    for (const auto& [table, kind] : {std::pair{"MachineSpecList", "Machine "},
                                      std::pair{"CharacterSpecList_ps", "Character "}}) {
      std::vector<LanguageTest::TableEntry> names;
      for (uint32_t n = 0; n < 64; ++n) names.push_back({n, kind + std::to_string(n)});
      folder_.Write(std::string("data/language/japanese/") + table + ".tbl",
                    LanguageTest::BuildTable(names));
    }
    GroupDispatchSceneTest::SetUp();
    if (HasFatalFailure()) return;
    Military::Group* raid = Pool(0)->getGroup(1);
    raid->setRaid(true);
    bool changed = false;
    ASSERT_TRUE(raid->placeMachine(0, 1, NewMachine(RulesTest::kUnit), true, &changed));
    member_ = raid->getTeamMember(1, true);
    ASSERT_NE(member_, nullptr);
    member_->setCharacter(NewCharacter(RulesTest::kPilot), 0, false);
    ASSERT_TRUE(member_->isCrewed());
  }
  void TearDown() override {
    if (layoutMessages_) CommonDataManager::Release();
    if (input_) Input::Finalize();
    GroupDispatchSceneTest::TearDown();
  }
  // The window and the game's input reading its events.
  void OpenWindow() {
    display_ = std::make_unique<LayoutTest::Screen>();
    ASSERT_TRUE(display_->Open()) << "no graphics device";
    Input::Initialize(display_->GetWindow(), kDesign);
    input_ = true;
    // Hidden, the window keeps out of the focus changes of other programs
    // on the shared display; each event is preceded by the focus it finds
    // when the player gives it.
    native::testsupport::HideWindow(Sdl());
    ASSERT_TRUE(native::testsupport::PushFocus(Sdl(), true));
    native::PumpEvents();
  }
  SDL_Window* Sdl() const { return display_->GetWindow()->GetHandle()->GetSdlWindow(); }
  // One frame of the events pushed so far, read as the game's loop reads
  // them.
  void EventFrame() {
    native::PumpEvents();
    Input::ButtonState buttons{};
    Input::MouseState mouse{};
    Input::Update(&buttons, &mouse, 1.0f);
    FrameWith(buttons, mouse);
  }
  void Key(SDL_Scancode key) {
    native::testsupport::PushFocus(Sdl(), true);
    native::testsupport::PushKey(Sdl(), key, true);
    EventFrame();
    native::testsupport::PushFocus(Sdl(), true);
    native::testsupport::PushKey(Sdl(), key, false);
    EventFrame();
  }
  // The window pixel that shows a design point (the design screen fills
  // the small window's width).
  std::pair<int, int> ToWindow(float x, float y) const {
    float point[2] = {x, y};
    dav::VirtualToClient(*display_->GetWindow(), point, kDesign);
    return {static_cast<int>(std::lround(point[0])), static_cast<int>(std::lround(point[1]))};
  }
  // The pointer moved to a design point, by the way from where it was (a
  // motion that goes nowhere does not make the mouse the active input).
  void MoveTo(float x, float y) {
    const auto [px, py] = ToWindow(x, y);
    native::testsupport::PushFocus(Sdl(), true);
    native::testsupport::PushMouseMove(Sdl(), px, py, px - pointer_.first, py - pointer_.second);
    pointer_ = {px, py};
    EventFrame();
  }
  // A press and release of the left button at a design point.
  void Click(float x, float y) {
    MoveTo(x, y);
    const auto [px, py] = ToWindow(x, y);
    native::testsupport::PushFocus(Sdl(), true);
    native::testsupport::PushMouseButton(Sdl(), SDL_BUTTON_LEFT, true, px, py);
    EventFrame();
    native::testsupport::PushFocus(Sdl(), true);
    native::testsupport::PushMouseButton(Sdl(), SDL_BUTTON_LEFT, false, px, py);
    EventFrame();
  }
  // The layouts' message ids read through the common data's table (the
  // fixture's message table) until the test ends.
  void UseLayoutMessages() {
    CommonDataManager::Initialize();
    layoutMessages_ = true;
  }
  // The middles of the drawn repetitions of a button that a click reaches,
  // in drawing order, seen in one frame.
  std::vector<std::pair<float, float>> Buttons(const std::string& layout, const char* node) {
    std::vector<std::pair<float, float>> found;
    LayoutAnime::SetButtonDrawObserver([&](const LayoutAnime::DrawnButton& drawn) {
      if (drawn.layout == layout && drawn.node == node && drawn.acts)
        found.emplace_back((drawn.left + drawn.right) * 0.5f, (drawn.top + drawn.bottom) * 0.5f);
    });
    EventFrame();
    LayoutAnime::SetButtonDrawObserver(nullptr);
    return found;
  }
  // Points at a spot: onto it, then a little within it (the first motion
  // makes the mouse the active input).
  void Point(const std::pair<float, float>& at) {
    MoveTo(at.first, at.second);
    MoveTo(at.first + 2.0f, at.second);
  }
  // A click on a situation row's control at `at` moves the cursor to
  // `row` and decides there, opening the item setting form on that row's
  // group; cancel closes it back onto the list.
  void ClickOpensTheGroupsItems(const std::pair<float, float>& at, int32_t row, const char* why) {
    SoundTest::TakePlayedEffects();
    Click(at.first, at.second);
    EXPECT_EQ(Scene().GetSituationCursor(), row) << why;
    EXPECT_EQ(SoundTest::TakePlayedEffects(),
              (std::vector<std::string>{"sa00140.hqa", "sa00010.hqa"}))
        << why;
    const GroupDispatchItemSettingForm& items = Scene().GetItemSettingForm();
    ASSERT_TRUE(AwaitOpened(items)) << why;
    EXPECT_TRUE(items.IsForGroup()) << why;
    Frame(Input::kCancel);
    ASSERT_TRUE(AwaitInput(VM::kSituationList)) << why;
  }
  // Reported, through the title and the experience page (whose marks pass
  // by themselves).
  void ReportUpToTheExperience(int group) {
    WriteDispatch(group, 11, 77, kNow - 7200, kNow - 60, 0);
    StartScene();
    ASSERT_TRUE(
        RunUntil([&] { return Dialog("confirm") != nullptr && Dialog("confirm")->IsOpened(); }));
    ASSERT_TRUE(Answer("confirm", Input::kConfirm));
    ASSERT_TRUE(AwaitPage(GroupDispatchResultForm::kTitle));
    Frame(Input::kConfirm);
    ASSERT_TRUE(AwaitPage(GroupDispatchResultForm::kExperience));
  }

  static constexpr dav::math::Size2 kDesign{1920.0f, 1080.0f};
  Military::Member* member_ = nullptr;
  bool input_ = false;
  bool layoutMessages_ = false;
  std::pair<int, int> pointer_{0, 0};
};

// A raid group's experience page lists its team's unit and pilot with the
// levels they reach, and nothing of a warship group's rows.
TEST_F(GroupDispatchRaidSceneTest, ARaidGroupsExperiencePageShowsOnlyItsTeams) {
  using Form = GroupDispatchResultForm;
  const Military::Machine* machine = member_->getMachine();
  const Military::Character* pilot = member_->getCharacter(0);
  ReportUpToTheExperience(1);
  if (HasFatalFailure()) return;
  const Parts::Result::ExperienceReport& experience = Scene().GetResultForm().GetExperienceReport();
  EXPECT_TRUE(experience.IsRaid());
  EXPECT_FALSE(experience.GetWarshipRow().has_value());
  EXPECT_FALSE(experience.GetMasterRows().has_value());
  for (size_t slot = 0; slot < 8; ++slot) {
    EXPECT_FALSE(experience.GetTeamRows()[slot].has_value()) << "warship team slot " << slot;
    EXPECT_EQ(experience.GetRaidTeamRows()[slot].has_value(), slot == 1) << "raid slot " << slot;
  }
  const std::optional<Parts::Result::SlotRows>& rows = experience.GetRaidTeamRows()[1];
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->machine.machine, machine);
  EXPECT_EQ(rows->pilot.character, pilot);
  std::vector<std::string> levels = Draw().All(Form::kLayoutName, "lv_text");
  std::sort(levels.begin(), levels.end());
  std::vector<std::string> reached = {Language::ToFullWidthNumber(rows->machine.after),
                                      Language::ToFullWidthNumber(rows->pilot.after)};
  std::sort(reached.begin(), reached.end());
  EXPECT_EQ(levels, reached) << "the unit's and the pilot's rows, nothing else";
}

// Thirty rewards fill five rows of a four-row window: the bar beside the
// grid shows it, and the wheel, the bar's arrow and the keys move the
// window, the bar following each.
TEST_F(GroupDispatchRaidSceneTest, ALongRewardGridScrollsByTheWheelItsBarAndTheKeys) {
  using Form = GroupDispatchResultForm;
  ReportUpToTheExperience(0);
  if (HasFatalFailure()) return;
  const Form& form = Scene().GetResultForm();
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitPage(Form::kRewards));
  const GroupDispatchDataGrid<RewardItem>& grid = form.GetRewardReport().GetGrid();
  ASSERT_EQ(grid.Count(), 30);
  CommonLayout::CommonScrollBar* bar = form.GetRewardReport().GetScrollBar();
  ASSERT_NE(bar, nullptr) << "the bar's package is part of the sample data";
  EXPECT_EQ(bar->GetTotal(), 5);
  EXPECT_EQ(bar->GetVisible(), 4);
  EXPECT_GT(bar->GetRootAlpha(), 0.0f) << "shown: not all rows fit";

  OpenWindow();
  if (HasFatalFailure()) return;
  // A wheel turn towards the player scrolls a row down; the selection
  // keeps its column inside the window.
  MoveTo(960.0f, 200.0f);
  native::testsupport::PushFocus(Sdl(), true);
  native::testsupport::PushWheel(Sdl(), -1);
  EventFrame();
  EXPECT_EQ(grid.GetTopIndex(), 1);
  EXPECT_EQ(bar->GetTop(), 1);
  EXPECT_EQ(grid.GetSelection(), std::optional<int32_t>(6));

  // The bar's up arrow, clicked where it is drawn.
  std::optional<std::pair<float, float>> up;
  LayoutAnime::SetButtonDrawObserver([&up](const LayoutAnime::DrawnButton& drawn) {
    if (drawn.layout == CommonLayout::CommonScrollBar::GetLayoutName() && drawn.node == "UpButton")
      up = {(drawn.left + drawn.right) * 0.5f, (drawn.top + drawn.bottom) * 0.5f};
  });
  EventFrame();
  LayoutAnime::SetButtonDrawObserver(nullptr);
  ASSERT_TRUE(up.has_value()) << "the bar is drawn";
  Click(up->first, up->second);
  EXPECT_EQ(grid.GetTopIndex(), 0);
  EXPECT_EQ(bar->GetTop(), 0);

  // Up from the first row wraps to the last, which brings the window to
  // its end.
  Key(SDL_SCANCODE_UP);
  EXPECT_EQ(grid.GetSelection(), std::optional<int32_t>(0));
  Key(SDL_SCANCODE_UP);
  EXPECT_EQ(grid.GetSelection(), std::optional<int32_t>(24));
  EXPECT_EQ(grid.GetTopIndex(), 1);
  EXPECT_EQ(bar->GetTop(), 1);
  EXPECT_EQ(form.GetPage(), Form::kRewards);
}

class GroupDispatchBigRewardSceneTest : public GroupDispatchRaidSceneTest {
 protected:
  GroupDispatchBigRewardSceneTest() {
    extraItems_ = 0;
    bigReward_ = true;
  }
  // The node of that name inside the reward page's grid.
  static LayoutAnime::LayoutNodeBase* GridNode(LayoutAnime::LayAniPackage* package,
                                               const std::string& name) {
    std::vector<LayoutAnime::LayoutNodeBase*> open = {
        package->FindNode(GroupDispatchResultForm::kLayoutName, "reward_grid")};
    while (!open.empty()) {
      LayoutAnime::LayoutNodeBase* node = open.back();
      open.pop_back();
      if (node == nullptr) continue;
      if (node->GetName() == name) return node;
      open.insert(open.end(), node->GetChildren().begin(), node->GetChildren().end());
    }
    return nullptr;
  }
};

// A machine too large for an icon is shown in the reward grid by its
// status picture.
TEST_F(GroupDispatchBigRewardSceneTest, ALargeMachineRewardShowsItsStatusPicture) {
  using Form = GroupDispatchResultForm;
  const std::string picture = Database::formatSpecId(RulesTest::kBig) + "_status";
  LayoutSample::ZipWriter zip;
  zip.Add(picture, LayoutSample::RawTexture(16, 8, [](int, int) { return 0x808080FFu; }));
  folder_.Write("data/images/unit_status/" + picture + ".txd", zip.Finish());
  ReportUpToTheExperience(0);
  if (HasFatalFailure()) return;
  // The picture, asked for once the reward page shows, loads onto the
  // window's device.
  OpenWindow();
  if (HasFatalFailure()) return;
  const Form& form = Scene().GetResultForm();
  ASSERT_EQ(form.GetRewardReport().GetEntries().size(), 1u);
  EXPECT_EQ(form.GetRewardReport().GetEntries()[0].GetSpecId(), RulesTest::kBig);
  LayoutAnime::LayAniPackage* package = form.GetReadyPackage();
  LayoutAnime::LayoutNodeBase* general = GridNode(package, "unit_general_image");
  LayoutAnime::LayoutNodeBase* icon = GridNode(package, "unit_image");
  ASSERT_NE(general, nullptr);
  ASSERT_NE(icon, nullptr);
  // The grid shows as the page turns to it: the icon's node is hidden
  // and, once the picture has loaded, the picture's shown.
  Frame(Input::kConfirm);
  EXPECT_TRUE(RunUntil([&] { return general->IsVisible() && !icon->IsVisible(); }));
  EXPECT_GE(form.GetPage(), 14);
}

// A machine of a size that fits an icon, named among the system
// constants' general-image specs, is shown in the reward grid by its status
// picture; the places of that list that hold no spec id are skipped, each
// with its line.
class GroupDispatchNamedRewardSceneTest : public GroupDispatchBigRewardSceneTest {
 protected:
  GroupDispatchNamedRewardSceneTest() { rewardMachine_ = RulesTest::kUnit; }
};

TEST_F(GroupDispatchNamedRewardSceneTest, AMachineNamedInTheConstantsShowsItsStatusPicture) {
  using Form = GroupDispatchResultForm;
  const std::string unit = Database::formatSpecId(RulesTest::kUnit);
  const std::string ship = Database::formatSpecId(RulesTest::kShip);
  // The fifth place is past the four the list keeps.
  folder_.Write(Briefing::kSystemConstantsPath,
                std::string(RulesTest::kConstants) + "\nGeneralImageSpecs = { \"" + unit +
                    "\", 7, \"" + unit.substr(0, 9) + "\", {}, \"" + ship + "\" }\n");
  {
    native::testing::LogCapture log;
    ASSERT_TRUE(BriefingConstants());
    std::vector<std::string> lines;
    for (const std::string& line : log.Messages())
      if (line.find("GeneralImageSpecs") != std::string::npos) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[BriefingConstants] GeneralImageSpecs[2]: not a spec id\n",
                         "[BriefingConstants] GeneralImageSpecs[3]: not a spec id\n",
                         "[BriefingConstants] GeneralImageSpecs[4]: not a spec id\n"}));
  }
  EXPECT_EQ(Database::GetGeneralImageSpecs(), std::vector<Database::SpecId>{RulesTest::kUnit});

  const std::string picture = unit + "_status";
  LayoutSample::ZipWriter zip;
  zip.Add(picture, LayoutSample::RawTexture(16, 8, [](int, int) { return 0x808080FFu; }));
  folder_.Write("data/images/unit_status/" + picture + ".txd", zip.Finish());
  ReportUpToTheExperience(0);
  if (HasFatalFailure()) return;
  OpenWindow();
  if (HasFatalFailure()) return;
  const Form& form = Scene().GetResultForm();
  ASSERT_EQ(form.GetRewardReport().GetEntries().size(), 1u);
  LayoutAnime::LayAniPackage* package = form.GetReadyPackage();
  LayoutAnime::LayoutNodeBase* general = GridNode(package, "unit_general_image");
  LayoutAnime::LayoutNodeBase* icon = GridNode(package, "unit_image");
  ASSERT_NE(general, nullptr);
  ASSERT_NE(icon, nullptr);
  Frame(Input::kConfirm);
  EXPECT_TRUE(RunUntil([&] { return general->IsVisible() && !icon->IsVisible(); }));
  // The option part's and the ability's pictures stay hidden for a machine.
  for (const char* other : {"option_parts_image", "option_parts_general_image", "ability_image"}) {
    LayoutAnime::LayoutNodeBase* node = GridNode(package, other);
    ASSERT_NE(node, nullptr) << other;
    EXPECT_FALSE(node->IsVisible()) << other;
  }
}

// Five rewards in the achievement page's three rows: the bar beside the
// list shows, the pad walks the list with the window following and wraps
// only on a new press, and the wheel scrolls the window, taking the
// selection along.
class GroupDispatchLongAchievementSceneTest : public GroupDispatchRaidSceneTest {
 protected:
  GroupDispatchLongAchievementSceneTest() {
    extraItems_ = 0;
    cumulative_ = true;
    furtherRewards_ = 3;
  }
  static std::vector<std::string> Items(std::initializer_list<int> counts) {
    std::vector<std::string> names;
    for (int count : counts) names.push_back("Items x" + std::to_string(count));
    return names;
  }
};

TEST_F(GroupDispatchLongAchievementSceneTest, TheAchievementListScrollsByTheKeysAndTheWheel) {
  using Form = GroupDispatchResultForm;
  ReportUpToTheExperience(0);
  if (HasFatalFailure()) return;
  const Form& form = Scene().GetResultForm();
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitPage(Form::kAchievement));
  const Parts::Result::AchievementReport& achievement = form.GetAchievementReport();
  const GroupDispatchListBox<int32_t>& list = achievement.GetList();
  ASSERT_EQ(list.Count(), 5);
  CommonLayout::CommonScrollBar* bar = achievement.GetScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetTotal(), 5);
  EXPECT_EQ(bar->GetVisible(), 3);
  EXPECT_GT(bar->GetRootAlpha(), 0.0f) << "shown: not all rewards fit";
  auto shown = [this] { return Draw().All(Form::kLayoutName, "reward_name_text"); };
  EXPECT_EQ(shown(), Items({3, 5, 6}));

  struct Step {
    uint32_t pressed;
    int32_t selection, top;
  };
  const Step steps[] = {{Input::kDown, 1, 0}, {Input::kDown, 2, 0}, {Input::kDown, 3, 1},
                        {Input::kDown, 4, 2}, {Input::kDown, 0, 0}, {Input::kUp, 4, 2},
                        {Input::kUp, 3, 2},   {Input::kUp, 2, 2},   {Input::kUp, 1, 1}};
  SoundTest::TakePlayedEffects();
  for (const Step& step : steps) {
    Frame(step.pressed);
    EXPECT_EQ(list.GetSelection(), std::optional<int32_t>(step.selection));
    EXPECT_EQ(list.GetTopIndex(), step.top) << "at " << step.selection;
    Frame();  // the bar follows on the report's next update
    EXPECT_EQ(bar->GetTop(), step.top) << "at " << step.selection;
  }
  const std::vector<std::string> moved = SoundTest::TakePlayedEffects();
  EXPECT_EQ(std::count(moved.begin(), moved.end(), "sa00140.hqa"),
            static_cast<std::ptrdiff_t>(std::size(steps)));
  EXPECT_EQ(shown(), Items({5, 6, 7}));

  // Held and repeating, down stops at the last reward; up moves on.
  Input::MouseState still;
  Input::ClearMouseState(still);
  Input::ButtonState held{};
  held.held = held.repeat = Input::kDown;
  for (const int32_t selection : {2, 3, 4, 4}) {
    FrameWith(held, still);
    EXPECT_EQ(list.GetSelection(), std::optional<int32_t>(selection)) << "held down";
  }
  held.held = held.repeat = Input::kUp;
  FrameWith(held, still);
  EXPECT_EQ(list.GetSelection(), std::optional<int32_t>(3));

  // The wheel moves the window; a selection it leaves behind comes along.
  const Input::ButtonState none{};
  Input::MouseState wheel = still;
  wheel.wheelDelta = 1.0f;
  for (const auto& [top, selection] : {std::pair{1, 3}, std::pair{0, 2}, std::pair{0, 2}}) {
    FrameWith(none, wheel);
    EXPECT_EQ(list.GetTopIndex(), top);
    EXPECT_EQ(bar->GetTop(), top);
    EXPECT_EQ(list.GetSelection(), std::optional<int32_t>(selection));
  }
  EXPECT_EQ(shown(), Items({3, 5, 6}));
  EXPECT_EQ(form.GetPage(), Form::kAchievement) << "the list never pages";
}

// Logged off the platform the return cut-in is refused: nothing is
// reported and the group stays returned for the next visit.
TEST_F(GroupDispatchSceneTest, LoggedOffAReturnedGroupIsNotReported) {
  WriteDispatch(0, 11, 5, kNow - 7200, kNow - 60, 0);
  const int32_t capital = Briefing::GetCapital();
  StartScene();
  ASSERT_TRUE(
      RunUntil([&] { return Dialog("confirm") != nullptr && Dialog("confirm")->IsOpened(); }));
  ASSERT_TRUE(Answer("confirm", Input::kConfirm));
  // Logged off while the mid-map save check runs, before the cut-in.
  ASSERT_TRUE(RunUntil([&] { return Scene().GetSaveService().GetState() != 0; }));
  setenv("TAVIS_CLIENT_LOGGED_ON", "0", 1);
  SoundTest::TakePlayedEffects();
  ASSERT_TRUE(RunUntil([&] { return Scene().GetState() == VM::kEnterMain; }));
  const std::vector<std::string> played = SoundTest::TakePlayedEffects();
  EXPECT_NE(std::find(played.begin(), played.end(), "sa00070.hqa"), played.end());
  EXPECT_TRUE(IsGroupDispatched(0));
  EXPECT_EQ(Briefing::GetCapital(), capital);
  EXPECT_TRUE(Scene().GetReports().empty());
}

TEST_F(GroupDispatchSceneTest, WithoutItsPackageTheSceneSaysSoOnceAndEnds) {
  native::testing::LogCapture log;
  StartScene(false);
  ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != 0; }));
  int lines = 0;
  for (const std::string& line : log.Messages())
    lines += line.find("group_dispatch.zip could not be loaded") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultDefault);
}

// The sample article: two lines, the picture news01 (320 x 240), four
// lines, longer than the clip area. The R key (the call-function button)
// opens the page over the mission list, the down key and the wheel scroll
// it, the list stays where it was, and the page's OK button closes it;
// the help line follows. The news button of the header opens it again
// and decide closes it.
// A player with only a mouse: pointing at a row selects its mission once,
// and a click on a row chooses that mission, as the decide key does.
TEST_F(GroupDispatchRaidSceneTest, PointingAtAMissionRowSelectsItAndAClickChoosesIt) {
  OpenWindow();
  if (HasFatalFailure()) return;
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  ASSERT_EQ(ListedIds(), (std::vector<uint16_t>{10, 11, 12}));
  // Each row, top to bottom, pointed at near the foot of its 72-high plate
  // (where a player's pointer may well be), not only at its top.
  constexpr float kLowInTheRow = 60.0f;
  std::vector<std::pair<float, float>> rows;
  LayoutAnime::SetButtonDrawObserver([&rows](const LayoutAnime::DrawnButton& drawn) {
    if (drawn.layout == kMissionItemLayoutName && drawn.node == "button")
      rows.emplace_back((drawn.left + drawn.right) * 0.5f, drawn.top + kLowInTheRow);
  });
  EventFrame();
  LayoutAnime::SetButtonDrawObserver(nullptr);
  ASSERT_GE(rows.size(), 3u) << "a button on every listed row";
  ASSERT_LT(rows[0].second, rows[2].second);

  SoundTest::TakePlayedEffects();
  MoveTo(rows[0].first, rows[0].second);
  MoveTo(rows[0].first + 4.0f, rows[0].second);
  EXPECT_EQ(Scene().GetSelectedMission(), std::optional<uint16_t>(10));
  EXPECT_TRUE(SoundTest::TakePlayedEffects().empty()) << "the selected row stays quiet";
  MoveTo(rows[2].first, rows[2].second);
  EXPECT_EQ(Scene().GetSelectedMission(), std::optional<uint16_t>(12));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00140.hqa"});
  EXPECT_EQ(Scene().GetState(), VM::kMissionList) << "pointing alone chooses nothing";

  Click(rows[1].first, rows[1].second);
  EXPECT_EQ(Scene().GetSelectedMission(), std::optional<uint16_t>(11));
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  EXPECT_EQ(Scene().GetModel().GetMissionId(), std::optional<uint16_t>(11));
}

TEST_F(GroupDispatchRaidSceneTest, TheNewsPageOpensScrollsAndClosesByKeysWheelAndClicks) {
  using News = GroupDispatchWhatsNewForm;
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder_.Root(), "import whatsnew; whatsnew.build('.')", &generated))
      << generated;
  // The pictures become textures on the window's device.
  OpenWindow();
  if (HasFatalFailure()) return;
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  const News& news = Scene().GetWhatsNewForm();
  ASSERT_EQ(news.GetLoadingState(), News::kDone);
  EXPECT_EQ(news.GetVersion(), 102);
  ASSERT_EQ(news.GetChunks().size(), 3u);
  const News::Chunk& picture = *news.GetChunks()[1];
  EXPECT_TRUE(picture.picture);
  EXPECT_EQ(picture.text, "news01");
  EXPECT_EQ(picture.width, 320.0f);
  EXPECT_EQ(picture.height, 240.0f + News::kPictureGap);
  for (size_t i : {0u, 2u}) {
    const News::Chunk& text = *news.GetChunks()[i];
    EXPECT_FALSE(text.picture) << i;
    EXPECT_GT(text.height, 0.0f) << i;
    EXPECT_EQ(text.y + text.height, i == 0 ? picture.y : news.GetContentHeight()) << i;
  }
  EXPECT_GT(news.GetLineHeight(), 1) << "a line of text";
  ASSERT_GT(news.GetScrollRangeY(), 0.0f) << "the article is longer than the clip area";
  EXPECT_EQ(news.GetScrollRangeY(), news.GetContentHeight() - news.GetVisibleHeight());
  EXPECT_TRUE(Draw().Shows("group_dispatch_top", "group_menu_whatsnew_button_text"));

  const std::optional<uint16_t> selected = Scene().GetSelectedMission();
  Key(SDL_SCANCODE_R);
  ASSERT_TRUE(RunUntil([&] { return news.IsOpened(); }));
  EXPECT_EQ(Scene().GetHelpId(), VM::kHelpWhatsNew);
  EXPECT_EQ(
      Draw().All(News::kLayoutName, "num"),
      std::vector<std::string>{Language::ToFullWidthNumber(1) + "．" +
                               Language::ToFullWidthNumber(0) + Language::ToFullWidthNumber(2)});
  Key(SDL_SCANCODE_DOWN);
  EXPECT_EQ(news.GetScrollY(), 10.0f) << "one frame held, ten a frame";
  EXPECT_EQ(Scene().GetSelectedMission(), selected) << "the list under the page stays";
  MoveTo(960.0f, 500.0f);
  native::testsupport::PushFocus(Sdl(), true);
  native::testsupport::PushWheel(Sdl(), -1);
  EventFrame();
  const float wheeled = std::min(10.0f + news.GetLineHeight(), news.GetScrollRangeY());
  EXPECT_EQ(news.GetScrollY(), wheeled) << "a notch is a line";
  ASSERT_NE(news.GetScrollBar(), nullptr) << "the bar's package is part of the sample data";
  EXPECT_EQ(news.GetScrollBar()->GetTop(), static_cast<int32_t>(wheeled));
  // Held, the down key goes on to the end of the article and stops there.
  native::testsupport::PushFocus(Sdl(), true);
  native::testsupport::PushKey(Sdl(), SDL_SCANCODE_DOWN, true);
  EXPECT_TRUE(
      testsupport::RunFramesUntil([&] { return news.GetScrollY() == news.GetScrollRangeY(); },
                                  [&] { EventFrame(); }, std::chrono::seconds(30)));
  EventFrame();
  EXPECT_EQ(news.GetScrollY(), news.GetScrollRangeY()) << "the end of the article stops it";
  native::testsupport::PushFocus(Sdl(), true);
  native::testsupport::PushKey(Sdl(), SDL_SCANCODE_DOWN, false);
  EventFrame();

  std::optional<std::pair<float, float>> ok;
  LayoutAnime::SetButtonDrawObserver([&ok](const LayoutAnime::DrawnButton& drawn) {
    if (drawn.layout == News::kLayoutName && drawn.node == "ok_button")
      ok = {(drawn.left + drawn.right) * 0.5f, (drawn.top + drawn.bottom) * 0.5f};
  });
  EventFrame();
  LayoutAnime::SetButtonDrawObserver(nullptr);
  ASSERT_TRUE(ok.has_value()) << "the OK button is drawn";
  Click(ok->first, ok->second);
  ASSERT_TRUE(RunUntil([&] { return !news.IsShown(); }));
  EXPECT_EQ(news.GetResult(), Design::kResultDecide);
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  EXPECT_EQ(Scene().GetHelpId(), VM::kHelpMissionList);

  std::optional<std::pair<float, float>> open;
  LayoutAnime::SetButtonDrawObserver([&open](const LayoutAnime::DrawnButton& drawn) {
    if (drawn.node == "group_menu_whatsnew_button")
      open = {(drawn.left + drawn.right) * 0.5f, (drawn.top + drawn.bottom) * 0.5f};
  });
  EventFrame();
  LayoutAnime::SetButtonDrawObserver(nullptr);
  ASSERT_TRUE(open.has_value()) << "the header's news button is drawn";
  Click(open->first, open->second);
  ASSERT_TRUE(RunUntil([&] { return news.IsOpened(); }));
  EXPECT_EQ(news.GetScrollY(), news.GetScrollRangeY()) << "the page keeps its place";
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([&] { return !news.IsShown(); }));
  EXPECT_EQ(news.GetResult(), Design::kResultDecide);
  EXPECT_EQ(Scene().GetState(), VM::kMissionList) << "decide closed the page only";
}

// Without a news table the page has nothing: the header's news button is
// not shown and the call-function button opens nothing.
TEST_F(GroupDispatchSceneTest, WithoutANewsTableThePageStaysClosed) {
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  const GroupDispatchWhatsNewForm& news = Scene().GetWhatsNewForm();
  EXPECT_FALSE(news.HasNews());
  EXPECT_EQ(news.GetVersion(), 0);
  EXPECT_FALSE(Draw().Shows("group_dispatch_top", "group_menu_whatsnew_button_text"));
  Frame(Input::kCallFunction);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_FALSE(news.IsShown());
  EXPECT_TRUE(Scene().IsTakingInput());
}

// The group rows of the dispatch setting and of the dispatched groups show
// the group's heading and its name side by side, neither drawn over the
// other.
TEST_F(GroupDispatchRaidSceneTest, AGroupRowsHeadingAndNameStandApart) {
  OpenWindow();
  if (HasFatalFailure()) return;
  UseLayoutMessages();
  Briefing::GroupRecords::SetGroupRecordName(0, "Group 1");
  Briefing::GroupRecords::SetGroupRecordName(1, "Group 2");
  WriteDispatch(1, 12, 77, kNow - 60, kNow + 7200, 0);
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  const auto standApart = [&](const char* layout, const std::string& name) {
    const DrawnTexts drawn = Draw();
    const LayoutAnime::DrawnText* heading = nullptr;
    const LayoutAnime::DrawnText* shown = nullptr;
    for (const LayoutAnime::DrawnText& t : drawn.texts) {
      if (t.layout != layout || t.text.empty()) continue;
      if (t.node == "group_heading_text") heading = &t;
      if (t.node == "group_name_text") shown = &t;
    }
    ASSERT_NE(heading, nullptr) << layout;
    ASSERT_NE(shown, nullptr) << layout;
    EXPECT_EQ(heading->text, name) << layout;
    EXPECT_EQ(shown->text, name) << layout;
    const bool apart = heading->right <= shown->left || shown->right <= heading->left ||
                       heading->bottom <= shown->top || shown->bottom <= heading->top;
    EXPECT_TRUE(apart) << layout << ": heading [" << heading->left << ", " << heading->right
                       << "] name [" << shown->left << ", " << shown->right << "]";
  };
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  ChooseFirstGroup();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Scene().GetModel().GetGroup(), std::optional<int32_t>(0));
  standApart(kGroupItemLayoutName, "Group 1");
  Frame(Input::kCancel);
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  Frame(Input::kStart);
  ASSERT_TRUE(AwaitInput(VM::kSituationList));
  standApart(kSituationItemLayoutName, "Group 2");
}

// The dispatch setting before a group is chosen: the group row's heading
// reads "No group", drawn inside its plate as the name sits on its own.
TEST_F(GroupDispatchRaidSceneTest, TheNoGroupHeadingStandsInsideItsPlate) {
  OpenWindow();
  if (HasFatalFailure()) return;
  UseLayoutMessages();
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  ASSERT_FALSE(Scene().GetModel().GetGroup().has_value());
  std::optional<LayoutAnime::DrawnButton> row;
  LayoutAnime::SetButtonDrawObserver([&](const LayoutAnime::DrawnButton& drawn) {
    if (drawn.layout == kGroupItemLayoutName && drawn.node == "group_button") row = drawn;
  });
  const DrawnTexts drawn = Draw();
  LayoutAnime::SetButtonDrawObserver(nullptr);
  const LayoutAnime::DrawnText* heading = nullptr;
  for (const LayoutAnime::DrawnText& t : drawn.texts)
    if (t.layout == kGroupItemLayoutName && t.node == "group_heading_text") heading = &t;
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->text, "No group");
  ASSERT_TRUE(row.has_value());
  // The row's origin on screen is where its button's hit area is drawn
  // less the hit area's place in the row; the plate lies at its own place.
  LayoutAnime::LayoutNodeExternal* external =
      Scene().GetPackage()->GetNodeExternal(VM::kLayoutNames[VM::kTop], "group_item");
  ASSERT_NE(external, nullptr);
  LayoutAnime::LayAniObject* item = external->GetLayout(nullptr);
  ASSERT_NE(item, nullptr);
  auto* button =
      LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeButton>(item->FindNode("group_button"));
  auto* plate = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeFillRect>(
      item->FindNode("group_heading_plate"));
  ASSERT_NE(button, nullptr);
  ASSERT_NE(plate, nullptr) << "the heading has a plate";
  const float originX = row->left - button->GetHitRect().left;
  const float originY = row->top - button->GetHitRect().top;
  const float left = originX + plate->GetPosition().x;
  const float top = originY + plate->GetPosition().y;
  const float right = left + plate->GetSize().width;
  const float bottom = top + plate->GetSize().height;
  EXPECT_TRUE(heading->left >= left && heading->right <= right && heading->top >= top &&
              heading->bottom <= bottom)
      << "heading [" << heading->left << ", " << heading->top << ", " << heading->right << ", "
      << heading->bottom << "] plate [" << left << ", " << top << ", " << right << ", " << bottom
      << "]";
}

// Each name of the mission list and of the dispatched groups is drawn in
// the middle of its name plate: its glyphs inside the plate, their middle
// at the plate's middle (not sunk to the plate's lower edge).
TEST_F(GroupDispatchRaidSceneTest, EachNameSitsInTheMiddleOfItsPlate) {
  OpenWindow();
  if (HasFatalFailure()) return;
  Briefing::GroupRecords::SetGroupRecordName(0, "Group 1");
  WriteDispatch(0, 10, 77, kNow - 60, kNow + 7200, 0);
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  // The names `text` drawn in the rows of `row` (an External of `host`),
  // each on its plate `plateNode`: how many were seen.
  const auto centred = [&](const std::string& host, const char* external, const char* row,
                           const char* text, const char* plateNode) {
    std::vector<LayoutAnime::DrawnButton> rows;
    LayoutAnime::SetButtonDrawObserver([&](const LayoutAnime::DrawnButton& drawn) {
      if (drawn.layout == row && drawn.node == "button") rows.push_back(drawn);
    });
    const DrawnTexts drawn = Draw();
    LayoutAnime::SetButtonDrawObserver(nullptr);
    LayoutAnime::LayoutNodeExternal* node =
        Scene().GetPackage()->GetNodeExternal(host.c_str(), external);
    LayoutAnime::LayAniObject* item = node != nullptr ? node->GetLayout(nullptr) : nullptr;
    auto* button =
        item != nullptr
            ? LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeButton>(item->FindNode("button"))
            : nullptr;
    auto* plate =
        item != nullptr
            ? LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeFillRect>(item->FindNode(plateNode))
            : nullptr;
    EXPECT_NE(button, nullptr) << row;
    EXPECT_NE(plate, nullptr) << row << " " << plateNode;
    int names = 0;
    if (button == nullptr || plate == nullptr) return names;
    for (const LayoutAnime::DrawnText& t : drawn.texts) {
      if (t.layout != row || t.node != text || t.text.empty()) continue;
      ++names;
      const float middle = (t.top + t.bottom) / 2.0f;
      // The row whose hit area holds the name; its origin on screen is
      // where that area is drawn less the area's place in the row.
      const auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
        return r.top <= middle && middle < r.bottom;
      });
      if (at == rows.end()) {
        ADD_FAILURE() << t.text << " in no row";
        continue;
      }
      const float top = at->top - button->GetHitRect().top + plate->GetPosition().y;
      const float bottom = top + plate->GetSize().height;
      EXPECT_TRUE(t.top >= top && t.bottom <= bottom)
          << t.text << ": glyphs [" << t.top << ", " << t.bottom << "] plate [" << top << ", "
          << bottom << "]";
      EXPECT_NEAR(middle, (top + bottom) / 2.0f, 4.0f) << t.text;
    }
    return names;
  };
  EXPECT_EQ(centred(VM::kLayoutNames[VM::kTop], "mission_item", kMissionItemLayoutName,
                    "list_name_text", "list_name_scroll_mask"),
            3);
  Frame(Input::kStart);
  ASSERT_TRUE(AwaitInput(VM::kSituationList));
  for (const auto& [text, plate] : {std::pair{"group_name_text", "group_name_scroll_mask"},
                                    std::pair{"mission_name_text", "mission_name_scroll_mask"}}) {
    EXPECT_EQ(centred(VM::kLayoutNames[VM::kSituation], "situation_item", kSituationItemLayoutName,
                      text, plate),
              1)
        << text;
  }
}

// A player with only a mouse in the dispatch setting: pointing at the
// group row, the items button and the start button moves the cursor there
// (with its help line); a click on the group row opens the group setting
// form, where the group is chosen, and one on the start button asks to
// send it.
TEST_F(GroupDispatchRaidSceneTest, TheDispatchSettingTakesThePointer) {
  OpenWindow();
  if (HasFatalFailure()) return;
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  const std::string top = VM::kLayoutNames[VM::kTop];
  const auto group = Buttons(kGroupItemLayoutName, "group_button");
  const auto items = Buttons(top, "setting_item_button");
  const auto start = Buttons(top, "setting_start_button");
  ASSERT_EQ(group.size(), 1u);
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(start.size(), 1u);
  struct Case {
    std::pair<float, float> at;
    int32_t cursor;
  };
  for (const Case& c : {Case{start[0], 2}, Case{items[0], 1}, Case{group[0], 0}}) {
    SoundTest::TakePlayedEffects();
    Point(c.at);
    EXPECT_EQ(Scene().GetSettingCursor(), c.cursor);
    EXPECT_EQ(Scene().GetHelpId(), VM::kHelpSetting[c.cursor]);
    EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00140.hqa"});
  }
  EXPECT_FALSE(Scene().GetModel().GetGroup().has_value()) << "pointing alone chooses nothing";
  Click(group[0].first, group[0].second);
  ASSERT_TRUE(AwaitOpened(Scene().GetGroupSettingForm()));
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  EXPECT_EQ(Scene().GetModel().GetGroup(), std::optional<int32_t>(0));
  Click(start[0].first, start[0].second);
  EXPECT_EQ(Scene().GetSettingCursor(), 2);
  EXPECT_TRUE(RunUntil([&] {
    return Dialog("confirm") != nullptr && Dialog("confirm")->IsOpened();
  })) << "the start asks first";
}

// The dispatched groups with a mouse: pointing at a row moves the cursor
// to it, a click on a row decides there as the decide key does, a click on
// a row's recall asks to recall that row's group, one on its item use
// opens the item setting form for it, and the list's own Back button
// leads back to the mission list.
TEST_F(GroupDispatchRaidSceneTest, TheDispatchedGroupsTakeThePointerAndGoBackByTheirButton) {
  OpenWindow();
  if (HasFatalFailure()) return;
  WriteDispatch(0, 10, 77, kNow - 60, kNow + 7200, 0);
  WriteDispatch(1, 12, 78, kNow - 60, kNow + 7200, 0);
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  const auto open = Buttons(VM::kLayoutNames[VM::kTop], "group_menu_situation_button");
  ASSERT_EQ(open.size(), 1u);
  Click(open[0].first, open[0].second);
  ASSERT_TRUE(AwaitInput(VM::kSituationList));
  const auto rows = Buttons(kSituationItemLayoutName, "button");
  ASSERT_EQ(rows.size(), 2u) << "a row for each group out";
  ASSERT_LT(rows[0].second, rows[1].second);
  SoundTest::TakePlayedEffects();
  Point(rows[1]);
  EXPECT_EQ(Scene().GetSituationCursor(), 1);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00140.hqa"});
  ClickOpensTheGroupsItems(rows[0], 0,
                           "the row decides as its decide key does: items for the group");
  if (HasFatalFailure()) return;
  // Each row's recall asks for its own group; a no keeps it out.
  const auto recalls = Buttons(VM::kLayoutNames[VM::kSituation], "abort_button");
  ASSERT_EQ(recalls.size(), 2u) << "a recall beside each group out, none on the empty row";
  Click(recalls[1].first, recalls[1].second);
  EXPECT_EQ(Scene().GetSituationCursor(), 1);
  ASSERT_TRUE(RunUntil([&] { return Dialog("confirm")->IsOpened(); }));
  EXPECT_EQ(Dialog("confirm")->GetMessageId(), VM::kConfirmRecall);
  EXPECT_EQ(ConfirmGroup(), std::optional<int32_t>(1));
  ASSERT_TRUE(Answer("confirm", Input::kCancel));
  ASSERT_TRUE(AwaitInput(VM::kSituationList));
  EXPECT_TRUE(IsGroupDispatched(1));
  // Each row's item use opens the item setting form on its own group.
  const auto uses = Buttons(VM::kLayoutNames[VM::kSituation], "use_item_button");
  ASSERT_EQ(uses.size(), 2u) << "an item use beside each group out, none on the empty row";
  ClickOpensTheGroupsItems(uses[0], 0, "the item use of row 0");
  if (HasFatalFailure()) return;
  const auto back = Buttons(VM::kLayoutNames[VM::kSituation], "situation_back_button");
  ASSERT_EQ(back.size(), 1u) << "a Back button on the list";
  Click(back[0].first, back[0].second);
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
}

// The experience page names each member beside its chip: the warship's
// and its crew's names, each row's level label and level under its name,
// left-aligned with it, and clear of the next member's row.
TEST_F(GroupDispatchRaidSceneTest, TheExperiencePageNamesEachMemberBesideItsChip) {
  using Form = GroupDispatchResultForm;
  const Military::Member* ship = Pool(0)->getGroup(0)->getWarship();
  ASSERT_NE(ship, nullptr);
  const std::string shipName = "Machine " + std::to_string(ship->getMachine()->spec.GetNameIndex());
  const std::string crewName =
      "Character " + std::to_string(ship->getCharacter(0)->spec.GetNameIndex());
  ASSERT_STREQ(ship->getMachine()->getName(), shipName.c_str());
  ASSERT_STREQ(ship->getCharacter(0)->getName(), crewName.c_str());
  OpenWindow();
  if (HasFatalFailure()) return;
  UseLayoutMessages();
  ReportUpToTheExperience(0);
  if (HasFatalFailure()) return;
  const DrawnTexts drawn = Draw();
  std::vector<std::string> names = drawn.All(Form::kLayoutName, "name_text");
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {shipName, crewName};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  // Each member's row in drawing order: its name, then its label and level.
  std::vector<std::vector<const LayoutAnime::DrawnText*>> rows;
  for (const LayoutAnime::DrawnText& t : drawn.texts) {
    if (t.layout != Form::kLayoutName || t.text.empty()) continue;
    if (t.node == "name_text") rows.emplace_back(1, &t);
    if ((t.node == "lv_label" || t.node == "lv_text") && !rows.empty()) rows.back().push_back(&t);
  }
  ASSERT_EQ(rows.size(), 2u);
  for (size_t r = 0; r < rows.size(); ++r) {
    const LayoutAnime::DrawnText& name = *rows[r][0];
    ASSERT_EQ(rows[r].size(), 3u) << name.text << ": its label and its level";
    const LayoutAnime::DrawnText& label = *rows[r][1];
    const LayoutAnime::DrawnText& level = *rows[r][2];
    EXPECT_NEAR(label.left, name.left, 2.0f) << name.text << ": the label starts with the name";
    EXPECT_GE(label.top, name.bottom - 1.0f) << name.text << ": the label under the name";
    EXPECT_GE(level.left, label.right) << name.text;
    EXPECT_LE(level.left - label.left, 60.0f) << name.text << ": the level beside its label";
  }
  // The warship's row and the first crew row side by side: one's texts end
  // before the other's name begins.
  const auto [first, second] = rows[0][0]->left < rows[1][0]->left ? std::pair{&rows[0], &rows[1]}
                                                                   : std::pair{&rows[1], &rows[0]};
  for (const LayoutAnime::DrawnText* t : *first) EXPECT_LT(t->right, (*second)[0]->left) << t->node;
}

// The group setting form: the cursor walks the four rows and the bottom
// row (wrapping on a new press, the bottom column kept), a group that
// cannot go is refused, decide takes the group under the cursor, the
// bottom row's clear button empties the setting, cancel and the right
// button close without a change; the rates show the model's and the row's.
TEST_F(GroupDispatchSceneTest, TheGroupSettingFormChoosesClearsAndKeepsTheGroup) {
  using Form = GroupDispatchGroupSettingForm;
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  const Form& form = Scene().GetGroupSettingForm();
  SoundTest::TakePlayedEffects();
  Frame(Input::kConfirm);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00010.hqa"});
  ASSERT_TRUE(AwaitOpened(form));
  EXPECT_EQ(form.GetCursor(), 0);
  EXPECT_FALSE(Scene().IsTakingInput()) << "the form holds the input";

  // Group 1 has nobody aboard: refused, the form stays.
  struct Move {
    uint32_t button;
    int32_t cursor;
  };
  Frame(Input::kDown);
  EXPECT_EQ(form.GetCursor(), 1);
  EXPECT_EQ(form.GetPreview().GetGroup(), std::optional<int32_t>(1));
  SoundTest::TakePlayedEffects();
  Frame(Input::kConfirm);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00070.hqa"});
  EXPECT_TRUE(form.IsOpened());
  // Nothing set yet: the clear key is silent off the clear button and
  // refused on it.
  Frame(Form::kCancelSettingButton);
  EXPECT_TRUE(SoundTest::TakePlayedEffects().empty());
  for (const Move& m :
       {Move{Input::kDown, 2}, Move{Input::kDown, 3}, Move{Input::kDown, 4}, Move{Input::kRight, 5},
        Move{Input::kDown, 0}, Move{Input::kUp, 5}, Move{Input::kLeft, 4}}) {
    Frame(m.button);
    EXPECT_EQ(form.GetCursor(), m.cursor) << "after button " << m.button;
    EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00140.hqa"});
  }
  EXPECT_FALSE(form.GetPreview().GetGroup().has_value()) << "no group on the bottom row";
  Frame(Input::kConfirm);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00070.hqa"});
  // A held, repeating down stops at the bottom row.
  Input::ButtonState held{};
  held.held = held.repeat = Input::kDown;
  Input::MouseState still;
  Input::ClearMouseState(still);
  FrameWith(held, still);
  EXPECT_EQ(form.GetCursor(), 4);

  Frame(Input::kDown);  // a new press wraps to row 0
  ASSERT_EQ(form.GetCursor(), 0);
  SoundTest::TakePlayedEffects();
  Frame(Input::kConfirm);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00010.hqa"});
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  EXPECT_EQ(form.GetResult(), Design::kResultDecide);
  EXPECT_EQ(Scene().GetModel().GetGroup(), std::optional<int32_t>(0));

  // Opened again on the group set: both rates are that group's.
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitOpened(form));
  EXPECT_EQ(form.GetCursor(), 0);
  const std::string rate = FormatPercent(Scene().GetModel().GetRate(), false);
  DrawnTexts drawn = Draw();
  EXPECT_EQ(drawn.All(Form::kLayoutName, "execution_before"), std::vector<std::string>{rate});
  EXPECT_EQ(drawn.All(Form::kLayoutName, "execution_after"), std::vector<std::string>{rate});
  EXPECT_EQ(drawn.All(kGroupItemLayoutName, "situation_set_text").size(), 1u)
      << "the set mark on the group set only";
  // Cancel closes without a change.
  Frame(Input::kCancel);
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  EXPECT_EQ(form.GetResult(), Design::kResultCancel);
  EXPECT_EQ(Scene().GetModel().GetGroup(), std::optional<int32_t>(0));
  // The right button closes without a result.
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitOpened(form));
  SoundTest::TakePlayedEffects();
  Frame(0, Input::kSecondPointer);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  EXPECT_EQ(form.GetResult(), Design::kResultNone);
  EXPECT_EQ(Scene().GetModel().GetGroup(), std::optional<int32_t>(0));
  // The clear button, clicked, empties the setting.
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitOpened(form));
  SoundTest::TakePlayedEffects();
  LayoutTest::ClickButton(form.GetReadyPackage(), Form::kLayoutName, "set_cancel_button");
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00140.hqa", "sa00010.hqa"}))
      << "the pointer entering the button moves the cursor there";
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  EXPECT_EQ(form.GetResult(), Design::kResultDecide);
  EXPECT_FALSE(Scene().GetModel().GetGroup().has_value());
  // Clicked with nothing set, it only buzzes; the close button closes.
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitOpened(form));
  SoundTest::TakePlayedEffects();
  LayoutTest::ClickButton(form.GetReadyPackage(), Form::kLayoutName, "set_cancel_button");
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00140.hqa", "sa00070.hqa"}));
  LayoutAnime::LayoutNodeExternal* close =
      form.GetReadyPackage()->GetNodeExternal(Form::kLayoutName, "x_button");
  ASSERT_NE(close->GetPackage(), nullptr);
  Frame();
  LayoutTest::ClickButton(close->GetPackage(), close->GetExternalName(), "Button");
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  EXPECT_EQ(form.GetResult(), Design::kResultNone);
}

// The item setting form against a 120-minute mission (a limit of 4 items)
// with 5 held: the keys and the buttons step the count within 0..4, the
// times before and after show, and the count chosen shortens the dispatch,
// whose start spends the items.
TEST_F(GroupDispatchSceneTest, ItemsSetAgainstTheMissionsTimeShortenTheDispatch) {
  using Form = GroupDispatchItemSettingForm;
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  GetItemObserver().AddItems(5);
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  ChooseFirstGroup();
  if (HasFatalFailure()) return;
  Frame(Input::kDown);
  const Form& form = Scene().GetItemSettingForm();
  native::testing::LogCapture log;
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitOpened(form));
  EXPECT_FALSE(form.IsForGroup());
  EXPECT_EQ(form.GetStock(), 5);
  EXPECT_EQ(form.GetTimeLimit(), 4);
  EXPECT_NE(log.Text().find("アイテム設定対象 : 作戦, 時間 : 120 [min], "
                            "アイテム換算した結果の設定上限 : 4\n"),
            std::string::npos);
  struct Step {
    uint32_t button;
    int32_t count;
    const char* sound;
  };
  for (const Step& step :
       {Step{Input::kLeft, 0, "sa00070.hqa"}, Step{Input::kRight, 1, "sa00130.hqa"},
        Step{Input::kRight1, 4, "sa00130.hqa"}, Step{Input::kRight, 4, "sa00070.hqa"},
        Step{Input::kLeft1, 0, "sa00130.hqa"}, Step{Input::kRight1, 4, "sa00130.hqa"},
        Step{Input::kLeft, 3, "sa00130.hqa"}}) {
    SoundTest::TakePlayedEffects();
    Frame(step.button);
    EXPECT_EQ(form.GetCount(), step.count) << "after button " << step.button;
    EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{step.sound});
  }
  DrawnTexts drawn = Draw();
  EXPECT_EQ(FormTexts(drawn, "time_before_0"), std::vector<std::string>{FormatDuration(7200)});
  EXPECT_EQ(FormTexts(drawn, "time_after_1"), std::vector<std::string>{FormatDuration(1800)})
      << "the marked time after, the items changing it";
  EXPECT_EQ(FormTexts(drawn, "number_of_selected_item"), std::vector<std::string>{"３"});
  EXPECT_EQ(FormTexts(drawn, "number_of_free_items_text"), std::vector<std::string>{"５"});
  // The buttons step as the keys do, one click a frame.
  LayoutTest::ClickButton(form.GetReadyPackage(), Form::kLayoutName, "minimize_button");
  EXPECT_EQ(form.GetCount(), 0);
  for (int i = 0; i < 2; ++i) {
    Frame();
    LayoutTest::ClickButton(form.GetReadyPackage(), Form::kLayoutName, "plus_button");
  }
  EXPECT_EQ(form.GetCount(), 2);
  Frame();
  SoundTest::TakePlayedEffects();
  LayoutTest::ClickButton(form.GetReadyPackage(), Form::kLayoutName, "confirm_button");
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00010.hqa"});
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  EXPECT_EQ(Scene().GetModel().GetItemTotal(), 2);
  EXPECT_EQ(Scene().GetModel().GetDuration(), 7200 - 2 * 1800);
  EXPECT_EQ(GetItemObserver().GetStock(), 5) << "spent at the start, not before";
  EXPECT_EQ(Draw().All(VM::kLayoutNames[VM::kTop], "setting_item_number"),
            std::vector<std::string>{"２"});

  // Opened again it starts from the count set; 0 may be confirmed for a
  // mission.
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitOpened(form));
  EXPECT_EQ(form.GetCount(), 2);
  Frame(Input::kLeft1);
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  EXPECT_EQ(Scene().GetModel().GetItemTotal(), 0);
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitOpened(form));
  Frame(Input::kRight);
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  // The close button and the right button close without a change.
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitOpened(form));
  Frame(Input::kRight);
  LayoutAnime::LayoutNodeExternal* close =
      form.GetReadyPackage()->GetNodeExternal(Form::kLayoutName, "close_button");
  ASSERT_NE(close->GetPackage(), nullptr);
  Frame();
  SoundTest::TakePlayedEffects();
  LayoutTest::ClickButton(close->GetPackage(), close->GetExternalName(), "Button");
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  EXPECT_EQ(form.GetResult(), Design::kResultNone);
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitOpened(form));
  Frame(Input::kRight);
  Frame(0, Input::kSecondPointer);
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  EXPECT_EQ(form.GetResult(), Design::kResultNone);
  EXPECT_EQ(Scene().GetModel().GetItemTotal(), 1);

  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_TRUE(Answer("confirm", Input::kConfirm));
  ASSERT_TRUE(RunUntil([&] { return IsGroupDispatched(0); }));
  EXPECT_EQ(GetDispatchReturnTime(0), kNow + 7200 - 1800);
  EXPECT_EQ(GetDispatchItemsUsed(0), 1);
  EXPECT_EQ(GetItemObserver().GetStock(), 4);
}

// Items on a group that is out: the row's decide opens the item setting
// form on the group's remaining time (3,661 s: 62 minutes, a limit of 3),
// 0 is refused for a group, and the item dialog asks with the stock before
// and after; its yes spends them, shortens the return and saves.
TEST_F(GroupDispatchSceneTest, ItemsUsedOnAGroupThatIsOutShortenItsReturn) {
  using Form = GroupDispatchItemSettingForm;
  WriteDispatch(0, 10, 7, kNow - 60, kNow + 3661, 1);
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  GetItemObserver().AddItems(5);
  Frame(Input::kStart);
  ASSERT_TRUE(AwaitInput(VM::kSituationList));
  const Form& form = Scene().GetItemSettingForm();
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitOpened(form));
  EXPECT_TRUE(form.IsForGroup());
  EXPECT_EQ(form.GetTimeLimit(), 3);
  EXPECT_EQ(form.GetTimeBefore(), 3661);
  SoundTest::TakePlayedEffects();
  Frame(Input::kConfirm);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00070.hqa"});
  EXPECT_TRUE(form.IsOpened());
  Frame(Input::kRight1);
  EXPECT_EQ(form.GetCount(), 3);
  // Items used on this dispatch before: both times show marked.
  DrawnTexts drawn = Draw();
  EXPECT_EQ(FormTexts(drawn, "time_before_1"), std::vector<std::string>{FormatDuration(3661)});
  EXPECT_EQ(FormTexts(drawn, "time_after_1"),
            std::vector<std::string>{FormatDuration(3661 - 3 * 1800)});
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return ItemDialog()->IsOpened(); }));
  drawn = Draw();
  const char* dialog = GroupDispatchItemDialog::kLayoutName;
  EXPECT_EQ(drawn.All(dialog, "dialog_message"), std::vector<std::string>{"Use ３ items?"});
  EXPECT_EQ(drawn.All(dialog, "before_number_of_items_text"), std::vector<std::string>{"５"});
  EXPECT_EQ(drawn.All(dialog, "after_number_of_items_text"), std::vector<std::string>{"２"});
  // No: nothing changes.
  for (int i = 0; i < 30; ++i) Frame();
  Frame(Input::kCancel);
  ASSERT_TRUE(AwaitInput(VM::kSituationList));
  EXPECT_EQ(GetDispatchReturnTime(0), kNow + 3661);
  EXPECT_EQ(GetItemObserver().GetStock(), 5);

  fs::remove(SavePath(0));
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitOpened(form));
  EXPECT_EQ(form.GetCount(), 0) << "a fresh model for the group";
  Frame(Input::kRight);
  Frame(Input::kRight);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return ItemDialog()->IsOpened(); }));
  for (int i = 0; i < 30; ++i) Frame();
  // The dialog's OK button.
  LayoutAnime::LayAniPackage* package = ItemDialog()->GetReadyPackage();
  ASSERT_NE(package, nullptr);
  LayoutTest::ClickButton(package, dialog, "command_02_ok_button");
  ASSERT_TRUE(RunUntil([&] { return GetDispatchItemsUsed(0) == 3; }));
  EXPECT_EQ(GetDispatchReturnTime(0), kNow + 3661 - 2 * 1800);
  EXPECT_EQ(GetItemObserver().GetStock(), 3);
  ASSERT_TRUE(AwaitInput(VM::kSituationList));
  EXPECT_TRUE(fs::exists(SavePath(0))) << "saved with the items used";
}

// The group setting form's rows take the pointer where they are drawn:
// pointing at a row moves the cursor to it, a click chooses its group (the
// raid group 1 here).
TEST_F(GroupDispatchRaidSceneTest, TheGroupSettingFormsRowsTakeThePointer) {
  using Form = GroupDispatchGroupSettingForm;
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  Frame(Input::kConfirm);
  const Form& form = Scene().GetGroupSettingForm();
  ASSERT_TRUE(AwaitOpened(form));
  OpenWindow();
  if (HasFatalFailure()) return;
  std::vector<std::pair<float, float>> rows = Buttons(kGroupItemLayoutName, "group_button");
  ASSERT_GE(rows.size(), 4u);
  // The form draws over the setting: its four rows come last.
  rows.erase(rows.begin(), rows.end() - 4);
  for (size_t r = 1; r < rows.size(); ++r) EXPECT_GT(rows[r].second, rows[r - 1].second);
  const std::vector<std::pair<float, float>> organise =
      Buttons(Form::kLayoutName, "organize_group_button");
  ASSERT_EQ(organise.size(), 1u);
  Point(organise[0]);
  EXPECT_EQ(form.GetCursor(), Form::kOrganise);
  SoundTest::TakePlayedEffects();
  Point(rows[2]);
  EXPECT_EQ(form.GetCursor(), 2);
  Point(rows[1]);
  EXPECT_EQ(form.GetCursor(), 1);
  const std::vector<std::string> moved = SoundTest::TakePlayedEffects();
  EXPECT_EQ(std::count(moved.begin(), moved.end(), "sa00140.hqa"), 2);
  Click(rows[1].first + 2.0f, rows[1].second);
  ASSERT_TRUE(RunUntil([&] { return !form.IsShown(); }));
  EXPECT_EQ(form.GetResult(), Design::kResultDecide);
  EXPECT_EQ(Scene().GetModel().GetGroup(), std::optional<int32_t>(1));
}

// Asking to organise in the group setting form fades the scene out and
// opens the management menu under the scene task; the form waits, open,
// and takes the keys and the pointer again once the menu has ended.
TEST_F(GroupDispatchSceneTest, OrganisingFromTheGroupSettingFormOpensTheManagementMenu) {
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  Frame(Input::kConfirm);
  const GroupDispatchGroupSettingForm& form = Scene().GetGroupSettingForm();
  ASSERT_TRUE(AwaitOpened(form));
  SoundTest::TakePlayedEffects();
  EXPECT_TRUE(OrganiseTakesThePointer());
  Frame(GroupDispatchGroupSettingForm::kOrganiseButton);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00010.hqa"});
  EXPECT_FALSE(OrganiseTakesThePointer()) << "no clicks while the menu is asked for";
  ASSERT_TRUE(RunUntil([&] { return task_->HasChildren(); }));
  EXPECT_EQ(Scene().GetScreenFade(), 1.0f) << "faded out first";
  EXPECT_TRUE(form.IsShown()) << "the form stays for the return";
  // Cancel leaves the menu: the scene fades in again with the form, whose
  // keys and pointer work once more.
  int frames = 0;
  ASSERT_TRUE(RunUntil([&] {
    if (++frames % 20 == 0) Frame(Input::kCancel);
    return !task_->HasChildren();
  }));
  ASSERT_TRUE(RunUntil([&] { return Scene().GetScreenFade() == 0.0f && form.IsOpened(); }));
  ASSERT_TRUE(RunUntil([&] {
    Frame(Input::kDown);
    return form.GetCursor() != 0;
  }));
  EXPECT_EQ(form.GetCursor(), 1);
  EXPECT_TRUE(OrganiseTakesThePointer()) << "its buttons take the pointer again";
}

// A 45-minute mission takes at most 2 items (the limit rounds up) of the
// 5 held, and 2 items bring its time below zero, shown as no time left.
class GroupDispatchShortMissionSceneTest : public GroupDispatchSceneTest {
 protected:
  GroupDispatchShortMissionSceneTest() { firstMinutes_ = 45; }
};

TEST_F(GroupDispatchShortMissionSceneTest, AShortMissionTakesTheItemsItsTimeRoundsUpTo) {
  using Form = GroupDispatchItemSettingForm;
  StartScene();
  ASSERT_TRUE(AwaitInput(VM::kMissionList));
  GetItemObserver().AddItems(5);
  Frame(Input::kConfirm);
  ASSERT_TRUE(AwaitInput(VM::kDispatchSetting));
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  const Form& form = Scene().GetItemSettingForm();
  ASSERT_TRUE(AwaitOpened(form));
  EXPECT_EQ(form.GetTimeLimit(), 2);
  EXPECT_EQ(form.GetMax(), 2);
  Frame(Input::kRight1);
  EXPECT_EQ(form.GetCount(), 2);
  EXPECT_EQ(FormTexts(Draw(), "time_after_1"), std::vector<std::string>{FormatDuration(0)})
      << "45 x 60 - 3600 seconds is no time left";
}

}  // namespace
}  // namespace GroupDispatch
