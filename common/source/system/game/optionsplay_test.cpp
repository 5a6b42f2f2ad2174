// The options menu and its key assignment page played as a player plays
// them: the game's own start-up and frame loop on the bundled sample data,
// a real window, keys and pointer events pushed into its event queue, the
// title task as the root task (the options are reached through its system
// menu), the layout engine drawing the screens and calling their buttons.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/config/config.h"
#include "common/source/module/config/configkeyboard.h"
#include "common/source/module/config/configrows.h"
#include "common/source/module/config/configslider.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titleconfig.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/game/gamemain.h"
#include "common/source/system/input/input.h"
#include "common/source/system/language/language.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "engine/platform/window.h"
#include "native/client/clientstorage.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/inputevents.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

namespace ts = native::testsupport;
using SystemBuffer::ConfigParameter;
using Title::TitleMainTask;

ConfigParameter& Live() { return SystemBuffer::GetConfigParameter(); }

void RestoreDefaultKeys() {
  for (uint32_t mask : ConfigKeyboard::kButtonMasks)
    Input::SetKeyBinding(mask, Input::GetDefaultKeyBinding(mask));
  for (int i = 0; i < Input::kStickBindingCount; ++i)
    Input::SetStickBinding(i, Input::GetDefaultStickBinding(i));
  for (int n = 1; n <= Input::kShortcutCount; ++n) Input::SetShortcutKey(n, 0);
}

