// The options menu and its key assignment page played as a player plays
// them: the game's own start-up and frame loop on the bundled sample data,
// a real window, keys and pointer events pushed into its event queue, the
// title task as the root task (the options are reached through its system
// menu), the layout engine drawing the screens and calling their buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/source/game/gamemain.h"
#include "common/source/game/testsupport/playsession.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/config/config.h"
#include "common/source/module/config/configkeyboard.h"
#include "common/source/module/config/configrows.h"
#include "common/source/module/config/configslider.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titleconfig.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/system/input/input.h"
#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "native/client/clientstorage.h"
#include "native/testsupport/inputevents.h"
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
class OptionsPlayTest : public GameTest::PlaySession {
 protected:
  void SetUp() override {
    Live().Reset();
    RestoreDefaultKeys();
    SetRootTaskFactory([this]() -> BaseTaskHandler* {
      title_ = new TitleMainTask;
      return title_;
    });
    StartGame("data/layout/common/config.zip");
  }
  void TearDown() override {
    PlaySession::TearDown();
    SetRootTaskFactory(nullptr);
    Live().Reset();
    RestoreDefaultKeys();
  }

  // The pointer moved to a point of the design screen.
  void MoveTo(float x, float y) {
    const auto [cx, cy] = ClientPoint(x, y);
    ts::PushFocus(window_, true);
    ts::PushMouseMove(window_, cx, cy, 1, 1);
    Frame();
    Frame();
  }
  // The first button pressed at (x, y), the pointer moved to (toX, y) and
  // let go there.
  void Drag(float x, float y, float toX) {
    MoveTo(x, y);
    const auto [cx, cy] = ClientPoint(x, y);
    ts::PushFocus(window_, true);
    ts::PushMouseButton(window_, SDL_BUTTON_LEFT, true, cx, cy);
    Frame();
    Frame();
    const auto [tx, ty] = ClientPoint(toX, y);
    ts::PushFocus(window_, true);
    ts::PushMouseMove(window_, tx, ty, tx - cx, 0);
    Frame();
    Frame();
    ts::PushFocus(window_, true);
    ts::PushMouseButton(window_, SDL_BUTTON_LEFT, false, tx, ty);
    Frame();
    Frame();
    Frame();
  }
  // The wheel turned over a point (negative steps: towards the player);
  // the second frame reads it.
  void Wheel(float x, float y, int steps) {
    const auto [cx, cy] = ClientPoint(x, y);
    ts::PushFocus(window_, true);
    ts::PushMouseMove(window_, cx, cy, 1, 1);
    ts::PushFocus(window_, true);
    ts::PushWheel(window_, steps);
    Frame();
    Frame();
  }
  // A button's rectangle as it was last drawn (a package of one layout
  // named after it).
  static LayoutAnime::Rect ButtonRect(const char* package, const char* node) {
    LayoutAnime::LayAniPackage* found = LayoutAnime::GetGlobalManager().FindPackage(package);
    if (found == nullptr) return {};
    return found->GetNodeButton(package, node)->GetScreenRect();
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
  // The volume gauge's segment that sets `volume` (1..10).
  static float SegmentX(int volume) {
    return LayoutSample::kConfigListX + LayoutSample::kConfigChoiceX + 56.0f +
           LayoutSample::kConfigSegmentStep * (static_cast<float>(volume) - 0.5f);
  }
  // The title's menu rows.
  void ClickMenuRow(int row) {
    Click(LayoutSample::kTitleFirstRowX + LayoutSample::kTitleRowWidth / 2.0f,
          LayoutSample::kTitleFirstRowY + LayoutSample::kTitleRowStep * static_cast<float>(row) +
              LayoutSample::kTitleRowHeight / 2.0f);
  }
  // The wheel scrolls the options list until `row` of the page shown is in
  // its window; the row's place there.
  int ShowRow(int32_t row) {
    const Config* options = Options();
    const int32_t page = options->GetPage();
    for (int turns = 0; turns <= ConfigRows::RowCount(page); ++turns) {
      const int visible = row - ConfigRows::FirstRow(page) - options->GetTop();
      if (visible >= 0 && visible < ConfigRows::kVisibleRows) return visible;
      Wheel(NameX(), RowY(3), visible < 0 ? 1 : -1);
    }
    ADD_FAILURE() << "row " << row << " never came into the list's window";
    return 0;
  }
  // A click on a cell of the key page (even columns the keys, odd ones
  // their clear cells), the list scrolled by the wheel to show its row.
  void ClickKeyCell(int32_t row, int32_t column) {
    const ConfigKeyboard& keys = Options()->GetKeyPage();
    constexpr int32_t kVisible = 10;
    for (int turns = 0; turns <= ConfigKeyboard::kListRows; ++turns) {
      const int visible = row - keys.GetTop();
      if (visible >= 0 && visible < kVisible) {
        Click(160.0f + 720.0f + LayoutSample::kKeyCellStep * static_cast<float>(column) +
                  (LayoutSample::kKeyCellStep - 16.0f) / 2.0f,
              140.0f + 64.0f * static_cast<float>(visible) + 28.0f);
        return;
      }
      Wheel(400.0f, 300.0f, visible < 0 ? 1 : -1);
    }
    ADD_FAILURE() << "key row " << row << " never came into the list's window";
  }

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
  // With the mouse: a click on the start screen, then System, then
  // Options.
  void OpenOptionsWithMouse() {
    ASSERT_TRUE(RunUntil([this] { return TitleState() == Title::Title::kStartScreen; }));
    Click(960.0f, 540.0f);
    ASSERT_TRUE(RunUntil([this] { return TitleState() == Title::Title::kMainMenu; }));
    ClickMenuRow(2);
    ASSERT_EQ(TitleState(), Title::Title::kSubMenu);
    ClickMenuRow(0);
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

  TitleMainTask* title_ = nullptr;
};

// The options pages, one play each.
class OptionsPagePlayTest : public OptionsPlayTest,
                            public ::testing::WithParamInterface<int32_t> {};

// Every row of a page changed with the keyboard alone (E leads to the
// page), then saved on the way out. Backspace leads back to the system
// menu.
TEST_P(OptionsPagePlayTest, TheKeyboardChangesAndSavesEveryRow) {
  const int32_t page = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenOptionsWithKeys());
  const ConfigParameter entry = Live();
  const Config* options = Options();
  for (int32_t before = 0; before < page; ++before) Key(SDL_SCANCODE_E);
  ASSERT_EQ(options->GetPage(), page);
  // Every option row: Right shows the next value, Return writes it (the
  // volumes are written as they change; the brightness moves with Left).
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
      ts::PushFocus(window_, true);
      ts::PushKey(window_, SDL_SCANCODE_C, true);
      Frame();
      Key(SDL_SCANCODE_RIGHT);
      ts::PushFocus(window_, true);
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
  }
  Key(SDL_SCANCODE_E);
  EXPECT_EQ(options->GetPage(), (page + 1) % ConfigRows::kPageCount)
      << "E shows the next page; the pages wrap";
  const ConfigParameter changed = Live();
  EXPECT_FALSE(changed.IsEqual(&entry));
  if (page == ConfigRows::kBasic) {
    EXPECT_EQ(Live().Get(ConfigParameter::kCamera), 40) << "35 + 5, without the default mark";
  }

