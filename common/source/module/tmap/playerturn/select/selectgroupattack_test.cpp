// The group form of the attack-target selection as the group attack's
// weapon window opens it: targets chosen one by one with their order
// numbers and the counts on the cursor, each undone by a cancel, all in
// the one battle unit stack the selection makes, whose group panel shows
// the chosen targets while the player points at another.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/select/groupattacksource.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/playerturn/testsupport/panellayout.h"
#include "common/source/module/tmap/view/displaygroupattacknumber.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/selectweapon/groupattackpanel.h"
#include "common/source/system/input/input.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using Op = MapControllerOperation;
using S = SelectAttackTarget;
constexpr float kGroupFrame = 1.0f / 59.94f;

// The forecast as the selection hands over to it: it keeps the stack.
class GroupForecast final : public Task {
 public:
  explicit GroupForecast(BattleUnitStack* stack) : Task(TaskType::kNone, true), stack(stack) {}
  void Update(const TaskParam&) override {}
  // The units of one side of the stack, in order.
  std::vector<Unit*> Side(bool attackers) const {
    std::vector<Unit*> units;
    for (int i = 0;; ++i) {
      const BattleStackEntry* e =
          attackers ? stack->GetAttackerSideEntry(i) : stack->GetTargetSideEntry(i);
      if (e == nullptr) return units;
      units.push_back(dynamic_cast<Unit*>(e->unit));
    }
  }
  BattleUnitStack* stack;
};
GroupForecast* gGroupForecast = nullptr;
Task* MakeGroupForecast(BattleUnitStack* stack) {
  gGroupForecast = new GroupForecast(stack);
  return gGroupForecast;
}

TEST(DisplayGroupAttackNumberTest, NumbersFollowTheOrderOfChoiceOnTheGlyphSheet) {
  // Five glyphs to a row of 104 x 120 cells; glyph 0 is never shown.
  using D = DisplayGroupAttackNumber;
  const struct {
    int32_t n;
    D::GlyphRect cell;
  } cases[] = {{1, {104, 0, 208, 120}},
               {4, {416, 0, 520, 120}},
               {5, {0, 120, 104, 240}},
               {9, {416, 120, 520, 240}}};
  for (const auto& c : cases) EXPECT_EQ(D::GlyphCell(c.n), c.cell) << c.n;
}

