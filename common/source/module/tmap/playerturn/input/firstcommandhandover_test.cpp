// What the top input state hands over to the states it starts and takes
// back from them, driven through the input layer: the camera's way back
// from a scroll when the state ends, the after-move menu that waits for
// the group's command range, and the battle forecast of a group attack
// that holds the move selection and the top state.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"
#include "common/source/module/tmap/playerturn/select/battleforecast.h"
#include "common/source/module/tmap/playerturn/select/displaymaprange.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/playerturn/testsupport/commandinput.h"
#include "common/source/module/tmap/playerturn/testsupport/firstcommandstage.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/view/range/rangerenderer.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/system/input/input.h"

namespace TMap {
namespace {

using Op = MapControllerOperation;
using Sel = SelectAttackTarget;
constexpr const char* kPilot = "G1300C00100";
constexpr const char* kEnemyPilot = "G1400C00100";

// The stage the move selections run on (the command makers are plain
// functions).
Stage* gHandoverStage = nullptr;

// The top state on a 12 x 12 plain with the command menu's layout; the
// pad bits in `held_` and a pointer whose primary button and motion the
// test sets frame by frame.
class FirstCommandHandoverTest : public MoveTest::FirstCommandStageTest {
 protected:
  void SetUp() override {
    FirstCommandStageTest::SetUp();
    if (HasFatalFailure()) return;
    Input::SetDeviceSource([this](Input::ButtonState& b, Input::MouseState& m, float) {
      MoveTest::FeedPad(b, held_, previous_);
      m = Input::MouseState{};
      MoveTest::FeedPointerButtons(m, pointerHeld_, previousPointer_);
      m.x = 50.0f;
      m.y = 50.0f;
      m.deltaX = pointerDeltaX_;
    });
  }
  void TearDown() override {
    Sel::SetForecastFactory(nullptr);
    Op::SetPointerDragState(0);
    SetCameraControl(nullptr);
    camera_.reset();
    gHandoverStage = nullptr;
    FirstCommandStageTest::TearDown();
  }

  CommandMenu* OpenedMenu() {
    return Until([&] { return Menu() != nullptr && Menu()->IsOpened(); }) ? Menu() : nullptr;
  }
  void Choose(uint16_t command) {
    CommandMenu* menu = OpenedMenu();
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < 12 && menu->GetCurrentCommand() != command; ++i) Press(Op::kPadDown);
    ASSERT_EQ(menu->GetCurrentCommand(), command);
    Press(Op::kPadDecide);
  }
  SelectUnitDestination* Selection() const {
    return dynamic_cast<SelectUnitDestination*>(registry_.FindTask(SelectUnitDestination::kTypeId));
  }
  RangeRenderer* GroupRange() const {
    return dynamic_cast<RangeRenderer*>(registry_.FindTask(Op::kCommandRangeType));
  }
  // The move selection's range display once it shows its areas, or null.
  const DisplayMapRange* ShownAreas() {
    const bool shown = Until([&] {
      return Selection() != nullptr && Selection()->GetRangeDisplay() != nullptr &&
             Selection()->GetRangeDisplay()->GetPhase() == DisplayMapRange::kPhaseShowing;
    });
    return shown ? Selection()->GetRangeDisplay() : nullptr;
  }
  // The command area of the display's own unit, or null.
  static const CommandRangeRenderer* OwnCommandArea(const DisplayMapRange* display) {
    for (const auto& child : display->GetCommandRenderer().GetChildren()) {
      if (child->GetTypeId() == DisplayMapRange::kMainTypeId)
        return dynamic_cast<const CommandRangeRenderer*>(child.get());
    }
    return nullptr;
  }
  static bool Covers(const CommandRangeRenderer* area, CellPos cell) {
    return std::find(area->GetCells().begin(), area->GetCells().end(), cell) !=
           area->GetCells().end();
  }
  // The raid member r1 moves one cell up through its menu's move command
  // and the destination selection; true once its after-move menu window
  // is there (not necessarily open yet). `choosing` runs once the
  // selection waits for a destination.
  void MoveRaidMemberUp(const std::function<void()>& choosing = {}) {
    gHandoverStage = world_->GetStage();
    Op::SetCommandTaskFactory(UnitCommand::kMove, [](Unit* subject, Unit*, uintptr_t) -> Task* {
      auto* selection = new SelectUnitDestination(subject, SelectUnitDestination::kTypeId);
      selection->SetStage(gHandoverStage);
      return selection;
    });
    Unit* r1 = world_->Labelled("r1");
    map_->SetCursorCell(r1->cell);
    Press(Op::kPadDecide);
    ASSERT_NO_FATAL_FAILURE(Choose(UnitCommand::kMove));
    ASSERT_NE(Selection(), nullptr);
    ASSERT_TRUE(Until([&] { return Selection()->GetStep() == SelectUnitDestination::kChoosing; }));
    if (choosing) {
      choosing();
      if (HasFatalFailure()) return;
    }
    for (int i = 0; i < 6; ++i) Frame(Op::kPadUp);
    ASSERT_TRUE(Until([&] { return map_->IsCursorIdle(true); }));
    for (int i = 0; i < 12; ++i) Frame(0);
    ASSERT_EQ(map_->GetCursorCell(), (CellPos{3, 2}));
    Press(Op::kPadDecide);
    ASSERT_TRUE(Until([&] { return Menu() != nullptr; }));
    ASSERT_EQ(r1->cell, (CellPos{3, 2}));
  }

