#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/select/attackweaponsource.h"
#include "common/source/module/tmap/playerturn/select/battleforecast.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/playerturn/testsupport/panellayout.h"
#include "common/source/module/tmap/playerturn/testsupport/viewscalecamera.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/displayhitrate.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"
#include "common/source/system/input/input.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/scenegraph/camera.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using Op = MapControllerOperation;
constexpr float kAtkFrame = 1.0f / 59.94f;
constexpr std::chrono::seconds kAtkWaitLimit{30};

// The weapon window as the selection meets it: the owner's first listed
// weapon, the cells within its range around the owner and the units on
// them. Once running it opens the selection, as its decide does, and
// counts the times the player came back to it. Its hit rates stand over
// the targets as the game's window shows them.
class WeaponWindow final : public Task, public AttackWeaponSource {
 public:
  // The stage stands for the map's registry entry of type 103, which the
  // test's registry does not hold.
  WeaponWindow(Unit* owner, Stage* stage) : Task(kTypeId, true), owner_(owner), stage_(stage) {
    weapon_ = owner->GetUsableWeapon(1);
    RangeArea area(owner, 0);
    area.Init(owner, weapon_.getMinRange(), weapon_.getMaxRange(), RangeArea::kDefaultBudget);
    while (!area.Step()) {
    }
    cells_ = area.GetResults();
    for (const CellPos& c : cells_) {
      const Cell* cell = owner->map->GetCell(c);
      if (cell != nullptr && cell->occupant != nullptr && cell->occupant != owner) {
        targets_.push_back(cell->occupant);
      }
    }
  }
  void Update(const TaskParam&) override {
    if (selection_ != nullptr) return;
    rates = new DisplayHitRate(targets_, std::vector<int32_t>(targets_.size(), 50));
    GetRoot()->AddTask(rates, kPriorityLast);
    selection_ = new SelectAttackTarget(owner_);
    selection_->SetStage(stage_);
    GetRoot()->AddTask(selection_, kPriorityLast);
  }
  Military::MachineWeapon GetSelectedWeapon() const override { return weapon_; }
  const std::vector<Unit*>* GetSelectedWeaponTargets() const override { return &targets_; }
  bool IsInWeaponRange(CellPos cell) const override {
    for (const CellPos& c : cells_) {
      if (c == cell) return true;
    }
    return false;
  }
  bool IsGroupCell(CellPos) const override { return false; }
  void Reopen() override { ++reopened; }
  const std::vector<CellPos>& GetCells() const { return cells_; }

  SelectAttackTarget* selection_ = nullptr;
  DisplayHitRate* rates = nullptr;
  int reopened = 0;

 private:
  Unit* owner_;
  Stage* stage_;
  Military::MachineWeapon weapon_;
  std::vector<CellPos> cells_;
  std::vector<Unit*> targets_;
};

// The forecast as the selection hands over to it: it keeps the stack and
// closes when the test says so.
class Forecast final : public Task {
 public:
  explicit Forecast(BattleUnitStack* stack) : Task(TaskType::kNone, true), stack(stack) {}
  void Update(const TaskParam&) override {}
  const BattleStackEntry* Attacker(int i) const { return stack->GetAttackerSideEntry(i); }
  const BattleStackEntry* Target() const { return stack->GetTargetSideEntry(0); }
  BattleUnitStack* stack;
};
Forecast* gLastForecast = nullptr;
Task* MakeForecast(BattleUnitStack* stack) {
  gLastForecast = new Forecast(stack);
  return gLastForecast;
}

