#include "common/source/module/commonlayout/commandmenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

using Input::kDown;
using Input::kUp;
constexpr const char* kLayout = "command";

// The menu on the sample package "command", with the cursor sound as a real
// effect of the resident bank and a few command names in the message table.
class CommandMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("data/sound/se/system.pkd",
                  SoundTest::BuildPkd({{CommandMenu::kCursorSound, "HQA-cursor"}}));
    Sound::LoadSystemBank();
    folder_.Write(
        "data/language/japanese/messagestring.tbl",
        LanguageTest::BuildTable({{100410, "Move"}, {100480, "Skill"}, {100543, "Detail"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    for (const char* external : LayoutSample::kCommandExternals)
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
    Sound::Finalize();
  }
  static void RegisterPackage() {
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    const std::string zip = LayoutSample::BuildCommandPackage(kLayout);
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), kLayout);
    for (int frame = 0; frame < 10 && !manager.IsPackageReady(kLayout); ++frame)
      manager.UpdateNoInput(0.0f);
    ASSERT_TRUE(manager.IsPackageReady(kLayout));
  }
  static LayoutAnime::LayAniPackage* Package() {
    return LayoutAnime::GetGlobalManager().FindPackage(kLayout);
  }
  // Cursor sounds played since the last call.
  static int CursorSounds() {
    int played = 0;
    for (int i = 0; i < Sound::kChannelCount; ++i)
      if (Sound::Owners()[i].kind == Sound::ChannelKind::kSe &&
          !Sound::Channels()[i].IsStopping() &&
          std::string(Sound::Owners()[i].name) == CommandMenu::kCursorSound)
        ++played;
    Sound::Specific::GetSe().StopAll();
    Sound::Update(1.0f);
    return played;
  }
  static void Press(CommandMenu& menu, uint32_t triggered, uint32_t repeat) {
    Input::ButtonState buttons{};
    buttons.triggered = triggered;
    buttons.repeat = repeat;
    menu.Update(1.0f / 60.0f, &buttons);
  }
  // Runs the row fill the layout engine runs before drawing repetition
  // `row`.
  static void FillRow(int row) {
    LayoutAnime::LayoutNodeLoop* loop = Package()->GetNodeLoop(kLayout, "CommandListLoop");
    ASSERT_NE(loop, nullptr);
    loop->SetCurrentIndex(row);
    loop->CallItemCallback();
  }
  static std::string Text(const char* node) {
    return Package()->GetNodeText(kLayout, node)->GetText();
  }

  ScriptTest::DataFolder folder_;
};