// The warship W with its group's units M1, M2 and M3, against the group
// targets E1, E2 and E3 (nearest first) on a 14 x 12 plain; on the sample
// "command" layout. Frames of input go through the input layer, then the
// draw pass.
class SelectGroupAttackTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<std::vector<uint16_t>> cells(12, std::vector<uint16_t>(14, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells,
                            {{0, true, false, MoveTest::kPlayerShip, 3, 3, "W"},
                             {0, true, false, MoveTest::kPlayerUnit, 5, 3, "M1"},
                             {0, true, false, MoveTest::kPlayerUnit, 3, 5, "M2"},
                             {3, true, false, MoveTest::kEnemyUnit, 7, 7, "E1"},
                             {0, true, false, MoveTest::kPlayerUnit, 5, 5, "M3"},
                             {3, true, false, MoveTest::kEnemyUnit, 10, 8, "E2"},
                             {3, true, false, MoveTest::kEnemyUnit, 12, 11, "E3"}}),
              nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    w_ = world_->Labelled("W");
    e1_ = world_->Labelled("E1");
    e2_ = world_->Labelled("E2");
    e3_ = world_->Labelled("E3");
    ASSERT_NE(w_, nullptr);
    map_->SetCursorCell(w_->cell);
    UseHeldButtons();
    SelectAttackTarget::SetForecastFactory(&MakeGroupForecast);
    gGroupForecast = nullptr;
    PutWindowParts();
    const std::string zip = LayoutSample::BuildCommandPackage("command");
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), "command");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!layouts.IsPackageReady("command") && std::chrono::steady_clock::now() < until) {
      layouts.UpdateNoInput(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(layouts.IsPackageReady("command"));
  }
  void TearDown() override {
    Input::SetDeviceSource(nullptr);
    SelectAttackTarget::SetForecastFactory(nullptr);
    SetPhaseFlowFactories({});
    MoveStageTest::TearDown();
    LayoutAnime::GetGlobalManager().RemoveLayout("command", true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }

  void Frame(uint32_t held) {
    held_ = held;
    RunInputFrame(kGroupFrame);
    registry_.DrawTasks(0);
  }
  void Press(uint32_t bit) {
    Frame(bit);
    Frame(0);
  }
  // Frames until `done`, bounded by wall time.
  template <typename Pred>
  bool RunUntil(Pred done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Frame(0);
    }
    return true;
  }
  void Settle() {
    Frame(0);
    ASSERT_TRUE(RunUntil([this] {
      return map_->IsCursorIdle(true) && registry_.FindTask(MoveCursor::kTypeId) == nullptr;
    }));
    Frame(0);
  }
  std::vector<uint16_t> MenuItems() {
    auto* menu = dynamic_cast<CommandMenu*>(registry_.FindTask(CommandMenu::kTypeId));
    if (menu == nullptr || !menu->IsOpened()) return {};
    std::vector<uint16_t> ids;
    for (const CommandMenu::Item& item : menu->GetItems()) ids.push_back(item.id);
    return ids;
  }
  // The menu's item `id`: the cursor steps down to it and decides.
  void Choose(uint16_t id) {
    ASSERT_TRUE(RunUntil([&] { return !MenuItems().empty(); }));
    const std::vector<uint16_t> ids = MenuItems();
    const auto at = std::find(ids.begin(), ids.end(), id);
    ASSERT_NE(at, ids.end()) << id;
    for (auto i = ids.begin(); i != at; ++i) Press(Op::kPadDown);
    Press(Op::kPadDecide);
    ASSERT_TRUE(RunUntil([&] { return registry_.FindTask(CommandMenu::kTypeId) == nullptr; }));
  }
  // The open menu cancelled.
  void CancelMenu() {
    ASSERT_TRUE(RunUntil([&] { return !MenuItems().empty(); }));
    Press(Op::kPadCancel);
    ASSERT_TRUE(RunUntil([&] { return registry_.FindTask(CommandMenu::kTypeId) == nullptr; }));
  }
  std::vector<Unit*> Numbered(const S* selection) const {
    const DisplayGroupAttackNumber* numbers = selection->GetGroupNumbers();
    return numbers != nullptr ? numbers->GetUnits() : std::vector<Unit*>{};
  }

  Unit* w_ = nullptr;
  Unit* e1_ = nullptr;
  Unit* e2_ = nullptr;
  Unit* e3_ = nullptr;

  // The group attack of `members` on `targets` opened as the unit's menu
  // opens it; the selection once the cursor has settled.
  S* Open(const std::vector<Unit*>& members, const std::vector<Unit*>& targets) {
    source_ = new GroupAttackSource(w_, members, targets);
    registry_.AddTask(source_, Task::kPriorityLast);
    S* selection = nullptr;
    EXPECT_TRUE(RunUntil([&] {
      selection = dynamic_cast<S*>(registry_.FindTask(S::kTypeId));
      return selection != nullptr;
    }));
    if (selection != nullptr) Settle();
    return selection;
  }
  // The stacks alive on the map.
  long Stacks() const {
    return std::count_if(
        registry_.GetLiveTasks().begin(), registry_.GetLiveTasks().end(), [](const Task* t) {
          return t->GetTypeId() == BattleUnitStack::kType && t->GetState() != Task::kEnded;
        });
  }
  static std::vector<Unit*> Targets(const BattleUnitStack* stack) {
    std::vector<Unit*> units;
    for (int i = 0; const BattleStackEntry* e = stack->GetTargetSideEntry(i); ++i)
      units.push_back(dynamic_cast<Unit*>(e->unit));
    return units;
  }

  GroupAttackSource* source_ = nullptr;
};

