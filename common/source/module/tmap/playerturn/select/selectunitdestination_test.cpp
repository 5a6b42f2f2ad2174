#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/motion/moveunit.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/playerturn/select/moverangerender.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/playerturn/testsupport/shownstage.h"
#include "common/source/module/tmap/playerturn/testsupport/viewscalecamera.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/system/input/input.h"
#include "engine/scenegraph/camera.h"

namespace TMap {
namespace {

using Op = MapControllerOperation;
constexpr float kDestFrame = 1.0f / 59.94f;
// Wall time a test waits at most for a state it expects (each frame is
// 1/60 s of map time, whatever the machine's load).
constexpr auto kDestWaitLimit = std::chrono::seconds(60);

// The player's unit at (3, 3) of a 10 x 8 sample plain with a forest
// column at x = 6, an enemy at (3, 6); frames of input go through the
// input layer into a registry of the test's own.
class SelectUnitDestinationTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<std::vector<uint16_t>> cells = MoveTest::PlainCells(10, 8);
    for (auto& row : cells) row[6] = MoveTest::kForestCell;
    map_ = MoveTest::BuildShownStage(
        *world_, cells,
        {{0, true, false, machine_, 3, 3, "P"}, {3, true, false, MoveTest::kEnemyUnit, 3, 6, "E"}});
    ASSERT_NE(map_, nullptr);
    unit_ = world_->Labelled("P");
    ASSERT_NE(unit_, nullptr);
    map_->SetCursorCell(unit_->cell);
    Input::SetDeviceSource([this](Input::ButtonState& b, Input::MouseState& m, float) {
      b.triggered = held_ & ~previous_;
      b.released = previous_ & ~held_;
      b.held = held_;
      m = Input::MouseState{};
      previous_ = held_;
    });
  }
  void TearDown() override {
    Input::SetDeviceSource(nullptr);
    SetPhaseFlowFactories({});
    MoveStageTest::TearDown();
  }

  SelectUnitDestination* Start() {
    return MoveTest::StartDestinationSelection(registry_, *world_, unit_);
  }
  // One frame with `held` pad bits: the input layer, the registry's pass
  // (tasks and timings), then the map's objects.
  void Frame(uint32_t held) {
    held_ = held;
    RunInputFrame(kDestFrame);
  }
  void Press(uint32_t bit) {
    Frame(bit);
    Frame(0);
  }
  // Idle frames until `done` holds; false when it does not within the
  // wall-time bound.
  template <typename Pred>
  bool RunUntil(Pred done) {
    return testsupport::RunFramesUntil(
        done, [this] { Frame(0); }, kDestWaitLimit);
  }
  // The cursor one cell in a direction, settled.
  void Step(uint32_t direction) {
    // Held for a few frames: a direction let go at once takes the short
    // step back.
    for (int i = 0; i < 6; ++i) Frame(direction);
    Frame(0);
    ASSERT_TRUE(RunUntil([this] { return map_->IsCursorIdle(true); }));
  }
  bool CursorInvalid() const { return (map_->GetCursor()->flags & Cursor::kFlagInvalidCell) != 0; }

  // The player's unit's machine.
  const char* machine_ = MoveTest::kPlayerUnit;
  Unit* unit_ = nullptr;
};

// The same stage with the player's unit in the machine that crosses the
// map by warping (the sample unit's record under that machine's id).
class WarpDestinationTest : public SelectUnitDestinationTest {
 protected:
  static constexpr const char* kWarpMachine = "G9990U00100";
  static void SetUpTestSuite() {
    PrepareWorld(
        "warp = dict(unit(src, 'G1300U00100'))\n"
        "warp.update(id='G9990U00100')\n"
        "src['units'].append(warp)\n");
  }
  WarpDestinationTest() { machine_ = kWarpMachine; }
};

