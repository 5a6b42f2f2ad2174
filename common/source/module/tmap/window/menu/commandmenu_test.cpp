#include "common/source/module/tmap/window/menu/commandmenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/commonlayout/commandmenu.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/system/input/input.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr const char* kLayout = "command";
using TaskTest::kFrame;

// Writes down what the menu tells its owner.
class RecordingListener final : public CommandMenu::Listener {
 public:
  bool ready = true;
  std::vector<uint16_t> focused;
  std::vector<std::pair<uint16_t, uintptr_t>> decided;
  int closes = 0;
  uint8_t flagsAtClose = 0;

  bool IsReady(CommandMenu*) override { return ready; }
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

// A screen menu in a registry of its own, on the sample package
// "command", with the menu's sounds in the resident bank; frames are fed
// through the layout engine (the pointer) and the registry (the pad).
class MapCommandMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::pair<std::string, std::string>> sounds;
    for (const char* name : {CommandMenu::kCursorSound, CommandMenu::kCancelSound,
                             CommandMenu::kDecideSound, CommandMenu::kRefusedSound,
                             CommandMenu::kOpenSound, CommonLayout::CommandMenu::kCursorSound})
      sounds.emplace_back(name, std::string("HQA-") + name);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(sounds));
    Sound::LoadSystemBank();
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    for (const char* external : LayoutSample::kCommandExternals)
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    const std::string zip = LayoutSample::BuildCommandPackage(kLayout);
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), kLayout);
    for (int frame = 0; frame < 10 && !manager.IsPackageReady(kLayout); ++frame)
      manager.UpdateNoInput(0.0f);
    ASSERT_TRUE(manager.IsPackageReady(kLayout));
    SetRoot(&registry_);
  }
  void TearDown() override {
    registry_.DestroyTasks();
    SetRoot(nullptr);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Sound::Finalize();
  }

  // A menu at (600, 400) with these items, added and run until open.
  CommandMenu* OpenMenu(const std::vector<CommandMenu::Item>& items) {
    auto* menu = new CommandMenu(600.0f, 400.0f, &listener_, true);
    for (const CommandMenu::Item& item : items)
      menu->AddItem(item.id, item.enabled, item.data, -1, 0, -1);
    registry_.AddTask(menu, Task::kPriorityLast);
    for (int i = 0; i < 5 && !menu->IsOpened(); ++i) Frame();
    return menu;
  }
  // One frame: keys newly pressed, the pointer at (x, y) with buttons
  // newly down and released.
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
    // The root's frame: the tasks added since the last one join first.
    registry_.MergeNewTasks();
    registry_.RunPass(TaskParam{&buttons, &mouse, kFrame, 0});
    // Buttons take the pointer where they were drawn.
    if (screen_ != nullptr) LayoutTest::Screen::Frame([this] { registry_.DrawTasks(0); });
  }
  // The middle of menu row `row` on the screen.
  static std::pair<float, float> RowPoint(const CommandMenu& menu, int row) {
    LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kLayout);
    LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(kLayout, "CommandListLoop");
    const LayoutAnime::Rect hit = package->GetNodeButton(kLayout, "CommandButton")->GetHitRect();
    const LayoutAnime::Vec2 at = loop->GetPosition();
    const LayoutAnime::Vec2 step = loop->GetItemInterval();
    return {menu.GetX() + at.x + step.x * static_cast<float>(row) + (hit.left + hit.right) * 0.5f,
            menu.GetY() + at.y + step.y * static_cast<float>(row) + (hit.top + hit.bottom) * 0.5f};
  }
  // Sounds started since the last call, by name.
  static std::vector<std::string> Sounds() {
    std::vector<std::string> played;
    for (int i = 0; i < Sound::kChannelCount; ++i)
      if (Sound::Owners()[i].kind == Sound::ChannelKind::kSe && !Sound::Channels()[i].IsStopping())
        played.emplace_back(Sound::Owners()[i].name);
    Sound::Specific::GetSe().StopAll();
    Sound::Update(1.0f);
    return played;
  }
  // The pointer's hover and click on the rows (drawn on a screen).
  void RunPointerCase();
  bool Alive(const CommandMenu* menu) const {
    return registry_.FindTask(CommandMenu::kTypeId) == menu && menu->GetState() != Task::kEnded;
  }

  ScriptTest::DataFolder folder_;
  TaskRegistry registry_;
  RecordingListener listener_;
  LayoutTest::Screen* screen_ = nullptr;
};