  ASSERT_NO_FATAL_FAILURE(LeaveWithKeys(SDL_SCANCODE_RETURN));
  EXPECT_TRUE(HasSystemData());
  EXPECT_TRUE(Live().IsEqual(&changed));
}

// After a saved change, 4 restores the defaults after the question; they
// are saved on the way out. Leaving without a change asks nothing, and
// Backspace goes on back through the menus.
TEST_F(OptionsPlayTest, TheKeyboardRestoresAndSavesTheDefaults) {
  ASSERT_NO_FATAL_FAILURE(OpenOptionsWithKeys());
  // A change saved: the first row's next value.
  Key(SDL_SCANCODE_RIGHT);
  Key(SDL_SCANCODE_RETURN);
  const ConfigParameter changed = Live();
  const ConfigParameter defaults;
  ASSERT_FALSE(changed.IsEqual(&defaults));
  ASSERT_NO_FATAL_FAILURE(LeaveWithKeys(SDL_SCANCODE_RETURN));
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
  EXPECT_TRUE(Live().IsEqual(&defaults));
  ASSERT_NO_FATAL_FAILURE(LeaveWithKeys(SDL_SCANCODE_RETURN));
  EXPECT_TRUE(Live().IsEqual(&defaults));
  EXPECT_TRUE(HasSystemData());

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
  ASSERT_NO_FATAL_FAILURE(OpenOptionsWithKeys());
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

// Every option of a page changed with the mouse alone: the page tabs,
// the choice buttons (a first click shows a choice, a second writes it),
// the arrows and the row names, the volume gauge and its plus and minus
// buttons, the brightness slider's buttons, the camera slider's drag and
// its confirmation, the shortcut rows' key page; left with the right
// button, saved through the question's button. The options are reached
// and left through the title's menus with the mouse.
TEST_P(OptionsPagePlayTest, TheMouseChangesAndSavesEveryRow) {
  const int32_t page = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenOptionsWithMouse());
  const ConfigParameter entry = Live();
  const Config* options = Options();
  if (page > 0) Click(TabX(page), TabY());
  ASSERT_EQ(options->GetPage(), page);
  for (int32_t row = ConfigRows::FirstRow(page); row < ConfigRows::RowCount(page); ++row) {
    SCOPED_TRACE(row);
    const size_t at = ConfigRows::ByteOf(page, row);
    const uint8_t before = Live().Get(at);
    const float y = RowY(ShowRow(row));
    const int32_t stored = ConfigRows::StoredChoice(Live(), page, row);
    if (page == ConfigRows::kDisplay) {
      ClickButton(ConfigSlider::kPackageName, ConfigSlider::kPackageName, "MinusButton");
      EXPECT_EQ(Live().Get(at), before - 1);
      ClickButton(ConfigSlider::kPackageName, ConfigSlider::kPackageName, "MinusButton");
    } else if (page == ConfigRows::kSound && row < 3) {
      // A gauge segment sets its volume; the last row steps with its
      // buttons.
      if (row < 2) {
        const int32_t volume = stored == 4 ? 6 : 4;
        Click(SegmentX(volume), y);
        EXPECT_EQ(Live().Get(at), volume);
      } else {
        const bool atTop = stored == ConfigRows::kVolumeMax;
        Click(atTop ? LeftArrowX() : RightArrowX(), y);
        EXPECT_EQ(Live().Get(at), atTop ? stored - 1 : stored + 1);
      }
    } else if (page == ConfigRows::kBasic && row == ConfigRows::kCameraRow) {
      // The zoom's second choice opens the slider; its cursor dragged to
      // the middle of the gauge, then its OK button.
      ASSERT_EQ(stored, 0) << "the default zoom";
      Click(ChoiceX(1), y);
      Click(ChoiceX(1), y);
      ASSERT_EQ(options->GetState(), Config::kCameraSlider);
      const LayoutAnime::Rect cursor = ButtonRect(ConfigSlider::kPackageName, "cursol_gauge");
      Drag((cursor.left + cursor.right) / 2.0f, (cursor.top + cursor.bottom) / 2.0f,
           options->GetSlider().GetOrigin() + ConfigSlider::kGaugeLength * 0.505f);
      EXPECT_EQ(options->GetSlider().GetValue(), 50);
      ClickButton(Config::kPackageName, Config::kPackageName, "CameraOKButton");
      ASSERT_EQ(options->GetState(), Config::kPageInput);
      EXPECT_EQ(Live().Get(ConfigParameter::kCamera), 50) << "50 %, without the default mark";
    } else if ((page == ConfigRows::kController && row >= 2) ||
               (page == ConfigRows::kPc && row == ConfigRows::kResolutionRow)) {
      // The right arrow shows the next value, a click on the name
      // writes it.
      Click(RightArrowX(), y);
      EXPECT_EQ(options->GetChoice(), ConfigRows::StepChoice(page, row, stored, 1));
      EXPECT_EQ(Live().Get(at), before) << "shown only";
      Click(NameX(), y);
      if (page == ConfigRows::kController && row >= 4) {
        // The shortcut rows open the key page; unchanged, the right
        // button leaves it.
        const ConfigKeyboard& keys = options->GetKeyPage();
        ASSERT_TRUE(RunUntil([&] { return keys.GetState() == ConfigKeyboard::kInput; }));
        Click(960.0f, 540.0f, SDL_BUTTON_RIGHT);
        ASSERT_TRUE(RunUntil([&] { return options->GetState() == Config::kPageInput; }));
      }
    } else {
      const int32_t choice = stored == 0 ? 1 : 0;
      Click(ChoiceX(choice), y);
      EXPECT_EQ(options->GetCursor(), row);
      EXPECT_EQ(options->GetChoice(), choice);
      EXPECT_EQ(Live().Get(at), before) << "shown only";
      Click(ChoiceX(choice), y);
    }
    EXPECT_NE(Live().Get(at), before) << "written";
  }
  const ConfigParameter changed = Live();
  EXPECT_FALSE(changed.IsEqual(&entry));

  // The right button leaves; the question's first button saves.
  Click(960.0f, 540.0f, SDL_BUTTON_RIGHT);
  ASSERT_EQ(options->GetState(), Config::kSaveQuestion);
  ASSERT_TRUE(RunUntil([&] { return DialogWaiting(options->GetDialog()); }));
  ClickDialogButton("Btn1");
  ASSERT_TRUE(RunUntil([this] { return TitleState() == Title::Title::kSubMenu; }));
  EXPECT_TRUE(HasSystemData());
  EXPECT_TRUE(Live().IsEqual(&changed));
}

