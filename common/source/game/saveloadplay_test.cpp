// Saving and loading played as a new player plays them: the whole game (its
// own start-up, the frame loop over the real scene switcher, shutdown) on a
// window and on the sample data the build writes, with a fresh save folder,
// driven only by key and pointer events pushed into the window's queue or
// by a virtual game pad.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/source/game/testsupport/playsession.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/playtime.h"
#include "common/source/module/flow/roottask.h"
#include "common/source/module/flow/saveloadscreen.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/module/topmenu/topmenusaveload.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/task/taskmanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/client/clientstorage.h"
#include "native/testsupport/inputevents.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

namespace fs = std::filesystem;
namespace ts = native::testsupport;
using SaveLoad::SaveLoadLayout;
using SaveLoad::SaveLoadList;
using TitleScreen = Title::Title;

constexpr int kSaveLoadRow = 7;      // the top menu's save/load command
constexpr int kTopMenuTitleRow = 8;  // the top menu's return to the title
constexpr int kTitleLoadRow = 1;     // the title's main menu: Load
constexpr int kLoadRow = 0;          // the save/load menu's rows
constexpr int kSaveRow = 1;
// More play time than a loaded machine spends in the frames of one load:
// a clock that went on instead of going back cannot pass for the saved one.
constexpr uint64_t kPlayedAfterSave = 3'000'000;  // microseconds

class SaveLoadPlayTest : public GameTest::PlaySession {
 protected:
  SaveLoadPlayTest() { stopAtFailure_ = true; }
  void SetUp() override {
    firstBoot_ = RootTask::IsFirstBoot();
    playTime_ = Database::GetPlayTime();
    // The start-up answers the privacy pages and the analytics question
    // already: they are not what this test plays (the walk below still
    // answers them should the boot check ask again).
    StartGame(LayoutSample::kSaveLoadMenuPackagePath);
  }
  void TearDown() override {
    if (pad_ != nullptr) {
      pad_.reset();
      SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
      ts::AllowBackgroundPads(false);
    }
    PlaySession::TearDown();
    if (firstBoot_) RootTask::ResetFirstBootForTest();
    Database::SetPlayTime(playTime_);
    Scene::SetSceneResultCode(Scene::kResultDefault);
  }

  // One frame of the game loop; a fall of the play-time clock is noted.
  void Frame() override {
    const uint64_t before = Database::GetPlayTime();
    PlaySession::Frame();
    if (Database::GetPlayTime() < before) playTimeSetBackTo_ = Database::GetPlayTime();
  }
  // Confirm pressed every 10 frames while `pressable` holds, until `done`.
  bool ConfirmUntil(const std::function<bool()>& pressable, const std::function<bool()>& done) {
    int frame = 0;
    return RunUntil([&] {
      if (done()) return true;
      if (frame++ % 10 == 0 && pressable()) Confirm();
      return done();
    });
  }
  // The confirm press of the device played with: Return, or the pad's A
  // button (the game's Confirm) once a pad is connected.
  void Confirm() {
    if (pad_ != nullptr) {
      PadButton(SDL_CONTROLLER_BUTTON_A);
    } else {
      Key(SDL_SCANCODE_RETURN);
    }
  }
  // A game pad the game finds among its controllers. The window never
  // has the real focus (see PlaySession::StartGame), so the pad reports
  // without it.
  void ConnectPad() {
    ts::AllowBackgroundPads(true);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    pad_ = std::make_unique<ts::VirtualPad>(true);
    ASSERT_TRUE(pad_->ok()) << SDL_GetError();
  }
  // A pad button (face, shoulder or d-pad) held for one frame and let go.
  void PadButton(SDL_GameControllerButton button) {
    ts::PushFocus(window_, true);
    pad_->Button(button, true);
    Frame();
    ts::PushFocus(window_, true);
    pad_->Button(button, false);
    Frame();
  }
  static std::pair<float, float> TopMenuRow(int row) {
    using namespace LayoutSample;
    return {
        kTopMenuFirstRowX + kTopMenuRowWidth / 2.0f,
        kTopMenuFirstRowY + kTopMenuRowStep * static_cast<float>(row) + kTopMenuRowHeight / 2.0f};
  }
  static std::pair<float, float> SaveLoadRow(int row) {
    using namespace LayoutSample;
    return {
        kSaveLoadMenuX + kSaveLoadRowWidth / 2.0f,
        kSaveLoadMenuY + kSaveLoadRowStep * static_cast<float>(row) + kSaveLoadRowHeight / 2.0f};
  }
  static std::pair<float, float> ListOk() {
    using namespace LayoutSample;
    return {kSaveLoadContentX + kSaveLoadOkX + kSaveLoadOkWidth / 2.0f,
            kSaveLoadListY + kSaveLoadOkY + kSaveLoadOkHeight / 2.0f};
  }