TEST_F(MapCommandMenuTest, OpensOnTheMoveItemAndTheKeysStepDecideAndCancel) {
  CommandMenu* menu = OpenMenu({{1038, true, 0}, {1001, true, 7}, {1019, true, 0}});
  ASSERT_TRUE(menu->IsOpened());
  EXPECT_EQ(menu->GetCurrentCommand(), 1001) << "the cursor starts on move, wherever it stands";
  EXPECT_EQ(listener_.focused, (std::vector<uint16_t>{1001}));
  EXPECT_EQ(registry_.GetFocusTask(), menu);
  int32_t help = 0;
  int32_t hide = 0;
  menu->GetInformationMessageId(&help, &hide);
  EXPECT_EQ(help, 4930);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{CommandMenu::kOpenSound}));

  Frame(0x10);  // down
  EXPECT_EQ(menu->GetCurrentCommand(), 1019);
  Frame(0x10);  // a fresh press wraps round
  EXPECT_EQ(menu->GetCurrentCommand(), 1038);
  EXPECT_EQ(listener_.focused, (std::vector<uint16_t>{1001, 1019, 1038}));
  menu->GetInformationMessageId(&help, &hide);
  EXPECT_EQ(help, 5381);
  Frame(0x4);  // up
  EXPECT_EQ(menu->GetCurrentCommand(), 1019);
  EXPECT_EQ(menu->GetCursor(), 2);
  Sounds();

  Frame(0x80);  // decide
  EXPECT_EQ(listener_.decided, (std::vector<std::pair<uint16_t, uintptr_t>>{{1019, 0}}));
  EXPECT_EQ(listener_.closes, 1);
  EXPECT_EQ(listener_.flagsAtClose & CommandMenu::kFlagCancelled, 0);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{CommandMenu::kDecideSound}));
  EXPECT_EQ(menu->GetState(), Task::kEnded);

  // Cancel closes without a decide.
  menu = OpenMenu({{1001, true, 7}, {1038, true, 0}});
  Sounds();
  Frame(0x100);
  EXPECT_FALSE(Alive(menu));
  EXPECT_EQ(listener_.decided.size(), 1u);
  EXPECT_EQ(listener_.closes, 2);
  EXPECT_NE(listener_.flagsAtClose & CommandMenu::kFlagCancelled, 0);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{CommandMenu::kCancelSound}));
}

TEST_F(MapCommandMenuTest, RefusedItemsTheCloseItemAndARefusedCancel) {
  CommandMenu* menu = OpenMenu({{1001, true, 0}, {1005, false, 0}, {1035, true, 0}});
  Frame(0x10);
  ASSERT_EQ(menu->GetCurrentCommand(), 1005);
  Sounds();
  Frame(0x80);
  EXPECT_TRUE(Alive(menu)) << "a refused item keeps the menu open";
  EXPECT_TRUE(listener_.decided.empty());
  EXPECT_EQ(Sounds(), (std::vector<std::string>{CommandMenu::kRefusedSound}));

  Frame(0x10);
  Sounds();
  Frame(0x80);  // the close item
  EXPECT_FALSE(Alive(menu));
  EXPECT_TRUE(listener_.decided.empty()) << "the close item is no decide";
  EXPECT_NE(listener_.flagsAtClose & CommandMenu::kFlagCancelled, 0);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{CommandMenu::kDecideSound}));

  // A menu that refuses cancel stays; the secondary button is a cancel too.
  auto* strict = new CommandMenu(600.0f, 400.0f, &listener_, false);
  strict->AddItem(1019, true, 0, -1, 0, -1);
  strict->SetMenuFlags(CommandMenu::kFlagNoCancel);
  registry_.AddTask(strict, Task::kPriorityLast);
  for (int i = 0; i < 5 && !strict->IsOpened(); ++i) Frame();
  EXPECT_FALSE(LayoutAnime::GetGlobalManager()
                   .FindPackage(kLayout)
                   ->GetNodeBase(kLayout, "Xmark_button")
                   ->IsVisible())
      << "no close button where cancel is refused";
  Frame(0x100);
  Frame(0, 10.0f, 10.0f, 0, 0x2);
  EXPECT_TRUE(Alive(strict));
  strict->End();
  menu = OpenMenu({{1038, true, 0}});
  Frame(0, 10.0f, 10.0f, 0, 0x2);
  EXPECT_FALSE(Alive(menu));
}