// The player's unit P at (3, 3) of a 10 x 8 plain with its first weapon
// (which reaches 2 cells); enemies at (3, 5) and (5, 3) in reach, one at
// (9, 7) out of it. Frames of input go through the input layer.
class SelectAttackTargetTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<std::vector<uint16_t>> cells(8, std::vector<uint16_t>(10, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells, Units()), nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    unit_ = world_->Labelled("P");
    ASSERT_NE(unit_, nullptr);
    map_->SetCursorCell(unit_->cell);
    UseHeldButtons();
    SelectAttackTarget::SetForecastFactory(&MakeForecast);
    gLastForecast = nullptr;
  }
  void TearDown() override {
    Input::SetDeviceSource(nullptr);
    SelectAttackTarget::SetForecastFactory(nullptr);
    SetPhaseFlowFactories({});
    MoveStageTest::TearDown();
  }

  // The stage's units (P is the attacker).
  virtual std::vector<MoveTest::MoveUnitRecord> Units() const {
    return {{0, true, false, MoveTest::kPlayerUnit, 3, 3, "P"},
            {3, true, false, MoveTest::kEnemyUnit, 3, 5, "Near"},
            {3, true, false, MoveTest::kEnemyUnit, 5, 3, "Side"},
            {3, true, false, MoveTest::kEnemyUnit, 9, 7, "Far"}};
  }
  // The window opens the selection; the cursor settles on its first target.
  SelectAttackTarget* Open() {
    window_ = new WeaponWindow(unit_, world_->GetStage());
    registry_.AddTask(window_, Task::kPriorityLast);
    EXPECT_TRUE(RunUntil([this] { return window_->selection_ != nullptr; }));
    Settle();
    return window_->selection_;
  }
  void Frame(uint32_t held) {
    held_ = held;
    RunInputFrame(kAtkFrame);
  }
  void Press(uint32_t bit) {
    Frame(bit);
    Frame(0);
  }
  // Frames until `done` holds; bounded by wall time, as a loaded machine
  // may run many frames before a loader gets its turn.
  template <typename Pred>
  bool RunUntil(Pred done) {
    return testsupport::RunFramesUntil([&] { return static_cast<bool>(done()); },
                                       [this] { Frame(0); }, kAtkWaitLimit);
  }
  void Settle() {
    // A cursor move added this frame starts on the next.
    Frame(0);
    ASSERT_TRUE(RunUntil([this] {
      return map_->IsCursorIdle(true) && registry_.FindTask(MoveCursor::kTypeId) == nullptr;
    }));
    Frame(0);
  }
  void Step(uint32_t direction) {
    for (int i = 0; i < 6; ++i) Frame(direction);
    Settle();
  }
  bool Live(const Task* task) const { return registry_.IsTaskAlive(task); }

  Unit* unit_ = nullptr;
  WeaponWindow* window_ = nullptr;
};

TEST_F(SelectAttackTargetTest, PointsAtTheNearestTargetAndHandsTheChoiceToTheForecast) {
  // Both targets are as near: the first of the window's list wins.
  Unit* near = world_->Labelled("Side");
  SelectAttackTarget* selection = Open();
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(map_->GetCursorCell(), near->cell) << "the cursor starts on the nearest target";
  EXPECT_EQ(selection->GetTarget(), near);
  EXPECT_EQ(map_->GetCursor()->mode, Cursor::kModeSkill) << "the attack look on a target";
  EXPECT_EQ(unit_->direction, 1) << "the attacker faces the target on its right";
  EXPECT_EQ(near->direction, 3) << "and the target faces the attacker";
  ASSERT_NE(selection->GetTargetMarker(), nullptr) << "a lock-on marker frames the target";
  EXPECT_TRUE(selection->GetTargetMarker()->HasTarget(near));
  EXPECT_EQ(selection->GetTargetMarker()->GetTargets().size(), 1u);

  Press(Op::kPadDecide);
  ASSERT_NE(gLastForecast, nullptr);
  EXPECT_EQ(gLastForecast->GetTypeId(), SelectAttackTarget::kForecastType);
  EXPECT_EQ(gLastForecast->stack, selection->GetStack()) << "the stack the selection filled";
  ASSERT_NE(gLastForecast->Attacker(0), nullptr);
  EXPECT_EQ(gLastForecast->Attacker(0)->unit, unit_);
  EXPECT_EQ(gLastForecast->Attacker(1), nullptr) << "no supporter";
  ASSERT_NE(gLastForecast->Target(), nullptr);
  EXPECT_EQ(gLastForecast->Target()->unit, near);
  EXPECT_EQ(gLastForecast->Attacker(0)->weapon.getWeaponNumber(),
            unit_->GetUsableWeapon(1).getWeaponNumber());
  EXPECT_EQ(gLastForecast->Attacker(0)->flags & BattleStackEntry::kPowerFlag, 0)
      << "not aimed from a warship's own cell";
  Frame(0);
  EXPECT_EQ(selection->GetState(), Task::kSuspended) << "the selection waits for the forecast";
  EXPECT_EQ(window_->GetState(), Task::kSuspended);
  ASSERT_TRUE(Live(window_->rates));
  EXPECT_EQ(window_->rates->GetState(), Task::kSuspended) << "no hit rates over the forecast";

  // The forecast closes: the selection points again, from scratch.
  gLastForecast->End();
  Frame(0);
  Frame(0);
  EXPECT_EQ(window_->rates->GetState(), Task::kRunning) << "the hit rates are back";
  EXPECT_TRUE(Live(selection));
  EXPECT_NE(selection->GetState(), Task::kSuspended);
  EXPECT_EQ(selection->GetMode(), SelectAttackTarget::kChooseTarget);
  EXPECT_EQ(selection->GetTarget(), near) << "the unit under the cursor is the target again";
  ASSERT_NE(selection->GetStack(), nullptr);
  ASSERT_NE(selection->GetStack()->GetTargetSideEntry(0), nullptr);
  EXPECT_EQ(selection->GetStack()->GetTargetSideEntry(0)->unit, near);
}

