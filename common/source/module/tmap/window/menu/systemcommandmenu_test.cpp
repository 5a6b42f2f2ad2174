#include "common/source/module/tmap/window/menu/systemcommandmenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/source/module/commonlayout/commandmenu.h"
#include "common/source/module/tmap/core/task/autosavestate.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/system/input/input.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr const char* kLayout = SystemCommandMenu::kLayoutName;
using TaskTest::kFrame;
constexpr uint32_t kUp = 0x4;
constexpr uint32_t kDown = 0x10;
constexpr uint32_t kDecide = 0x80;
constexpr uint32_t kCancel = 0x100;

// Writes down what the menu tells its owner.
class RecordingListener final : public CommandMenu::Listener {
 public:
  std::vector<uint16_t> focused;
  std::vector<std::pair<uint16_t, uintptr_t>> decided;
  int closes = 0;
  uint8_t flagsAtClose = 0;

  bool IsReady(CommandMenu*) override { return true; }
  void OnCommandFocus(CommandMenu*, uint16_t command, Unit*) override {
    focused.push_back(command);
  }
  void OnCommandDecide(CommandMenu*, uint16_t command, Unit*, uintptr_t data) override {
    decided.emplace_back(command, data);
  }
  void OnMenuClose(CommandMenu* menu) override {
    ++closes;
    flagsAtClose = menu->GetMenuFlags();
  }
};

// The player phase's system menu in a registry of its own, its layout from
// the sample map layout package's entry, frames fed through the layout
// engine (the pointer) and the registry (the pad).
class SystemCommandMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::pair<std::string, std::string>> sounds;
    for (const char* name :
         {CommandMenu::kCursorSound, CommandMenu::kCancelSound, CommandMenu::kDecideSound,
          CommandMenu::kRefusedSound, SystemCommandMenu::kSubListSound})
      sounds.emplace_back(name, std::string("HQA-") + name);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(sounds));
    Sound::LoadSystemBank();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    for (const char* external : LayoutSample::kCommandExternals)
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    zip_ = LayoutSample::BuildSystemCommandPackage();
    // The rows' labels: every name of the command table its own text.
    std::set<uint32_t> ids;
    for (int32_t row = 0; row < CommonLayout::CommandMenu::kCommandCount; ++row)
      ids.insert(static_cast<uint32_t>(CommonLayout::CommandMenu::GetNameIdOf(row)));
    std::vector<LanguageTest::TableEntry> names;
    for (const uint32_t id : ids) names.push_back({id, "name " + std::to_string(id)});
    folder_.Write("data/language/japanese/messagestring.tbl", LanguageTest::BuildTable(names));
    Language::ReleaseAllTables();
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    SetRoot(&registry_);
  }
  void TearDown() override {
    registry_.DestroyTasks();
    SetRoot(nullptr);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
    Sound::Finalize();
  }
  // The layout as the map's resource manager hands it over.
  void AddLayout() {
    LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(zip_.data()),
                                              zip_.size(), kLayout);
  }
  // The player phase's menu, added and run until it takes input.
  SystemCommandMenu* OpenMenu(bool saveLoadEnabled = false) {
    auto* menu = new SystemCommandMenu(&listener_, false);
    menu->AddCommand(0, true, {});
    menu->AddCommand(8, true, {11, 9, 12, 10, 13});
    menu->AddCommand(3, true, {4, 5, 6, 7});
    menu->AddCommand(18, saveLoadEnabled, {});
    registry_.AddTask(menu, Task::kPriorityLast);
    // The package loads on the loader's threads: frames until it is set up
    // (or the menu gives up), bounded by time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Alive(menu) && menu->GetMenuState() != SystemCommandMenu::kCommands &&
           std::chrono::steady_clock::now() < deadline) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return menu;
  }
  void Frame(uint32_t keys = 0, float x = Input::kNoPointer, float y = Input::kNoPointer,
             uint32_t pressed = 0, uint32_t released = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.repeat = buttons.held = keys;
    Input::MouseState mouse{};
    Input::ClearMouseState(mouse);
    mouse.x = x;
    mouse.y = y;
    mouse.triggered = mouse.held = pressed;
    mouse.released = released;
    LayoutAnime::GetGlobalManager().Update(kFrame, mouse);
    registry_.MergeNewTasks();
    registry_.RunPass(TaskParam{&buttons, &mouse, kFrame, 0});
    // Buttons take the pointer where they were drawn.
    if (screen_ != nullptr) {
      LayoutTest::Screen::Frame([this] { registry_.DrawTasks(0); });
    } else {
      registry_.DrawTasks(0);
    }
  }
  // Frames until the menu has ended (its fade takes a few).
  void RunUntilEnded(const SystemCommandMenu* menu) {
    for (int i = 0; i < 60 && Alive(menu); ++i) Frame();
  }
  bool Alive(const SystemCommandMenu* menu) const {
    return registry_.FindTask(SystemCommandMenu::kTypeId) == menu &&
           menu->GetState() != Task::kEnded;
  }
  static std::vector<std::string> Sounds() {
    std::vector<std::string> played;
    for (int i = 0; i < Sound::kChannelCount; ++i)
      if (Sound::Owners()[i].kind == Sound::ChannelKind::kSe && !Sound::Channels()[i].IsStopping())
        played.emplace_back(Sound::Owners()[i].name);
    Sound::Specific::GetSe().StopAll();
    Sound::Update(1.0f);
    return played;
  }
  static LayoutAnime::LayAniPackage* Package() {
    return LayoutAnime::GetGlobalManager().FindPackage(kLayout);
  }
  // The pointer on the drawn rows and close button.
  void RunPointerCase();
  // The texts the loop's rows show, in row order, as drawn.
  std::vector<std::string> DrawnTexts(const char* node) {
    std::vector<std::string> texts;
    LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& drawn) {
      if (drawn.layout == kLayout && drawn.node == node) texts.push_back(drawn.text);
    });
    registry_.DrawTasks(0);
    LayoutAnime::SetTextDrawObserver(nullptr);
    return texts;
  }

  ScriptTest::DataFolder folder_;
  TaskRegistry registry_;
  RecordingListener listener_;
  std::string zip_;
  LayoutTest::Screen* screen_ = nullptr;
};

