#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/flow/testsupport/screenframe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/playerturn/testsupport/shownstage.h"
#include "common/source/module/tmap/testsupport/listbytes.h"

namespace TMap {
namespace {

constexpr float kFinishFrame = 1.0f / 59.94f;
constexpr auto kFinishWaitLimit = std::chrono::seconds(60);

// The stage script as the action end meets it: no "BeforeEnd" hook, the
// stage under way.
class IdleScript final : public EventScriptRunner {
 public:
  IdleScript() : EventScriptRunner(false) { SetStageStarted(true); }
  void Update(const TaskParam&) override {}
  void StartEventSkip() override {}
};

// The player's unit P at (3, 3) of a 10 x 8 plain and an enemy, with the
// map's effect list naming the extra-action effects.
class UnitSetFinishedActionTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    map_ = MoveTest::BuildShownStage(*world_, MoveTest::PlainCells(10, 8),
                                     {{0, true, false, MoveTest::kPlayerUnit, 3, 3, "P"},
                                      {3, true, false, MoveTest::kEnemyUnit, 7, 6, "E"}});
    ASSERT_NE(map_, nullptr);
    unit_ = world_->Labelled("P");
    ASSERT_NE(unit_, nullptr);
    map_->SetCursorCell({8, 1});
    TMapTest::ListBytes list;
    list.Magic("TMEL").U32(2);
    list.U32(UnitSetFinishedAction::kExtraActionEffect).Text("act_more");
    list.U32(UnitSetFinishedAction::kLastActionEffect).Text("act_last");
    list.U32(0);
    ASSERT_TRUE(effects_.ReadEffectList(list.Data(), list.Size()));
    SetMapEffectList(&effects_);
    // Byte 14 keeps the phase going: the tests look at one unit.
    PhaseFlowFactories factories;
    factories.readOption = [](int index) -> uint8_t { return index == 14 ? 1 : 0; };
    SetPhaseFlowFactories(factories);
    registry_.SetPhase(0);
    registry_.AddTask(new IdleScript, Task::kPriorityLast);
  }
  void TearDown() override {
    SetMapEffectList(nullptr);
    SetPhaseFlowFactories({});
    MoveStageTest::TearDown();
  }

  // Runs the action end of `unit` until it is gone; the effect it played,
  // or null.
  EffectPlayer* EndAction(bool again) {
    registry_.AddTask(new UnitSetFinishedAction(unit_, again, false), Task::kPriorityLast);
    EffectPlayer* effect = nullptr;
    bool gone = false;
    testsupport::RunFramesUntil(
        [&] { return gone; },
        [&] {
          RunStageFrame(TaskParam{&buttons_, &mouse_, kFinishFrame, 0});
          if (effect == nullptr) {
            effect = dynamic_cast<EffectPlayer*>(registry_.FindTask(EffectPlayer::kType));
            if (effect != nullptr) {
              name_ = effect->GetName();
              ssa_ = effect->ssaIndex;
            }
          }
          gone = registry_.FindTask(UnitSetFinishedAction::kTypeId) == nullptr;
        },
        kFinishWaitLimit);
    EXPECT_EQ(registry_.FindTask(UnitSetFinishedAction::kTypeId), nullptr);
    return effect;
  }

  Unit* unit_ = nullptr;
  EffectList effects_;
  std::string name_;
  uint8_t ssa_ = 0;
};

TEST_F(UnitSetFinishedActionTest, AnExtraActionBringsTheCursorBackAndUsesTheTurnsCount) {
  unit_->perTurnCount = 2;
  const int16_t full = unit_->CalcPerTurnCount();
  ASSERT_NE(EndAction(true), nullptr);
  EXPECT_EQ(unit_->state & Unit::kStateFinished, 0u) << "the unit may act again";
  EXPECT_NE(unit_->state & UnitSetFinishedAction::kStateActed, 0u);
  EXPECT_EQ(map_->GetCursorCell(), unit_->cell) << "the cursor goes to the unit";
  EXPECT_EQ(unit_->perTurnCount, 1);
  EXPECT_EQ(name_, "act_more");
  EXPECT_EQ(ssa_, full - 2) << "the animation counts the actions used";

  // The last one of the turn.
  ASSERT_NE(EndAction(true), nullptr);
  EXPECT_EQ(unit_->perTurnCount, 0);
  EXPECT_EQ(name_, "act_last");
  EXPECT_EQ(ssa_, 0);
  EXPECT_EQ(unit_->state & Unit::kStateFinished, 0u);

  // Nothing left: the unit is done for the turn, no effect.
  EXPECT_EQ(EndAction(true), nullptr);
  EXPECT_NE(unit_->state & Unit::kStateFinished, 0u);
}

TEST_F(UnitSetFinishedActionTest, AnOrdinaryEndAndAnUnlimitedCountUseNothing) {
  unit_->perTurnCount = 2;
  EXPECT_EQ(EndAction(false), nullptr);
  EXPECT_NE(unit_->state & Unit::kStateFinished, 0u);
  EXPECT_EQ(unit_->perTurnCount, 2);

  unit_->state &= ~Unit::kStateFinished;
  unit_->perTurnCount = UnitSetFinishedAction::kUnlimitedActions;
  EXPECT_EQ(EndAction(true), nullptr);
  EXPECT_EQ(unit_->state & Unit::kStateFinished, 0u);
  EXPECT_EQ(unit_->perTurnCount, UnitSetFinishedAction::kUnlimitedActions);
  EXPECT_EQ(map_->GetCursorCell(), unit_->cell);
}

}  // namespace
}  // namespace TMap