  // The scene running now, when it is this one.
  template <typename Task>
  static Task* SceneTask(Scene::Id scene) {
    return static_cast<Task*>(TaskManager::Get().FindChild(Scene::GetTaskName(scene)));
  }
  static TitleScreen* TitleShown() {
    auto* title = SceneTask<Title::TitleMainTask>(Scene::kTitle);
    return title != nullptr
               ? static_cast<TitleScreen*>(title->GetTask(Title::TitleMainTask::kTitleScreenId))
               : nullptr;
  }
  static int32_t TitleState() { return TitleShown() != nullptr ? TitleShown()->GetState() : -1; }
  static TopMenu::TopMenuTop* TopMenuShown() {
    auto* menu = SceneTask<TopMenu::TopMenuTask>(Scene::kTopMenu);
    return menu != nullptr ? static_cast<TopMenu::TopMenuTop*>(menu->GetTask(TopMenu::kScreenTop))
                           : nullptr;
  }
  static bool TopMenuTakesInput() {
    return TopMenuShown() != nullptr && TopMenuShown()->GetState() == TopMenu::TopMenuTop::kInput;
  }
  static SaveLoadLayout* SaveLoadShown() {
    auto* menu = SceneTask<TopMenu::TopMenuTask>(Scene::kTopMenu);
    auto* host =
        menu != nullptr
            ? static_cast<TopMenu::TopMenuSaveLoad*>(menu->GetTask(TopMenu::kScreenSaveLoad))
            : nullptr;
    return host != nullptr ? host->GetScreen() : nullptr;
  }
  static bool MenuWaiting() {
    return SaveLoadShown() != nullptr && SaveLoadShown()->GetState() == SaveLoadLayout::kWaiting;
  }
  static bool ListIn(int32_t state) {
    return SaveLoadShown() != nullptr && SaveLoadShown()->GetList().GetState() == state;
  }
  static fs::path SaveFile() { return native::client::CloudFolder() + "/SaveData/savedata0.dat"; }

  // Plays on until the clock has run kPlayedAfterSave past `saved`.
  bool PlayOnPast(uint64_t saved) {
    return RunUntil([&] { return Database::GetPlayTime() >= saved + kPlayedAfterSave; });
  }
  // After a load was chosen: the top menu came back with the play time of
  // the save (taken between `low` and `high`, the clock's readings when the
  // save was chosen and when it was written).
  void ExpectLoaded(uint64_t low, uint64_t high) {
    ASSERT_TRUE(RunUntil([&] { return playTimeSetBackTo_ != 0 && TopMenuTakesInput(); }))
        << "the load leads back to the top menu with the saved campaign";
    EXPECT_GE(playTimeSetBackTo_, low);
    EXPECT_LT(playTimeSetBackTo_, high + kPlayedAfterSave / 2);
    EXPECT_EQ(SaveLoadShown(), nullptr);
    playTimeSetBackTo_ = 0;
  }

  // From a first start: the first-start message, the studio logo and the
  // auto-save notice, then the title's start text, up to the main menu
  // (also the way from a return to the title).
  void StartUpToTheMainMenu() {
    ASSERT_TRUE(ConfirmUntil([] { return TitleShown() == nullptr; },
                             [] { return TitleState() >= TitleScreen::kStartScreen; }));
    ASSERT_TRUE(ConfirmUntil(
        [] {
          const int32_t state = TitleState();
          return state == TitleScreen::kStartScreen || state == TitleScreen::kPrivacyPolicy ||
                 state == TitleScreen::kAnalyticsQuestion;
        },
        [] { return TitleState() == TitleScreen::kMainMenu; }))
        << "title state " << TitleState();
  }
  // New game (the main menu's cursor on it), then the top menu; nothing
  // saved yet.
  void NewGameUpToTheTopMenu() {
    ASSERT_EQ(TitleShown()->GetCursor(), 0) << "on New game";
    Confirm();
    ASSERT_TRUE(RunUntil(TopMenuTakesInput));
    EXPECT_FALSE(fs::exists(SaveFile()));
  }

