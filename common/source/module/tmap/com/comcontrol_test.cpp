// The computer's turn over the sample stage's units with a planner that
// records whom it plans and hands out prepared plans: the order of acting,
// a unit planned again when its action asks, a destroyed unit dropped, and
// a turn that ends whatever its actions ask.
#include "common/source/module/tmap/com/comcontrol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "common/source/module/database/stagelist.h"
#include "common/source/module/tmap/com/raidactionlayout.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/samplestagefixture.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

class ComTestScriptRunner final : public EventScriptRunner {
 public:
  ComTestScriptRunner() : EventScriptRunner(false) {}
  void Update(const TaskParam& param) override { (void)param; }
  void StartEventSkip() override {}
  void SetSkipping(bool on) { SetSkippingEvent(on); }
  using EventScriptRunner::SetStageDecided;
};

// An action that runs `frames` updates, then ends itself with `flag`
// (done or new plan), calling `onEnd` first.
class ComTestAction final : public ComAction {
 public:
  ComTestAction(int frames, uint8_t flag, std::function<void()> onEnd)
      : frames_(frames), flag_(flag), onEnd_(std::move(onEnd)) {}
  void Update() override {
    if (--frames_ > 0) return;
    if (onEnd_) onEnd_();
    flags |= flag_;
  }

 private:
  int frames_;
  uint8_t flag_;
  std::function<void()> onEnd_;
};

// Plans each unit in two frames; the plan comes from `makePlan`.
class ComTestPlanning final : public ComPlanning {
 public:
  explicit ComTestPlanning(std::function<ComPlan(Unit*)> makePlan, std::vector<Unit*>* started)
      : makePlan_(std::move(makePlan)), started_(started) {}
  void Start(Unit* unit) override {
    unit_ = unit;
    frames_ = 0;
    if (unit != nullptr) started_->push_back(unit);
  }
  bool Update() override { return unit_ == nullptr || ++frames_ >= 2; }
  ComPlan TakePlan() override { return unit_ != nullptr ? makePlan_(unit_) : ComPlan{}; }

 private:
  std::function<ComPlan(Unit*)> makePlan_;
  std::vector<Unit*>* started_;
  Unit* unit_ = nullptr;
  int frames_ = 0;
};

class ComControlTest : public TMapTest::SampleStageFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LoadSampleData());
    ASSERT_NO_FATAL_FAILURE(StartSampleStage());
    runner_ = new ComTestScriptRunner;
    registry_.AddTask(runner_, 10);
    // The computer phase with the most units.
    for (uint8_t phase = 1; phase < 5; ++phase) {
      std::vector<Unit*> units = CollectPhaseUnits(phase);
      std::erase_if(units, [](const Unit* u) { return u->IsCarrierPlatform(); });
      if (units.size() > units_.size()) {
        units_ = units;
        phase_ = phase;
      }
    }
    ASSERT_GE(units_.size(), 3u);
    units_.resize(3);
    registry_.SetPhase(phase_);
    Frame();
  }
  void Frame() { StageFrame(); }
  // Frames until the control has gone (a bounded number); false if it
  // is still there.
  bool RunTurn(ComControl* control) {
    for (int i = 0; i < 500; ++i) {
      if (!registry_.IsTaskAlive(control)) return true;
      Frame();
    }
    return false;
  }
  ComControl* AddControl(std::function<ComPlan(Unit*)> makePlan) {
    auto* control =
        new ComControl(false, std::make_unique<ComTestPlanning>(std::move(makePlan), &started_));
    registry_.AddTask(control, Task::kPriorityLast);
    return control;
  }
  // A plan of one action that ends the unit's action after a few frames.
  static ComPlan Finishing(Unit* unit) {
    ComPlan plan;
    plan.push_back(std::make_unique<ComTestAction>(
        3, ComAction::kDone, [unit] { unit->state |= Unit::kStateFinished; }));
    return plan;
  }
  bool PhaseChangeAdded() const { return registry_.FindTask(TaskType::kPhaseChange) != nullptr; }

  ComTestScriptRunner* runner_ = nullptr;
  std::vector<Unit*> units_;
  uint8_t phase_ = 0;
  std::vector<Unit*> started_;
};