// The game started on a copy of the sample data the build wrote, with the
// title task as its root.
class OptionsPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path built = std::filesystem::absolute("../bin/data");
    ASSERT_TRUE(std::filesystem::exists(built / "layout/common/config.zip"))
        << "the build writes the sample data (target sampledata)";
    std::filesystem::copy(built, std::filesystem::path(folder_.Path()) / "data",
                          std::filesystem::copy_options::recursive);
    ASSERT_NE(getcwd(previous_, sizeof(previous_)), nullptr);
    ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
    Platform::SetWindowSettingsPath(folder_.Path() + "/config.ini");
    Game::ResetAppFlagsForTest();
    Live().Reset();
    RestoreDefaultKeys();
    Agreement::SystemParameter& consent = Agreement::GetSystemParameter();
    consent.SetPrivacyPolicyAgreed(true);
    consent.SetAnalyticsAnswered(true);
    consent.SetAnalyticsConsent(false);
    SetRootTaskFactory([this]() -> BaseTaskHandler* {
      title_ = new TitleMainTask;
      return title_;
    });
    GameInitialize();
    ASSERT_FALSE(Game::IsQuitFlagSet()) << "start-up failed";
    started_ = true;
    GameBeginLoop();
    window_ = Platform::GetWindowHandle()->GetSdlWindow();
    ts::PushFocus(window_, true);
  }
  void TearDown() override {
    if (started_) {
      GameEndLoop();
      GameFinalize();
    }
    SetRootTaskFactory(nullptr);
    Live().Reset();
    RestoreDefaultKeys();
    Game::ResetAppFlagsForTest();
    EXPECT_EQ(chdir(previous_), 0);
  }

  // One frame of the game loop.
  void Frame() {
    ASSERT_FALSE(GameUpdate()) << "the game left its loop";
    GameDraw();
  }
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline || Game::IsQuitFlagSet()) return false;
      Frame();
    }
    return true;
  }
  // A key pressed for one frame and released.
  void Key(SDL_Scancode key) {
    ts::PushKey(window_, key, true);
    Frame();
    ts::PushKey(window_, key, false);
    Frame();
  }
  // The pointer at a point of the design screen (1920 x 1080).
  void MoveTo(float x, float y) {
    float point[2] = {x, y};
    dav::VirtualToClient(*Platform::GetWindow(), point, {1920.0f, 1080.0f});
    ts::PushMouseMove(window_, static_cast<int>(point[0] + 0.5f), static_cast<int>(point[1] + 0.5f),
                      1, 1);
    Frame();
    Frame();
  }
  void Click(float x, float y, uint8_t button = SDL_BUTTON_LEFT) {
    MoveTo(x, y);
    float point[2] = {x, y};
    dav::VirtualToClient(*Platform::GetWindow(), point, {1920.0f, 1080.0f});
    const int cx = static_cast<int>(point[0] + 0.5f), cy = static_cast<int>(point[1] + 0.5f);
    ts::PushMouseButton(window_, button, true, cx, cy);
    Frame();
    ts::PushMouseButton(window_, button, false, cx, cy);
    Frame();
    Frame();
  }
  // A click in the middle of a button as it was last drawn.
  void ClickButton(const char* package, const char* layout, const char* node) {
    LayoutAnime::LayAniPackage* found = LayoutAnime::GetGlobalManager().FindPackage(package);
    ASSERT_NE(found, nullptr) << package;
    const LayoutAnime::Rect r = found->GetNodeButton(layout, node)->GetScreenRect();
    ASSERT_LT(r.left, r.right) << node << " was not drawn";
    Click((r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f);
  }
  // The centre of a list row's parts, from the sample layout's places.
  static float RowY(int visibleRow) {
    return LayoutSample::kConfigListY + LayoutSample::kConfigFirstRowY +
           LayoutSample::kConfigRowStep * static_cast<float>(visibleRow) +
           LayoutSample::kConfigRowHeight / 2.0f;
  }
  static float ChoiceX(int choice) {
    return LayoutSample::kConfigListX + LayoutSample::kConfigChoiceX +
           LayoutSample::kConfigChoiceStep * static_cast<float>(choice) +
           LayoutSample::kConfigChoiceWidth / 2.0f;
  }
  static float LeftArrowX() {
    return LayoutSample::kConfigListX + LayoutSample::kConfigChoiceX + 24.0f;
  }
  static float RightArrowX() { return LeftArrowX() + 464.0f; }
  static float NameX() { return LayoutSample::kConfigListX + 100.0f; }
  static float TabX(int page) {
    return LayoutSample::kConfigListX + 60.0f + 300.0f * page + 140.0f;
  }
  static float TabY() { return LayoutSample::kConfigListY + 28.0f; }

  Title::Title* Screen() const {
    return static_cast<Title::Title*>(title_->GetTask(TitleMainTask::kTitleScreenId));
  }
  int32_t TitleState() const { return Screen() != nullptr ? Screen()->GetState() : -1; }
  const Config* Options() const {
    auto* screen = static_cast<Title::TitleConfig*>(title_->GetTask(Title::TitleConfig::kScreenId));
    return screen != nullptr ? screen->GetConfig() : nullptr;
  }
  bool InOptionsState(int32_t state) const {
    return Options() != nullptr && Options()->GetState() == state;
  }
  bool DialogWaiting(CommonLayout::CommonDialog* dialog) const {
    return dialog != nullptr && dialog->GetState() == CommonLayout::CommonDialog::kWaiting;
  }
  static bool HasSystemData() {
    return std::filesystem::exists(native::client::CloudFolder() + "/System/savedata0.dat");
  }

  // With the keyboard: any key, then System, then Options.
  void OpenOptionsWithKeys() {
    ASSERT_TRUE(RunUntil([this] { return TitleState() == Title::Title::kStartScreen; }));
    Key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(RunUntil([this] { return TitleState() == Title::Title::kMainMenu; }));
    Key(SDL_SCANCODE_DOWN);
    Key(SDL_SCANCODE_DOWN);
    Key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(TitleState(), Title::Title::kSubMenu);
    Key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(RunUntil([this] { return InOptionsState(Config::kPageInput); }));
  }
  // Leaves the options; a question is answered with `answer` (Return: the
  // first answer). Back in the system menu.
  void LeaveWithKeys(SDL_Scancode answer) {
    Key(SDL_SCANCODE_BACKSPACE);
    if (Options()->GetState() == Config::kSaveQuestion) {
      ASSERT_TRUE(RunUntil([this] { return DialogWaiting(Options()->GetDialog()); }));
      Key(answer);
    }
    ASSERT_TRUE(RunUntil([this] { return TitleState() == Title::Title::kSubMenu; }))
        << "back in the menu that opened the options";
    EXPECT_EQ(Options(), nullptr);
    EXPECT_EQ(Screen()->GetCursor(), 0) << "on the options row";
  }

  testsupport::TempDataHome home_;
  dav::filesystem::test::TempFolder folder_;
  char previous_[4096] = {};
  bool started_ = false;
  TitleMainTask* title_ = nullptr;
  SDL_Window* window_ = nullptr;
};