TEST_F(SystemCommandMenuTest, TheKeysStepDecideAndCancelAndSubListsOpenBeside) {
  AddLayout();
  SystemCommandMenu* menu = OpenMenu();
  ASSERT_EQ(menu->GetMenuState(), SystemCommandMenu::kCommands);
  EXPECT_EQ(menu->GetTypeId(), 20);
  LayoutAnime::LayAniPackage* package = Package();
  ASSERT_NE(package, nullptr);
  // Four rows and their panel; no sub-list yet.
  EXPECT_EQ(package->GetNodeLoop(kLayout, "CommandLoop")->GetLoopCount(), 4);
  EXPECT_FLOAT_EQ(package->GetNodeSprite(kLayout, "SystemCommandBaseTex")->GetSize().height,
                  4 * 44.0f + 75.0f);
  EXPECT_FALSE(package->GetNodeBase(kLayout, "SubCommandFolder")->IsVisible());
  std::vector<std::string> names;
  for (const int32_t row : {91, 104, 94, 102})
    names.push_back(CommonLayout::CommandMenu::GetCommandTextOf(row));
  ASSERT_EQ(names[0], "name 103040");
  EXPECT_EQ(DrawnTexts("CommandName"), names);
  int32_t help = 0;
  int32_t hide = 0;
  menu->GetInformationMessageId(&help, &hide);
  EXPECT_EQ(help, 4600);
  Sounds();

  // Save and load is refused; up wraps to it from the top.
  Frame(kUp);
  EXPECT_EQ(menu->GetCurrentCommand(), 18);
  EXPECT_EQ(listener_.focused, (std::vector<uint16_t>{18}));
  Sounds();
  Frame(kDecide);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{CommandMenu::kRefusedSound}));
  EXPECT_EQ(menu->GetMenuState(), SystemCommandMenu::kCommands);

  // The lists open their sub-list beside the panel.
  Frame(kDown);
  Frame(kDown);
  ASSERT_EQ(menu->GetCurrentCommand(), 8);
  Sounds();
  Frame(kDecide);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{SystemCommandMenu::kSubListSound}));
  EXPECT_TRUE(menu->IsSubListOpen());
  for (int i = 0; i < 30 && menu->GetMenuState() != SystemCommandMenu::kSubCommands; ++i) Frame();
  ASSERT_EQ(menu->GetMenuState(), SystemCommandMenu::kSubCommands);
  EXPECT_TRUE(package->GetNodeBase(kLayout, "SubCommandFolder")->IsVisible());
  // The commands' rows take no input and their cursor mark hides.
  EXPECT_FALSE(package->GetNodeButton(kLayout, "CommandButton")->IsButtonEnabled());
  EXPECT_FALSE(package->FindNode(kLayout, "CursorExternal")->IsVisible());
  EXPECT_EQ(package->GetNodeLoop(kLayout, "SubCommandLoop")->GetLoopCount(), 5);
  EXPECT_FLOAT_EQ(package->GetNodeSprite(kLayout, "SubCommandBaseTex")->GetSize().height,
                  5 * 44.0f + 39.0f);
  names.clear();
  for (const int32_t row : {107, 106, 114, 99, 108})
    names.push_back(CommonLayout::CommandMenu::GetCommandTextOf(row));
  EXPECT_EQ(DrawnTexts("SubCommandName"), names);
  Frame(kDown);
  EXPECT_EQ(menu->GetSubCursor(), 1);
  EXPECT_EQ(listener_.focused.back(), 9);
  menu->GetInformationMessageId(&help, &hide);
  EXPECT_EQ(help, 4700) << "the quest list's help line";

  // Cancel in the sub-list goes back to the commands only.
  Sounds();
  Frame(kCancel);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{CommandMenu::kCancelSound}));
  for (int i = 0; i < 30 && menu->GetMenuState() != SystemCommandMenu::kCommands; ++i) Frame();
  ASSERT_EQ(menu->GetMenuState(), SystemCommandMenu::kCommands);
  EXPECT_FALSE(menu->IsSubListOpen());
  EXPECT_FALSE(package->GetNodeBase(kLayout, "SubCommandFolder")->IsVisible());
  EXPECT_TRUE(package->GetNodeButton(kLayout, "CommandButton")->IsButtonEnabled());
  EXPECT_TRUE(package->FindNode(kLayout, "CursorExternal")->IsVisible());
  EXPECT_EQ(listener_.closes, 0);

  // A sub-command decides with data 0 and the menu fades out and ends.
  Frame(kDecide);
  for (int i = 0; i < 30 && menu->GetMenuState() != SystemCommandMenu::kSubCommands; ++i) Frame();
  Frame(kDown);
  Frame(kDown);
  Frame(kDecide);
  EXPECT_EQ(listener_.decided, (std::vector<std::pair<uint16_t, uintptr_t>>{{12, 0}}));
  EXPECT_EQ(listener_.closes, 0) << "told once the fade is over";
  RunUntilEnded(menu);
  EXPECT_FALSE(Alive(menu));
  EXPECT_EQ(listener_.closes, 1);
  EXPECT_EQ(listener_.flagsAtClose & CommandMenu::kFlagCancelled, 0);

  // A plain command decides; cancel in the commands closes as cancelled.
  menu = OpenMenu();
  Frame(kDecide);
  EXPECT_EQ(listener_.decided.back(), (std::pair<uint16_t, uintptr_t>{0, 0}));
  RunUntilEnded(menu);
  EXPECT_EQ(listener_.closes, 2);
  menu = OpenMenu();
  Frame(kCancel);
  RunUntilEnded(menu);
  EXPECT_EQ(listener_.closes, 3);
  EXPECT_NE(listener_.flagsAtClose & CommandMenu::kFlagCancelled, 0);
  EXPECT_EQ(listener_.decided.size(), 2u);
}