std::string PageName(const ::testing::TestParamInfo<int32_t>& info) {
  static const char* const kNames[ConfigRows::kPageCount] = {"Basic", "Controller", "Sound",
                                                             "Display", "Pc"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(EveryPage, OptionsPagePlayTest,
                         ::testing::Range<int32_t>(0, ConfigRows::kPageCount), PageName);

// After a saved change, the reset button restores every option after the
// question; the return button leaves, saving them, and the right button
// goes on back through the title's menus.
TEST_F(OptionsPlayTest, TheMouseRestoresAndSavesTheDefaults) {
  ASSERT_NO_FATAL_FAILURE(OpenOptionsWithMouse());
  const Config* options = Options();
  // A change saved: the first row's other choice, shown and written.
  const int32_t other = ConfigRows::StoredChoice(Live(), ConfigRows::kBasic, 0) == 0 ? 1 : 0;
  Click(ChoiceX(other), RowY(0));
  Click(ChoiceX(other), RowY(0));
  const ConfigParameter changed = Live();
  const ConfigParameter defaults;
  ASSERT_FALSE(changed.IsEqual(&defaults));
  Click(960.0f, 540.0f, SDL_BUTTON_RIGHT);
  ASSERT_EQ(options->GetState(), Config::kSaveQuestion);
  ASSERT_TRUE(RunUntil([&] { return DialogWaiting(options->GetDialog()); }));
  ClickDialogButton("Btn1");
  ASSERT_TRUE(RunUntil([this] { return TitleState() == Title::Title::kSubMenu; }));
  EXPECT_TRUE(Live().IsEqual(&changed));

  // Back in: the reset button restores every option after the question;
  // the return button leaves, saving them.
  ClickMenuRow(0);
  ASSERT_TRUE(RunUntil([this] { return InOptionsState(Config::kPageInput); }));
  options = Options();
  ClickButton(Config::kPackageName, Config::kPackageName, "ResetButton");
  ASSERT_EQ(options->GetState(), Config::kDefaultsQuestion);
  ASSERT_TRUE(RunUntil([&] { return DialogWaiting(options->GetDialog()); }));
  ClickDialogButton("Btn1");
  ASSERT_TRUE(RunUntil([&] { return options->GetState() == Config::kPageInput; }));
  EXPECT_TRUE(Live().IsEqual(&defaults));
  ClickButton(Config::kPackageName, Config::kPackageName, "return_button");
  ASSERT_EQ(options->GetState(), Config::kSaveQuestion);
  ASSERT_TRUE(RunUntil([&] { return DialogWaiting(options->GetDialog()); }));
  ClickDialogButton("Btn1");
  ASSERT_TRUE(RunUntil([this] { return TitleState() == Title::Title::kSubMenu; }));
  EXPECT_TRUE(Live().IsEqual(&defaults));
  EXPECT_TRUE(HasSystemData());
  // The right button goes on back through the title's menus.
  Click(960.0f, 540.0f, SDL_BUTTON_RIGHT);
  EXPECT_EQ(TitleState(), Title::Title::kMainMenu);
}

// The key page with the mouse alone: a picked key cell waits for a key
// and the right button puts its key back; the clear cells clear keys; a
// button left without a key keeps the page open with a notice; the reset
// button restores the default keys; the save button writes and saves the
// keys, the cancel button asks to save a change.
TEST_F(OptionsPlayTest, TheMouseClearsSavesAndRestoresKeys) {
  ASSERT_NO_FATAL_FAILURE(OpenOptionsWithMouse());
  const Config* options = Options();
  const ConfigKeyboard& keys = options->GetKeyPage();
  const auto openKeys = [&] {
    Click(TabX(ConfigRows::kController), TabY());
    ASSERT_EQ(options->GetPage(), ConfigRows::kController);
    // Pointing at the first shortcut row makes it the cursor row; a click
    // on its name opens the key page.
    Click(NameX(), RowY(4));
    ASSERT_TRUE(RunUntil([&] { return keys.GetState() == ConfigKeyboard::kInput; }));
  };
  ASSERT_NO_FATAL_FAILURE(openKeys());

  // The accelerate button's only key cleared (row 15): saving is refused
  // with a notice, and the reset button's defaults give it back.
  const int accelerate = 6;
  ASSERT_EQ(Input::GetKeyBinding(Input::kAccelerate).secondary, 0);
  ClickKeyCell(15, 1);
  EXPECT_EQ(keys.GetButtonKeys(accelerate).primary, 0);
  ClickButton(ConfigKeyboard::kPackageName, ConfigKeyboard::kPackageName, "SaveButton");
  ASSERT_EQ(keys.GetState(), ConfigKeyboard::kMissingKey);
  ASSERT_TRUE(RunUntil([&] { return DialogWaiting(keys.GetDialog()); }));
  ClickDialogButton("Btn1");
  ASSERT_TRUE(RunUntil([&] { return keys.GetState() == ConfigKeyboard::kInput; }));
  ClickButton(Config::kPackageName, Config::kPackageName, "ResetButton");
  ASSERT_TRUE(RunUntil([&] { return DialogWaiting(keys.GetDialog()); }));
  ClickDialogButton("Btn1");
  ASSERT_TRUE(RunUntil([&] { return keys.GetState() == ConfigKeyboard::kInput; }));
  EXPECT_EQ(keys.GetButtonKeys(accelerate), Input::GetDefaultKeyBinding(Input::kAccelerate));

  // A key cell picked waits for a key; the right button puts its key back.
  ClickKeyCell(9, 0);
  ASSERT_EQ(keys.GetState(), ConfigKeyboard::kWaitKey);
  Click(960.0f, 540.0f, SDL_BUTTON_RIGHT);
  ASSERT_TRUE(RunUntil([&] { return keys.GetState() == ConfigKeyboard::kInput; }));
  EXPECT_EQ(keys.GetStickKeys(4), Input::GetDefaultStickBinding(4));

  // The second keys of the right stick's four directions (rows 9..12)
  // cleared, then saved with the save button.
  for (int direction = 4; direction < 8; ++direction) {
    SCOPED_TRACE(direction);
    ASSERT_NE(keys.GetStickKeys(direction).secondary, 0);
    ClickKeyCell(5 + direction, 3);
    EXPECT_EQ(keys.GetStickKeys(direction).secondary, 0);
    EXPECT_EQ(keys.GetStickKeys(direction).primary,
              Input::GetDefaultStickBinding(direction).primary);
  }
  ClickButton(ConfigKeyboard::kPackageName, ConfigKeyboard::kPackageName, "SaveButton");
  ASSERT_TRUE(RunUntil([&] { return options->GetState() == Config::kPageInput; }));
  for (int direction = 4; direction < 8; ++direction)
    EXPECT_EQ(Input::GetStickBinding(direction).secondary, 0) << direction;
  EXPECT_TRUE(HasSystemData());

  // Again: the reset button's defaults, kept through the cancel button's
  // question.
  ASSERT_NO_FATAL_FAILURE(openKeys());
  ClickButton(Config::kPackageName, Config::kPackageName, "ResetButton");
  ASSERT_TRUE(RunUntil([&] { return DialogWaiting(keys.GetDialog()); }));
  ClickDialogButton("Btn1");
  ASSERT_TRUE(RunUntil([&] { return keys.GetState() == ConfigKeyboard::kInput; }));
  ClickButton(ConfigKeyboard::kPackageName, ConfigKeyboard::kPackageName, "CancelButton");
  ASSERT_TRUE(RunUntil([&] { return keys.GetState() == ConfigKeyboard::kSaveQuestion; }));
  ASSERT_TRUE(RunUntil([&] { return DialogWaiting(keys.GetDialog()); }));
  ClickDialogButton("Btn1");
  ASSERT_TRUE(RunUntil([&] { return options->GetState() == Config::kPageInput; }));
  for (int direction = 0; direction < Input::kStickBindingCount; ++direction)
    EXPECT_EQ(Input::GetStickBinding(direction), Input::GetDefaultStickBinding(direction));
  for (uint32_t mask : ConfigKeyboard::kButtonMasks)
    EXPECT_EQ(Input::GetKeyBinding(mask), Input::GetDefaultKeyBinding(mask)) << mask;

  // The options themselves are unchanged: the return button leaves at once.
  ClickButton(Config::kPackageName, Config::kPackageName, "return_button");
  EXPECT_EQ(options->GetState(), Config::kFadeOut);
  ASSERT_TRUE(RunUntil([this] { return TitleState() == Title::Title::kSubMenu; }));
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