TEST_F(SelectUnitDestinationTest, ChoosesAReachableCellMovesCellByCellAndUndoes) {
  const uint8_t facing = unit_->direction;
  SelectUnitDestination* selection = Start();
  ASSERT_TRUE(RunUntil([&] { return selection->GetStep() == SelectUnitDestination::kChoosing; }));
  const UnitMoveCalculation* calc = selection->GetCurrentCalculation();
  ASSERT_NE(calc, nullptr);
  ASSERT_TRUE(calc->IsDone());
  ASSERT_NE(selection->GetCurrentRenderTask(), nullptr) << "the range is shown";
  // The command range over the stop cells, its rings spreading from the
  // unit; the squares' dark overlay leaves the reached cells undarkened.
  Frame(0);
  const CommandRangeRenderer* range = selection->GetRangeRenderer();
  ASSERT_NE(range, nullptr);
  std::vector<CellPos> stops;
  calc->CollectStopCells(&stops);
  ASSERT_FALSE(stops.empty());
  size_t rows = 0;
  for (size_t i = 0; i < stops.size(); ++i) {
    rows += i == 0 || stops[i].y != stops[i - 1].y || stops[i].x != stops[i - 1].x + 1 ? 1 : 0;
  }
  EXPECT_EQ(range->GetRunCount(), rows) << "one rectangle per run of the stop cells";
  EXPECT_EQ(range->GetRippleCount(), 3u);
  EXPECT_NE(range->options & CommandRangeRenderer::kOptionRipples, 0);
  EXPECT_GT(range->GetHorizontalOutlineCount(), 0u);
  EXPECT_GE(selection->GetCurrentRenderTask()->GetDark().GetRunCount(), rows);

  // The unit's own cell cannot be chosen: refused, still choosing.
  Frame(0);
  EXPECT_TRUE(CursorInvalid());
  Press(Op::kPadDecide);
  EXPECT_EQ(selection->GetStep(), SelectUnitDestination::kChoosing);

  // Two cells right and one down: reachable, the cursor is no longer red.
  Step(Op::kPadRight);
  Step(Op::kPadRight);
  Step(Op::kPadDown);
  Frame(0);
  ASSERT_EQ(map_->GetCursorCell(), (CellPos{5, 4}));
  EXPECT_FALSE(CursorInvalid());

  std::vector<CellPos> route;
  calc->BuildPath(&route, {5, 4});
  ASSERT_GE(route.size(), 2u);
  const uint8_t lastStep = Unit::DirectionTowards(route[1], route[0]);
  Press(Op::kPadDecide);
  // The piece glides while the unit keeps its cell; each step runs along
  // one axis, so the offset is always on a cell line on one axis.
  auto onLine = [](float v) {
    const float r = std::fmod(std::fabs(v), kStageGridSize);
    return r < 1e-2f || kStageGridSize - r < 1e-2f;
  };
  float farthest = 0.0f;
  bool offRoute = false;
  ASSERT_TRUE(RunUntil([&] {
    if (registry_.FindTask(NormalMoveUnit::kTypeId) != nullptr) {
      EXPECT_EQ(unit_->cell, (CellPos{3, 3}));
      const float x = unit_->cellOffset[0];
      const float z = unit_->cellOffset[1];
      farthest = std::max(farthest, std::fabs(x) + std::fabs(z));
      offRoute = offRoute || (!onLine(x) && !onLine(z));
    }
    return selection->HasCommandMenu();
  }));
  EXPECT_GT(farthest, kStageGridSize) << "the piece went past the first cell before the unit moved";
  EXPECT_FALSE(offRoute) << "a diagonal glide";
  EXPECT_EQ(selection->GetStep(), SelectUnitDestination::kAfterMove);
  EXPECT_EQ(unit_->cell, (CellPos{5, 4}));
  EXPECT_EQ(map_->GetCellAt(5, 4)->occupant, unit_);
  EXPECT_EQ(map_->GetCellAt(3, 3)->occupant, nullptr);
  EXPECT_EQ(unit_->cellOffset[0], 0.0f);
  EXPECT_EQ(unit_->cellOffset[1], 0.0f);
  EXPECT_EQ(unit_->direction, lastStep) << "faces the route's last step";
  EXPECT_TRUE(selection->GetCommandMenu().Has(UnitCommand::kWait));
  EXPECT_FALSE(selection->GetCommandMenu().Has(UnitCommand::kMove)) << "moved already";

  // Cancelling the menu puts it back and the choice begins again.
  Press(Op::kPadCancel);
  EXPECT_EQ(unit_->cell, (CellPos{3, 3}));
  EXPECT_EQ(map_->GetCellAt(3, 3)->occupant, unit_);
  EXPECT_EQ(map_->GetCellAt(5, 4)->occupant, nullptr);
  EXPECT_EQ(unit_->direction, facing);
  EXPECT_FALSE(selection->HasCommandMenu());
  ASSERT_NE(selection->GetRangeRenderer(), nullptr);
  EXPECT_LT(selection->GetRangeRenderer()->GetFade(), 1.0f) << "the range fades in again";
  ASSERT_TRUE(RunUntil([&] { return selection->GetStep() == SelectUnitDestination::kChoosing; }));
  EXPECT_EQ(registry_.FindTask(SelectUnitDestination::kTypeId), selection);
}