TEST_F(ComControlTest, UnitsActBySmallestOrderFirstOneAtATimeAndTheTurnHandsOn) {
  // Orders 3, 1, 2 act as 1, 2, 3; every other unit of the phase comes
  // later (order 9), in list order.
  for (Unit* unit : CollectPhaseUnits(phase_)) unit->com.actionOrder = 9;
  units_[0]->com.actionOrder = 3;
  units_[1]->com.actionOrder = 1;
  units_[2]->com.actionOrder = 2;
  ComControl* control = AddControl([this](Unit* unit) {
    // One unit at a time: nobody else is planned while a plan runs.
    EXPECT_EQ(started_.back(), unit);
    return Finishing(unit);
  });
  // While the script skips an event nothing advances.
  runner_->SetSkipping(true);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_TRUE(started_.empty());
  runner_->SetSkipping(false);
  ASSERT_TRUE(RunTurn(control));
  ASSERT_GE(started_.size(), 3u);
  EXPECT_EQ((std::vector<Unit*>{started_[0], started_[1], started_[2]}),
            (std::vector<Unit*>{units_[1], units_[2], units_[0]}));
  for (const Unit* unit : started_) EXPECT_NE(unit->state & Unit::kStateFinished, 0u);
  EXPECT_TRUE(PhaseChangeAdded());
}