// Each chosen target takes the next number and one of the group's two
// attacks off the cursor's and the panel's counts; each cancel gives one
// back, the forecast's return keeps them, and a cancel past the first
// target ends the group attack's window with the selection.
TEST_F(SelectGroupAttackTest, ChosenTargetsAreNumberedAndEachCancelUndoesOne) {
  const std::vector<Unit*> members{world_->Labelled("M1"), world_->Labelled("M2")};
  S* selection = Open(members, {e1_, e2_});
  ASSERT_NE(selection, nullptr);
  GroupAttackSource* source = source_;
  ASSERT_TRUE(selection->IsGroupAttack());
  ASSERT_EQ(selection->GetGroupCount(), 2);
  // The stack is there before any target: the whole group, each with its
  // first usable weapon, and room for one target per attack.
  BattleUnitStack* stack = selection->GetStack();
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(Stacks(), 1);
  EXPECT_EQ(stack->GetFlags() & BattleUnitStack::kFlagGroupA, BattleUnitStack::kFlagGroupA)
      << "a warship's group";
  EXPECT_STREQ(stack->GetLayoutName(), BattleUnitStack::kGroupLayoutName);
  EXPECT_EQ(stack->GetTargetCapacity(), 2);
  const std::vector<Unit*> group{w_, members[0], members[1]};
  for (int i = 0; i < 3; ++i) {
    const BattleStackEntry* entry = stack->GetAttackerSideEntry(i);
    ASSERT_NE(entry, nullptr) << i;
    EXPECT_EQ(entry->unit, group[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(entry->weapon.getWeaponNumber(),
              group[static_cast<size_t>(i)]->GetUsableWeapon(1).getWeaponNumber())
        << i;
  }
  EXPECT_EQ(stack->GetAttackerSideEntry(3), nullptr);
  Cursor* cursor = map_->GetCursor();
  const auto counts = [&](int chosen) {
    EXPECT_EQ(cursor->lockMax, 2);
    EXPECT_EQ(cursor->lockCount, chosen);
    EXPECT_EQ(selection->GetChosenTargets().size(), static_cast<size_t>(chosen));
    EXPECT_EQ(Targets(stack), selection->GetChosenTargets()) << "the stack's target side";
    EXPECT_EQ(selection->GetStack(), stack) << "one stack for the whole choice";
    ASSERT_NE(selection->GetGroupPanel(), nullptr);
    EXPECT_EQ(selection->GetGroupPanel()->GetLock(), 2 - chosen) << "the panel's attacks left";
  };
  // The menu is the current target's: the stack marks the last chosen.
  const auto current = [&]() -> Unit* {
    const BattleStackEntry* e = stack->GetCurrentTarget();
    return e != nullptr ? dynamic_cast<Unit*>(e->unit) : nullptr;
  };
  const auto menuFor = [&](Unit* unit) {
    ASSERT_TRUE(RunUntil([&] { return !MenuItems().empty(); }));
    EXPECT_TRUE(stack->IsCurrentMarked());
    EXPECT_EQ(current(), unit);
    const auto* menu = dynamic_cast<const CommandMenu*>(registry_.FindTask(CommandMenu::kTypeId));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetOwner(), unit);
  };
  counts(0);
  EXPECT_FALSE(stack->IsCurrentMarked());
  EXPECT_EQ(map_->GetCursorCell(), e1_->cell) << "the nearest target first";
  EXPECT_EQ(selection->GetGroupNumbers(), nullptr);

  Press(Op::kPadDecide);
  EXPECT_EQ(selection->GetMode(), S::kGroupTargetChosen);
  counts(1);
  EXPECT_EQ(Numbered(selection), std::vector<Unit*>{e1_});
  ASSERT_NO_FATAL_FAILURE(menuFor(e1_));
  EXPECT_EQ(MenuItems(), (std::vector<uint16_t>{S::kMoreTargetsItem, S::kAttackItem,
                                                CommandMenu::kCloseCommand}));
  ASSERT_NO_FATAL_FAILURE(Choose(S::kMoreTargetsItem));
  Settle();
  EXPECT_EQ(map_->GetCursorCell(), e2_->cell) << "the chosen target is out of the running";
  Press(Op::kPadDecide);
  counts(2);
  EXPECT_EQ(Numbered(selection), (std::vector<Unit*>{e1_, e2_}));
  ASSERT_NO_FATAL_FAILURE(menuFor(e2_));
  EXPECT_EQ(MenuItems(),
            (std::vector<uint16_t>{S::kAttackItem, CommandMenu::kCloseCommand, S::kUndoItem}))
      << "no attack is left for a third target";

  // The menu cancelled: the second target goes, its number with it.
  ASSERT_NO_FATAL_FAILURE(CancelMenu());
  EXPECT_EQ(selection->GetMode(), S::kChooseGroupTarget);
  counts(1);
  EXPECT_EQ(Numbered(selection), std::vector<Unit*>{e1_});
  EXPECT_FALSE(stack->IsCurrentMarked()) << "the current target went out";
  // Cancel while pointing: back to the menu, the first target kept.
  Press(Op::kPadCancel);
  EXPECT_EQ(selection->GetMode(), S::kGroupTargetChosen);
  counts(1);
  ASSERT_NO_FATAL_FAILURE(menuFor(e1_));
  ASSERT_NO_FATAL_FAILURE(Choose(S::kAttackItem));
  ASSERT_NE(gGroupForecast, nullptr);
  EXPECT_EQ(gGroupForecast->stack, stack) << "the forecast gets the selection's stack";
  EXPECT_EQ(Stacks(), 1) << "no second stack";
  EXPECT_EQ(gGroupForecast->Side(false), std::vector<Unit*>{e1_});
  EXPECT_EQ(gGroupForecast->Side(true), group) << "the group and its warship";
  // The forecast chooses the target's reaction in the stack; closed, the
  // menu comes back over the same stack with the reaction forgotten.
  auto* reaction = const_cast<BattleStackEntry*>(stack->GetTargetSideEntry(0));
  reaction->action = Combat::kEvade;
  reaction->weapon = e1_->GetUsableWeapon(1);
  reaction->flags = BattleStackEntry::kPowerFlag;
  gGroupForecast->End();
  ASSERT_NO_FATAL_FAILURE(menuFor(e1_));
  counts(1);
  EXPECT_EQ(Numbered(selection), std::vector<Unit*>{e1_});
  ASSERT_TRUE(registry_.IsTaskAlive(stack)) << "the stack stays for the next forecast";
  ASSERT_NE(stack->GetTargetSideEntry(0), nullptr);
  EXPECT_EQ(stack->GetTargetSideEntry(0)->action, Combat::kWeaponAttack);
  EXPECT_FALSE(stack->GetTargetSideEntry(0)->weapon);
  EXPECT_EQ(stack->GetTargetSideEntry(0)->flags, 0);

  ASSERT_NO_FATAL_FAILURE(CancelMenu());
  counts(0);
  EXPECT_TRUE(Numbered(selection).empty());
  Press(Op::kPadCancel);
  ASSERT_TRUE(RunUntil(
      [&] { return !registry_.IsTaskAlive(selection) && !registry_.IsTaskAlive(source); }));
  EXPECT_EQ(cursor->lockMax, 0);
  EXPECT_EQ(cursor->lockCount, 0);
  EXPECT_EQ(Stacks(), 0) << "the abandoned choice takes its stack with it";
}

// The stack's group panel while the player points at a further target:
// the first target's panel with the group's hit rate on it and one slot
// for each further target the group may take, the chosen one's unit or
// the words of an open slot; it gives way to the menu.
TEST_F(SelectGroupAttackTest, TheGroupPanelShowsTheChosenTargetsAndTheOpenSlotsWhilePointing) {
  const MoveTest::PanelLayout panel(BattleUnitStack::kGroupLayoutName,
                                    LayoutSample::BuildGroupAttackPanelPackage());
  ASSERT_NE(panel.Package(), nullptr);
  S* selection = Open({world_->Labelled("M1"), world_->Labelled("M2"), world_->Labelled("M3")},
                      {e1_, e2_, e3_});
  ASSERT_NE(selection, nullptr);
  BattleUnitStack* stack = selection->GetStack();
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->GetTargetCapacity(), 3);
  const auto shown = [&] {
    return RunUntil([&] {
      return (stack->GetFlags2() & BattleUnitStack::kFlag2PanelHidden) == 0 &&
             !stack->IsRootFading() && panel.Alpha("Root") > 0.999f;
    });
  };
  const auto hidden = [&] {
    return RunUntil([&] { return (stack->GetFlags2() & BattleUnitStack::kFlag2PanelHidden) != 0; });
  };
  ASSERT_TRUE(shown()) << "shown from the start";
  EXPECT_FALSE(panel.Visible("EnemySide")) << "no target chosen yet";

  const auto* slots =
      dynamic_cast<const LayoutAnime::LayoutNodeLoop*>(panel.Node("EnemySupportLoop"));
  ASSERT_NE(slots, nullptr);
  // The loop's items share their nodes: they show what the last item's
  // fill left.
  const auto lastLock = [&] {
    const auto* lock = dynamic_cast<const LayoutAnime::LayoutNodeSwitch*>(
        MoveTest::PanelLayout::Below(slots, "IsLock"));
    return lock != nullptr ? lock->GetSwitchIndex() : -1;
  };
  // A name the fixture's tables lack is empty.
  const char* name = e1_->GetUnitRecord()->getName();
  const std::string e1Name = name != nullptr ? name : "";
  for (Unit* next : {e2_, e3_}) {
    SCOPED_TRACE(next == e2_ ? "one chosen" : "two chosen");
    Press(Op::kPadDecide);
    ASSERT_TRUE(RunUntil([&] { return !MenuItems().empty(); }));
    EXPECT_TRUE(hidden()) << "the menu covers the panel";
    ASSERT_NO_FATAL_FAILURE(Choose(S::kMoreTargetsItem));
    Settle();
    ASSERT_EQ(map_->GetCursorCell(), next->cell);
    ASSERT_TRUE(shown());
    EXPECT_TRUE(panel.Visible("EnemySide"));
    EXPECT_EQ(panel.Text("enemySideInfo", "UnitName"), e1Name) << "the first target";
    EXPECT_EQ(panel.Text("enemySideInfo", "HPValue"), ToFullWidthNumber(e1_->GetHp(), 0));
    const uint8_t rate = stack->GetTargetSideEntry(0)->shownHitRateAgainst;
    EXPECT_GT(rate, 0) << "forecast when the target joined";
    EXPECT_EQ(panel.Text("EnemyAccuracyFolder", "EnemyAccuracy"),
              ToFullWidthNumber(rate, 0) + "％");
    EXPECT_EQ(slots->GetLoopCount(), 2) << "one slot per further target";
    // The last slot drawn: open while a second target is still to come.
    EXPECT_EQ(panel.Text("EnemySupportLoop", "GroupNumber"), ToFullWidthNumber(3, 0));
    EXPECT_EQ(lastLock(), 0);
  }
  EXPECT_EQ(Targets(stack), (std::vector<Unit*>{e1_, e2_}));
  // With two chosen, the first slot holds the second target: drawn as the
  // loop's only item.
  auto* loop = const_cast<LayoutAnime::LayoutNodeLoop*>(slots);
  loop->SetLoopCount(1, false);
  Frame(0);
  EXPECT_EQ(panel.Text("EnemySupportLoop", "GroupNumber"), ToFullWidthNumber(2, 0));
  EXPECT_EQ(lastLock(), 1);
  EXPECT_EQ(panel.Text("EnemySupportLoop", "HPValue"), ToFullWidthNumber(e2_->GetHp(), 0));
}

}  // namespace
}  // namespace TMap