  bool firstBoot_ = false;
  uint64_t playTime_ = 0;
  uint64_t playTimeSetBackTo_ = 0;
  std::unique_ptr<ts::VirtualPad> pad_;
};

// From a first start: Load on a game without saves says so; a new game
// saves at the top menu with the keyboard and loads that save back.
TEST_F(SaveLoadPlayTest, ANewPlayerSavesAndLoadsBackWithTheKeys) {
  ASSERT_NO_FATAL_FAILURE(StartUpToTheMainMenu());
  // Load without any save: a message, and the menu again once it is read.
  Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(TitleState(), TitleScreen::kNoSaveNotice);
  ASSERT_NE(TitleShown()->GetDialog(), nullptr);
  EXPECT_EQ(TitleShown()->GetDialog()->GetText(), TitleScreen::kNoSaveText);
  ASSERT_TRUE(RunUntil([] {
    return TitleShown()->GetDialog() != nullptr &&
           TitleShown()->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
  }));
  // The box holds the message itself, in the language played.
  const std::string said = Database::GetLayStringById(TitleScreen::kNoSaveText);
  EXPECT_FALSE(said.empty());
  EXPECT_NE(said, TitleScreen::kNoSaveText);
  LayoutAnime::LayAniPackage* box =
      LayoutAnime::GetGlobalManager().FindPackage(CommonLayout::CommonDialog::kPackageName);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(
      std::string(box->GetNodeText(CommonLayout::CommonDialog::kPackageName, "Message")->GetText()),
      said);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([] { return TitleState() == TitleScreen::kMainMenu; }));
  EXPECT_EQ(TitleShown()->GetSaveLoadScreen(), nullptr);

  // New game, then the top menu.
  Key(SDL_SCANCODE_UP);
  ASSERT_NO_FATAL_FAILURE(NewGameUpToTheTopMenu());
  for (int row = 0; row < kSaveLoadRow; ++row) Key(SDL_SCANCODE_DOWN);
  ASSERT_EQ(TopMenuShown()->GetCursor(), kSaveLoadRow);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil(MenuWaiting));
  ASSERT_EQ(SaveLoadShown()->GetCursor(), kLoadRow);
  Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([] { return ListIn(SaveLoadList::kWaiting); }));
  EXPECT_TRUE(SaveLoadShown()->GetList().IsSlotEmpty(0));
  const uint64_t chosen = Database::GetPlayTime();
  Key(SDL_SCANCODE_RETURN);  // an empty slot: no question
  ASSERT_TRUE(RunUntil(MenuWaiting));
  const uint64_t written = Database::GetPlayTime();
  ASSERT_TRUE(fs::exists(SaveFile()));

  ASSERT_TRUE(PlayOnPast(written));
  Key(SDL_SCANCODE_UP);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([] { return ListIn(SaveLoadList::kWaiting); }));
  EXPECT_FALSE(SaveLoadShown()->GetList().IsSlotEmpty(0));
  Key(SDL_SCANCODE_RETURN);
  ExpectLoaded(chosen, written);
}

// From a first start: a new game saves at the top menu with the pointer,
// saves again over that save (answering the question about the data it
// replaces) and loads it back.
TEST_F(SaveLoadPlayTest, ANewPlayerSavesOverASaveAndLoadsBackWithThePointer) {
  ASSERT_NO_FATAL_FAILURE(StartUpToTheMainMenu());
  ASSERT_NO_FATAL_FAILURE(NewGameUpToTheTopMenu());
  const auto [topX, topY] = TopMenuRow(kSaveLoadRow);
  Click(topX, topY);
  ASSERT_TRUE(RunUntil(MenuWaiting));
  // A first save, on the empty slot: no question.
  Click(SaveLoadRow(kSaveRow).first, SaveLoadRow(kSaveRow).second);
  ASSERT_TRUE(RunUntil([] { return ListIn(SaveLoadList::kWaiting); }));
  ASSERT_TRUE(SaveLoadShown()->GetList().IsSlotEmpty(0));
  Click(ListOk().first, ListOk().second);
  ASSERT_TRUE(RunUntil(MenuWaiting));
  ASSERT_TRUE(fs::exists(SaveFile()));

  const fs::file_time_type before = fs::last_write_time(SaveFile());
  Click(SaveLoadRow(kSaveRow).first, SaveLoadRow(kSaveRow).second);
  ASSERT_TRUE(RunUntil([] { return ListIn(SaveLoadList::kWaiting); }));
  ASSERT_FALSE(SaveLoadShown()->GetList().IsSlotEmpty(0));
  Click(ListOk().first, ListOk().second);
  ASSERT_TRUE(RunUntil([] {
    const CommonLayout::CommonDialog* question =
        ListIn(SaveLoadList::kOverwriteQuestion) ? SaveLoadShown()->GetList().GetDialog() : nullptr;
    return question != nullptr && question->GetState() == CommonLayout::CommonDialog::kWaiting;
  })) << "saving over data asks first";
  const uint64_t chosen = Database::GetPlayTime();
  ClickDialogButton("Btn1");
  ASSERT_TRUE(RunUntil(MenuWaiting));
  const uint64_t written = Database::GetPlayTime();
  EXPECT_NE(fs::last_write_time(SaveFile()), before) << "the save was written again";

  ASSERT_TRUE(PlayOnPast(written));
  Click(SaveLoadRow(kLoadRow).first, SaveLoadRow(kLoadRow).second);
  ASSERT_TRUE(RunUntil([] { return ListIn(SaveLoadList::kWaiting); }));
  Click(ListOk().first, ListOk().second);
  ExpectLoaded(chosen, written);
}