// The map's camera with the camera option's automatic zoom on.
class AttackTargetZoomTest : public MoveTest::ViewScaleCameraTest<SelectAttackTargetTest> {
 protected:
  void SetUp() override {
    ViewScaleCameraTest::SetUp();
    if (HasFatalFailure()) return;
    camera_->SetOptionReader([]() -> uint8_t { return CameraControl::kOptionAutoZoom | 35; });
  }
};

// The forecast stands at the standard view; when it closes without a
// battle the choice goes back to the attack view.
TEST_F(AttackTargetZoomTest, TheForecastZoomsToTheStandardViewAndItsCloseBackToTheAttackView) {
  SelectAttackTarget* selection = Open();
  ASSERT_NE(selection, nullptr);
  Press(Op::kPadDecide);
  ASSERT_NE(gLastForecast, nullptr);
  EXPECT_TRUE(ZoomStaysAt(kStandardScale)) << camera_->GetZoom();
  gLastForecast->End();
  ASSERT_TRUE(RunUntil([&] { return selection->GetState() != Task::kSuspended; }));
  EXPECT_EQ(selection->GetMode(), SelectAttackTarget::kChooseTarget);
  EXPECT_TRUE(ZoomStaysAt(kAttackScale)) << camera_->GetZoom();
}

// The forecast panel's sample layout while the test runs.
class ForecastPanelLayout : public MoveTest::PanelLayout {
 public:
  ForecastPanelLayout()
      : PanelLayout(BattleUnitStack::kLayoutName, LayoutSample::BuildBattleConfirmationPackage()) {}
};

