// A group member that moves onto its own warship through the top state's
// menu and the destination selection, driven by pad input: the after-move
// menu offers only the way back aboard, and taking it puts the unit
// aboard and ends its action while the turn goes on.
#include <gtest/gtest.h>

#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/playerturn/testsupport/firstcommandstage.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/system/input/input.h"

namespace TMap {
namespace {

using Op = MapControllerOperation;

// The stage the move selection runs on (the command makers are plain
// functions).
Stage* gReturnStage = nullptr;

// The warship W at (3, 3) with its member P three cells below, on a
// 12 x 12 plain; pad bits through the input layer.
class ReturnAboardTest : public MoveTest::FirstCommandStageTest {
 protected:
  void SetUp() override {
    FirstCommandStageTest::SetUp();
    if (HasFatalFailure()) return;
    UseHeldButtons();
    ASSERT_NO_FATAL_FAILURE(
        Start({{0, true, false, MoveTest::kPlayerShip, 3, 3, "W", "G1300C00200"},
               {0, false, true, MoveTest::kPlayerUnit, 3, 6, "P", "G1300C00100"}},
              {3, 6}));
    gReturnStage = world_->GetStage();
    savedMove_ = Op::GetCommandTaskFactory(UnitCommand::kMove);
    Op::SetCommandTaskFactory(UnitCommand::kMove, [](Unit* subject, Unit*, uintptr_t) -> Task* {
      auto* selection = new SelectUnitDestination(subject, SelectUnitDestination::kTypeId);
      selection->SetStage(gReturnStage);
      return selection;
    });
    ship_ = world_->Labelled("W");
    member_ = world_->Labelled("P");
    ASSERT_NE(ship_, nullptr);
    ASSERT_NE(member_, nullptr);
    ASSERT_EQ(member_->GetGroupWarship(), ship_);
  }
  void TearDown() override {
    Input::SetDeviceSource(nullptr);
    FirstCommandStageTest::TearDown();
    Op::SetCommandTaskFactory(UnitCommand::kMove, savedMove_);
    gReturnStage = nullptr;
  }

  CommandMenu* OpenedMenu() {
    return Until([&] { return Menu() != nullptr && Menu()->IsOpened(); }) ? Menu() : nullptr;
  }
  static std::vector<uint16_t> Ids(const CommandMenu& menu) {
    std::vector<uint16_t> ids;
    for (const CommandMenu::Item& item : menu.GetItems()) ids.push_back(item.id);
    return ids;
  }
  SelectUnitDestination* Selection() const {
    return dynamic_cast<SelectUnitDestination*>(registry_.FindTask(SelectUnitDestination::kTypeId));
  }

  Unit* ship_ = nullptr;
  Unit* member_ = nullptr;
  Op::CommandTaskFactory savedMove_ = nullptr;
};

TEST_F(ReturnAboardTest, MovingOntoTheWarshipOffersOnlyTheWayAboardWhichEndsTheAction) {
  // The member's menu, its move command, the choice of W's cell.
  Press(Op::kPadDecide);
  CommandMenu* menu = OpenedMenu();
  ASSERT_NE(menu, nullptr);
  for (int i = 0; i < 12 && menu->GetCurrentCommand() != UnitCommand::kMove; ++i) {
    Press(Op::kPadDown);
  }
  ASSERT_EQ(menu->GetCurrentCommand(), UnitCommand::kMove);
  Press(Op::kPadDecide);
  ASSERT_TRUE(Until([&] {
    return Selection() != nullptr && Selection()->GetStep() == SelectUnitDestination::kChoosing;
  }));
  for (int row = 5; row >= 3; --row) {
    for (int i = 0; i < 6; ++i) Frame(Op::kPadUp);
    Frame(0);
    ASSERT_TRUE(Until([&] { return map_->IsCursorIdle(true); }));
    ASSERT_EQ(map_->GetCursorCell(), (CellPos{3, static_cast<int16_t>(row)}));
  }
  Press(Op::kPadDecide);

  // Standing on the warship, the after-move menu has the way back alone.
  menu = OpenedMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Ids(*menu), std::vector<uint16_t>{UnitCommand::kReturnAboard});
  SelectUnitDestination* selection = Selection();
  ASSERT_NE(selection, nullptr);
  Press(Op::kPadDecide);
  ASSERT_TRUE(Until([&] {
    return !registry_.IsTaskAlive(selection) &&
           registry_.FindTask(UnitSetFinishedAction::kTypeId) == nullptr;
  }));
  EXPECT_TRUE(member_->IsAboard());
  EXPECT_EQ(member_->map->GetUnitAtCursor(false), ship_) << "the warship alone on its cell";
  EXPECT_NE(member_->state & Unit::kStateFinished, 0u);
  EXPECT_NE(member_->state & UnitSetFinishedAction::kStateActed, 0u);
  EXPECT_EQ(ship_->state & Unit::kStateFinished, 0u) << "the warship may still act";
  EXPECT_EQ(registry_.GetFlags() & TaskRegistry::kFlagPhaseEnd, 0) << "the turn goes on";
  // The top state has the input again: a decide on the warship opens its
  // menu.
  ASSERT_TRUE(Until([&] { return first_->HasFocus(); }));
  Press(Op::kPadDecide);
  menu = OpenedMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetOwner(), ship_);
}

}  // namespace
}  // namespace TMap