TEST_F(CommandMenuTest, ThePadMovesTheCursorAndWrapsOnlyOnAFreshPress) {
  struct Case {
    const char* what;
    int rows;
    int downPresses;  // fresh presses of down before the step
    uint32_t triggered, repeat;
    int cursor;
    int sounds;
  };
  const Case cases[] = {
      {"one row never moves", 1, 0, kDown, kDown, 0, 0},
      {"down steps", 3, 0, 0, kDown, 1, 1},
      {"held down stops at the last row", 3, 2, 0, kDown, 2, 0},
      {"pressed down wraps to the first row", 3, 2, kDown, kDown, 0, 1},
      {"held up stops at the first row", 3, 0, 0, kUp, 0, 0},
      {"pressed up wraps to the last row", 3, 0, kUp, kUp, 2, 1},
      {"up wins over down", 3, 1, 0, kUp | kDown, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandMenu menu(0.0f, 0.0f, 100);
    for (int i = 0; i < c.rows; ++i) menu.AddCommand(i, false, 0, -1);
    for (int i = 0; i < c.downPresses; ++i) Press(menu, kDown, kDown);
    CursorSounds();
    const int before = menu.GetCursor();
    Press(menu, c.triggered, c.repeat);
    EXPECT_EQ(menu.GetCursor(), c.cursor);
    EXPECT_EQ(menu.GetPreviousCursor(), before);
    EXPECT_EQ(CursorSounds(), c.sounds);
  }
}

TEST_F(CommandMenuTest, EntriesComeFromTheCommandTableOncePerCommand) {
  CommandMenu menu(0.0f, 0.0f, 100);
  menu.AddCommand(24, false, 0, 305381);
  menu.AddCommand(24, true, 7, -1);     // already listed
  menu.AddCommandByKey(100410, false);  // the first row of that name: 16, not 17
  menu.AddCommandByKey(999999, false);  // not in the table
  menu.AddCommand(120, false, 0, -1);   // outside the table
  menu.AddCommand(-1, false, 0, -1);
  menu.AddCommand(29, false, 0, -1);
  ASSERT_EQ(menu.GetEntryCount(), 3u);
  EXPECT_EQ(menu.GetCommand(0), 24);
  EXPECT_EQ(menu.GetCommand(1), 16);
  EXPECT_EQ(menu.GetCommand(-1), 24);  // the cursor row
  EXPECT_EQ(menu.GetCommand(3), 0);
  EXPECT_EQ(menu.GetTextId(0), 305381);  // the entry's own id
  EXPECT_EQ(menu.GetTextId(1), 4881);    // the table's information id
  EXPECT_EQ(menu.GetTextId(2), 2490);
  EXPECT_EQ(menu.GetTextId(5), -1);
  EXPECT_FALSE(menu.GetEntries()[0].unavailable);
  EXPECT_EQ(menu.GetCommandText(1), "Move");
  EXPECT_EQ(menu.GetCommandText(0), "Detail");
  EXPECT_EQ(menu.GetCommandText(9), "");
  EXPECT_EQ(CommandMenu::GetCommandTextOf(120), "");
  EXPECT_EQ(CommandMenu::GetInformationIdOf(17), -1);
  EXPECT_EQ(CommandMenu::GetInformationIdOf(112), 70);
  EXPECT_EQ(CommandMenu::GetNameIdOf(119), 107042);
  Language::ReleaseAllTables();
  EXPECT_EQ(menu.GetCommandText(1), "");  // no message table
}

TEST_F(CommandMenuTest, TheMenuBuildsOnceThePackageIsReadyAndRebuildsAfterClose) {
  CommandMenu menu(120.0f, 340.0f, 700);
  menu.AddCommand(82, false, 0, 304773);
  menu.AddCommand(24, false, 0, 305381);
  Press(menu, 0, kDown);  // no package yet: the pad still moves the cursor
  EXPECT_EQ(menu.GetCursor(), 1);
  EXPECT_FALSE(menu.IsBuilt());
  EXPECT_EQ(menu.GetHeight(), 0.0f);
  EXPECT_EQ(menu.GetWidth(), 0.0f);

  RegisterPackage();
  menu.Update(0.0f, nullptr);
  ASSERT_TRUE(menu.IsBuilt());
  LayoutAnime::LayAniPackage* package = Package();
  // Rows 40 apart, the size rectangle 8 high, 10 below.
  EXPECT_FLOAT_EQ(package->GetNodeSprite(kLayout, "CommandBaseTex")->GetSize().height,
                  2 * 40.0f + 8.0f + 10.0f);
  EXPECT_FLOAT_EQ(menu.GetHeight(), 98.0f);
  EXPECT_GT(menu.GetWidth(), 0.0f);
  EXPECT_EQ(package->GetNodeLoop(kLayout, "CommandListLoop")->GetLoopCount(), 2);
  LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayout, "Root");
  EXPECT_EQ(root->GetPriority(), 700);
  EXPECT_FLOAT_EQ(root->GetPosition().x, 120.0f);
  EXPECT_FLOAT_EQ(root->GetPosition().y, 340.0f);

  menu.Close();
  EXPECT_FALSE(menu.IsBuilt());
  menu.AddCommand(29, false, 0, -1);
  menu.Update(0.0f, nullptr);
  ASSERT_TRUE(menu.IsBuilt());
  EXPECT_EQ(package->GetNodeLoop(kLayout, "CommandListLoop")->GetLoopCount(), 3);
  EXPECT_FLOAT_EQ(package->GetNodeSprite(kLayout, "CommandBaseTex")->GetSize().height, 138.0f);
}