// The game's forecast over the selection's one stack: while the player
// points, the panel shows the attacker's half (its weapon and the hit rate
// against the pointed target) and follows the target, hiding off a
// target; the confirm hands that stack to the forecast window, which
// shows both halves; a cancel leaves the stack to the selection, which
// points again; a confirmation on the map hands the battle to the battle
// control and ends the stack, the selection and the weapon window.
TEST_F(SelectAttackTargetTest, TheGamesForecastShowsTheOneStackThePanelFollowedWhilePointing) {
  const ForecastPanelLayout panel;
  ASSERT_NE(panel.Package(), nullptr);
  SelectAttackTarget::SetForecastFactory(&MakePlayerForecast);
  Unit* side = world_->Labelled("Side");
  Unit* near = world_->Labelled("Near");
  SelectAttackTarget* selection = Open();
  ASSERT_NE(selection, nullptr);
  BattleUnitStack* stack = selection->GetStack();
  ASSERT_NE(stack, nullptr) << "made once a target is pointed at";
  auto stacks = [this] {
    return std::count_if(
        registry_.GetLiveTasks().begin(), registry_.GetLiveTasks().end(), [](const Task* t) {
          return t->GetTypeId() == BattleUnitStack::kType && t->GetState() != Task::kEnded;
        });
  };
  auto halfAt = [&](float alpha) {
    return RunUntil([&] {
      return !stack->IsRootFading() && panel.Alpha("Root") > 0.999f &&
             std::abs(panel.Alpha("PlayerSide") - alpha) < 0.001f;
    });
  };
  const Military::MachineWeapon weapon = unit_->GetUsableWeapon(1);
  // Names the fixture's tables lack are empty.
  const auto str = [](const char* name) { return std::string(name != nullptr ? name : ""); };
  const auto shownRate = [&] {
    const BattleStackEntry* attacker = stack->GetAttackerSideEntry(0);
    return attacker != nullptr ? attacker->shownOwnHitRate : 0;
  };

  // Pointing: the attacker's half follows the target under the cursor.
  const CellPos empty = side->cell + CellPos{-1, 1};
  ASSERT_EQ(map_->GetCell(empty)->occupant, nullptr);
  ASSERT_TRUE(window_->IsInWeaponRange(empty));
  const struct {
    const char* name;
    CellPos cell;
    Unit* target;
  } kPoints[] = {{"the nearest target", side->cell, side},
                 {"the other target", near->cell, near},
                 {"an empty cell in reach", empty, nullptr},
                 {"back on the first", side->cell, side}};
  for (const auto& c : kPoints) {
    SCOPED_TRACE(c.name);
    map_->SetCursorCell(c.cell);
    Settle();
    ASSERT_TRUE(halfAt(c.target != nullptr ? 1.0f : 0.0f)) << "the attacker's half fades";
    EXPECT_EQ(stacks(), 1);
    EXPECT_EQ(selection->GetStack(), stack) << "one stack for the whole choice";
    if (c.target == nullptr) {
      EXPECT_EQ(stack->GetTargetSideEntry(0), nullptr);
      continue;
    }
    ASSERT_NE(stack->GetTargetSideEntry(0), nullptr);
    EXPECT_EQ(stack->GetTargetSideEntry(0)->unit, c.target);
    ASSERT_NE(stack->GetAttackerSideEntry(0), nullptr);
    EXPECT_EQ(stack->GetAttackerSideEntry(0)->unit, unit_);
    EXPECT_EQ(stack->GetAttackerSideEntry(1), nullptr);
    registry_.DrawTasks(0);
    EXPECT_EQ(panel.Text("PlayerSide", "UnitName"), str(unit_->GetUnitRecord()->getName()));
    EXPECT_EQ(panel.Text("PlayerSide", "WeaponName"), str(weapon.spec.GetName()));
    EXPECT_EQ(panel.Text("PlayerSide", "PowerValue"), ToFullWidthNumber(weapon.getPower(false), 0));
    EXPECT_GT(shownRate(), 0) << "the rate against the pointed target";
    EXPECT_EQ(panel.Text("PlayerSide", "PlayerAccuracy"), ToFullWidthNumber(shownRate(), 0) + "％");
    EXPECT_FALSE(panel.Visible("EnemySide")) << "the target's half waits for the forecast";
  }

  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirm" : "cancel");
    Press(Op::kPadDecide);
    auto* forecast =
        dynamic_cast<BattleConfirmation*>(registry_.FindTask(SelectAttackTarget::kForecastType));
    ASSERT_NE(forecast, nullptr);
    Frame(0);
    EXPECT_EQ(stacks(), 1) << "no second stack or panel";
    EXPECT_EQ(registry_.FindTask(BattleUnitStack::kType), stack);
    ASSERT_NE(stack->GetAttackerSideEntry(0), nullptr);
    EXPECT_EQ(stack->GetAttackerSideEntry(0)->unit, unit_);
    EXPECT_EQ(stack->GetAttackerSideEntry(0)->weapon.getWeaponNumber(), weapon.getWeaponNumber());
    ASSERT_NE(stack->GetTargetSideEntry(0), nullptr);
    EXPECT_EQ(stack->GetTargetSideEntry(0)->unit, side);
    ASSERT_TRUE(RunUntil([&] { return forecast->GetStep() == 3; }));
    ASSERT_TRUE(halfAt(1.0f)) << "the panel stays in";
    registry_.DrawTasks(0);
    EXPECT_EQ(panel.Text("PlayerSide", "UnitName"), str(unit_->GetUnitRecord()->getName()));
    EXPECT_EQ(panel.Text("PlayerSide", "HPValue"), ToFullWidthNumber(unit_->GetHp(), 0));
    EXPECT_EQ(panel.Text("PlayerSide", "WeaponName"), str(weapon.spec.GetName()));
    EXPECT_EQ(panel.Text("PlayerSide", "PowerValue"), ToFullWidthNumber(weapon.getPower(false), 0));
    const uint8_t rate = stack->GetAttackerSideEntry(0)->shownOwnHitRate;
    EXPECT_GT(rate, 0);
    EXPECT_EQ(panel.Text("PlayerSide", "PlayerAccuracy"), ToFullWidthNumber(rate, 0) + "％");
    EXPECT_TRUE(panel.Visible("EnemySide")) << "the forecast shows the target's half";
    EXPECT_EQ(panel.Text("EnemySide", "UnitName"), str(side->GetUnitRecord()->getName()));
    EXPECT_EQ(panel.Text("EnemySide", "HPValue"), ToFullWidthNumber(side->GetHp(), 0));
    Press(confirm ? Op::kPadModifier : Op::kPadCancel);
    ASSERT_TRUE(RunUntil([&] { return !Live(forecast); }));
    EXPECT_EQ(Live(stack), !confirm) << "a cancel leaves the stack to the selection";
    EXPECT_EQ(registry_.FindTask(TaskType::kBattleControl) != nullptr, confirm);
    if (!confirm) {
      ASSERT_TRUE(RunUntil([&] { return selection->GetState() != Task::kSuspended; }));
      EXPECT_EQ(selection->GetMode(), SelectAttackTarget::kChooseTarget);
      Settle();
      EXPECT_EQ(selection->GetStack(), stack);
      ASSERT_NE(stack->GetTargetSideEntry(0), nullptr) << "the pointed target again";
      EXPECT_EQ(stack->GetTargetSideEntry(0)->unit, side);
      ASSERT_TRUE(RunUntil([&] {
        registry_.DrawTasks(0);
        return !panel.Visible("EnemySide");
      })) << "back to the attacker's half";
    }
  }
  EXPECT_FALSE(Live(selection));
  EXPECT_FALSE(Live(window_));
}