using DestinationZoomTest = MoveTest::ViewScaleCameraTest<SelectUnitDestinationTest>;

// With the camera option's automatic zoom on, the choice zooms to the move
// view and its end to the standard view; with it off the camera keeps its
// zoom.
TEST_F(DestinationZoomTest, TheChoiceZoomsToTheMoveViewUnderTheAutomaticZoomOnly) {
  struct Case {
    CameraControl::OptionReader option;
    float choosing;
    float after;
  } cases[] = {
      {[]() -> uint8_t { return CameraControl::kOptionAutoZoom | 35; }, kMoveScale, kStandardScale},
      {[]() -> uint8_t { return 35; }, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choosing);
    InstallCamera(c.option);
    SelectUnitDestination* selection = Start();
    ASSERT_TRUE(RunUntil([&] { return selection->GetStep() == SelectUnitDestination::kChoosing; }));
    EXPECT_TRUE(ZoomStaysAt(c.choosing)) << camera_->GetZoom();
    Press(Op::kPadCancel);
    ASSERT_TRUE(
        RunUntil([this] { return registry_.FindTask(SelectUnitDestination::kTypeId) == nullptr; }));
    EXPECT_TRUE(ZoomStaysAt(c.after)) << camera_->GetZoom();
  }
}

TEST_F(SelectUnitDestinationTest, RefusesCellsOutsideTheRangeAndCancelEnds) {
  // On the ground the forest column costs double (the unit stands in the
  // air after placement).
  unit_->ChangeTerrainLayer(2, false);
  ASSERT_EQ(unit_->terrainLayer, 2);
  SelectUnitDestination* selection = Start();
  const uint8_t facing = unit_->direction;
  ASSERT_TRUE(RunUntil([&] { return selection->GetStep() == SelectUnitDestination::kChoosing; }));
  const UnitMoveCalculation* calc = selection->GetCurrentCalculation();
  // Move 5: five plain cells, or three and the forest; not the enemy's
  // cell, not its own.
  struct Case {
    CellPos cell;
    bool stop;
  } cases[] = {{{3, 6}, false}, {{8, 3}, false}, {{7, 3}, true},  {{6, 3}, true}, {{5, 3}, true},
               {{3, 5}, true},  {{3, 0}, true},  {{0, 0}, false}, {{3, 3}, false}};
  for (const Case& c : cases) {
    const UnitMoveCalculation::Cell* cell = calc->GetCell(c.cell);
    EXPECT_EQ(cell != nullptr && cell->IsStop(), c.stop) << c.cell.x << "," << c.cell.y;
  }
  // The cursor on the enemy: red, and decide is refused.
  Step(Op::kPadDown);
  Step(Op::kPadDown);
  Step(Op::kPadDown);
  Frame(0);
  EXPECT_TRUE(CursorInvalid());
  Press(Op::kPadDecide);
  EXPECT_EQ(selection->GetStep(), SelectUnitDestination::kChoosing);

  Press(Op::kPadCancel);
  Frame(0);
  EXPECT_EQ(registry_.FindTask(SelectUnitDestination::kTypeId), nullptr);
  EXPECT_EQ(unit_->cell, (CellPos{3, 3}));
  EXPECT_EQ(unit_->direction, facing);
  EXPECT_FALSE(CursorInvalid()) << "the cursor's look is restored";
}