TEST_F(MapCommandMenuTest, TheMenuWaitsForItsListenerAndAnEmptyMenuNeverOpens) {
  listener_.ready = false;
  CommandMenu* menu = OpenMenu({{1001, true, 0}});
  EXPECT_FALSE(menu->IsOpened());
  Frame(0x80);
  EXPECT_TRUE(listener_.decided.empty()) << "no input before it opens";
  listener_.ready = true;
  Frame();
  EXPECT_TRUE(menu->IsOpened());
  menu->End();

  Frame();
  const size_t focusCalls = listener_.focused.size();
  registry_.AddTask(new CommandMenu(600.0f, 400.0f, &listener_, false), Task::kPriorityLast);
  Frame();  // ended in its Initialize and reaped in the same pass
  EXPECT_EQ(registry_.FindTask(CommandMenu::kTypeId), nullptr);
  EXPECT_EQ(listener_.focused.size(), focusCalls) << "it never opened";
}

TEST_F(MapCommandMenuTest, ThePointerMovesTheCursorByHoverAndDecidesByClick) {
  LayoutTest::Screen screen;
  if (!screen.Open()) GTEST_SKIP() << "no graphics device";
  screen_ = &screen;
  RunPointerCase();
  registry_.DestroyTasks();
  LayoutAnime::GetGlobalManager().ResetTextureCache();
  screen_ = nullptr;
  screen.Close();
}

void MapCommandMenuTest::RunPointerCase() {
  CommandMenu* menu = OpenMenu({{1001, true, 0}, {1038, true, 0}, {1019, true, 0}});
  ASSERT_TRUE(menu->IsOpened());
  Frame();
  const auto [x, y] = RowPoint(*menu, 2);
  Frame(0, x, y);
  Frame(0, x, y);
  EXPECT_EQ(menu->GetCurrentCommand(), 1019);
  EXPECT_EQ(listener_.focused.back(), 1019);
  Frame(0, x, y, 0x1);
  Frame(0, x, y, 0, 0x1);
  Frame(0, x, y);
  EXPECT_EQ(listener_.decided, (std::vector<std::pair<uint16_t, uintptr_t>>{{1019, 0}}));
  EXPECT_FALSE(Alive(menu));

  // A click on the close button above the list cancels it.
  menu = OpenMenu({{1001, true, 0}, {1019, true, 0}});
  ASSERT_TRUE(menu->IsOpened());
  Frame();
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kLayout);
  LayoutAnime::LayoutNodeBase* close = package->GetNodeBase(kLayout, "Xmark_button");
  EXPECT_TRUE(close->IsVisible());
  LayoutAnime::LayAniPackage* closePackage = package->FindSubPackage("Xmark_button");
  ASSERT_NE(closePackage, nullptr);
  const LayoutAnime::Rect hit = closePackage->GetNodeButton("Xmark_button", "Button")->GetHitRect();
  const float closeX = menu->GetX() + close->GetPosition().x + (hit.left + hit.right) * 0.5f;
  const float closeY = menu->GetY() + close->GetPosition().y + (hit.top + hit.bottom) * 0.5f;
  Frame(0, closeX, closeY);
  Frame(0, closeX, closeY, 0x1);
  Frame(0, closeX, closeY, 0, 0x1);
  Frame(0, closeX, closeY);
  EXPECT_FALSE(Alive(menu));
  EXPECT_EQ(listener_.decided.size(), 1u) << "the close button decides nothing";
  EXPECT_NE(listener_.flagsAtClose & CommandMenu::kFlagCancelled, 0);
}