TEST_F(SelectAttackTargetTest, RefusesCellsOutsideTheReachAndAnEmptyCell) {
  SelectAttackTarget* selection = Open();
  ASSERT_NE(selection, nullptr);
  // Below the first target: an empty cell in reach.
  Step(Op::kPadDown);
  Step(Op::kPadLeft);
  EXPECT_EQ(map_->GetCursor()->mode, Cursor::kModeAttack) << "no target under the cursor";
  EXPECT_EQ(selection->GetTargetMarker(), nullptr) << "nor a marker";
  Press(Op::kPadDecide);
  EXPECT_EQ(gLastForecast, nullptr);
  // The far enemy is out of reach.
  map_->SetCursorCell(world_->Labelled("Far")->cell);
  Settle();
  EXPECT_EQ(map_->GetCursor()->mode, Cursor::kModeAttack);
  Press(Op::kPadDecide);
  EXPECT_EQ(gLastForecast, nullptr);
  EXPECT_EQ(selection->GetMode(), SelectAttackTarget::kChooseTarget);

  // Without a forecast on the map a target is refused too, and the
  // selection goes on.
  SelectAttackTarget::SetForecastFactory(nullptr);
  map_->SetCursorCell(world_->Labelled("Near")->cell);
  Settle();
  Press(Op::kPadDecide);
  EXPECT_EQ(gLastForecast, nullptr);
  EXPECT_TRUE(Live(selection));
  EXPECT_EQ(selection->GetState(), Task::kRunning);
}

TEST_F(SelectAttackTargetTest, TheShoulderButtonsStepThroughTheTargetsOnlyWhenTheOptionsSaySo) {
  uint8_t cycleA = 0;
  PhaseFlowFactories factories;
  factories.readOption = [&cycleA](int index) -> uint8_t { return index == 26 ? cycleA : 0; };
  SetPhaseFlowFactories(factories);
  Unit* near = world_->Labelled("Near");
  Unit* side = world_->Labelled("Side");
  SelectAttackTarget* selection = Open();
  ASSERT_NE(selection, nullptr);
  ASSERT_EQ(map_->GetCursorCell(), side->cell);

  Press(Op::kPadNextA);
  Settle();
  EXPECT_EQ(map_->GetCursorCell(), side->cell) << "option off: nothing";

  cycleA = 1;
  // Reading order: (5, 3), then (3, 5); the list wraps.
  Press(Op::kPadNextA);
  Settle();
  EXPECT_EQ(map_->GetCursorCell(), near->cell);
  EXPECT_EQ(selection->GetTarget(), near);
  EXPECT_EQ(unit_->direction, 2) << "the attacker turns to the new target";
  Press(Op::kPadNextA);
  Settle();
  EXPECT_EQ(map_->GetCursorCell(), side->cell);
  Press(Op::kPadPrevA);
  Settle();
  EXPECT_EQ(map_->GetCursorCell(), near->cell);
}

TEST_F(SelectAttackTargetTest, CancelTurnsTheAttackerBackAndReturnsToTheWeaponWindow) {
  unit_->SetDirection(0, true);
  const uint8_t facing = unit_->direction;
  SelectAttackTarget* selection = Open();
  ASSERT_NE(selection, nullptr);
  ASSERT_NE(unit_->direction, facing) << "the attacker turned to its first target";
  Frame(Op::kPadCancel);
  EXPECT_EQ(unit_->direction, facing);
  EXPECT_EQ(window_->reopened, 1);
  EXPECT_EQ(selection->GetState(), Task::kEnded);
  Frame(0);
  EXPECT_FALSE(Live(selection));
  EXPECT_EQ(map_->GetCursor()->mode, Cursor::kModeNormal);
  EXPECT_TRUE(Live(window_));
}

