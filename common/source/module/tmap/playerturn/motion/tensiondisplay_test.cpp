// The tension display where the map shows it besides skills and battles:
// at a turn start that moves a pilot's level, and its safety when the
// stage deletes the unit it shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/flow/recoverypresentation.h"
#include "common/source/module/tmap/flow/turnstartrecovery.h"
#include "common/source/module/tmap/playerturn/motion/changetension.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/testsupport/listbytes.h"
#include "common/source/module/tmap/testsupport/samplestagefixture.h"
#include "common/source/system/task/testsupport/frametime.h"

namespace TMap {
namespace {

// The map's effect list naming the effects of a rise from the lowest
// level "fx<number>" (no packages: each ends at once).
void ReadTensionEffects(EffectList* effects) {
  TMapTest::ListBytes list;
  list.Magic("TMEL").U32(2);
  list.U32(ChangeTension::kUpEffect).Text("fx10010");
  list.U32(ChangeTension::kLeaveLowestEffect).Text("fx10006");
  list.U32(0);
  ASSERT_TRUE(effects->ReadEffectList(list.Data(), list.Size()));
}

// The stage script as the phase change asks it: started, no hooks.
class StartedStageRunner final : public EventScriptRunner {
 public:
  StartedStageRunner() : EventScriptRunner(false) { SetStageStarted(true); }
  void Update(const TaskParam& param) override { (void)param; }
  void StartEventSkip() override {}
};

// The sample's first stage with the real phase change. The tension
// display is the map's own, recorded as it is made.
class TurnStartTensionTest : public TMapTest::SampleStageFixture {
 protected:
  struct Made {
    std::string label;
    int previous;
    int current;
    bool operator==(const Made&) const = default;
  };

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LoadSampleData());
    PhaseFlowFactories factories;
    factories.readOption = [this](int index) -> uint8_t {
      return index == RecoveryEffects::kOptionMapAnimation ? animation_ : 0;
    };
    factories.makeTensionChange = [this](Unit* unit, int previous, bool alternative) {
      made_.push_back(
          {unit->settings.label, previous,
           unit->GetCharacter(0) != nullptr ? unit->GetCharacter(0)->getTensionLevel() : -1});
      return ChangeTension::Make(unit, previous, alternative);
    };
    SetPhaseFlowFactories(std::move(factories));
    ASSERT_NO_FATAL_FAILURE(StartSampleStage());
    registry_.AddTask(new StartedStageRunner, 10);
    ASSERT_NO_FATAL_FAILURE(ReadTensionEffects(&effects_));
    SetMapEffectList(&effects_);
    StageFrame();
  }
  void TearDown() override {
    SetMapEffectList(nullptr);
    SampleStageFixture::TearDown();
    SetPhaseFlowFactories({});
  }
  Unit* Labelled(const char* label) const {
    for (const auto& unit : stage_->GetUnits()) {
      if (unit->settings.label == label && unit->map == stage_->GetMap(0)) return unit.get();
    }
    return nullptr;
  }
  // The effects playing on `unit`'s cell, in list order.
  std::vector<const EffectPlayer*> EffectsOn(const Unit& unit) const {
    std::vector<const EffectPlayer*> found;
    for (const std::vector<Task*>* list : {&registry_.GetLiveTasks(), &registry_.GetNewTasks()}) {
      for (const Task* task : *list) {
        const auto* effect = dynamic_cast<const EffectPlayer*>(task);
        if (effect != nullptr && effect->cellX == unit.cell.x && effect->cellY == unit.cell.y &&
            effect->GetName().rfind("fx", 0) == 0) {
          found.push_back(effect);
        }
      }
    }
    return found;
  }
  // A turn start run to the phase change's end (ten seconds of wall time
  // at most); the effects it played on `unit`'s cell, each once, in order.
  // An effect outlives the phase change that started it, so the effects of
  // an earlier turn start are let finish first (they would be counted as
  // this one's).
  std::vector<std::string> RunTurnStart(const Unit& unit) {
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!EffectsOn(unit).empty() && std::chrono::steady_clock::now() < settled) StageFrame();
    EXPECT_TRUE(EffectsOn(unit).empty()) << "the effects of the last turn start end";
    registry_.SetPhase(TaskRegistry::kNoPhase);
    EXPECT_TRUE(RequestPhaseEnd());
    std::vector<std::string> played;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (registry_.FindTask(TaskType::kPhaseChange) != nullptr &&
           std::chrono::steady_clock::now() < limit) {
      StageFrame();
      for (const EffectPlayer* effect : EffectsOn(unit)) {
        if (std::find(played.begin(), played.end(), effect->GetName()) == played.end()) {
          played.push_back(effect->GetName());
        }
      }
    }
    EXPECT_EQ(registry_.FindTask(TaskType::kPhaseChange), nullptr) << "the turn start ends";
    return played;
  }

  uint8_t animation_ = RecoveryEffects::kAnimationNormal;
  std::vector<Made> made_;
  EffectList effects_;
};