  uint32_t pointerHeld_ = 0;
  uint32_t previousPointer_ = 0;
  float pointerDeltaX_ = 0.0f;
  std::unique_ptr<CameraControl> camera_;
};

// Two raid members side by side and an enemy beside the second.
const std::vector<MoveTest::MoveUnitRecord> kRaidGroup = {
    {0, true, false, MoveTest::kPlayerUnit, 3, 3, "r1", kPilot},
    {0, false, true, MoveTest::kPlayerUnit, 4, 3, "r2", kPilot},
    {3, true, false, MoveTest::kEnemyUnit, 5, 3, "e", kEnemyPilot}};

TEST_F(FirstCommandHandoverTest, EndingTheTopStateTakesTheCameraBackWhereTheScrollBegan) {
  ASSERT_NO_FATAL_FAILURE(Start(kRaidGroup, {1, 1}));
  // The camera control without an engine camera keeps its own position.
  camera_ = std::make_unique<CameraControl>(nullptr);
  SetCameraControl(camera_.get());
  camera_->ClampToMap(map_);
  const GroundRect clamp = camera_->GetClampRect();
  camera_->MoveTo({(clamp.minX + clamp.maxX) / 2, 2000.0f, (clamp.minZ + clamp.maxZ) / 2}, true);
  const dav::math::Vector3 start = camera_->GetStoredPosition();
  // A drag scrolls the camera away; its release leaves it there.
  pointerHeld_ = 0x1;
  Frame(0);
  pointerDeltaX_ = -12.0f;
  Frame(0);
  pointerHeld_ = 0;
  pointerDeltaX_ = 0.0f;
  Frame(0);
  ASSERT_TRUE(Op::IsCameraScrolled());
  ASSERT_NEAR(camera_->GetStoredPosition().x - start.x, 12.0f, 1e-3f);
  first_->End();
  Frame(0);
  Frame(0);
  EXPECT_FALSE(registry_.IsTaskAlive(first_));
  EXPECT_NEAR(camera_->GetStoredPosition().x, start.x, 1e-3f);
  EXPECT_NEAR(camera_->GetStoredPosition().z, start.z, 1e-3f);
}

TEST_F(FirstCommandHandoverTest, TheAfterMoveMenuWaitsForTheGroupRangeAndShowsItOnTheGroupAttack) {
  SystemBuffer::GetConfigParameter().Set(0, 1);  // group attacks offered without a target
  ASSERT_NO_FATAL_FAILURE(Start(kRaidGroup, {3, 3}));
  ASSERT_NO_FATAL_FAILURE(MoveRaidMemberUp());
  Unit* r1 = world_->Labelled("r1");
  Unit* r2 = world_->Labelled("r2");
  // The moved member and its partner: one area each, one per frame; the
  // menu stays shut until both are in.
  EXPECT_EQ(first_->GetPendingRangeUnits(), (std::vector<Unit*>{r1, r2}));
  // The menu asks its listener, the move selection, whether it may open.
  EXPECT_FALSE(Selection()->IsReady(Menu()));
  bool waited = false;
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Menu()->IsOpened(); },
                                          [&] {
                                            waited |= !first_->GetPendingRangeUnits().empty() ||
                                                      first_->IsRangeRunning();
                                            Frame(0);
                                            if (Menu()->IsOpened()) {
                                              EXPECT_TRUE(first_->GetPendingRangeUnits().empty());
                                              EXPECT_FALSE(first_->IsRangeRunning());
                                            }
                                          },
                                          std::chrono::seconds(30)));
  EXPECT_TRUE(waited);
  EXPECT_TRUE(Selection()->IsReady(Menu()));
  EXPECT_FALSE(first_->GetRangeCells().empty());
  ASSERT_NE(GroupRange(), nullptr);
  EXPECT_TRUE(GroupRange()->IsHidden());
  // The group attack focused: its range and its targets' marks show;
  // another command hides them again.
  ASSERT_NO_FATAL_FAILURE([&] {
    CommandMenu* menu = OpenedMenu();
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < 12 && menu->GetCurrentCommand() != UnitCommand::kRaidAttack; ++i)
      Press(Op::kPadDown);
    ASSERT_EQ(menu->GetCurrentCommand(), UnitCommand::kRaidAttack);
  }());
  EXPECT_FALSE(GroupRange()->IsHidden());
  EXPECT_NE(registry_.FindTask(Op::kGroupLockonMarkerType), nullptr);
  ASSERT_NE(Selection()->GetRangeDisplay(), nullptr);
  EXPECT_TRUE(Selection()->GetRangeDisplay()->GetMenuFlag())
      << "the move's own areas give way to the group's range";
  Press(Op::kPadDown);
  EXPECT_TRUE(GroupRange()->IsHidden());
  EXPECT_FALSE(Selection()->GetRangeDisplay()->GetMenuFlag());
  Frame(0);
  EXPECT_EQ(registry_.FindTask(Op::kGroupLockonMarkerType), nullptr);
  // Cancel: the move is undone, the range goes with the menu.
  Press(Op::kPadCancel);
  ASSERT_TRUE(Until([&] { return Menu() == nullptr; }));
  Frame(0);
  EXPECT_EQ(r1->cell, (CellPos{3, 3}));
  EXPECT_EQ(GroupRange(), nullptr);
  EXPECT_TRUE(first_->GetRangeCells().empty());
  EXPECT_TRUE(first_->GetPendingRangeUnits().empty());
}