// A warship's target with two other warships of its side (crewed, with
// the target in their reach) in its command area, on the sample "command"
// and weapon list layouts: the confirm opens the attack menu; its support
// item points at the lit supporters, and a supporter's own weapon list
// against the target adds it; undo drops them all, cancel one step; the
// attack item hands the picked supporters on with the choice.
TEST_F(SelectAttackTargetTest, SupportersArePickedWithTheirWeaponsAndUndoneStepByStep) {
  std::vector<std::vector<uint16_t>> cells(12, std::vector<uint16_t>(14, MoveTest::kPlainCell));
  ASSERT_NE(world_->Build(2, cells,
                          {{0, true, false, MoveTest::kPlayerShip, 6, 6, "W"},
                           {0, true, false, MoveTest::kPlayerShip, 11, 9, "W2", "G1300C00200"},
                           {0, true, false, MoveTest::kPlayerShip, 12, 10, "W3", "G1300C00300"},
                           {3, true, false, MoveTest::kEnemyUnit, 3, 6, "E"}}),
            nullptr);
  map_ = world_->GetMap();
  world_->GetStage()->SwitchMap(0);
  unit_ = world_->Labelled("W");
  Unit* enemy = world_->Labelled("E");
  Unit* w2 = world_->Labelled("W2");
  Unit* w3 = world_->Labelled("W3");
  // E stands on the nearest free cell the warship's weapon reaches (so the
  // cursor's way to it crosses no other unit); each supporter needs E in
  // its own reach, as far from E as E is from W: W2 on E's other side, W3
  // beside it.
  {
    const WeaponWindow reach(unit_, world_->GetStage());
    const CellPos* nearest = nullptr;
    for (const CellPos& c : reach.GetCells()) {
      const Cell* cell = map_->GetCell(c);
      if (cell != nullptr && cell->occupant == nullptr &&
          (nearest == nullptr ||
           CellDistance(unit_->cell, c) < CellDistance(unit_->cell, *nearest))) {
        nearest = &c;
      }
    }
    ASSERT_NE(nearest, nullptr);
    map_->PlaceUnitNear(enemy, *nearest, false);
  }
  const int dx = enemy->cell.x - unit_->cell.x;
  const int dy = enemy->cell.y - unit_->cell.y;
  map_->PlaceUnitNear(
      w2, {static_cast<int16_t>(enemy->cell.x + dx), static_cast<int16_t>(enemy->cell.y + dy)},
      false);
  map_->PlaceUnitNear(
      w3, {static_cast<int16_t>(enemy->cell.x + dy), static_cast<int16_t>(enemy->cell.y + dx)},
      false);
  map_->SetCursorCell(unit_->cell);
  const ForecastPanelLayout panel;
  ASSERT_NE(panel.Package(), nullptr);
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  PutWindowParts();
  const std::pair<const char*, std::string> packages[] = {
      {"command", LayoutSample::BuildCommandPackage("command")},
      {SelectWeaponWindow::kLayoutName, LayoutSample::BuildSelectWeaponWindowPackage()}};
  for (const auto& [name, zip] : packages) {
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), name);
    // The weapon window's panel embeds the gauge packages, read from files
    // on the file threads: wait for them (or their failure) by time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!layouts.IsPackageReady(name) && std::chrono::steady_clock::now() < until) {
      layouts.UpdateNoInput(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(layouts.IsPackageReady(name));
  }

  SelectAttackTarget* selection = Open();
  ASSERT_NE(selection, nullptr);
  ASSERT_EQ(selection->GetTarget(), enemy);
  std::vector<Unit*> candidates = selection->GetSupporters();
  std::sort(candidates.begin(), candidates.end());
  std::vector<Unit*> both{w2, w3};
  std::sort(both.begin(), both.end());
  ASSERT_EQ(candidates, both) << "both warships may support";
  ASSERT_NE(selection->GetSupporterMarkers(), nullptr) << "the supporters are marked too";
  EXPECT_TRUE(selection->GetSupporterMarkers()->HasTarget(w2));

  using S = SelectAttackTarget;
  auto menuItems = [this]() -> std::vector<uint16_t> {
    auto* menu = dynamic_cast<CommandMenu*>(registry_.FindTask(CommandMenu::kTypeId));
    if (menu == nullptr || !menu->IsOpened()) return {};
    std::vector<uint16_t> ids;
    for (const CommandMenu::Item& item : menu->GetItems()) ids.push_back(item.id);
    return ids;
  };
  // The menu's item `id`: the cursor steps down to it and decides.
  auto choose = [&](uint16_t id) {
    ASSERT_TRUE(RunUntil([&] { return !menuItems().empty(); }));
    const std::vector<uint16_t> ids = menuItems();
    const auto at = std::find(ids.begin(), ids.end(), id);
    ASSERT_NE(at, ids.end()) << id;
    for (auto i = ids.begin(); i != at; ++i) Press(Op::kPadDown);
    Press(Op::kPadDecide);
    ASSERT_TRUE(RunUntil([&] { return registry_.FindTask(CommandMenu::kTypeId) == nullptr; }));
  };
  // Points at `supporter` and picks its first weapon against the target.
  auto pick = [&](Unit* supporter) {
    ASSERT_EQ(selection->GetMode(), S::kChooseSupporter);
    map_->SetCursorCell(supporter->cell);
    Settle();
    EXPECT_EQ(selection->GetHovered(), supporter);
    ASSERT_NE(selection->GetTargetMarker(), nullptr) << "the hovered supporter is marked";
    EXPECT_TRUE(selection->GetTargetMarker()->HasTarget(supporter));
    Press(Op::kPadDecide);
    auto* list = dynamic_cast<SelectWeaponWindow*>(registry_.FindTask(S::kSupporterWeaponType));
    ASSERT_NE(list, nullptr) << "the supporter's weapon list";
    EXPECT_EQ(list->GetOwner(), supporter);
    ASSERT_TRUE(RunUntil([&] { return list->IsActive() && !list->IsSliding(); }));
    Press(Op::kPadDecide);
    ASSERT_TRUE(RunUntil([&] { return !Live(list); }));
  };
  auto pickedUnits = [&] {
    std::vector<Unit*> units;
    for (const AttackSupporter& p : selection->GetPicked()) {
      units.push_back(p.unit);
      EXPECT_TRUE(p.weapon) << "each supporter has its weapon";
    }
    return units;
  };

  Press(Op::kPadDecide);
  EXPECT_EQ(gLastForecast, nullptr) << "the menu comes first";
  EXPECT_EQ(selection->GetMode(), S::kTargetChosen);
  ASSERT_TRUE(RunUntil([&] { return !menuItems().empty(); }));
  EXPECT_EQ(menuItems(),
            (std::vector<uint16_t>{S::kAttackItem, S::kSupportItem, CommandMenu::kCloseCommand}));
  // The support item under the menu's cursor flags the stack's supporter
  // slot, which the panel's attacker half shows empty after the
  // supporters in; the others clear it.
  BattleUnitStack* stack = selection->GetStack();
  ASSERT_NE(stack, nullptr);
  EXPECT_NE(stack->GetAttackerSideEntry(0), nullptr);
  EXPECT_EQ(stack->GetAttackerSideEntry(1), nullptr) << "the attacker alone";
  ASSERT_TRUE(RunUntil([&] {
    return (stack->GetFlags() & BattleUnitStack::kFlagPlayerSideShown) != 0 &&
           panel.Alpha("PlayerSide") > 0.999f;
  })) << "the attacker's half stays with the menu";
  auto slots = [&] {
    registry_.DrawTasks(0);
    return panel.Package()
        ->GetNodeLoop(BattleUnitStack::kLayoutName, "PlayerSupportLoop")
        ->GetLoopCount();
  };
  auto focusSteps = [&](int supporters) {
    for (const auto& [key, preview] :
         {std::pair{0u, false}, std::pair{Op::kPadDown, true}, std::pair{Op::kPadDown, false},
          std::pair{Op::kPadUp, true}, std::pair{Op::kPadUp, false}}) {
      if (key != 0) Press(key);
      EXPECT_EQ(stack->IsSupportPreview(), preview) << key;
      EXPECT_EQ(slots(), supporters + (preview ? 1 : 0)) << key;
    }
  };
  focusSteps(0);
  // Two supporters: the attacking side is full, undo is offered.
  ASSERT_NO_FATAL_FAILURE(choose(S::kSupportItem));
  ASSERT_NO_FATAL_FAILURE(pick(w2));
  ASSERT_TRUE(RunUntil([&] { return !menuItems().empty(); }));
  EXPECT_EQ(menuItems(),
            (std::vector<uint16_t>{S::kAttackItem, S::kSupportItem, CommandMenu::kCloseCommand}));
  focusSteps(1);
  ASSERT_NO_FATAL_FAILURE(choose(S::kSupportItem));
  ASSERT_NO_FATAL_FAILURE(pick(w3));
  EXPECT_EQ(pickedUnits(), (std::vector<Unit*>{w2, w3}));
  EXPECT_EQ(selection->GetStack(), stack) << "the supporters join the one stack";
  ASSERT_TRUE(RunUntil([&] { return !menuItems().empty(); }));
  EXPECT_FALSE(stack->IsSupportPreview()) << "the menu opens on attack again";
  EXPECT_EQ(menuItems(),
            (std::vector<uint16_t>{S::kAttackItem, CommandMenu::kCloseCommand, S::kUndoItem}));
  // Undo drops both and points at a supporter again; cancel there goes
  // back to the menu.
  ASSERT_NO_FATAL_FAILURE(choose(S::kUndoItem));
  EXPECT_TRUE(selection->GetPicked().empty());
  EXPECT_EQ(selection->GetSupporters().size(), 2u);
  EXPECT_EQ(selection->GetMode(), S::kChooseSupporter);
  Press(Op::kPadCancel);
  EXPECT_EQ(selection->GetMode(), S::kTargetChosen);
  // A supporter picked, then the menu cancelled: that supporter alone is
  // dropped.
  ASSERT_NO_FATAL_FAILURE(choose(S::kSupportItem));
  ASSERT_NO_FATAL_FAILURE(pick(w3));
  ASSERT_TRUE(RunUntil([&] { return !menuItems().empty(); }));
  Press(Op::kPadCancel);
  ASSERT_TRUE(RunUntil([&] { return registry_.FindTask(CommandMenu::kTypeId) == nullptr; }));
  EXPECT_TRUE(selection->GetPicked().empty());
  EXPECT_EQ(selection->GetMode(), S::kChooseSupporter);
  EXPECT_EQ(selection->GetSupporters().size(), 2u);
  // Again, and attack: the picked supporter goes with the choice.
  ASSERT_NO_FATAL_FAILURE(pick(w2));
  ASSERT_NO_FATAL_FAILURE(choose(S::kAttackItem));
  ASSERT_TRUE(RunUntil([] { return gLastForecast != nullptr; }));
  EXPECT_EQ(gLastForecast->stack, selection->GetStack());
  ASSERT_NE(gLastForecast->Target(), nullptr);
  EXPECT_EQ(gLastForecast->Target()->unit, enemy);
  ASSERT_NE(gLastForecast->Attacker(1), nullptr);
  EXPECT_EQ(gLastForecast->Attacker(1)->unit, w2);
  EXPECT_TRUE(gLastForecast->Attacker(1)->weapon);
  EXPECT_EQ(gLastForecast->Attacker(2), nullptr) << "the supporter dropped is not in";
  // The forecast closed: the menu again, the supporter kept.
  gLastForecast->End();
  ASSERT_TRUE(RunUntil([&] { return !menuItems().empty(); }));
  EXPECT_EQ(pickedUnits(), std::vector<Unit*>{w2});
  EXPECT_EQ(selection->GetMode(), S::kTargetChosen);
  for (const char* layout : {"command", SelectWeaponWindow::kLayoutName}) {
    layouts.RemoveLayout(layout, true);
  }
  layouts.ResetTextureCache();
}

}  // namespace
}  // namespace TMap

