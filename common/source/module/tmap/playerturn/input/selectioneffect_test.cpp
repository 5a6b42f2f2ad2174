// The input state's highlight of an enemy warship under the cursor: the
// stage's standing selection effect, moved, shown and hidden by the state's
// frame as the cursor passes over the units.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"

namespace TMap {
namespace {

using Op = MapControllerOperation;
constexpr float kFrame = 1.0f / 59.94f;

// The stage's effect as the stage makes it (paused, hidden), standing in
// for a loaded package: it plays at once and remembers where it was put.
class StandingEffect final : public EffectPlayer {
 public:
  StandingEffect() : EffectPlayer("selection", -1, -1) {
    SetTypeId(Op::kSelectionEffectType);
    flags = static_cast<uint8_t>((flags | kFlagStartPaused) & ~kFlagVisible);
  }
  bool IsPlaying() const override { return playing; }
  void SetCellPosition(int16_t x, int16_t y) override { at = CellPos{x, y}; }
  void Update(const TaskParam&) override {}
  void Draw(const TaskParam&) override {}

  bool playing = true;
  CellPos at = CellPos::None();
};

class PlainOperation final : public MapControllerOperation {
 public:
  PlainOperation() : MapControllerOperation(TaskType::kFirstCommandOperation) {}
};

// An input-enabled task that takes the focus from the state.
class FocusThief final : public Task {
 public:
  FocusThief() : Task(TaskType::kNone, true) {}
  void Update(const TaskParam&) override {}
};

// Warships of two enemy armies, the player's warship and an enemy's
// unit on a row of a 12 x 12 plain; the state runs with its flags given.
class SelectionEffectTest : public MoveTest::MoveStageTest {
 protected:
  static constexpr CellPos kEnemyShipA{1, 2};
  static constexpr CellPos kEnemyShipB{4, 2};
  static constexpr CellPos kPlayerShip{7, 2};
  static constexpr CellPos kEnemyUnit{10, 2};
  static constexpr CellPos kEmpty{10, 8};

  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    UseHeldButtons();
    const std::vector<std::vector<uint16_t>> cells(12,
                                                   std::vector<uint16_t>(12, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells,
                            {{3, true, false, MoveTest::kEnemyShip, 1, 2, "EA"},
                             {4, true, false, MoveTest::kEnemyShip, 4, 2, "EB"},
                             {0, true, false, MoveTest::kPlayerShip, 7, 2, "PW"},
                             {3, true, false, MoveTest::kEnemyUnit, 10, 2, "EU"}}),
              nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    map_->SetCursorCell(kEmpty);
    // Made before any input state, as the stage makes it.
    effect_ = new StandingEffect();
    registry_.AddTask(effect_, Task::kPriorityLast);
    RunInputFrame(kFrame);
    ASSERT_EQ(effect_->GetState(), Task::kRunning);
  }
  void TearDown() override {
    Input::SetDeviceSource(nullptr);
    MoveStageTest::TearDown();
  }
  void StartOperation(uint8_t flags) {
    operation_ = new PlainOperation();
    operation_->SetStage(world_->GetStage());
    operation_->operationFlags = flags;
    registry_.AddTask(operation_, 0);
    registry_.MergeNewTasks();
  }
  void FrameOn(CellPos cell) {
    map_->SetCursorCell(cell);
    held_ = 0;
    RunInputFrame(kFrame);
  }
  bool Shown(CellPos cell) const {
    return (effect_->flags & EffectPlayer::kFlagVisible) != 0 &&
           effect_->GetState() != Task::kSuspended && effect_->at == cell &&
           effect_->drawPriority == Op::kSelectionEffectPriority;
  }
  bool Hidden() const {
    return (effect_->flags & EffectPlayer::kFlagVisible) == 0 &&
           effect_->GetState() == Task::kSuspended;
  }

  StandingEffect* effect_ = nullptr;
  PlainOperation* operation_ = nullptr;
};

TEST_F(SelectionEffectTest, TheEffectFollowsTheCursorOverEnemyWarshipsOnly) {
  StartOperation(Op::kFlagSelectionManaged | Op::kFlagSelectionOnEnemy);
  const struct {
    const char* label;
    CellPos cell;
    bool shown;
  } steps[] = {
      {"empty cell: hidden from the start", kEmpty, false},
      {"an enemy warship", kEnemyShipA, true},
      {"the player's warship", kPlayerShip, false},
      {"another enemy army's warship", kEnemyShipB, true},
      {"straight to a second warship: moved there", kEnemyShipA, true},
      {"an enemy that is no warship", kEnemyUnit, false},
      {"back on a warship", kEnemyShipB, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.label);
    FrameOn(step.cell);
    if (step.shown) {
      EXPECT_TRUE(Shown(step.cell)) << effect_->at.x << "," << effect_->at.y;
    } else {
      EXPECT_TRUE(Hidden());
    }
  }
}

// What keeps the effect from showing on an enemy warship under the cursor.
TEST_F(SelectionEffectTest, FlagsFocusAndAnEffectNotYetPlayingDecideWhetherItShows) {
  const struct {
    const char* label;
    uint8_t flags;
    bool loseFocus;
    bool playing;
    bool hiddenAfter;  // else left as the stage made it (running, not visible)
  } cases[] = {
      {"not allowed on enemies", Op::kFlagSelectionManaged, false, true, true},
      {"without the focus", Op::kFlagSelectionManaged | Op::kFlagSelectionOnEnemy, true, true,
       true},
      {"not managed at all", Op::kFlagSelectionOnEnemy, false, true, false},
      {"its package still loading", Op::kFlagSelectionManaged | Op::kFlagSelectionOnEnemy, false,
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    effect_->flags = static_cast<uint8_t>(effect_->flags & ~EffectPlayer::kFlagVisible);
    effect_->Resume();
    effect_->playing = c.playing;
    effect_->at = CellPos::None();
    RunInputFrame(kFrame);
    ASSERT_EQ(effect_->GetState(), Task::kRunning);
    StartOperation(c.flags);
    FocusThief* thief = nullptr;
    if (c.loseFocus) {
      thief = new FocusThief();
      registry_.AddTask(thief, Task::kPriorityLast);
    }
    FrameOn(kEnemyShipA);
    EXPECT_EQ(operation_->HasFocus(), !c.loseFocus);
    EXPECT_EQ(effect_->flags & EffectPlayer::kFlagVisible, 0);
    EXPECT_EQ(effect_->at, CellPos::None());
    EXPECT_EQ(Hidden(), c.hiddenAfter);
    if (!c.hiddenAfter) {
      EXPECT_EQ(effect_->GetState(), Task::kRunning);
    }
    operation_->End();
    if (thief != nullptr) thief->End();
    FrameOn(kEmpty);
  }
}

}  // namespace
}  // namespace TMap