TEST_F(SystemCommandMenuTest, SaveAndLoadIsRefusedWhileAnAutoSaveRunsAndTheScoreShows) {
  AddLayout();
  registry_.SetScore(1234);
  auto autoSave = std::make_unique<AutoSaveRunningMark>();
  SystemCommandMenu* menu = OpenMenu(true);
  ASSERT_EQ(menu->GetMenuState(), SystemCommandMenu::kCommands);
  LayoutAnime::LayAniPackage* package = Package();
  ASSERT_NE(package, nullptr);
  EXPECT_STREQ(package->GetNodeText(kLayout, "ScoreText")->GetText(),
               ToFullWidthNumber(1234, 0).c_str());
  // Save and load, the last row: the rows are set up in order as they
  // draw, so its refusal band is the one left standing.
  const auto band = [&] {
    registry_.DrawTasks(0);
    return package->GetNodeBase(kLayout, "DisableTex")->IsVisible();
  };
  Frame(kUp);
  ASSERT_EQ(menu->GetCurrentCommand(), 18);
  EXPECT_TRUE(band()) << "shown as refused during the auto-save";
  Sounds();
  Frame(kDecide);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{CommandMenu::kRefusedSound}));
  EXPECT_EQ(menu->GetMenuState(), SystemCommandMenu::kCommands);
  EXPECT_TRUE(listener_.decided.empty());
  // Once the save is done it opens.
  autoSave.reset();
  EXPECT_FALSE(band());
  Frame(kDecide);
  EXPECT_EQ(listener_.decided, (std::vector<std::pair<uint16_t, uintptr_t>>{{18, 0}}));
  RunUntilEnded(menu);
  EXPECT_EQ(listener_.flagsAtClose & CommandMenu::kFlagCancelled, 0);
}

