// The player's top input state, driven through the input layer: the group
// attack's command range that its unit menu waits for, the options that
// shape the menu and the shoulder buttons, and the system menu's display
// modes of the unit overlay.
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/commandinput.h"
#include "common/source/module/tmap/playerturn/testsupport/firstcommandstage.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/menu/informationpanels.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using Op = MapControllerOperation;
constexpr const char* kPilot = "G1300C00100";
constexpr const char* kCaptain = "G1300C00300";
constexpr const char* kEnemyPilot = "G1400C00100";

// The first input state on a 12 x 12 plain of its own registry, with the
// menus' layouts, fed pad bits frame by frame through the input layer.
// The options are the player's (the global record), put back afterwards.
class FirstCommandTest : public MoveTest::FirstCommandStageTest {
 protected:
  void SetUp() override {
    FirstCommandStageTest::SetUp();
    if (HasFatalFailure()) return;
    UseHeldButtons();
  }
  // The system menu's layout, as the map's layout package hands it over
  // (each menu lets it go when it ends).
  bool LoadSystemLayout() {
    LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(systemZip_.data()),
                                              systemZip_.size(), SystemCommandMenu::kLayoutName);
    return MoveTest::WaitForLayout(SystemCommandMenu::kLayoutName);
  }

  // Decide on an empty cell: the system menu, until it takes commands.
  // Call as ASSERT_NO_FATAL_FAILURE(OpenSystemMenu(&menu)).
  void OpenSystemMenu(SystemCommandMenu** menu) {
    Press(Op::kPadDecide);
    ASSERT_TRUE(Until([&] {
      *menu = dynamic_cast<SystemCommandMenu*>(registry_.FindTask(SystemCommandMenu::kTypeId));
      return *menu != nullptr && (*menu)->GetMenuState() == SystemCommandMenu::kCommands;
    }));
  }

  std::vector<uint16_t> MenuIds() const {
    std::vector<uint16_t> ids;
    if (const CommandMenu* menu = Menu()) {
      for (const CommandMenu::Item& item : menu->GetItems()) ids.push_back(item.id);
    }
    return ids;
  }
  RangeRenderer* GroupRange() const {
    return dynamic_cast<RangeRenderer*>(registry_.FindTask(Op::kCommandRangeType));
  }
  Unit* U(const char* label) const { return world_->Labelled(label); }

  const std::string systemZip_ = LayoutSample::BuildSystemCommandPackage();
};

// A warship with two team members beside it and two enemies in its reach.
const std::vector<MoveTest::MoveUnitRecord> kWarshipGroup = {
    {0, true, false, MoveTest::kPlayerShip, 3, 3, "ship", kCaptain},
    {0, false, true, MoveTest::kPlayerUnit, 4, 3, "m1", kPilot},
    {0, false, false, MoveTest::kPlayerUnit, 3, 4, "m2", kPilot},
    {3, true, false, MoveTest::kEnemyUnit, 2, 3, "e1", kEnemyPilot},
    {3, true, false, MoveTest::kEnemyUnit, 3, 1, "e2", kEnemyPilot}};

// Sorted by row, then column, each cell once.
bool IsRowOrderedSet(const std::vector<CellPos>& cells) {
  for (size_t i = 1; i < cells.size(); ++i) {
    const CellPos a = cells[i - 1];
    const CellPos b = cells[i];
    if (a.y > b.y || (a.y == b.y && a.x >= b.x)) return false;
  }
  return true;
}