// A carrier platform that stops under a unit of its group picks it up;
// undoing the move leaves that unit where it stood, on its own layer, and
// takes the platform back alone.
TEST_F(SelectUnitDestinationTest, UndoLeavesTheUnitAPlatformPickedUpWhereItStood) {
  constexpr const char* kRider = "G1300U00200";     // rides an SFS of its group
  constexpr const char* kPlatform = "G1300U00300";  // an SFS
  map_ = MoveTest::BuildShownStage(
      *world_, MoveTest::PlainCells(10, 8),
      {{0, true, false, kRider, 3, 3, "R"}, {0, false, false, kPlatform, 3, 5, "C"}});
  ASSERT_NE(map_, nullptr);
  Unit* rider = world_->Labelled("R");
  unit_ = world_->Labelled("C");
  ASSERT_TRUE(unit_->IsCarrierPlatform());
  const uint8_t riderLayer = rider->terrainLayer;
  map_->SetCursorCell(unit_->cell);
  SelectUnitDestination* selection = Start();
  ASSERT_TRUE(RunUntil([&] { return selection->GetStep() == SelectUnitDestination::kChoosing; }));
  const UnitMoveCalculation::Cell* under = selection->GetCurrentCalculation()->GetCell(rider->cell);
  ASSERT_TRUE(under != nullptr && under->IsStop()) << "the platform may stop under its rider";
  Step(Op::kPadUp);
  Step(Op::kPadUp);
  Frame(0);
  ASSERT_EQ(map_->GetCursorCell(), rider->cell);
  Press(Op::kPadDecide);
  ASSERT_TRUE(RunUntil([&] { return selection->HasCommandMenu(); }));
  ASSERT_EQ(unit_->cell, (CellPos{3, 3}));
  ASSERT_EQ(rider->mount, unit_) << "picked up";

  Press(Op::kPadCancel);
  EXPECT_EQ(unit_->cell, (CellPos{3, 5}));
  EXPECT_EQ(unit_->rider, nullptr);
  EXPECT_EQ(rider->mount, nullptr);
  EXPECT_EQ(rider->cell, (CellPos{3, 3}));
  EXPECT_EQ(map_->GetCellAt(3, 3)->occupant, rider);
  EXPECT_EQ(map_->GetCellAt(3, 5)->occupant, unit_);
  EXPECT_EQ(rider->terrainLayer, riderLayer);
}

TEST_F(SelectUnitDestinationTest, WaitEndsTheActionAndTheLastUnitEndsThePhase) {
  registry_.SetPhase(0);
  SelectUnitDestination* selection = Start();
  ASSERT_TRUE(RunUntil([&] { return selection->GetStep() == SelectUnitDestination::kChoosing; }));
  Step(Op::kPadUp);
  Press(Op::kPadDecide);
  ASSERT_TRUE(RunUntil([&] { return selection->HasCommandMenu(); }));
  // Down through the menu to the wait command, then decide.
  const std::vector<uint16_t> ids = selection->GetCommandMenu().Ids();
  const auto wait = std::find(ids.begin(), ids.end(), UnitCommand::kWait);
  ASSERT_NE(wait, ids.end());
  for (int guard = 0; guard < 64; ++guard) {
    if (selection->GetCommandMenu().items[selection->GetMenuSelection()].id == UnitCommand::kWait) {
      break;
    }
    Press(Op::kPadDown);
  }
  ASSERT_EQ(selection->GetCommandMenu().items[selection->GetMenuSelection()].id,
            UnitCommand::kWait);
  Press(Op::kPadDecide);
  EXPECT_EQ(registry_.FindTask(SelectUnitDestination::kTypeId), nullptr);
  ASSERT_TRUE(
      RunUntil([&] { return registry_.FindTask(UnitSetFinishedAction::kTypeId) == nullptr; }));
  EXPECT_NE(unit_->state & Unit::kStateFinished, 0u);
  EXPECT_NE(unit_->state & UnitSetFinishedAction::kStateActed, 0u);
  EXPECT_EQ(unit_->cell, (CellPos{3, 2}));
  // No other unit of the player's army can act: the phase ends and the
  // phase change is handed the map.
  EXPECT_NE(registry_.GetFlags() & TaskRegistry::kFlagPhaseEnd, 0);
  registry_.RunPass(TaskParam{&buttons_, &mouse_, kDestFrame, 0});  // reaped: its Terminate
  EXPECT_NE(registry_.FindTask(TaskType::kPhaseChange), nullptr);
}

