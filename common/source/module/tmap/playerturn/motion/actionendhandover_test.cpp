// What follows the end of a unit's action: while a unit sally window is
// open the cursor goes back to the acting unit's group warship, and the
// window then comes back (the phase goes on) or closes, while a unit
// without a group warship ends at once, leaving the window as it is; the
// phase change when the phase is over, else the computer player moving
// the rest of the group after a group move.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/playerturn/testsupport/shownstage.h"

namespace TMap {
namespace {

constexpr float kWindowFrame = 1.0f / 60.0f;
constexpr auto kWindowWaitLimit = std::chrono::seconds(60);
constexpr uint16_t kSallyWindowType = 117;

class StillScript final : public EventScriptRunner {
 public:
  StillScript() : EventScriptRunner(false) { SetStageStarted(true); }
  void Update(const TaskParam&) override {}
  void StartEventSkip() override {}
};

// Stands in for the sally window: the action end only finds, resumes or
// ends it.
class WindowStandIn final : public Task {
 public:
  WindowStandIn() : Task(kSallyWindowType, true) {}
  void Update(const TaskParam&) override {}
};

// A player warship W at (6, 2) with its team member M at (2, 5), and a
// unit P of its own group at (4, 6), on a 10 x 8 plain.
class ActionEndHandoverTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    map_ = MoveTest::BuildShownStage(*world_, MoveTest::PlainCells(10, 8),
                                     {{0, true, false, MoveTest::kPlayerShip, 6, 2, "W"},
                                      {0, false, true, MoveTest::kPlayerUnit, 2, 5, "M"},
                                      {0, true, false, MoveTest::kPlayerUnit, 4, 6, "P"}});
    ASSERT_NE(map_, nullptr);
    registry_.SetPhase(0);
  }
  void TearDown() override {
    SetPhaseFlowFactories({});
    MoveStageTest::TearDown();
  }
  static void KeepPhase(bool keep) {
    PhaseFlowFactories factories;
    factories.readOption = [keep](int index) -> uint8_t { return index == 14 && keep ? 1 : 0; };
    SetPhaseFlowFactories(factories);
  }
  // Ends `unit`'s action with a window open; whether a cursor move went
  // back to the warship, and the cursor's cell at the end.
  bool EndWithWindow(Unit* unit, Task* window) {
    registry_.AddTask(new StillScript, Task::kPriorityLast);
    registry_.AddTask(window, Task::kPriorityLast);
    auto* end = new UnitSetFinishedAction(unit, false, false);
    registry_.AddTask(end, Task::kPriorityLast);
    bool cursorBack = false;
    testsupport::RunFramesUntil(
        [&] { return !registry_.HoldsTask(end); },
        [&] {
          RunStageFrame(TaskParam{&buttons_, &mouse_, kWindowFrame, 0});
          cursorBack = cursorBack ||
                       registry_.FindTask(UnitSetFinishedAction::kCursorToWarshipType) != nullptr;
        },
        kWindowWaitLimit);
    EXPECT_FALSE(registry_.HoldsTask(end)) << "the action end ends";
    return cursorBack;
  }
};

TEST_F(ActionEndHandoverTest, TheCursorGoesBackToTheWarshipAndTheWindowFollowsTheOption) {
  Unit* member = world_->Labelled("M");
  Unit* ship = world_->Labelled("W");
  ASSERT_NE(member, nullptr);
  ASSERT_EQ(member->GetGroupWarship(), ship);
  struct Case {
    bool keepPhase;
    bool windowStays;  // resumed; otherwise ended
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keepPhase);
    KeepPhase(c.keepPhase);
    member->state &= ~Unit::kStateFinished;
    map_->SetCursorCell(member->cell);
    auto* window = new WindowStandIn;
    EXPECT_TRUE(EndWithWindow(member, window));
    EXPECT_EQ(map_->GetCursorCell(), ship->cell);
    EXPECT_EQ(registry_.IsTaskAlive(window), c.windowStays);
    if (c.windowStays) {
      EXPECT_NE(window->GetState(), Task::kSuspended);
    }
    registry_.DestroyTasks();
  }
}

TEST_F(ActionEndHandoverTest, WithoutAGroupWarshipTheEndGoesOnAtOnce) {
  Unit* loner = world_->Labelled("P");
  ASSERT_NE(loner, nullptr);
  ASSERT_EQ(loner->GetGroupWarship(), nullptr);
  KeepPhase(true);
  map_->SetCursorCell({1, 1});
  auto* window = new WindowStandIn;
  EXPECT_FALSE(EndWithWindow(loner, window));
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{1, 1}));
  EXPECT_TRUE(registry_.IsTaskAlive(window)) << "the window is left as it is";
  EXPECT_NE(loner->state & Unit::kStateFinished, 0u);
}

TEST_F(ActionEndHandoverTest, ThePhaseChangeOrTheGroupMoveFollows) {
  Unit* member = world_->Labelled("M");
  ASSERT_NE(member, nullptr);
  struct Case {
    bool keepPhase;  // otherwise no unit can act any more: the phase ends
    bool marked;     // the group move command marked the unit
    bool phaseChange;
    bool groupMove;
  } cases[] = {
      {true, false, false, false},
      {true, true, false, true},
      {false, false, true, false},
      {false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keepPhase << c.marked);
    registry_.DestroyTasks();
    registry_.ClearFlags(TaskRegistry::kFlagPhaseEnd);
    KeepPhase(c.keepPhase);
    member->state &= ~Unit::kStateFinished;
    member->com.raidMark = false;
    member->tintFlags =
        static_cast<uint8_t>(c.marked ? member->tintFlags | 1u : member->tintFlags & ~1u);
    registry_.AddTask(new StillScript, Task::kPriorityLast);
    auto* end = new UnitSetFinishedAction(member, false, false);
    registry_.AddTask(end, Task::kPriorityLast);
    testsupport::RunFramesUntil([&] { return !registry_.HoldsTask(end); },
                                [&] {
                                  RunStageFrame(TaskParam{&buttons_, &mouse_, kWindowFrame, 0});
                                },
                                kWindowWaitLimit);
    ASSERT_FALSE(registry_.HoldsTask(end));
    // What the end's Terminate added, before it runs.
    const ComControl* computer = nullptr;
    bool phaseChange = false;
    for (const Task* t : registry_.GetNewTasks()) {
      if (const auto* cc = dynamic_cast<const ComControl*>(t)) computer = cc;
      phaseChange = phaseChange || t->GetTypeId() == TaskType::kPhaseChange;
    }
    EXPECT_EQ(phaseChange, c.phaseChange);
    EXPECT_EQ(computer != nullptr, c.groupMove);
    if (c.groupMove) {
      EXPECT_TRUE(computer->IsRaidMode());
      EXPECT_TRUE(member->com.raidMark) << "the group follows the marked unit";
      EXPECT_EQ(member->tintFlags & 1u, 0u) << "the mark is used up";
    }
  }
  registry_.DestroyTasks();
  member->com.raidMark = false;
}

}  // namespace
}  // namespace TMap