TEST_F(FirstCommandTest, TheMenuWaitsForTheGroupRangeWhichShowsWhileTheGroupAttackIsFocused) {
  ASSERT_NO_FATAL_FAILURE(Start(kWarshipGroup, {3, 3}));
  Unit* ship = U("ship");
  const int32_t reach = ship->GetCaptainCommandRange();
  ASSERT_GT(reach, 0);
  Frame(Op::kPadDecide);
  ASSERT_NE(Menu(), nullptr);
  EXPECT_EQ(first_->GetPendingRangeUnits(), std::vector<Unit*>{ship});
  // Each frame: the menu is never open while the range is still computed.
  bool sawWork = false;
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Menu()->IsOpened(); },
                                          [&] {
                                            sawWork |= !first_->GetPendingRangeUnits().empty() ||
                                                       first_->IsRangeRunning();
                                            Frame(0);
                                            if (Menu()->IsOpened()) {
                                              EXPECT_TRUE(first_->GetPendingRangeUnits().empty());
                                              EXPECT_FALSE(first_->IsRangeRunning());
                                            }
                                          },
                                          std::chrono::seconds(30)));
  EXPECT_TRUE(sawWork);
  // The range: every cell within the captain's reach of the warship.
  const std::vector<CellPos>& cells = first_->GetRangeCells();
  EXPECT_TRUE(IsRowOrderedSet(cells));
  for (int16_t y = 0; y < 12; ++y) {
    for (int16_t x = 0; x < 12; ++x) {
      const bool inReach = std::abs(x - ship->cell.x) + std::abs(y - ship->cell.y) <= reach;
      const bool listed = std::find(cells.begin(), cells.end(), CellPos{x, y}) != cells.end();
      EXPECT_EQ(listed, inReach) << x << "," << y;
    }
  }
  // Its renderer waits hidden; focusing the group attack shows it and
  // marks the targets, another command hides both again.
  ASSERT_NE(GroupRange(), nullptr);
  EXPECT_TRUE(GroupRange()->IsHidden());
  EXPECT_EQ(registry_.FindTask(Op::kGroupLockonMarkerType), nullptr);
  for (int i = 0; i < 12 && Menu()->GetCurrentCommand() != UnitCommand::kGroupAttack; ++i)
    Press(Op::kPadDown);
  ASSERT_EQ(Menu()->GetCurrentCommand(), UnitCommand::kGroupAttack);
  EXPECT_FALSE(GroupRange()->IsHidden());
  EXPECT_NE(GroupRange()->GetState(), Task::kSuspended);
  EXPECT_NE(dynamic_cast<LockonEffectRenderer*>(registry_.FindTask(Op::kGroupLockonMarkerType)),
            nullptr);
  Press(Op::kPadDown);
  EXPECT_TRUE(GroupRange()->IsHidden());
  Frame(0);
  EXPECT_EQ(registry_.FindTask(Op::kGroupLockonMarkerType), nullptr);
  // Cancel drops the range with the menu.
  Press(Op::kPadCancel);
  ASSERT_TRUE(Until([&] { return Menu() == nullptr; }));
  Frame(0);
  EXPECT_EQ(GroupRange(), nullptr);
  EXPECT_TRUE(first_->GetRangeCells().empty());
}

TEST_F(FirstCommandTest, ARaidGroupsRangeJoinsEveryMembersOneAreaPerFrame) {
  ASSERT_NO_FATAL_FAILURE(Start({{0, true, false, MoveTest::kPlayerUnit, 3, 3, "r1", kPilot},
                                 {0, false, true, MoveTest::kPlayerUnit, 4, 3, "r2", kPilot},
                                 {0, false, false, MoveTest::kPlayerUnit, 3, 9, "r3", kPilot},
                                 {3, true, false, MoveTest::kEnemyUnit, 9, 9, "e", kEnemyPilot}},
                                {3, 3}));
  const std::vector<Unit*> members{U("r1"), U("r2"), U("r3")};
  for (Unit* m : members) ASSERT_NE(m, nullptr);
  Frame(Op::kPadDecide);
  ASSERT_NE(Menu(), nullptr);
  // The member on the cursor, then its partners.
  EXPECT_EQ(first_->GetPendingRangeUnits(), members);
  // One member's area per frame: the list shrinks by one each frame.
  for (size_t left = members.size(); left-- > 0;) {
    Frame(0);
    EXPECT_EQ(first_->GetPendingRangeUnits().size(), left);
    EXPECT_FALSE(Menu()->IsOpened() && !first_->GetPendingRangeUnits().empty());
  }
  ASSERT_TRUE(Until([&] { return Menu()->IsOpened(); }));
  const std::vector<CellPos>& cells = first_->GetRangeCells();
  EXPECT_TRUE(IsRowOrderedSet(cells));
  for (int16_t y = 0; y < 12; ++y) {
    for (int16_t x = 0; x < 12; ++x) {
      const bool inReach = std::any_of(members.begin(), members.end(), [&](const Unit* m) {
        return std::abs(x - m->cell.x) + std::abs(y - m->cell.y) <= m->GetRaidCommandRange();
      });
      const bool listed = std::find(cells.begin(), cells.end(), CellPos{x, y}) != cells.end();
      EXPECT_EQ(listed, inReach) << x << "," << y;
    }
  }
  Press(Op::kPadCancel);
  ASSERT_TRUE(Until([&] { return Menu() == nullptr; }));
}