// While the destination is chosen the mover's command area shows around
// it; once it stands on its new cell the area is built again from there,
// and a decided command starts the areas' showing over.
TEST_F(FirstCommandHandoverTest, TheMoversAreaShowsWhileChoosingAndFollowsItToItsNewCell) {
  SystemBuffer::GetConfigParameter().Set(0, 1);  // attacks offered without a target
  ASSERT_NO_FATAL_FAILURE(Start(kRaidGroup, {3, 3}));
  Unit* r1 = world_->Labelled("r1");
  const int32_t reach = r1->GetRaidCommandRange();
  // A cell `reach` right of the unit's row: in the area of (3, 3) only,
  // its neighbour one row up in that of (3, 2) only.
  ASSERT_GE(reach, 1);
  ASSERT_LE(reach, 8) << "the 12-cell plain must hold the test cells";
  const CellPos rightOfStart{static_cast<int16_t>(3 + reach), 3};
  const CellPos rightOfStop{static_cast<int16_t>(3 + reach), 2};
  ASSERT_NO_FATAL_FAILURE(MoveRaidMemberUp([&] {
    const DisplayMapRange* display = ShownAreas();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->GetUnits().front(), r1);
    const CommandRangeRenderer* area = OwnCommandArea(display);
    ASSERT_NE(area, nullptr) << "the raid member's command area";
    EXPECT_TRUE(Covers(area, rightOfStart));
    EXPECT_FALSE(Covers(area, rightOfStop));
  }));
  ASSERT_NE(OpenedMenu(), nullptr);
  const DisplayMapRange* display = ShownAreas();
  ASSERT_NE(display, nullptr);
  const CommandRangeRenderer* area = OwnCommandArea(display);
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(Covers(area, rightOfStop)) << "built again around the new cell";
  EXPECT_FALSE(Covers(area, rightOfStart));
  // Shown for a while, then the attack is decided: the showing starts over.
  ASSERT_TRUE(Until([&] { return display->GetShowTime() > 0.3f; }));
  const float before = display->GetShowTime();
  ASSERT_NO_FATAL_FAILURE(Choose(UnitCommand::kAttack));
  ASSERT_NE(Selection(), nullptr);
  EXPECT_LT(display->GetShowTime(), 0.1f) << "was " << before;
}