TEST_F(SelectUnitDestinationTest, ActionEndTakesOverTheSelectionAndSkipsFinishedUnits) {
  // The option that keeps the phase going (byte 14 set).
  PhaseFlowFactories factories;
  factories.readOption = [](int index) -> uint8_t { return index == 14 ? 1 : 0; };
  SetPhaseFlowFactories(factories);
  registry_.SetPhase(0);
  Unit* enemy = world_->Labelled("E");
  Start();
  auto* finished = new UnitSetFinishedAction(enemy, false, false);
  registry_.AddTask(finished, Task::kPriorityLast);
  (void)finished;
  ASSERT_TRUE(
      RunUntil([&] { return registry_.FindTask(UnitSetFinishedAction::kTypeId) == nullptr; }));
  EXPECT_EQ(registry_.FindTask(SelectUnitDestination::kTypeId), nullptr)
      << "the open selection ends with the action";
  EXPECT_NE(enemy->state & Unit::kStateFinished, 0u);
  EXPECT_NE(unit_->state & Unit::kStateFinished, 0u) << "its unit counts as having acted";
  EXPECT_EQ(registry_.GetFlags() & TaskRegistry::kFlagPhaseEnd, 0) << "the option keeps the phase";

  // A unit already done this turn is not processed again.
  const uint32_t before = unit_->state;
  auto* again = new UnitSetFinishedAction(unit_, false, false);
  registry_.AddTask(again, Task::kPriorityLast);
  (void)again;
  ASSERT_TRUE(
      RunUntil([&] { return registry_.FindTask(UnitSetFinishedAction::kTypeId) == nullptr; }));
  EXPECT_EQ(unit_->state, before);
}

}  // namespace
}  // namespace TMap

namespace TMap {
namespace {

// The warping machine takes no route: it vanishes where it stands and
// shows up on the chosen cell, facing the way it went; undo puts it back.
TEST_F(WarpDestinationTest, TheWarpingMachineVanishesAndAppearsOnTheChosenCell) {
  SelectUnitDestination* selection = Start();
  ASSERT_TRUE(RunUntil([&] { return selection->GetStep() == SelectUnitDestination::kChoosing; }));
  Step(Op::kPadRight);
  Step(Op::kPadRight);
  Step(Op::kPadUp);
  Frame(0);
  ASSERT_EQ(map_->GetCursorCell(), (CellPos{5, 2}));
  ASSERT_FALSE(CursorInvalid());
  Press(Op::kPadDecide);
  bool walked = false;
  bool vanished = false;
  ASSERT_TRUE(RunUntil([&] {
    walked = walked || registry_.FindTask(NormalMoveUnit::kTypeId) != nullptr ||
             registry_.FindTask(StraightMoveUnit::kTypeId) != nullptr;
    vanished = vanished || (unit_->drawFlags & Unit::kDrawVisible) == 0;
    return selection->HasCommandMenu();
  }));
  EXPECT_FALSE(walked) << "no route or glide";
  EXPECT_TRUE(vanished) << "hidden between the two cells";
  EXPECT_NE(unit_->drawFlags & Unit::kDrawVisible, 0);
  EXPECT_EQ(unit_->cell, (CellPos{5, 2}));
  EXPECT_EQ(map_->GetCellAt(5, 2)->occupant, unit_);
  EXPECT_EQ(unit_->direction, 1) << "two cells right and one up: it faces right";
  Press(Op::kPadCancel);
  EXPECT_EQ(unit_->cell, (CellPos{3, 3}));
  EXPECT_EQ(map_->GetCellAt(3, 3)->occupant, unit_);
  EXPECT_EQ(map_->GetCellAt(5, 2)->occupant, nullptr);
}

}  // namespace
}  // namespace TMap