TEST_F(FirstCommandTest, ThePlayersOptionsShapeTheWarshipsMenu) {
  namespace C = UnitCommand;
  struct Case {
    const char* name;
    size_t field;
    uint8_t value;
    std::vector<uint16_t> ids;
  };
  const std::vector<uint16_t> shipped = {
      C::kGroupMove,       C::kMove, C::kAttack,  C::kGroupAttack, C::kSkillSet,
      C::kChangeDirection, C::kLand, C::kScatter, C::kStatus,      C::kWait};
  auto without = [&](std::initializer_list<uint16_t> gone) {
    std::vector<uint16_t> ids = shipped;
    std::erase_if(
        ids, [&](uint16_t id) { return std::find(gone.begin(), gone.end(), id) != gone.end(); });
    return ids;
  };
  const std::vector<Case> cases = {
      {"as shipped", 9, 0, shipped},
      {"no wait command", 9, 1, without({C::kWait})},
      {"no group move", 10, 1, without({C::kGroupMove})},
  };
  ASSERT_NO_FATAL_FAILURE(Start(kWarshipGroup, {3, 3}));
  for (const Case& c : cases) {
    SystemBuffer::GetConfigParameter() = savedConfig_;
    SystemBuffer::GetConfigParameter().Set(c.field, c.value);
    Press(Op::kPadDecide);
    ASSERT_TRUE(Until([&] { return Menu() != nullptr && Menu()->IsOpened(); })) << c.name;
    EXPECT_EQ(MenuIds(), c.ids) << c.name;
    Press(Op::kPadCancel);
    ASSERT_TRUE(Until([&] { return Menu() == nullptr; })) << c.name;
  }
  // Without targets in its reach the group attack shows only while the
  // options offer attacks without a target.
  ASSERT_TRUE(map_->MoveUnitTo(U("e1"), 11, 11, false, 0, false));
  ASSERT_TRUE(map_->MoveUnitTo(U("e2"), 11, 10, false, 0, false));
  for (const uint8_t offered : {1, 0}) {
    SystemBuffer::GetConfigParameter() = savedConfig_;
    SystemBuffer::GetConfigParameter().Set(0, offered);
    Press(Op::kPadDecide);
    ASSERT_TRUE(Until([&] { return Menu() != nullptr && Menu()->IsOpened(); })) << int{offered};
    const std::vector<CommandMenu::Item>& items = Menu()->GetItems();
    const auto group = std::find_if(items.begin(), items.end(), [](const CommandMenu::Item& i) {
      return i.id == C::kGroupAttack;
    });
    ASSERT_EQ(group != items.end(), offered == 1);
    if (group != items.end()) {
      EXPECT_TRUE(group->enabled) << "offered without a target, the EN is there";
    }
    Press(Op::kPadCancel);
    ASSERT_TRUE(Until([&] { return Menu() == nullptr; }));
  }
}

TEST_F(FirstCommandTest, TheShoulderStepsFollowTheOptionsAndWaitForTheModifiersRelease) {
  ASSERT_NO_FATAL_FAILURE(Start({{0, true, false, MoveTest::kPlayerUnit, 2, 2, "a", kPilot},
                                 {0, true, false, MoveTest::kPlayerUnit, 7, 2, "b", kPilot}},
                                {0, 0}));
  // The second pair steps through the map's units in reading order.
  SystemBuffer::GetConfigParameter().Set(27, 2);
  auto settle = [&] {
    Until([&] { return map_->IsCursorIdle(true); });
    for (int i = 0; i < 12; ++i) Frame(0);
  };
  Press(Op::kPadNextB);
  settle();
  EXPECT_EQ(map_->GetCursorCell(), U("a")->cell) << "the unit nearest to the cursor";
  Press(Op::kPadNextB);
  settle();
  EXPECT_EQ(map_->GetCursorCell(), U("b")->cell);
  // The modified button runs shortcut 4 (the overlay's next mode) and
  // latches: the shoulder's release under the modifier does not step.
  SystemBuffer::GetConfigParameter().Set(31, 4);
  Frame(Op::kPadModifier);
  Frame(Op::kPadModifier | Op::kPadNextB);
  Frame(Op::kPadModifier);
  settle();
  EXPECT_EQ(map_->GetCursorCell(), U("b")->cell) << "latched";
  Frame(0);  // the modifier's release clears the latch
  Press(Op::kPadPrevB);
  settle();
  EXPECT_EQ(map_->GetCursorCell(), U("a")->cell) << "stepping again";
}