TEST_F(CommandMenuTest, RowsShowNameMarksAndTheCostOfTheCursorRow) {
  RegisterPackage();
  CommandMenu menu(0.0f, 0.0f, 100);
  menu.AddCommand(26, true, 0x35, -1);  // 3 usable of 5, unavailable
  menu.AddCommand(29, false, 120, -1);
  menu.AddCommand(16, false, 0, -1);
  menu.Update(0.0f, nullptr);
  // The highlight of the cursor row fades in.
  for (int frame = 0; frame < 30; ++frame) menu.Update(1.0f / 60.0f, nullptr);
  EXPECT_FLOAT_EQ(menu.GetRowHighlight(0), 1.0f);
  EXPECT_FLOAT_EQ(menu.GetRowHighlight(1), 0.0f);
  LayoutAnime::LayAniPackage* package = Package();
  LayoutAnime::LayoutNodeBase* cost = package->GetNodeBase(kLayout, "ENConsumption");

  FillRow(0);
  EXPECT_EQ(Text("CommandName"), "Skill");
  EXPECT_EQ(package->GetNodeButton(kLayout, "CommandButton")->GetStateIndex(),
            LayoutAnime::LayoutNodeButton::kFocused);
  EXPECT_TRUE(package->GetNodeBase(kLayout, "UnavailableCommand")->IsVisible());
  EXPECT_TRUE(cost->IsVisible());
  EXPECT_EQ(package->GetNodeSwitch(kLayout, "CosumptionTextSwitch")->GetSwitchIndex(), 1);
  EXPECT_EQ(Text("UsableSkillCount"), "３");
  EXPECT_EQ(Text("MaxSkillCount"), "５");
  EXPECT_TRUE(package->GetNodeBase(kLayout, "ENConsumptionUnavailable")->IsVisible());
  EXPECT_FLOAT_EQ(cost->GetColor().a, 1.0f);

  FillRow(1);  // a cost, but not on the cursor row
  EXPECT_EQ(package->GetNodeButton(kLayout, "CommandButton")->GetStateIndex(),
            LayoutAnime::LayoutNodeButton::kNormal);
  EXPECT_FALSE(package->GetNodeBase(kLayout, "UnavailableCommand")->IsVisible());
  EXPECT_FALSE(cost->IsVisible());

  Press(menu, 0, kDown);
  for (int frame = 0; frame < 30; ++frame) menu.Update(1.0f / 60.0f, nullptr);
  EXPECT_FLOAT_EQ(menu.GetRowHighlight(0), 0.0f);
  EXPECT_FLOAT_EQ(menu.GetRowHighlight(1), 1.0f);
  FillRow(1);
  EXPECT_TRUE(cost->IsVisible());
  EXPECT_EQ(package->GetNodeSwitch(kLayout, "CosumptionTextSwitch")->GetSwitchIndex(), 0);
  EXPECT_EQ(Text("ENValueText"), "１２０");
  EXPECT_FALSE(package->GetNodeBase(kLayout, "ENConsumptionUnavailable")->IsVisible());

  Press(menu, 0, kDown);
  FillRow(2);  // no cost: nothing shown even on the cursor row
  EXPECT_FALSE(cost->IsVisible());
}

// The menus share their package: one opened over another (a sub-menu)
// binds the rows to itself; once it has gone, nothing calls it any more
// and the menu under it fills its own rows again as it draws.
TEST_F(CommandMenuTest, AMenuClosedOverAnotherLeavesThePackageToIt) {
  RegisterPackage();
  CommandMenu under(0.0f, 0.0f, 100);
  under.AddCommand(16, false, 0, -1);  // "Move"
  under.Update(0.0f, nullptr);
  ASSERT_TRUE(under.IsBuilt());
  {
    CommandMenu over(0.0f, 0.0f, 200);
    over.AddCommand(26, false, 0, -1);  // "Skill"
    over.Update(0.0f, nullptr);
    FillRow(0);
    EXPECT_EQ(Text("CommandName"), "Skill");
  }
  FillRow(0);  // the closed menu's row fill went with it
  EXPECT_EQ(Text("CommandName"), "Skill");
  under.Draw();
  EXPECT_EQ(Text("CommandName"), "Move");
  FillRow(0);
  EXPECT_EQ(Text("CommandName"), "Move");
}

}  // namespace
}  // namespace CommonLayout