namespace TMap {
namespace {

// P against an enemy warship two cells below it.
class AimAtWarshipTest : public SelectAttackTargetTest {
 protected:
  std::vector<MoveTest::MoveUnitRecord> Units() const override {
    return {{0, true, false, MoveTest::kPlayerUnit, 3, 3, "P"},
            {3, true, false, MoveTest::kEnemyShip, 3, 5, "Ship"}};
  }
  void SetUp() override {
    TutorialQueue().clear();
    SelectAttackTargetTest::SetUp();
  }
  void TearDown() override {
    TutorialQueue().clear();
    SelectAttackTargetTest::TearDown();
  }
};

// P with a unit of its own army and an enemy in its weapon's reach.
class AttackAmongAlliesTest : public SelectAttackTargetTest {
 protected:
  std::vector<MoveTest::MoveUnitRecord> Units() const override {
    return {{0, true, false, MoveTest::kPlayerUnit, 3, 3, "P"},
            {0, true, false, MoveTest::kPlayerUnit, 3, 5, "Ally"},
            {3, true, false, MoveTest::kEnemyUnit, 5, 3, "Enemy"}};
  }
};

// The weapon reaches the ally too, but only the enemy is attacked: the
// ally takes no attack look and a confirm on it is refused.
TEST_F(AttackAmongAlliesTest, AnAllyInReachIsNoTarget) {
  Unit* ally = world_->Labelled("Ally");
  SelectAttackTarget* selection = Open();
  ASSERT_NE(selection, nullptr);
  ASSERT_TRUE(window_->IsInWeaponRange(ally->cell));
  map_->SetCursorCell(ally->cell);
  Settle();
  EXPECT_EQ(map_->GetCursor()->mode, Cursor::kModeAttack) << "no attack look on the ally";
  Press(Op::kPadDecide);
  EXPECT_EQ(gLastForecast, nullptr);
  EXPECT_EQ(selection->GetMode(), SelectAttackTarget::kChooseTarget);
  const BattleUnitStack* stack = selection->GetStack();
  EXPECT_TRUE(stack == nullptr || stack->GetTargetSideEntry(0) == nullptr)
      << "the ally is not pointed at";

  map_->SetCursorCell(world_->Labelled("Enemy")->cell);
  Settle();
  Press(Op::kPadDecide);
  ASSERT_NE(gLastForecast, nullptr);
  EXPECT_EQ(gLastForecast->Target()->unit, world_->Labelled("Enemy"));
}

TEST_F(AimAtWarshipTest, TheFirstAimAtAWarshipsOwnCellAsksForItsTutorialOnce) {
  Unit* ship = world_->Labelled("Ship");
  ASSERT_NE(ship, nullptr);
  SelectAttackTarget* selection = Open();
  ASSERT_NE(selection, nullptr);
  const CellPos away = unit_->cell + CellPos{1, 0};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    map_->SetCursorCell(ship->cell);
    Settle();
    EXPECT_EQ(map_->GetCursor()->mode, Cursor::kModeWeaponAim);
    EXPECT_EQ(TutorialQueue(), (std::deque<int32_t>{600170})) << "asked for once";
    // The stack's attacker takes the weapon's power on the warship's own
    // cell.
    ASSERT_NE(selection->GetStack(), nullptr);
    const BattleStackEntry* attacker = selection->GetStack()->GetAttackerSideEntry(0);
    ASSERT_NE(attacker, nullptr);
    EXPECT_NE(attacker->flags & BattleStackEntry::kPowerFlag, 0);
    map_->SetCursorCell(away);
    Settle();
  }
}

}  // namespace
}  // namespace TMap