// From a first start with only a game pad: a new game saves at the top
// menu, returns to the title and loads that save from the title's load
// list.
TEST_F(SaveLoadPlayTest, ANewPlayerSavesAndLoadsBackWithThePad) {
  ASSERT_NO_FATAL_FAILURE(ConnectPad());
  ASSERT_NO_FATAL_FAILURE(StartUpToTheMainMenu());
  ASSERT_NO_FATAL_FAILURE(NewGameUpToTheTopMenu());
  for (int row = 0; row < kSaveLoadRow; ++row) PadButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  ASSERT_EQ(TopMenuShown()->GetCursor(), kSaveLoadRow);
  PadButton(SDL_CONTROLLER_BUTTON_A);
  ASSERT_TRUE(RunUntil(MenuWaiting));
  ASSERT_EQ(SaveLoadShown()->GetCursor(), kLoadRow);
  PadButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  PadButton(SDL_CONTROLLER_BUTTON_A);
  ASSERT_TRUE(RunUntil([] { return ListIn(SaveLoadList::kWaiting); }));
  EXPECT_TRUE(SaveLoadShown()->GetList().IsSlotEmpty(0));
  const uint64_t chosen = Database::GetPlayTime();
  PadButton(SDL_CONTROLLER_BUTTON_A);
  ASSERT_TRUE(RunUntil(MenuWaiting));
  const uint64_t written = Database::GetPlayTime();
  ASSERT_TRUE(fs::exists(SaveFile()));

  // Back out of the save/load menu, then the top menu's last row returns
  // to the title once the question is answered.
  ASSERT_TRUE(PlayOnPast(written));
  PadButton(SDL_CONTROLLER_BUTTON_B);
  ASSERT_TRUE(RunUntil(TopMenuTakesInput));
  ASSERT_EQ(TopMenuShown()->GetCursor(), kSaveLoadRow);
  PadButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  ASSERT_EQ(TopMenuShown()->GetCursor(), kTopMenuTitleRow);
  PadButton(SDL_CONTROLLER_BUTTON_A);
  ASSERT_TRUE(RunUntil([] {
    return TopMenuShown() != nullptr && TopMenuShown()->GetDialog() != nullptr &&
           TopMenuShown()->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
  })) << "the return to the title asks first";
  PadButton(SDL_CONTROLLER_BUTTON_A);
  ASSERT_TRUE(RunUntil([] { return TitleShown() != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(StartUpToTheMainMenu());
  EXPECT_EQ(TitleShown()->GetMenuTextId(0), TitleScreen::kMenuLoadSlotZero) << "a save to go on";

  PadButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  ASSERT_EQ(TitleShown()->GetCursor(), kTitleLoadRow);
  PadButton(SDL_CONTROLLER_BUTTON_A);
  ASSERT_TRUE(RunUntil([] {
    const SaveLoadLayout* screen =
        TitleShown() != nullptr ? TitleShown()->GetSaveLoadScreen() : nullptr;
    return screen != nullptr && screen->GetList().GetState() == SaveLoadList::kWaiting;
  })) << "the title's load list";
  EXPECT_FALSE(TitleShown()->GetSaveLoadScreen()->GetList().IsSlotEmpty(0));
  PadButton(SDL_CONTROLLER_BUTTON_A);
  ExpectLoaded(chosen, written);
}

}  // namespace