// Every row of every page changed with the keyboard alone, saved, and
// then every option restored to its default and saved again. Backspace
// always leads back to the system menu.
TEST_F(OptionsPlayTest, TheKeyboardChangesSavesAndRestoresEveryOption) {
  OpenOptionsWithKeys();
  const ConfigParameter entry = Live();
  const Config* options = Options();
  // Every option row: Right shows the next value, Return writes it (the
  // volumes are written as they change; the brightness moves with Left).
  for (int32_t page = 0; page < ConfigRows::kPageCount; ++page) {
    SCOPED_TRACE(page);
    ASSERT_EQ(options->GetPage(), page);
    for (int32_t row = ConfigRows::FirstRow(page); row < ConfigRows::RowCount(page); ++row) {
      SCOPED_TRACE(row);
      ASSERT_EQ(options->GetCursor(), row);
      const size_t at = ConfigRows::ByteOf(page, row);
      const uint8_t before = Live().Get(at);
      if (page == ConfigRows::kDisplay) {
        Key(SDL_SCANCODE_LEFT);
      } else if (page == ConfigRows::kSound && row < 3) {
        Key(before == ConfigRows::kVolumeMax ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT);
      } else if (page == ConfigRows::kBasic && row == ConfigRows::kCameraRow) {
        // The zoom: the second choice opens the slider, C held steps by 5.
        if (options->GetChoice() == 0) Key(SDL_SCANCODE_RIGHT);
        Key(SDL_SCANCODE_RETURN);
        ASSERT_EQ(options->GetState(), Config::kCameraSlider);
        ts::PushKey(window_, SDL_SCANCODE_C, true);
        Frame();
        Key(SDL_SCANCODE_RIGHT);
        ts::PushKey(window_, SDL_SCANCODE_C, false);
        Frame();
        Key(SDL_SCANCODE_RETURN);
        ASSERT_EQ(options->GetState(), Config::kPageInput);
      } else {
        // The choice shown carries over from the row above: one that is
        // not the stored one.
        if (options->GetChoice() == ConfigRows::StoredChoice(Live(), page, row))
          Key(SDL_SCANCODE_RIGHT);
        Key(SDL_SCANCODE_RETURN);
        if (page == ConfigRows::kController && row >= 4) {
          // The shortcut rows open the key page; unchanged, Escape leaves.
          ASSERT_TRUE(
              RunUntil([&] { return options->GetKeyPage().GetState() == ConfigKeyboard::kInput; }));
          Key(SDL_SCANCODE_ESCAPE);
          ASSERT_TRUE(RunUntil([&] { return options->GetState() == Config::kPageInput; }));
        }
      }
      EXPECT_NE(Live().Get(at), before) << "written";
      if (row + 1 < ConfigRows::RowCount(page)) Key(SDL_SCANCODE_DOWN);
      // The sample voice is read with a synchronous file read, whose idle
      // frames take the next key press: Down is pressed again.
      if (page == ConfigRows::kSound && row == 1 && options->GetCursor() == row)
        Key(SDL_SCANCODE_DOWN);
    }
    Key(SDL_SCANCODE_E);  // the next page
  }
  EXPECT_EQ(options->GetPage(), ConfigRows::kBasic) << "the pages wrap";
  const ConfigParameter changed = Live();
  EXPECT_FALSE(changed.IsEqual(&entry));
  EXPECT_EQ(Live().Get(ConfigParameter::kCamera), 40) << "35 + 5, without the default mark";

  LeaveWithKeys(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(HasSystemData());
  EXPECT_TRUE(Live().IsEqual(&changed));

  // Back in: 4 restores the defaults after the question, saved on the way
  // out.
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([this] { return InOptionsState(Config::kPageInput); }));
  Key(SDL_SCANCODE_4);
  ASSERT_EQ(Options()->GetState(), Config::kDefaultsQuestion);
  ASSERT_TRUE(RunUntil([this] { return DialogWaiting(Options()->GetDialog()); }));
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([this] { return InOptionsState(Config::kPageInput); }));
  const ConfigParameter defaults;
  EXPECT_TRUE(Live().IsEqual(&defaults));
  LeaveWithKeys(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(Live().IsEqual(&defaults));

  // Leaving without a change asks nothing.
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([this] { return InOptionsState(Config::kPageInput); }));
  Key(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(Options()->GetState(), Config::kFadeOut);
  ASSERT_TRUE(RunUntil([this] { return TitleState() == Title::Title::kSubMenu; }));
  // Backspace goes on back through the menus.
  Key(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(TitleState(), Title::Title::kMainMenu);
}

// The key page with the keyboard: a key assigned to the accelerate
// button, saved into the input module; then the defaults restored and
// saved.
TEST_F(OptionsPlayTest, TheKeyboardAssignsSavesAndRestoresKeys) {
  OpenOptionsWithKeys();
  const Config* options = Options();
  Key(SDL_SCANCODE_E);
  for (int i = 0; i < 4; ++i) Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([&] { return options->GetKeyPage().GetState() == ConfigKeyboard::kInput; }));
  const ConfigKeyboard& keys = options->GetKeyPage();
  // Row 15: the accelerate button (0x200); its first key becomes F.
  while (keys.GetCursor() != 15) Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(keys.GetState(), ConfigKeyboard::kWaitKey);
  Key(SDL_SCANCODE_F);
  ASSERT_TRUE(RunUntil([&] { return keys.GetState() == ConfigKeyboard::kInput; }));
  const int f = keys.GetButtonKeys(6).primary;
  EXPECT_NE(f, Input::GetDefaultKeyBinding(Input::kAccelerate).primary);
  EXPECT_NE(f, 0);
  // Up from row 0 wraps to the save row; Return saves.
  while (keys.GetCursor() != 0) Key(SDL_SCANCODE_UP);
  Key(SDL_SCANCODE_UP);
  ASSERT_EQ(keys.GetCursor(), ConfigKeyboard::kSaveRow);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([&] { return options->GetState() == Config::kPageInput; }));
  EXPECT_EQ(Input::GetKeyBinding(Input::kAccelerate).primary, f);
  EXPECT_TRUE(HasSystemData());
  // Again: 4 restores the default keys; saved through Backspace's question.
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([&] { return keys.GetState() == ConfigKeyboard::kInput; }));
  Key(SDL_SCANCODE_4);
  ASSERT_TRUE(RunUntil([&] { return DialogWaiting(keys.GetDialog()); }));
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([&] { return keys.GetState() == ConfigKeyboard::kInput; }));
  EXPECT_EQ(keys.GetButtonKeys(6), Input::GetDefaultKeyBinding(Input::kAccelerate));
  Key(SDL_SCANCODE_BACKSPACE);
  ASSERT_EQ(keys.GetState(), ConfigKeyboard::kSaveQuestion);
  ASSERT_TRUE(RunUntil([&] { return DialogWaiting(keys.GetDialog()); }));
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([&] { return options->GetState() == Config::kPageInput; }));
  EXPECT_EQ(Input::GetKeyBinding(Input::kAccelerate),
            Input::GetDefaultKeyBinding(Input::kAccelerate));
}