TEST_F(FirstCommandHandoverTest, AGroupAttacksForecastHoldsTheMoveAndTheTopState) {
  ASSERT_NO_FATAL_FAILURE(Start(kRaidGroup, {3, 3}));
  Sel::SetForecastFactory(&MakePlayerForecast);
  ASSERT_NO_FATAL_FAILURE(MoveRaidMemberUp());
  SelectUnitDestination* move = Selection();
  ASSERT_NE(move, nullptr);
  Unit* e = world_->Labelled("e");
  // The group attack from the after-move menu, on the enemy.
  ASSERT_NO_FATAL_FAILURE(Choose(UnitCommand::kRaidAttack));
  Sel* selection = nullptr;
  ASSERT_TRUE(Until([&] {
    selection = dynamic_cast<Sel*>(registry_.FindTask(Sel::kTypeId));
    return selection != nullptr && map_->GetCursorCell() == e->cell && map_->IsCursorIdle(true);
  }));
  Frame(0);
  Frame(0);
  EXPECT_EQ(selection->GetGroupCount(), 2) << "the partners the after-move menu found";
  Press(Op::kPadDecide);
  ASSERT_NO_FATAL_FAILURE(Choose(Sel::kAttackItem));
  Frame(0);
  ASSERT_NE(registry_.FindTask(Sel::kForecastType), nullptr);
  EXPECT_EQ(first_->GetState(), Task::kSuspended);
  EXPECT_EQ(move->GetState(), Task::kSuspended);
  // Cancelled, the forecast gives the top state back; the move stays held
  // behind the group attack's menu.
  ASSERT_TRUE(Until([&] {
    if (registry_.FindTask(Sel::kForecastType) == nullptr) return true;
    Press(Op::kPadCancel);
    return false;
  }));
  Frame(0);
  EXPECT_NE(first_->GetState(), Task::kSuspended);
  EXPECT_EQ(move->GetState(), Task::kSuspended);
  EXPECT_TRUE(registry_.IsTaskAlive(selection));
  // Confirmed the next time: the battle begins and the top state is not
  // left suspended.
  ASSERT_NO_FATAL_FAILURE(Choose(Sel::kAttackItem));
  Frame(0);
  ASSERT_NE(registry_.FindTask(Sel::kForecastType), nullptr);
  EXPECT_EQ(first_->GetState(), Task::kSuspended);
  ASSERT_TRUE(Until([&] {
    if (registry_.FindTask(Sel::kForecastType) == nullptr) return true;
    Press(Op::kPadModifier);
    return false;
  }));
  Frame(0);
  EXPECT_NE(registry_.FindTask(TaskType::kBattleControl), nullptr);
  EXPECT_NE(first_->GetState(), Task::kSuspended);
}

}  // namespace
}  // namespace TMap