TEST_F(FirstCommandTest, TheSystemMenusDisplayItemsSetTheUnitOverlaysMode) {
  ASSERT_NO_FATAL_FAILURE(
      Start({{0, true, false, MoveTest::kPlayerUnit, 5, 5, "P", kPilot}}, {1, 1}));
  auto* overlay = new DisplayUnitInformation();
  registry_.AddTask(overlay, 0);
  registry_.MergeNewTasks();
  // The sub-items 4, 5, 6 and 7 of item 3 (the fifth) in turn.
  const uint8_t modes[] = {DisplayUnitInformation::kModeBars,
                           DisplayUnitInformation::kModeChanceSteps,
                           DisplayUnitInformation::kModeEffect, DisplayUnitInformation::kModeNone};
  for (int sub = 0; sub < 4; ++sub) {
    overlay->displayMode = 0xFF;
    ASSERT_TRUE(LoadSystemLayout());
    SystemCommandMenu* menu = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenSystemMenu(&menu));
    for (int i = 0; i < 4; ++i) Press(Op::kPadDown);
    Press(Op::kPadDecide);
    ASSERT_TRUE(Until([&] { return menu->GetMenuState() == SystemCommandMenu::kSubCommands; }));
    for (int i = 0; i < sub; ++i) Press(Op::kPadDown);
    Press(Op::kPadDecide);
    ASSERT_TRUE(Until([&] { return registry_.FindTask(SystemCommandMenu::kTypeId) == nullptr; }));
    Frame(0);  // the ended menu is reaped and lets its layout go
    EXPECT_EQ(overlay->displayMode, modes[sub]) << "sub-item " << sub;
  }
}

// The system menu's pad key for the quests opens the list of the stage's
// quests, not the whole campaign's.
TEST_F(FirstCommandTest, TheSystemMenusQuestKeyListsTheStagesQuests) {
  ASSERT_NO_FATAL_FAILURE(
      Start({{0, true, false, MoveTest::kPlayerUnit, 5, 5, "P", kPilot}}, {1, 1}));
  InstallInformationPanelTasks();
  allocateBriefingBuffers();
  // Every quest open, so that the stage names those of its series; the
  // statuses go back afterwards.
  struct OpenQuests {
    std::vector<std::pair<uint16_t, int32_t>> saved;
    OpenQuests() {
      native::testing::LogCapture refused;  // the status table takes some ids only
      for (int32_t i = 0; i < Database::GetQuestCount(); ++i) {
        const uint16_t id = Database::GetQuest(i).GetId();
        saved.emplace_back(id, Briefing::QuestStatusBuffer::GetStatus(id));
        Briefing::QuestStatusBuffer::Open(id);
        Briefing::QuestStatusBuffer::SetStatus(id, 1);
      }
    }
    ~OpenQuests() {
      native::testing::LogCapture refused;
      for (const auto& [id, status] : saved) Briefing::QuestStatusBuffer::SetStatus(id, status);
    }
  } const open;
  world_->GetStage()->CollectQuests();
  ASSERT_FALSE(world_->GetStage()->GetQuests().empty()) << "the sample stage names quests";
  // The menu counts the quests of the stage task the map holds.
  world_->GiveStageTo(registry_);
  registry_.MergeNewTasks();
  // The quest list's layout, as the map's layout package hands it over.
  const std::string questZip = LayoutSample::BuildMapQuestListPackage();
  LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(questZip.data()),
                                            questZip.size(), LayoutSample::kMapQuestListLayoutName);
  ASSERT_TRUE(MoveTest::WaitForLayout(LayoutSample::kMapQuestListLayoutName));
  ASSERT_TRUE(LoadSystemLayout());
  SystemCommandMenu* menu = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenSystemMenu(&menu));
  constexpr uint32_t kQuestKey = 0x40;
  Press(kQuestKey);
  ASSERT_TRUE(Until([&] { return registry_.FindTask(QuestList::kTypeId) != nullptr; }));
  const auto* list = dynamic_cast<const QuestList*>(registry_.FindTask(QuestList::kTypeId));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsStageMode());
  registry_.DestroyTasks();
  MapControllerOperation::ClearCommandTaskFactories();
  LayoutAnime::GetGlobalManager().RemoveLayout(LayoutSample::kMapQuestListLayoutName, true);
}

}  // namespace
}  // namespace TMap