// A team member whose pilot's skill raises the tension by 10 % each turn
// rises from the lowest level: the turn start shows the change on it
// with the map animation on and off; a unit whose level stays shows none.
TEST_F(TurnStartTensionTest, ATurnStartThatMovesAPilotsLevelShowsTheChange) {
  for (const uint8_t animation :
       {RecoveryEffects::kAnimationNormal, RecoveryEffects::kAnimationOff}) {
    SCOPED_TRACE(int(animation));
    animation_ = animation;
    made_.clear();
    Unit* member = Labelled("EnemyMS");
    ASSERT_NE(member, nullptr);
    Military::Character* pilot = member->GetCharacter(0);
    ASSERT_NE(pilot, nullptr);
    if (!pilot->hasEffect(TurnStart::kSkillMpRise)) {
      ASSERT_TRUE(pilot->equipAbility(TurnStart::kSkillMpRise));
    }
    member->SetMp(0);
    ASSERT_EQ(pilot->getTensionLevel(), 0);
    stage_->GetMap(0)->SetCursorCell(CellPos{0, 0});
    const std::vector<std::string> played = RunTurnStart(*member);
    EXPECT_EQ(member->mp, Military::Character::kTensionMax / 10);
    EXPECT_EQ(made_, (std::vector<Made>{{"EnemyMS", 0, 1}}))
        << "one display, for the unit whose level moved";
    EXPECT_EQ(played, (std::vector<std::string>{"fx10010", "fx10006"}))
        << "the rise and the lowest level left, on the unit";
    EXPECT_EQ(stage_->GetMap(0)->GetCursorCell(), member->cell) << "the cursor went to it";
  }
}

using TaskTest::kFrame;

// A player unit with a pilot on a sample plain, its tension shown rising.
class TensionDisplayRemovalTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(
        ShowPlainStage({{0, true, false, MoveTest::kPlayerUnit, 3, 2, "P", "G1300C00100"}}, 12, 6));
    unit_ = world_->Labelled("P");
    ASSERT_NE(unit_, nullptr);
    ASSERT_NE(unit_->GetCharacter(0), nullptr);
    ASSERT_TRUE(map_->PlaceObjectAt(unit_, unit_->cell, false, 1, false, false));
    map_->SetCursorCell({0, 0});
    ASSERT_NO_FATAL_FAILURE(ReadTensionEffects(&effects_));
    SetMapEffectList(&effects_);
  }
  void TearDown() override {
    registry_.DestroyTasks();
    SetMapEffectList(nullptr);
    MoveStageTest::TearDown();
  }
  TaskParam Param() { return TaskParam{&buttons_, &mouse_, kFrame, 0}; }

  Unit* unit_ = nullptr;
  EffectList effects_;
};

// The stage deletes the unit before the change has started, or once its
// first step (the cursor going to the unit) is handed over but not yet
// started: the change ends, nothing it made reads the unit, the cursor
// stays and no effect plays.
TEST_F(TensionDisplayRemovalTest, AUnitDeletedWhileItsChangeIsShownEndsTheChange) {
  for (const int framesBefore : {0, 1}) {
    SCOPED_TRACE(framesBefore);
    if (unit_ == nullptr) {
      ASSERT_TRUE(ShowPlainStage(
          {{0, true, false, MoveTest::kPlayerUnit, 3, 2, "P", "G1300C00100"}}, 12, 6));
      unit_ = world_->Labelled("P");
      ASSERT_TRUE(map_->PlaceObjectAt(unit_, unit_->cell, false, 1, false, false));
      map_->SetCursorCell({0, 0});
    }
    unit_->SetTensionLevel(0);
    unit_->SetTensionLevel(1);
    auto* change = new ChangeTension(unit_, 0, false);
    registry_.AddTask(change, Task::kPriorityLast);
    for (int i = 0; i < framesBefore; ++i) RunStageFrame(Param());
    if (framesBefore > 0) {
      ASSERT_NE(registry_.FindTask(MoveCursor::kTypeId), nullptr) << "the first step is out";
    }
    ASSERT_TRUE(world_->GetStage()->RemoveUnit(unit_));
    unit_ = nullptr;
    EXPECT_EQ(change->GetState(), Task::kEnded);
    EXPECT_TRUE(change->GetSequence().empty()) << "the steps not started are dropped";
    for (int i = 0; i < 3; ++i) RunStageFrame(Param());
    EXPECT_FALSE(registry_.HoldsTask(change));
    EXPECT_EQ(registry_.FindTask(MoveCursor::kTypeId), nullptr);
    EXPECT_EQ(registry_.FindTask(EffectPlayer::kType), nullptr);
    EXPECT_EQ(map_->GetCursorCell(), (CellPos{0, 0}));
  }
}

}  // namespace
}  // namespace TMap