// The options with the mouse alone: tabs, choice buttons, arrows, the
// volume gauge and its buttons, the slider's buttons, the camera's
// confirmation, the key page's cells and buttons, the reset button and the
// questions' buttons; the right button leaves.
//
// Disabled: pointer events pushed into the event queue carry no mouse
// focus, and the platform layer reads the pointer's position only from a
// window that has it (native::GetPointerPosition), so these clicks never
// reach the buttons. The test runs once the test support can give the
// window the mouse focus without moving the X server's shared pointer.
TEST_F(OptionsPlayTest, DISABLED_TheMouseChangesSavesAndRestoresTheOptionsAndKeys) {
  // Into the options through the title's menus (the title's own pointer
  // handling is not what this test is about).
  OpenOptionsWithKeys();
  const Config* options = Options();
  const char* layout = Config::kPackageName;

  // Basic row 1 (stored 1): the first choice shown by a click, written by
  // a second.
  ASSERT_EQ(Live().Get(1), 1);
  Click(ChoiceX(0), RowY(1));
  EXPECT_EQ(options->GetCursor(), 1);
  EXPECT_EQ(options->GetChoice(), 0);
  EXPECT_EQ(Live().Get(1), 1) << "shown only";
  Click(ChoiceX(0), RowY(1));
  EXPECT_EQ(Live().Get(1), 0);
  // The wheel scrolls the basic list; row 20's second choice opens the
  // camera slider, whose plus button and OK set the zoom.
  for (int i = 0; i < 16 && options->GetTop() < 16; ++i) {
    MoveTo(NameX(), RowY(3));
    ts::PushWheel(window_, -1);
    Frame();
    Frame();
  }
  ASSERT_EQ(options->GetTop(), 16);
  Click(ChoiceX(1), RowY(4));
  Click(ChoiceX(1), RowY(4));
  ASSERT_EQ(options->GetState(), Config::kCameraSlider);
  ClickButton(ConfigSlider::kPackageName, ConfigSlider::kPackageName, "PlusButton");
  EXPECT_EQ(options->GetSlider().GetValue(), 36);
  ClickButton(Config::kPackageName, layout, "CameraOKButton");
  ASSERT_EQ(options->GetState(), Config::kPageInput);
  EXPECT_EQ(Live().Get(ConfigParameter::kCamera), 36);

  // Controller: the search-unit row's right arrow and a click on its name.
  Click(TabX(1), TabY());
  ASSERT_EQ(options->GetPage(), ConfigRows::kController);
  const uint8_t search = Live().Get(ConfigParameter::kControllerOffset + 2);
  Click(RightArrowX(), RowY(2));
  Click(NameX(), RowY(2));
  EXPECT_EQ(Live().Get(ConfigParameter::kControllerOffset + 2), (search + 1) % 4);

  // Sound: the gauge's fourth segment, and the minus button.
  Click(TabX(2), TabY());
  ASSERT_EQ(options->GetPage(), ConfigRows::kSound);
  const float segmentX = LayoutSample::kConfigListX + LayoutSample::kConfigChoiceX + 56.0f +
                         3.5f * LayoutSample::kConfigSegmentStep;
  Click(segmentX, RowY(1));
  EXPECT_EQ(Live().Get(ConfigParameter::kVoiceVolume), 4);
  Click(LeftArrowX(), RowY(0));
  EXPECT_EQ(Live().Get(ConfigParameter::kMusicVolume),
            SystemBuffer::ConfigParameter().Get(ConfigParameter::kMusicVolume) - 1);

  // Display: the slider's minus button; PC: the page arrow, the
  // resolution's left arrow and a click on the row's name.
  Click(TabX(3), TabY());
  ASSERT_EQ(options->GetPage(), ConfigRows::kDisplay);
  const uint8_t level = Live().Get(ConfigParameter::kScreenLevel);
  ClickButton(ConfigSlider::kPackageName, ConfigSlider::kPackageName, "MinusButton");
  EXPECT_EQ(Live().Get(ConfigParameter::kScreenLevel), level - 1);
  ClickButton(Config::kPackageName, layout, "list_cursor_R");
  ASSERT_EQ(options->GetPage(), ConfigRows::kPc);
  const uint8_t resolution = Live().Get(ConfigParameter::kResolution);
  Click(LeftArrowX(), RowY(7));
  Click(NameX(), RowY(7));
  EXPECT_EQ(Live().Get(ConfigParameter::kResolution), (resolution + 17) % 18);

  // The key page from the controller's first shortcut row: the second key
  // of the fifth stick direction cleared by its clear cell (the list
  // scrolled by the wheel first), saved with the save button.
  Click(TabX(1), TabY());
  Click(NameX(), RowY(4));
  const ConfigKeyboard& keys = options->GetKeyPage();
  ASSERT_TRUE(RunUntil([&] { return keys.GetState() == ConfigKeyboard::kInput; }));
  ASSERT_NE(Input::GetStickBinding(4).secondary, 0);
  for (int i = 0; i < 20 && keys.GetTop() < 3; ++i) {
    MoveTo(400.0f, 300.0f);
    ts::PushWheel(window_, -1);
    Frame();
    Frame();
  }
  ASSERT_EQ(keys.GetTop(), 3);
  // Row 9 (stick direction 4), column 3: the clear cell of its second key.
  const int visible = 9 - keys.GetTop();
  Click(160.0f + 720.0f + 3.5f * LayoutSample::kKeyCellStep - 8.0f,
        140.0f + 64.0f * static_cast<float>(visible) + 28.0f);
  EXPECT_EQ(keys.GetStickKeys(4).secondary, 0);
  ClickButton(ConfigKeyboard::kPackageName, ConfigKeyboard::kPackageName, "SaveButton");
  ASSERT_TRUE(RunUntil([&] { return options->GetState() == Config::kPageInput; }));
  EXPECT_EQ(Input::GetStickBinding(4).secondary, 0);

  // Leave with the right button, saving through the question's first
  // button.
  const ConfigParameter changed = Live();
  Click(960.0f, 540.0f, SDL_BUTTON_RIGHT);
  ASSERT_EQ(options->GetState(), Config::kSaveQuestion);
  ASSERT_TRUE(RunUntil([&] { return DialogWaiting(options->GetDialog()); }));
  ClickButton(CommonLayout::CommonDialog::kPackageName, CommonLayout::CommonDialog::kPackageName,
              "Btn1");
  ASSERT_TRUE(RunUntil([this] { return TitleState() == Title::Title::kSubMenu; }));
  EXPECT_TRUE(HasSystemData());
  EXPECT_TRUE(Live().IsEqual(&changed));

  // Back in: the reset button restores every option, the key page's reset
  // every key.
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([this] { return InOptionsState(Config::kPageInput); }));
  options = Options();
  ClickButton(Config::kPackageName, layout, "ResetButton");
  ASSERT_TRUE(RunUntil([&] { return DialogWaiting(options->GetDialog()); }));
  ClickButton(CommonLayout::CommonDialog::kPackageName, CommonLayout::CommonDialog::kPackageName,
              "Btn1");
  ASSERT_TRUE(RunUntil([&] { return options->GetState() == Config::kPageInput; }));
  const ConfigParameter defaults;
  EXPECT_TRUE(Live().IsEqual(&defaults));
  Click(TabX(1), TabY());
  Click(NameX(), RowY(4));
  ASSERT_TRUE(RunUntil([&] { return options->GetKeyPage().GetState() == ConfigKeyboard::kInput; }));
  ClickButton(Config::kPackageName, layout, "ResetButton");
  ASSERT_TRUE(RunUntil([&] { return DialogWaiting(options->GetKeyPage().GetDialog()); }));
  ClickButton(CommonLayout::CommonDialog::kPackageName, CommonLayout::CommonDialog::kPackageName,
              "Btn1");
  ASSERT_TRUE(RunUntil([&] { return options->GetKeyPage().GetState() == ConfigKeyboard::kInput; }));
  ClickButton(ConfigKeyboard::kPackageName, ConfigKeyboard::kPackageName, "SaveButton");
  ASSERT_TRUE(RunUntil([&] { return options->GetState() == Config::kPageInput; }));
  EXPECT_EQ(Input::GetStickBinding(4), Input::GetDefaultStickBinding(4));
  ClickButton(Config::kPackageName, layout, "return_button");
  ASSERT_TRUE(RunUntil([&] { return DialogWaiting(Options()->GetDialog()); }));
  ClickButton(CommonLayout::CommonDialog::kPackageName, CommonLayout::CommonDialog::kPackageName,
              "Btn1");
  ASSERT_TRUE(RunUntil([this] { return TitleState() == Title::Title::kSubMenu; }));
  EXPECT_TRUE(Live().IsEqual(&defaults));
}

