// Boarding through the sample map's gate from the unit's command menu,
// driven by pad and pointer input: on the other map the after-move menu
// does not offer the way back through the gate the unit came by; when the
// unit comes back (its menu there cancelled, or no place for it there)
// its command menu opens again on the first map, the board command among
// its items.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/motion/enterunit.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/system/input/input.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"

namespace TMap {
namespace {

constexpr uint32_t kPointerSecondary = 0x2;

class BoardingReturnTest : public TMapTest::RunningMapTest {
 protected:
  void SetUp() override {
    TMapTest::RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
    first_ = GetStage()->GetMap(0);
    second_ = GetStage()->GetMap(1);
    ASSERT_NE(second_, nullptr);
    ship_ = nullptr;
    for (const auto& unit : GetStage()->GetUnits()) {
      if (unit->settings.label == "GuestWS" && unit->map == first_) ship_ = unit.get();
    }
    ASSERT_NE(ship_, nullptr);
    gate_ = Gate(first_);
    ASSERT_NE(gate_, nullptr);
    home_ = ship_->cell;
  }
  Stage* GetStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  static const EnterUnit::Area* Gate(const TMap::Map* map) {
    std::vector<const MapOtherSettings*> records;
    map->CollectOtherSettings(MapOtherSettings::kAnyPositionMove, &records);
    return records.empty() ? nullptr : static_cast<const EnterUnit::Area*>(records[0]);
  }
  // The top state of the player's turn takes the pad (no menu or window
  // over it).
  bool TopStateHasInput() const {
    const Task* top = Map()->FindTask(TaskType::kFirstCommandOperation);
    return top != nullptr && top->HasFocus();
  }
  const CommandMenu* Menu() const {
    return dynamic_cast<const CommandMenu*>(Map()->FindTask(CommandMenu::kTypeId));
  }
  bool MenuOpenFor(const Unit* unit) const {
    return Menu() != nullptr && Menu()->IsOpened() && Menu()->GetOwner() == unit;
  }
  bool Offers(uint16_t command, const void* data) const {
    for (const CommandMenu::Item& item : Menu()->GetItems()) {
      if (item.id == command && item.data == reinterpret_cast<uintptr_t>(data)) return true;
    }
    return false;
  }
  // One frame in which the pointer's secondary button is let go.
  void SecondaryReleaseFrame() {
    Input::ButtonState buttons{};
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    mouse.released = kPointerSecondary;
    LayoutAnime::GetGlobalManager().Update(kFrameSeconds, mouse);
    host_.Update(TaskUpdateParam{&buttons, &mouse, kFrameSeconds});
    host_.Draw();
  }
  // The ship's menu by a decide on its cell, then down to the gate's board
  // command and decide.
  void BoardThroughTheGate() {
    first_->SetCursorCell(ship_->cell);
    ASSERT_TRUE(RunUntil([&] { return first_->IsCursorIdle(true) && TopStateHasInput(); }));
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] { return MenuOpenFor(ship_); }));
    ASSERT_TRUE(Offers(UnitCommand::kBoard, gate_));
    for (size_t i = 0;
         i < Menu()->GetItemCount() && Menu()->GetCurrentCommand() != UnitCommand::kBoard; ++i) {
      Frame(Input::kDown);
      Frame();
    }
    ASSERT_EQ(Menu()->GetCurrentCommand(), UnitCommand::kBoard);
    Frame(Input::kConfirm);
  }
  // The ship is back where it began and its menu has opened again there,
  // offering the gate once more, and takes the input once the map's
  // background is up.
  void ExpectBackWithItsMenu() {
    ASSERT_TRUE(RunUntil([&] { return MenuOpenFor(ship_) && Map()->GetFocusTask() == Menu(); }));
    EXPECT_EQ(GetStage()->GetCurrentMap(), first_);
    EXPECT_EQ(ship_->map, first_);
    EXPECT_EQ(ship_->cell, home_);
    EXPECT_FALSE(Map()->ExistsAnyTask({MapMoveUnit::kTypeId, MapMoveUnit::kSecondTypeId}));
    EXPECT_TRUE(Offers(UnitCommand::kBoard, gate_)) << "the move that came back is over";
  }

  TMap::Map* first_ = nullptr;
  TMap::Map* second_ = nullptr;
  Unit* ship_ = nullptr;
  const EnterUnit::Area* gate_ = nullptr;
  CellPos home_;
};

TEST_F(BoardingReturnTest, TheMenuOpensAgainWhenTheBoardedUnitComesBack) {
  // Across, the after-move menu; the pointer's secondary button cancels it.
  ASSERT_NO_FATAL_FAILURE(BoardThroughTheGate());
  // The menu takes the input once the other map's background is up.
  ASSERT_TRUE(RunUntil([&] {
    return ship_->map == second_ && MenuOpenFor(ship_) && Map()->GetFocusTask() == Menu();
  }));
  EXPECT_FALSE(Offers(UnitCommand::kBoard, Gate(second_)))
      << "no way back through the gate the unit is still crossing";
  SecondaryReleaseFrame();
  ASSERT_NO_FATAL_FAILURE(ExpectBackWithItsMenu());

  // One cancel closes the menu (a cancel held on would open the unit's
  // information over the map).
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return Menu() == nullptr; }));
  // With no place on the other map the notice shows; once it is closed
  // the unit is back and its menu opens again.
  auto* destination = const_cast<EnterUnit::Area*>(Gate(second_));
  destination->text1 = "closed";
  ASSERT_NO_FATAL_FAILURE(BoardThroughTheGate());
  ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(TaskType::kCommonDialog) != nullptr; }));
  ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(TaskType::kCommonDialog) == nullptr; },
                       Input::kConfirm));
  ASSERT_NO_FATAL_FAILURE(ExpectBackWithItsMenu());
}

}  // namespace
}  // namespace TMap