TEST_F(MapCommandMenuTest, RowsComeFromTheCommandTableAndTheMenuStaysOnTheScreen) {
  struct Case {
    uint16_t id;
    int32_t row;
  };
  for (const Case c : {Case{0, 91}, Case{14, 100}, Case{1001, 1}, Case{1007, 26}, Case{1011, -1},
                       Case{1035, 85}, Case{1038, 24}, Case{6, 0}, Case{999, 0}})
    EXPECT_EQ(CommandMenu::GetCommandRow(c.id), c.row) << c.id;

  CommandMenu* menu = OpenMenu({{1007, true, 0}, {1001, true, 0}});
  EXPECT_EQ(menu->GetCommandHelpId(1007), 5130);
  EXPECT_EQ(menu->GetCommandHelpId(11), 4720) << "a system command's own help line";
  EXPECT_EQ(menu->GetCommandHelpId(1019), -1);
  // Without a 3-D camera the ground's x and z are the screen's.
  folder_.Write(kMapConstantPath, "GridSize = 10\n");
  ResetMapConstants();
  ASSERT_TRUE(LoadMapConstants());
  menu->SetPositionFromCell({1, 1}, false);
  EXPECT_FLOAT_EQ(menu->GetX(), 254.0f);
  EXPECT_FLOAT_EQ(menu->GetY(), 198.0f);
  menu->SetPositionFromCell({1000, 1000}, false);
  EXPECT_LE(menu->GetX(), 1920.0f - 378.0f - 10.0f);
  EXPECT_LT(menu->GetY(), 1080.0f - 88.0f);
  ResetMapConstants();
}

// Commands that share a row of the command table show as one row; the
// menu still lists each of them.
TEST_F(MapCommandMenuTest, CommandsOfOneTableRowShowOnce) {
  ASSERT_EQ(CommandMenu::GetCommandRow(21), CommandMenu::GetCommandRow(1034));
  CommandMenu* menu = OpenMenu({{21, true, 0}, {1034, true, 0}, {1019, true, 0}});
  ASSERT_TRUE(menu->IsOpened());
  Frame();
  EXPECT_EQ(menu->GetItemCount(), 3u);
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kLayout);
  EXPECT_EQ(package->GetNodeLoop(kLayout, "CommandListLoop")->GetLoopCount(), 2);
}

// A list placed at a screen position is pushed back inside the screen's
// margins as its rows are added: each row makes it longer, so it climbs
// from the bottom edge.
TEST_F(MapCommandMenuTest, EachAddedRowKeepsAPlacedListInsideTheScreen) {
  CommandMenu menu(100.0f, 1000.0f, &listener_, false);
  const uint16_t ids[] = {1001, 1004, 1007, 1019, 1038, 1012, 1026, 1027};
  float lastY = 1080.0f;
  for (uint16_t id : ids) {
    menu.AddItem(id, true, 0, -1, 0, -1);
    SCOPED_TRACE(id);
    EXPECT_FLOAT_EQ(menu.GetX(), 254.0f);
    EXPECT_GE(menu.GetY(), 198.0f);
    EXPECT_LT(menu.GetY(), lastY) << "a longer list stands higher";
    EXPECT_LE(menu.GetY() + menu.GetMenuHeight(), 1080.0f - 88.0f + 0.01f);
    lastY = menu.GetY();
  }
}

}  // namespace
}  // namespace TMap
