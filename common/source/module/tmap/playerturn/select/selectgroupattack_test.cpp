// The group form of the attack-target selection as the group attack's
// weapon window opens it: targets chosen one by one with their order
// numbers and the counts on the cursor, each undone by a cancel.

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
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/select/groupattacksource.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/view/displaygroupattacknumber.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/selectweapon/groupattackpanel.h"
#include "common/source/system/input/input.h"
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

// The warship W with its group's two units M1 and M2, against the group
// targets E1 and E2 (E1 nearer) on a 14 x 12 plain; on the sample
// "command" layout. Frames of input go through the input layer.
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
                             {3, true, false, MoveTest::kEnemyUnit, 10, 8, "E2"}}),
              nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    w_ = world_->Labelled("W");
    e1_ = world_->Labelled("E1");
    e2_ = world_->Labelled("E2");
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
};

// Each chosen target takes the next number and one of the group's two
// attacks off the cursor's and the panel's counts; each cancel gives one
// back, the forecast's return keeps them, and a cancel past the first
// target ends the group attack's window with the selection.
TEST_F(SelectGroupAttackTest, ChosenTargetsAreNumberedAndEachCancelUndoesOne) {
  const std::vector<Unit*> members{world_->Labelled("M1"), world_->Labelled("M2")};
  auto* source = new GroupAttackSource(w_, members, {e1_, e2_});
  registry_.AddTask(source, Task::kPriorityLast);
  S* selection = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    selection = dynamic_cast<S*>(registry_.FindTask(S::kTypeId));
    return selection != nullptr;
  }));
  Settle();
  ASSERT_TRUE(selection->IsGroupAttack());
  ASSERT_EQ(selection->GetGroupCount(), 2);
  Cursor* cursor = map_->GetCursor();
  const auto counts = [&](int chosen) {
    EXPECT_EQ(cursor->lockMax, 2);
    EXPECT_EQ(cursor->lockCount, chosen);
    EXPECT_EQ(selection->GetChosenTargets().size(), static_cast<size_t>(chosen));
    ASSERT_NE(selection->GetGroupPanel(), nullptr);
    EXPECT_EQ(selection->GetGroupPanel()->GetLock(), 2 - chosen) << "the panel's attacks left";
  };
  counts(0);
  EXPECT_EQ(map_->GetCursorCell(), e1_->cell) << "the nearest target first";
  EXPECT_EQ(selection->GetGroupNumbers(), nullptr);

  Press(Op::kPadDecide);
  EXPECT_EQ(selection->GetMode(), S::kGroupTargetChosen);
  counts(1);
  EXPECT_EQ(Numbered(selection), std::vector<Unit*>{e1_});
  ASSERT_TRUE(RunUntil([&] { return !MenuItems().empty(); }));
  EXPECT_EQ(MenuItems(), (std::vector<uint16_t>{S::kMoreTargetsItem, S::kAttackItem,
                                                CommandMenu::kCloseCommand}));
  ASSERT_NO_FATAL_FAILURE(Choose(S::kMoreTargetsItem));
  Settle();
  EXPECT_EQ(map_->GetCursorCell(), e2_->cell) << "the chosen target is out of the running";
  Press(Op::kPadDecide);
  counts(2);
  EXPECT_EQ(Numbered(selection), (std::vector<Unit*>{e1_, e2_}));
  ASSERT_TRUE(RunUntil([&] { return !MenuItems().empty(); }));
  EXPECT_EQ(MenuItems(),
            (std::vector<uint16_t>{S::kAttackItem, CommandMenu::kCloseCommand, S::kUndoItem}))
      << "no attack is left for a third target";

  // The menu cancelled: the second target goes, its number with it.
  ASSERT_NO_FATAL_FAILURE(CancelMenu());
  EXPECT_EQ(selection->GetMode(), S::kChooseGroupTarget);
  counts(1);
  EXPECT_EQ(Numbered(selection), std::vector<Unit*>{e1_});
  // Cancel while pointing: back to the menu, the first target kept.
  Press(Op::kPadCancel);
  EXPECT_EQ(selection->GetMode(), S::kGroupTargetChosen);
  counts(1);
  ASSERT_NO_FATAL_FAILURE(Choose(S::kAttackItem));
  ASSERT_NE(gGroupForecast, nullptr);
  EXPECT_EQ(gGroupForecast->Side(false), std::vector<Unit*>{e1_});
  EXPECT_EQ(gGroupForecast->Side(true).size(), members.size() + 1) << "the group and its warship";
  BattleUnitStack* stack = gGroupForecast->stack;
  gGroupForecast->End();
  ASSERT_TRUE(RunUntil([&] { return !MenuItems().empty(); }));
  counts(1);
  EXPECT_EQ(Numbered(selection), std::vector<Unit*>{e1_});
  EXPECT_FALSE(registry_.IsTaskAlive(stack)) << "the next forecast fills its own";

  ASSERT_NO_FATAL_FAILURE(CancelMenu());
  counts(0);
  EXPECT_TRUE(Numbered(selection).empty());
  Press(Op::kPadCancel);
  ASSERT_TRUE(RunUntil(
      [&] { return !registry_.IsTaskAlive(selection) && !registry_.IsTaskAlive(source); }));
  EXPECT_EQ(cursor->lockMax, 0);
  EXPECT_EQ(cursor->lockCount, 0);
}

}  // namespace
}  // namespace TMap