TEST_F(ComControlTest, ANewPlanReplansTheSameUnitUnlessItIsDestroyedAndEveryTurnEnds) {
  struct Case {
    const char* name;
    bool destroyed;     // the first action leaves the unit at HP 0
    bool alwaysReplan;  // every action asks for a new plan
    size_t firstUnitPlans;
  } cases[] = {
      {"attacked and may move", false, false, 2},
      {"destroyed in its attack", true, false, 1},
      {"asks without end", false, true, static_cast<size_t>(ComControl::kMaxReplans) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    started_.clear();
    for (Unit* unit : CollectPhaseUnits(phase_)) {
      unit->state &= ~Unit::kStateFinished;
      unit->com.actionOrder = unit == units_[0] ? 0 : 5;
    }
    const int32_t hp = units_[0]->GetHp();
    Unit* first = units_[0];
    int plans = 0;
    ComControl* control = AddControl([&](Unit* unit) {
      if (unit != first) return Finishing(unit);
      ComPlan plan;
      const bool replan = c.alwaysReplan || ++plans == 1;
      if (replan) {
        plan.push_back(std::make_unique<ComTestAction>(2, ComAction::kNewPlan, [&] {
          if (c.destroyed) first->SetHp(0);
        }));
        // Never reached: a new plan drops the rest.
        plan.push_back(std::make_unique<ComTestAction>(1, ComAction::kDone, [] { FAIL(); }));
      } else {
        plan = Finishing(unit);
      }
      return plan;
    });
    ASSERT_TRUE(RunTurn(control)) << "the turn ends";
    EXPECT_EQ(std::count(started_.begin(), started_.end(), first),
              static_cast<std::ptrdiff_t>(c.firstUnitPlans));
    ASSERT_GE(started_.size(), c.firstUnitPlans);
    for (size_t i = 0; i < c.firstUnitPlans; ++i) EXPECT_EQ(started_[i], first);
    EXPECT_TRUE(PhaseChangeAdded());
    registry_.EndTask(TaskType::kPhaseChange);
    Frame();
    first->SetHp(hp);
  }
}

TEST_F(ComControlTest, APhaseWithoutUnitsOrADecidedStageEndsAtOnce) {
  for (const bool decided : {false, true}) {
    SCOPED_TRACE(decided ? "decided" : "no unit");
    for (Unit* unit : CollectPhaseUnits(phase_)) unit->state |= Unit::kStateFinished;
    runner_->SetStageDecided(decided);
    ComControl* control = AddControl([](Unit* unit) { return Finishing(unit); });
    // It ends in the frame it starts.
    Frame();
    EXPECT_FALSE(registry_.IsTaskAlive(control));
    EXPECT_TRUE(started_.empty());
    EXPECT_EQ(PhaseChangeAdded(), !decided);
    registry_.EndTask(TaskType::kPhaseChange);
    Frame();
  }
}

// A raid in the player's phase: the marked unit's group acts (not the
// marked unit) while the overlay offers its cancel; the pad's cancel
// button lets the acting unit finish and plans nobody more; the raid ends
// without a phase change and its layout goes with it.
TEST_F(ComControlTest, ARaidOffersItsCancelAndACancelStopsTheGroupAfterTheActingUnit) {
  // The map's layout archive with the raid's overlay, loaded as the map's
  // start loads it.
  folder_.Write(ResourceManager::kLayoutPackagePath,
                LayoutSample::BuildPkd({{std::string(RaidActionLayout::kLayoutName) + ".zip",
                                         LayoutSample::BuildRaidActionPackage()}}));
  auto* resources = dynamic_cast<ResourceManager*>(registry_.FindTask(TaskType::kResourceManager));
  ASSERT_NE(resources, nullptr);
  const auto archive = resources->LoadPkd(ResourceManager::kLayoutPackagePath, true);
  ASSERT_TRUE(LayoutFramesUntil([&] { return resources->GetLoadingCount() == 0; }));
  // The first unit of the stage whose group has two more units to act.
  Unit* marked = nullptr;
  for (const auto& unit : stage_->GetUnits()) {
    std::vector<Unit*> group;
    unit->CollectGroupUnits(&group);
    const auto others = std::count_if(group.begin(), group.end(), [&](const Unit* u) {
      return u != unit.get() && ComControl::IsRaidUnitEligible(u);
    });
    if (unit->IsPlaced() && others >= 2) {
      marked = unit.get();
      break;
    }
  }
  ASSERT_NE(marked, nullptr) << "the sample stage has a group of three";
  marked->com.raidMark = true;
  // Each unit's action lasts long enough to cancel during it.
  auto* control = new ComControl(
      true, std::make_unique<ComTestPlanning>(
                [](Unit* unit) {
                  ComPlan plan;
                  plan.push_back(std::make_unique<ComTestAction>(
                      60, ComAction::kDone, [unit] { unit->state |= Unit::kStateFinished; }));
                  return plan;
                },
                &started_));
  registry_.AddTask(control, Task::kPriorityLast);
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  const char* layout = RaidActionLayout::kLayoutName;
  const auto shown = [&]() -> int {
    LayoutAnime::LayAniPackage* package = layouts.FindPackage(layout);
    auto* state =
        package != nullptr ? package->GetNodeSwitch(layout, "IsFinishedRaidAction") : nullptr;
    return state != nullptr ? state->GetSwitchIndex() : -1;
  };
  const auto cancelOffered = [&] {
    LayoutAnime::LayAniPackage* package = layouts.FindPackage(layout);
    LayoutAnime::LayoutNodeBase* cancel =
        package != nullptr ? package->GetNodeBase(layout, "IsVisibleCancel") : nullptr;
    return cancel != nullptr && cancel->IsVisible();
  };
  ASSERT_TRUE(LayoutFramesUntil([&] {
    return !registry_.IsTaskAlive(control) ||
           (control->GetActingUnit() != nullptr && shown() == RaidActionLayout::kShowCancellable);
  }));
  ASSERT_TRUE(registry_.IsTaskAlive(control))
      << "the raid found units to act; planned " << started_.size() << " marked "
      << marked->settings.label << " shown " << shown();
  EXPECT_FALSE(marked->com.raidMark) << "the mark is taken";
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_NE(started_[0], marked) << "the group acts, following the marked unit";
  EXPECT_EQ(started_[0]->com.followTarget, marked);
  ASSERT_FALSE(control->GetUnits().empty()) << "the sample group has more units to act";
  EXPECT_TRUE(cancelOffered());
  Unit* acting = control->GetActingUnit();

  RunRegistryFrame(1.0f / 60.0f, Input::kCancel);
  ASSERT_NE(control->GetRaidLayout(), nullptr);
  EXPECT_TRUE(control->GetRaidLayout()->IsCancelled());
  EXPECT_EQ(shown(), RaidActionLayout::kShowCancelled);
  EXPECT_FALSE(cancelOffered());
  ASSERT_TRUE(LayoutFramesUntil([&] { return !registry_.IsTaskAlive(control); }));
  EXPECT_NE(acting->state & Unit::kStateFinished, 0u) << "the acting unit finished";
  EXPECT_EQ(started_.size(), 1u) << "nobody else was planned";
  EXPECT_FALSE(PhaseChangeAdded());
  LayoutFrame();  // the ended control is reaped
  EXPECT_EQ(layouts.FindPackage(layout), nullptr);
}

}  // namespace
}  // namespace TMap