TEST_F(SystemCommandMenuTest, ThePointerHoversAndReleasesRowsAndTheCloseButtonCloses) {
  LayoutTest::Screen screen;
  if (!screen.Open()) GTEST_SKIP() << "no graphics device";
  screen_ = &screen;
  RunPointerCase();
  registry_.DestroyTasks();
  LayoutAnime::GetGlobalManager().ResetTextureCache();
  screen_ = nullptr;
  screen.Close();
}

void SystemCommandMenuTest::RunPointerCase() {
  AddLayout();
  SystemCommandMenu* menu = OpenMenu();
  ASSERT_EQ(menu->GetMenuState(), SystemCommandMenu::kCommands);
  std::vector<LayoutAnime::DrawnButton> rows;
  LayoutAnime::DrawnButton close;
  LayoutAnime::SetButtonDrawObserver([&](const LayoutAnime::DrawnButton& drawn) {
    if (drawn.layout == kLayout && drawn.node == "CommandButton") rows.push_back(drawn);
    if (drawn.layout == "Xmark_button") close = drawn;
  });
  Frame();
  LayoutAnime::SetButtonDrawObserver(nullptr);
  ASSERT_EQ(rows.size(), 4u);
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.top < b.top; });
  ASSERT_TRUE(close.acts) << "the close button takes the pointer";
  // Hover on the third row, then a click opens its sub-list.
  const float x = (rows[2].left + rows[2].right) * 0.5f;
  const float y = (rows[2].top + rows[2].bottom) * 0.5f;
  Frame(0, x, y);
  Frame(0, x, y);
  EXPECT_EQ(menu->GetCurrentCommand(), 3);
  EXPECT_EQ(listener_.focused.back(), 3);
  Frame(0, x, y, Input::kFirstPointer);
  Frame(0, x, y, 0, Input::kFirstPointer);
  Frame(0, x, y);
  EXPECT_TRUE(menu->IsSubListOpen());
  for (int i = 0; i < 30 && menu->GetMenuState() != SystemCommandMenu::kSubCommands; ++i) Frame();
  // The close button in a sub-list closes the sub-list only; then the menu.
  const float cx = (close.left + close.right) * 0.5f;
  const float cy = (close.top + close.bottom) * 0.5f;
  for (int round = 0; round < 2; ++round) {
    Frame(0, cx, cy);
    Frame(0, cx, cy, Input::kFirstPointer);
    Frame(0, cx, cy, 0, Input::kFirstPointer);
    Frame(0, cx, cy);
    for (int i = 0; i < 30 && menu->GetMenuState() == SystemCommandMenu::kSubClosing; ++i) Frame();
    if (round == 0) {
      EXPECT_EQ(menu->GetMenuState(), SystemCommandMenu::kCommands);
      EXPECT_EQ(listener_.closes, 0);
    }
  }
  RunUntilEnded(menu);
  EXPECT_EQ(listener_.closes, 1);
  EXPECT_NE(listener_.flagsAtClose & CommandMenu::kFlagCancelled, 0);
  EXPECT_TRUE(listener_.decided.empty());
}

// Without commands the menu ends at once; without its layout (none to be
// had, or a damaged one) it closes as cancelled with one line, instead of
// taking input it cannot show.
TEST_F(SystemCommandMenuTest, NoCommandsEndAtOnceAndAMissingLayoutClosesTheMenu) {
  auto* empty = new SystemCommandMenu(&listener_, false);
  registry_.AddTask(empty, Task::kPriorityLast);
  Frame();
  EXPECT_EQ(registry_.FindTask(SystemCommandMenu::kTypeId), nullptr);
  EXPECT_EQ(listener_.closes, 0);

  const std::string damaged = "PK\x03\x04 cut short";
  for (bool present : {false, true}) {
    SCOPED_TRACE(present);
    LayoutAnime::GetGlobalManager().RemoveLayout(kLayout, true);
    if (present) {
      LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(damaged.data()),
                                                damaged.size(), kLayout);
    }
    native::testing::LogCapture logged;
    const int closes = listener_.closes;
    SystemCommandMenu* menu = OpenMenu();
    RunUntilEnded(menu);
    EXPECT_FALSE(Alive(menu));
    EXPECT_EQ(listener_.closes, closes + 1);
    EXPECT_NE(listener_.flagsAtClose & CommandMenu::kFlagCancelled, 0);
    EXPECT_TRUE(logged.Contains("## SystemCommandMenu: the layout systemCommand cannot be had"))
        << logged.Text();
  }
  EXPECT_TRUE(listener_.decided.empty());
}

}  // namespace
}  // namespace TMap