// Every label the options and the key page show is in the sample string
// tables of every language.
TEST_F(OptionsPlayTest, EveryLabelOfTheOptionsHasItsText) {
  std::vector<int32_t> ids;
  for (int32_t page = 0; page < ConfigRows::kPageCount; ++page) {
    ids.push_back(ConfigRows::PageLabelId(page));
    for (int32_t row = ConfigRows::FirstRow(page); row < ConfigRows::RowCount(page); ++row) {
      if (int32_t name = ConfigRows::NameId(page, row)) ids.push_back(name);
      for (int32_t choice = 0; choice < ConfigRows::ChoiceCount(page, row); ++choice) {
        if (int32_t label = ConfigRows::ChoiceLabelId(page, row, choice)) ids.push_back(label);
        ids.push_back(ConfigRows::DescriptionId(page, row, choice));
      }
    }
  }
  for (int32_t row = 0; row < ConfigKeyboard::kRowCount; ++row) {
    if (int32_t label = ConfigKeyboard::LabelId(row)) ids.push_back(label);
    if (int32_t description = ConfigKeyboard::DescriptionId(row)) ids.push_back(description);
  }
  ids.push_back(Config::kInformationText);
  for (const char* question : {"d00270", "d00271", "d00272", "w09370", "w09371", "w09372"})
    ids.push_back(std::stoi(std::string("1") + (question + 1)) + (question[0] == 'd' ? 100000 : 0));
  const Language::Type shown = Language::GetLanguage();
  for (int language = 0; language < 6; ++language) {
    SCOPED_TRACE(language);
    Language::SetLanguage(static_cast<Language::Type>(language));
    for (int32_t id : ids) EXPECT_STRNE(Database::GetMessageText(id), "") << id;
  }
  Language::SetLanguage(shown);
}

}  // namespace
