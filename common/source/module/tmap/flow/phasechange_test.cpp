#include "common/source/module/tmap/flow/phasechange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/animatehpbar.h"
#include "common/source/module/tmap/event/conditiondisplay.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/flow/recoverypresentation.h"
#include "common/source/module/tmap/flow/turnstartrecovery.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/samplestagefixture.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"

namespace TMap {
namespace {

// The stage script runner as the phase change sees it: the stage's state
// flags and a record of the hooks started; a started hook runs until the
// test finishes it.
class PhaseTestScriptRunner final : public EventScriptRunner {
 public:
  PhaseTestScriptRunner() : EventScriptRunner(false) {}
  void Update(const TaskParam& param) override { (void)param; }
  void StartEventSkip() override {}
  bool StartHookWithArg(const char* name, int32_t argument) override {
    hooks.emplace_back(name, argument);
    SetRunningHook(true);
    return true;
  }
  void FinishHook() { SetRunningHook(false); }
  using EventScriptRunner::SetMusicKept;
  using EventScriptRunner::SetStageDecided;
  using EventScriptRunner::SetStageStarted;

  std::vector<std::pair<std::string, int32_t>> hooks;
};

// A banner that starts playing on its first update and ends once stopped.
class PhaseTestBanner final : public PhaseBanner {
 public:
  PhaseTestBanner(int32_t id, int32_t index) : PhaseBanner(false), effectId(id), ssaIndex(index) {}
  void Update(const TaskParam& param) override {
    (void)param;
    playing = true;
    if (stopped) End();
  }
  bool IsPlaying() const override { return playing; }
  void Stop() override { stopped = true; }

  int32_t effectId;
  int32_t ssaIndex;
  bool playing = false;
  bool stopped = false;
};

// A task of a given type that lives until the test ends it.
class PhaseTestIdleTask final : public Task {
 public:
  explicit PhaseTestIdleTask(uint16_t type) : Task(type, false) {}
  void Update(const TaskParam& param) override { (void)param; }
};

// An auto-save that is done after one frame.
class PhaseTestQuickSave final : public Task {
 public:
  PhaseTestQuickSave() : Task(TaskType::kAutoSave, false) {}
  void Update(const TaskParam& param) override {
    (void)param;
    End();
  }
};

class PhaseTestWindow final : public PhaseConfirmWindow {
 public:
  PhaseTestWindow(int32_t n, bool yes) : PhaseConfirmWindow(true), actable(n), answer(yes) {}
  void Update(const TaskParam& param) override {
    (void)param;
    End();
  }
  bool IsConfirmed() const override { return answer; }
  int32_t actable;
  bool answer;
};

// The sample data's first stage, loaded for real, with the recording
// runner and banner factory in place.
class PhaseChangeTest : public TMapTest::SampleStageFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LoadSampleData());
    PhaseFlowFactories factories;
    factories.makeBanner = [this](int32_t id, int32_t index) {
      auto* banner = new PhaseTestBanner(id, index);
      madeBanners_.push_back({id, index});
      return banner;
    };
    factories.makeAutoSave = [this]() {
      ++autoSaves_;
      return new PhaseTestQuickSave;
    };
    factories.makeComputerPlayer = [this](uint8_t army) {
      computerPlayers_.push_back(army);
      return new PhaseTestIdleTask(TaskType::kComControl);
    };
    SetPhaseFlowFactories(std::move(factories));

    ASSERT_NO_FATAL_FAILURE(StartSampleStage());
    // The sample stage places only the computer armies (the player's come
    // by sortie): one of its groups, not the first, changes to the PLAYER
    // army.
    std::vector<Unit*> computer;
    for (uint8_t phase = 1; phase < 5; ++phase) {
      for (Unit* unit : CollectPhaseUnits(phase)) computer.push_back(unit);
    }
    ASSERT_FALSE(computer.empty());
    Military::Group* first = computer.front()->GetGroupRecord();
    for (Unit* unit : computer) {
      if (unit->GetGroupRecord() != first) {
        Army::get(0)->addGroup(unit->GetGroupRecord());
        break;
      }
    }
    runner_ = new PhaseTestScriptRunner;
    runner_->SetStageStarted(true);
    registry_.AddTask(runner_, 10);
    Frame(0);
  }
  void TearDown() override {
    SampleStageFixture::TearDown();
    SetPhaseFlowFactories({});
  }
  void Frame(uint32_t triggered) { StageFrame(triggered); }
  // Compares pointers only: the task may have been deleted.
  bool Alive(const PhaseChange* change) const {
    return registry_.FindTask(TaskType::kPhaseChange) == change;
  }
  // Frames until the task has gone or reached `step`, a bounded number.
  bool RunUntil(PhaseChange* change, int32_t step) {
    for (int i = 0; i < 200; ++i) {
      if (!Alive(change)) return step < 0;
      if (change->GetStep() == step) return true;
      Frame(0);
    }
    return false;
  }
  // The unit of the sample stage labelled `label` on map `mapIndex`.
  Unit* Labelled(const char* label, int32_t mapIndex = 0) const {
    for (const auto& unit : stage_->GetUnits()) {
      if (unit->settings.label == label && unit->map == stage_->GetMap(mapIndex)) {
        return unit.get();
      }
    }
    return nullptr;
  }
  // A phase change run through to its end, the hook finished at once.
  void RunWholePhaseChange() {
    auto* change = new PhaseChange;
    registry_.AddTask(change, Task::kPriorityLast);
    ASSERT_TRUE(RunUntil(change, 5));
    Frame(PhaseChange::kSkipButton);
    ASSERT_TRUE(RunUntil(change, 8));
    runner_->FinishHook();
    ASSERT_TRUE(RunUntil(change, -1));
  }

  PhaseTestScriptRunner* runner_ = nullptr;
  std::vector<std::pair<int32_t, int32_t>> madeBanners_;
  int autoSaves_ = 0;
  std::vector<uint8_t> computerPlayers_;
};

TEST_F(PhaseChangeTest, TheFirstPhaseIsThePlayersAndStartsTurnOne) {
  ASSERT_EQ(registry_.GetPhase(), TaskRegistry::kNoPhase);
  ASSERT_FALSE(CollectPhaseUnits(0).empty()) << "the sample stage places player units";
  Unit* player = CollectPhaseUnits(0).front();
  player->state |= (1u << 4) | (1u << 13) | (1u << 19);
  player->drawFlags |= 1u << 4;
  const int32_t turnsBefore = BriefingBuffer::GetUserWarRecord().GetTurns();
  registry_.SetFlags(TaskRegistry::kFlagPhaseEnd);

  auto* change = new PhaseChange;
  registry_.AddTask(change, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil(change, 5));
  EXPECT_EQ(registry_.GetFlags() & TaskRegistry::kFlagPhaseEnd, 0);
  EXPECT_EQ(registry_.GetPhase(), 0);
  EXPECT_EQ(stage_->GetTurn(), 1);
  EXPECT_EQ(BriefingBuffer::GetUserWarRecord().GetTurns(), turnsBefore + 1);
  EXPECT_EQ(player->state & ((1u << 4) | (1u << 13)), 0u) << "per-turn marks cleared";
  EXPECT_NE(player->state & (1u << 19), 0u) << "the colour mode stays";
  EXPECT_EQ(player->drawFlags & (1u << 4), 0u);
  EXPECT_NE(player->drawFlags & Unit::kDrawVisible, 0u);
  const float* player0 = GetMapConstants().armyColor[0];
  for (int32_t i = 0; i < stage_->GetMapCount(); ++i) {
    const auto& tint = stage_->GetMap(i)->GetPhaseColor();
    EXPECT_EQ(tint, (std::array<float, 4>{player0[0], player0[1], player0[2], player0[3]}));
  }
  // Banners in order; the previous phase (none yet) and SECRET show as 5.
  EXPECT_EQ(madeBanners_, (std::vector<std::pair<int32_t, int32_t>>{
                              {50007, -1}, {50008, 5}, {50009, 0}, {50010, -1}}));
  EXPECT_STREQ(Sound::Specific::GetBgm().CurrentPath(), PhaseChange::kJinglePath);
  // The banners stay until skipped; the skip stops them and the jingle.
  Frame(0);
  Frame(0);
  EXPECT_EQ(change->GetStep(), 5);
  EXPECT_EQ(change->GetBannerCount(), 4u);
  Frame(PhaseChange::kSkipButton);
  EXPECT_STREQ(Sound::Specific::GetBgm().CurrentPath(), "");
  ASSERT_TRUE(RunUntil(change, 8));
  EXPECT_EQ(change->GetBannerCount(), 0u);
  EXPECT_EQ(runner_->hooks, (std::vector<std::pair<std::string, int32_t>>{{"StartPhase", 0}}));
  // The hook runs: nothing more happens until it ends.
  Frame(0);
  Frame(0);
  EXPECT_EQ(change->GetStep(), 8);
  EXPECT_EQ(autoSaves_, 0);
  // An auto-save still alive holds the next one back.
  auto* oldSave = new PhaseTestIdleTask(TaskType::kAutoSave);
  registry_.AddTask(oldSave, 0);
  runner_->FinishHook();
  ASSERT_TRUE(RunUntil(change, 9));
  Frame(0);
  Frame(0);
  EXPECT_EQ(autoSaves_, 0);
  oldSave->End();
  ASSERT_TRUE(RunUntil(change, -1));
  EXPECT_EQ(autoSaves_, 1);
  EXPECT_TRUE(computerPlayers_.empty()) << "phase 0 is the player's";
  EXPECT_EQ(stage_->GetTurn(), 1);
}

TEST_F(PhaseChangeTest, TheNextPhaseIsTheFirstWithUnitsAndGoesToItsComputerPlayer) {
  RunWholePhaseChange();
  ASSERT_EQ(registry_.GetPhase(), 0);
  for (Unit* unit : CollectPhaseUnits(0)) unit->state |= 1u;  // all finished
  madeBanners_.clear();
  autoSaves_ = 0;
  // A battle still running holds the computer player back.
  auto* battle = new PhaseTestIdleTask(TaskType::kBattleControl);
  registry_.AddTask(battle, 0);

  auto* change = new PhaseChange;
  registry_.AddTask(change, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil(change, 5));
  const uint8_t phase = registry_.GetPhase();
  ASSERT_NE(phase, 0) << "the sample stage has enemies";
  ASSERT_LT(phase, 5);
  EXPECT_FALSE(CollectPhaseUnits(phase).empty());
  for (uint8_t skipped = 1; skipped < phase; ++skipped) {
    EXPECT_TRUE(CollectPhaseUnits(skipped).empty()) << int(skipped);
  }
  for (Unit* unit : CollectPhaseUnits(0)) EXPECT_EQ(unit->state & 1u, 0u) << "finished cleared";
  EXPECT_EQ(stage_->GetTurn(), 1) << "no new turn outside phase 0";
  ASSERT_EQ(madeBanners_.size(), 4u);
  EXPECT_EQ(madeBanners_[1].second, 0);
  EXPECT_EQ(madeBanners_[2].second, phase == 4 ? 5 : phase);
  Frame(PhaseChange::kSkipButton);
  ASSERT_TRUE(RunUntil(change, 8));
  EXPECT_EQ(runner_->hooks.back(), (std::pair<std::string, int32_t>{"StartPhase", phase}));
  runner_->FinishHook();
  ASSERT_TRUE(RunUntil(change, 10));
  Frame(0);
  Frame(0);
  EXPECT_TRUE(Alive(change));
  EXPECT_TRUE(computerPlayers_.empty());
  battle->End();
  ASSERT_TRUE(RunUntil(change, -1));
  EXPECT_EQ(autoSaves_, 0) << "only the player phase saves";
  ASSERT_EQ(computerPlayers_.size(), 1u);
  EXPECT_EQ(Army::get(computerPlayers_[0])->phase, phase);
  EXPECT_NE(registry_.FindTask(TaskType::kComControl), nullptr);
}

// The conditions' panel as the phase cycle sees it: the turns at which it
// was told that limits may have run out.
class TurnRecordingDisplay final : public Task, public ConditionDisplay {
 public:
  explicit TurnRecordingDisplay(const Stage* stage)
      : Task(ConditionDisplay::kTypeId, false), stage_(stage) {}
  void Update(const TaskParam&) override {}
  void SetConditionShown(int32_t, bool) override {}
  void SetLimitOverride(int32_t, int32_t, int32_t) override {}
  void RefreshCondition(int32_t) override {}
  void HideReachedLimits() override { turns.push_back(stage_->GetTurn()); }
  std::vector<int32_t> turns;

 private:
  const Stage* stage_;
};

// Each new turn tells the conditions' panel, once the turn has been
// counted, to drop the limits that have run out; a computer phase does not.
TEST_F(PhaseChangeTest, ANewTurnHasTheConditionsPanelDropTheLimitsThatRanOut) {
  auto* display = new TurnRecordingDisplay(stage_);
  registry_.AddTask(display, 0);
  RunWholePhaseChange();
  ASSERT_EQ(registry_.GetPhase(), 0);
  EXPECT_EQ(display->turns, std::vector<int32_t>{1});
  for (Unit* unit : CollectPhaseUnits(0)) unit->state |= 1u;  // all finished
  RunWholePhaseChange();
  ASSERT_NE(registry_.GetPhase(), 0);
  EXPECT_EQ(display->turns, std::vector<int32_t>{1}) << "no new turn";
}

TEST_F(PhaseChangeTest, PhasesWithoutFreeUnitsAreSkippedAndWithNoneThePhaseStays) {
  RunWholePhaseChange();
  ASSERT_EQ(registry_.GetPhase(), 0);
  std::vector<Unit*> computer;
  for (uint8_t phase = 1; phase < 5; ++phase) {
    for (Unit* unit : CollectPhaseUnits(phase)) computer.push_back(unit);
  }
  ASSERT_FALSE(computer.empty());
  // Carrier platforms with riders do not make a phase: only the player's
  // phase is left, and entering it again is a new turn.
  for (Unit* unit : computer) unit->rider = unit;
  RunWholePhaseChange();
  for (Unit* unit : computer) unit->rider = nullptr;
  EXPECT_EQ(registry_.GetPhase(), 0);
  EXPECT_EQ(stage_->GetTurn(), 2);
  // Nobody in play: the phase stays and the maps keep their tint.
  for (const auto& unit : stage_->GetUnits()) unit->state |= 1u << 1;
  const std::array<float, 4> marker{0.25f, 0.5f, 0.75f, 1.0f};
  for (int32_t i = 0; i < stage_->GetMapCount(); ++i) stage_->GetMap(i)->SetPhaseColor(marker);
  RunWholePhaseChange();
  EXPECT_EQ(registry_.GetPhase(), 0);
  EXPECT_EQ(stage_->GetMap(0)->GetPhaseColor(), marker);
  EXPECT_TRUE(computerPlayers_.empty());
}

// The unit information overlay draws its marks only while the phases
// change; its own mode is back before the auto-save (which saves it), and
// also when the player stays in the phase. A phase change that ends at once
// leaves the mode alone.
TEST_F(PhaseChangeTest, TheUnitOverlayShowsMarksOnlyWhileThePhasesChange) {
  auto* overlay = new DisplayUnitInformation;
  registry_.AddTask(overlay, 20);
  overlay->displayMode = DisplayUnitInformation::kModeBars;
  std::vector<uint8_t> modesAtSave;
  PhaseFlowFactories factories = GetPhaseFlowFactories();
  factories.makeAutoSave = [&modesAtSave, overlay]() -> Task* {
    modesAtSave.push_back(overlay->displayMode);
    return new PhaseTestQuickSave;
  };
  factories.makeConfirmWindow = [](int32_t n) { return new PhaseTestWindow(n, false); };
  SetPhaseFlowFactories(std::move(factories));

  runner_->SetStageStarted(false);
  auto* idle = new PhaseChange;
  registry_.AddTask(idle, Task::kPriorityLast);
  Frame(0);
  Frame(0);
  ASSERT_FALSE(Alive(idle));
  EXPECT_EQ(overlay->displayMode, DisplayUnitInformation::kModeBars) << "the stage not running";
  runner_->SetStageStarted(true);

  auto* change = new PhaseChange;
  registry_.AddTask(change, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil(change, 5));
  EXPECT_EQ(overlay->displayMode, DisplayUnitInformation::kModeNone) << "the banners show";
  Frame(PhaseChange::kSkipButton);
  ASSERT_TRUE(RunUntil(change, 8));
  EXPECT_EQ(overlay->displayMode, DisplayUnitInformation::kModeNone) << "the hook runs";
  runner_->FinishHook();
  ASSERT_TRUE(RunUntil(change, -1));
  EXPECT_EQ(modesAtSave, std::vector<uint8_t>{DisplayUnitInformation::kModeBars});
  EXPECT_EQ(overlay->displayMode, DisplayUnitInformation::kModeBars);

  // Units can still act: the question, answered no.
  ASSERT_GT(CountActableUnits(), 0);
  overlay->displayMode = DisplayUnitInformation::kModeEffect;
  auto* asked = new PhaseChange;
  registry_.AddTask(asked, Task::kPriorityLast);
  Frame(0);
  EXPECT_EQ(overlay->displayMode, DisplayUnitInformation::kModeNone) << "the question is open";
  for (int i = 0; i < 4; ++i) Frame(0);
  ASSERT_FALSE(Alive(asked));
  EXPECT_EQ(registry_.GetPhase(), 0);
  EXPECT_EQ(overlay->displayMode, DisplayUnitInformation::kModeEffect);
}

// The range colour of the map constants, over the sample stage's units.
TEST_F(PhaseChangeTest, RangeColoursFollowTheUnitsArmyAndRole) {
  const MapConstants& c = GetMapConstants();
  int warships = 0, masters = 0, others = 0;
  for (const auto& owned : stage_->GetUnits()) {
    Unit* unit = owned.get();
    const uint8_t army = Army::indexOf(unit->GetForce());
    if (army >= 6) continue;
    const float* expected = c.teamAreaColor[army];
    if (unit->IsWarship()) {
      expected = c.groupAreaColor[army];
      ++warships;
    } else if (unit->IsGroupMaster()) {
      expected = c.masterAreaColor[army];
      ++masters;
    } else {
      ++others;
    }
    EXPECT_EQ(GetUnitRangeColor(unit), expected);
    if (!unit->IsGroupMaster()) {
      const uint32_t saved = unit->state;
      unit->state = (saved & ~Unit::kStateColorModeMask) | (2u << Unit::kStateColorModeShift);
      EXPECT_EQ(GetUnitRangeColor(unit), c.raidGroupAreaColor[0]);
      unit->state = saved;
    }
  }
  EXPECT_GT(masters + warships, 0);
  EXPECT_GT(others, 0);
}

TEST_F(PhaseChangeTest, AStageNotRunningKeepsItsPhase) {
  struct Case {
    bool runner, started, decided;
  } cases[] = {{false, false, false}, {true, false, false}, {true, true, true}};
  for (const Case& c : cases) {
    runner_->SetStageStarted(c.started);
    runner_->SetStageDecided(c.decided);
    if (!c.runner) runner_->SetTypeId(TaskType::kNone);
    auto* change = new PhaseChange;
    registry_.AddTask(change, Task::kPriorityLast);
    Frame(0);
    Frame(0);
    EXPECT_FALSE(Alive(change));
    EXPECT_EQ(registry_.GetPhase(), TaskRegistry::kNoPhase);
    EXPECT_TRUE(madeBanners_.empty());
    runner_->SetTypeId(TaskType::kEventScriptExecuter);
  }
}

TEST_F(PhaseChangeTest, EndingThePlayerPhaseEarlyAsksFirst) {
  RunWholePhaseChange();
  const int32_t actable = CountActableUnits();
  ASSERT_GT(actable, 0) << "the player's units have not acted";
  for (const bool yes : {false, true}) {
    std::vector<int32_t> asked;
    PhaseFlowFactories factories = GetPhaseFlowFactories();
    factories.makeConfirmWindow = [&asked, yes](int32_t n) {
      asked.push_back(n);
      return new PhaseTestWindow(n, yes);
    };
    SetPhaseFlowFactories(std::move(factories));
    auto* change = new PhaseChange;
    registry_.AddTask(change, Task::kPriorityLast);
    for (int i = 0; i < 4; ++i) Frame(0);
    EXPECT_EQ(asked, std::vector<int32_t>{actable});
    if (!yes) {
      EXPECT_FALSE(Alive(change));
      EXPECT_EQ(registry_.GetPhase(), 0);
    } else {
      EXPECT_TRUE(Alive(change));
      EXPECT_NE(registry_.GetPhase(), 0);
    }
  }
}

// The player ends the turn: the computer's phases play (each unit ends
// its action, one a frame, while no script hook runs) and hand on to the
// next phase change, until the player's phase comes back with a new turn.
TEST_F(PhaseChangeTest, EndingTheTurnRunsTheComputerPhasesAndComesBackToThePlayer) {
  RunWholePhaseChange();
  ASSERT_EQ(registry_.GetPhase(), 0);
  for (Unit* unit : CollectPhaseUnits(0)) unit->state |= Unit::kStateFinished;
  PhaseFlowFactories factories = GetPhaseFlowFactories();
  factories.makeComputerPlayer = [this](uint8_t army) -> Task* {
    computerPlayers_.push_back(army);
    return new ComControl(false);
  };
  SetPhaseFlowFactories(std::move(factories));
  autoSaves_ = 0;

  ASSERT_TRUE(RequestPhaseEnd());
  EXPECT_FALSE(RequestPhaseEnd()) << "one phase change at a time";
  std::vector<uint8_t> phases;
  for (int round = 0; round < 6 && (phases.empty() || phases.back() != 0); ++round) {
    auto* change = static_cast<PhaseChange*>(registry_.FindTask(TaskType::kPhaseChange));
    if (change == nullptr) {
      Frame(0);
      change = static_cast<PhaseChange*>(registry_.FindTask(TaskType::kPhaseChange));
    }
    ASSERT_NE(change, nullptr) << "the computer's phase hands on (round " << round << ")";
    ASSERT_TRUE(RunUntil(change, 5));
    const uint8_t phase = registry_.GetPhase();
    phases.push_back(phase);
    Frame(PhaseChange::kSkipButton);
    ASSERT_TRUE(RunUntil(change, 8));
    runner_->FinishHook();
    ASSERT_TRUE(RunUntil(change, -1));
    if (phase == 0) break;
    auto* computer = dynamic_cast<ComControl*>(registry_.FindTask(TaskType::kComControl));
    ASSERT_NE(computer, nullptr);
    const std::vector<Unit*> acting = CollectPhaseUnits(phase);
    ASSERT_FALSE(acting.empty());
    // While a script hook runs nobody acts.
    runner_->StartHookWithArg("BeforeBattle", 0);
    Frame(0);
    Frame(0);
    for (const Unit* unit : acting) EXPECT_EQ(unit->state & Unit::kStateFinished, 0u);
    runner_->FinishHook();
    for (size_t done = 1; done <= acting.size(); ++done) {
      Frame(0);
      size_t finished = 0;
      for (const Unit* unit : acting) finished += (unit->state & Unit::kStateFinished) != 0;
      EXPECT_EQ(finished, done) << "one unit a frame";
    }
    EXPECT_EQ(registry_.FindTask(TaskType::kPhaseChange), nullptr);
    Frame(0);
    EXPECT_FALSE(registry_.IsTaskAlive(computer)) << "the turn is over";
    EXPECT_NE(registry_.FindTask(TaskType::kPhaseChange), nullptr);
  }
  ASSERT_FALSE(phases.empty());
  EXPECT_EQ(phases.back(), 0) << "back to the player";
  EXPECT_GE(phases.size(), 2u) << "through a computer phase";
  EXPECT_EQ(computerPlayers_.size(), phases.size() - 1);
  EXPECT_EQ(stage_->GetTurn(), 2);
  EXPECT_EQ(autoSaves_, 1) << "the new player phase saves";
  for (const auto& unit : stage_->GetUnits()) {
    EXPECT_EQ(unit->state & Unit::kStateNoAction, 0u) << "the acted marks go with the turn";
  }
}

// A computer phase whose stage is over, or that has no script runner,
// ends without handing on.
TEST_F(PhaseChangeTest, AComputerTurnOfADecidedStageEndsWithoutAPhaseChange) {
  RunWholePhaseChange();
  uint8_t phase = 1;
  while (phase < 5 && CollectPhaseUnits(phase).empty()) ++phase;
  ASSERT_LT(phase, 5);
  for (const bool decided : {true, false}) {
    SCOPED_TRACE(decided ? "decided" : "no runner");
    registry_.SetPhase(phase);
    for (Unit* unit : CollectPhaseUnits(phase)) unit->state &= ~Unit::kStateFinished;
    runner_->SetStageDecided(decided);
    if (!decided) runner_->SetTypeId(TaskType::kNone);
    auto* computer = new ComControl(false);
    registry_.AddTask(computer, Task::kPriorityLast);
    for (int i = 0; i < 40 && registry_.IsTaskAlive(computer); ++i) Frame(0);
    EXPECT_FALSE(registry_.IsTaskAlive(computer));
    EXPECT_EQ(registry_.FindTask(TaskType::kPhaseChange), nullptr);
    runner_->SetTypeId(TaskType::kEventScriptExecuter);
    runner_->SetStageDecided(false);
  }
}

// The base recovery of a new turn over the sample stage's groups, by the
// sample's recovery rows (machines 5 % HP, 10 % EN, 20 % tension; warships
// 10 % HP and EN) and the enemy warship's energy relay (10 % EN to allies
// within 3 squares): a warship recovers by its own row, a group master by
// the machines' row (its tension without the half-maximum rule), a team
// member standing on the map gets nothing, and a unit aboard its warship
// is repaired (an enemy's in full, others by 1000) and refuelled.
TEST_F(PhaseChangeTest, ANewTurnRecoversEachUnitByItsArmyRoleAndBoarding) {
  struct Case {
    const char* label;
    bool aboard;
    int32_t maxHp, maxEn;
    int32_t hp, en;
    uint16_t mp;
    int32_t hpAfter, enAfter;
    uint16_t mpAfter;
  } cases[] = {
      // 10 % of 19100 HP and 306 EN (31); the reactor's 10 EN is not paid
      // in turn 1, and the relay does not feed its own warship.
      {"EnemyWS", false, 19100, 306, 1000, 100, 100, 2910, 131, 100},
      // 5 % of 2980 HP (149), 10 % of 102 EN (10) and 10 more by the relay,
      // tension 100 + 20 % of 400.
      {"EnemyMaster", false, 2980, 102, 1000, 10, 100, 1149, 30, 180},
      // A team member: only the relay's 10 % of 101 EN.
      {"EnemyMS", false, 2890, 101, 1000, 10, 100, 1000, 20, 100},
      // Aboard: an enemy's HP and EN in full, tension up to half of 400.
      {"EnemyMS", true, 2890, 101, 1000, 10, 100, 2890, 101, 200},
      // The player's (the sample's friend group): 1000 HP, no mechanic in
      // the warship's crew slot 4; tension above half stays.
      {"FriendMS", true, 2800, 100, 1000, 10, 300, 2000, 100, 300},
      // 10 % of 15500 HP and 250 EN; the warship row gives no tension.
      {"FriendWS", false, 15500, 250, 1000, 100, 0, 2550, 125, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + (c.aboard ? " aboard" : ""));
    for (const auto& unit : stage_->GetUnits()) unit->state &= ~Unit::kStateAboard;
    Unit* unit = Labelled(c.label);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetMaxHp(), c.maxHp);
    EXPECT_EQ(unit->GetMaxEn(), c.maxEn);
    if (c.aboard) unit->state |= Unit::kStateAboard;
    unit->hp = c.hp;
    unit->en = c.en;
    unit->mp = c.mp;
    registry_.SetPhase(TaskRegistry::kNoPhase);
    RunWholePhaseChange();
    EXPECT_EQ(unit->hp, c.hpAfter);
    EXPECT_EQ(unit->en, c.enAfter);
    EXPECT_EQ(unit->mp, c.mpAfter);
  }
}

// A turn start counts the turns of the computer's stays and half moves
// that end by turns (release kinds 2 and 3) for units on the map or
// aboard; the planner then releases them at their count. The sample's
// "EnemyMS" of the second map's record (off the map in the opening
// battle) holds its cell for two turns from the stage data.
TEST_F(PhaseChangeTest, ATurnStartCountsTheTurnsOfStaysAndHalfMovesReleasedByTurns) {
  Unit* staying = nullptr;
  for (const auto& unit : stage_->GetUnits()) {
    if (unit->settings.label == "EnemyMS" && unit->settings.mapIndex == 1) staying = unit.get();
  }
  ASSERT_NE(staying, nullptr);
  EXPECT_TRUE(staying->com.stay) << "from the stage data";
  EXPECT_EQ(staying->com.stayRelease, 3);
  EXPECT_EQ(staying->com.stayTurns, 2);
  struct Case {
    const char* label;
    uint8_t release;
    bool aboard;
    bool offTheMap;
    uint16_t counted;
  } const cases[] = {
      {"EnemyMS", 2, false, false, 2}, {"EnemyMS", 3, false, false, 2},
      {"EnemyMS", 1, false, false, 0}, {"EnemyMS", 0, false, false, 0},
      {"EnemyMS", 2, true, false, 2},  {"EnemyMaster", 2, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " release " + std::to_string(c.release) +
                 (c.aboard ? " aboard" : "") + (c.offTheMap ? " off the map" : ""));
    Unit* unit = Labelled(c.label);
    ASSERT_NE(unit, nullptr);
    const CellPos cell = unit->cell;
    unit->state &= ~Unit::kStateAboard;
    if (c.aboard) unit->state |= Unit::kStateAboard;
    if (c.offTheMap) unit->cell = {static_cast<int16_t>(unit->map->GetXMax() + 1), 0};
    unit->com.stayRelease = c.release;
    unit->com.halfMoveRelease = c.release;
    unit->com.stayCounter = 0;
    unit->com.halfMoveCounter = 0;
    for (int turn = 0; turn < 2; ++turn) {
      registry_.SetPhase(TaskRegistry::kNoPhase);
      RunWholePhaseChange();
    }
    EXPECT_EQ(unit->com.stayCounter, c.counted);
    EXPECT_EQ(unit->com.halfMoveCounter, c.counted);
    unit->cell = cell;
    unit->state &= ~Unit::kStateAboard;
  }
}

// Who a turn start takes and in which order: the current map's units
// first, each the nearest to the one before from the cursor's cell; units
// out of the turn (no HP left) lose their extra abilities, the others only
// those that last one turn.
TEST_F(PhaseChangeTest, ATurnStartTakesTheLivingUnitsNearestFirstFromTheCursor) {
  Map* first = stage_->GetMap(0);
  ASSERT_EQ(stage_->GetCurrentMap(), first);
  auto labels = [this, first]() {
    std::vector<std::string> out;
    bool otherMap = false;
    for (const Unit* unit : CollectTurnStartUnits(*stage_)) {
      if (unit->map != first) {
        otherMap = true;
        continue;
      }
      EXPECT_FALSE(otherMap) << "the current map's units come first";
      out.push_back(unit->settings.label);
    }
    return out;
  };
  // From (0, 0): EnemyWS at 6 cells, EnemyMaster 2 from it, EnemyMS 1, the
  // guest 5, its team member 2, FriendWS 6, FriendMS 1.
  first->GetCursor()->SetCell(CellPos{0, 0});
  EXPECT_EQ(labels(), (std::vector<std::string>{"EnemyWS", "EnemyMaster", "EnemyMS", "GuestWS",
                                                "GuestMS", "FriendWS", "FriendMS"}));
  first->GetCursor()->SetCell(CellPos{2, 7});
  EXPECT_EQ(labels(), (std::vector<std::string>{"FriendWS", "FriendMS", "EnemyMaster", "EnemyMS",
                                                "EnemyWS", "GuestWS", "GuestMS"}));

  // 2120 lasts one turn, 2100 stays; a destroyed unit keeps nothing.
  Unit* master = Labelled("EnemyMaster");
  Unit* wreck = Labelled("EnemyMS");
  ASSERT_GE(master->AddExtraAbility(2120), 0);
  ASSERT_GE(master->AddExtraAbility(2100), 0);
  ASSERT_GE(wreck->AddExtraAbility(2100), 0);
  wreck->hp = 0;
  RunWholePhaseChange();
  EXPECT_FALSE(master->HasExtraAbility(2120));
  EXPECT_TRUE(master->HasExtraAbility(2100));
  EXPECT_FALSE(wreck->HasExtraAbility(2100));
  EXPECT_EQ(wreck->hp, 0) << "no recovery without HP";
}

// The turn-start effects of parts, skills and supporters, summed and
// capped, and the per-turn EN of the reactor (ability 180), charged from
// turn 2 on.
TEST_F(PhaseChangeTest, TurnStartEffectsAddPartsSkillsAndSupportUpToTheCaps) {
  Unit* soldier = Labelled("FriendMS");  // the player's, 2800 HP, 100 EN
  Unit* ship = Labelled("FriendWS");     // one cell from the soldier
  Unit* enemyShip = Labelled("EnemyWS");
  ASSERT_TRUE(soldier != nullptr && ship != nullptr && enemyShip != nullptr);
  auto fit = [](Unit* unit, uint16_t id) {
    Military::OptionPart* part = unit->GetUnitRecord()->pool()->allocOptionPart();
    part->spec = Database::FindAbilitySpec(id);
    part->flags |= Military::kInUse;
    unit->GetUnitRecord()->fitOptionPart(part, 0);
    ASSERT_NE(unit->FindPartByAbility(id), nullptr) << id;
  };
  // The repair kit: 10 % HP and a flat 5 EN; the relay on the warship:
  // 10 % HP to units within 3 cells.
  ASSERT_NO_FATAL_FAILURE(fit(soldier, 1110));
  ASSERT_NO_FATAL_FAILURE(fit(ship, 1100));
  soldier->hp = 100;
  soldier->en = 0;
  enemyShip->en = 100;
  RunWholePhaseChange();
  // 280 + 280 HP, 5 EN (the base recovery gives a team member nothing).
  EXPECT_EQ(soldier->hp, 660);
  EXPECT_EQ(soldier->en, 5);
  // The reactor is in force from turn 1, paid from turn 2: 10 % of 306 EN
  // (31) each turn, 10 less in turn 2.
  EXPECT_EQ(enemyShip->en, 131);
  EXPECT_NE(enemyShip->state & TurnStart::kStateEnCostPaid, 0u);
  // The pilot's Second Wind (4110): twice Martial + Shot + Defense + Awake
  // + Response (400 for this pilot) in HP, a tenth of that in EN: 1360 HP,
  // within the cap of 50 % of 2800; 85 EN, capped at 50 % of 100.
  const Military::Character* pilot = soldier->GetCharacter(0);
  ASSERT_NE(pilot, nullptr);
  ASSERT_EQ(pilot->getStat(0) + pilot->getStat(1) + pilot->getStat(2) + pilot->getStat(3) +
                pilot->getStat(4),
            400);
  ASSERT_TRUE(soldier->GetCharacter(0)->equipAbility(TurnStart::kSkillOwnStats));
  soldier->hp = 100;
  soldier->en = 0;
  registry_.SetPhase(TaskRegistry::kNoPhase);
  RunWholePhaseChange();
  ASSERT_EQ(stage_->GetTurn(), 2);
  EXPECT_EQ(soldier->hp, 1460);
  EXPECT_EQ(soldier->en, 50);
  EXPECT_EQ(enemyShip->en, 152);
}

// What the player sees of a turn start, by the map-animation option: a
// cursor move to each unit shown and its recovery effect (normal, fast),
// or a single cursor move and the effects of the first map shown one
// after another (off). Units aboard show nothing.
TEST_F(PhaseChangeTest, TheRecoveryIsShownUnitByUnitByTheMapAnimationOption) {
  std::vector<std::string> shown;
  std::vector<float> cursorTimes;
  uint8_t animation = 0;
  PhaseFlowFactories factories = GetPhaseFlowFactories();
  factories.readOption = [&animation](int index) -> uint8_t {
    return index == RecoveryEffects::kOptionMapAnimation ? animation : 0;
  };
  factories.effectName = [&shown](int32_t id) {
    shown.push_back(std::to_string(id));
    return std::string();
  };
  factories.makeCursorMove = [&shown, &cursorTimes](const Unit* unit, float seconds) -> Task* {
    shown.push_back(unit->settings.label);
    cursorTimes.push_back(seconds);
    return new PhaseTestQuickSave;  // a task that is done at once
  };
  SetPhaseFlowFactories(std::move(factories));
  Labelled("FriendMS")->state |= Unit::kStateAboard;
  struct Case {
    uint8_t animation;
    std::vector<std::string> shown;
    float cursorTime;
  } cases[] = {
      // The relay's EN to the enemy master and team member (nearest first
      // from the cursor).
      {0, {"EnemyMaster", "10036", "EnemyMS", "10036"}, -1.0f},
      {1, {"EnemyMaster", "10036", "EnemyMS", "10036"}, 0.1f},
      {2, {"EnemyMaster", "10036", "10036"}, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.animation));
    animation = c.animation;
    shown.clear();
    cursorTimes.clear();
    for (const char* label : {"EnemyMaster", "EnemyMS"}) Labelled(label)->en = 0;
    registry_.SetPhase(TaskRegistry::kNoPhase);
    stage_->GetMap(0)->GetCursor()->SetCell(CellPos{5, 3});
    RunWholePhaseChange();
    EXPECT_EQ(shown, c.shown);
    for (const float t : cursorTimes) EXPECT_FLOAT_EQ(t, c.cursorTime);
  }
}

// Besides its effect, a unit's shown recovery slides a bar from the value
// before to the value after (fast: at twice the speed); with the map
// animation off there are no bars.
TEST_F(PhaseChangeTest, TheRecoveryShowsABarFromTheOldValueToTheNew) {
  Unit* master = Labelled("EnemyMaster");
  const int32_t maxEn = master->GetMaxEn();
  ASSERT_GT(maxEn, 0);
  struct Case {
    uint8_t animation;
    size_t bars;
    float speed;
  };
  for (const Case& c : {Case{0, 1, 1.0f}, Case{1, 1, 2.0f}, Case{2, 0, 0.0f}}) {
    SCOPED_TRACE(int(c.animation));
    master->en = 0;
    const std::vector<Unit*> units = CollectTurnStartUnits(*stage_);
    const TurnStartSupport support = BuildSupportLists(units);
    SimpleTaskManager parent(TaskType::kNone, false, -1.0f);
    RecoveryPresentation presentation(&parent, c.animation);
    const TurnStartEffects effects = ApplyTurnStartEffects(*master, support, 2);
    ASSERT_GT(master->en, 0) << "the relay's EN";
    presentation.Show(*master, effects);
    presentation.Finish();
    std::vector<AnimateHpBar*> bars;
    for (size_t i = 0; i < parent.GetPendingCount(); ++i) {
      if (auto* bar = dynamic_cast<AnimateHpBar*>(parent.GetPending(i))) bars.push_back(bar);
    }
    TaskParam frame;
    Input::ButtonState buttons{};
    Input::MouseState mouse{};
    frame.buttons = &buttons;
    frame.mouse = &mouse;
    frame.deltaTime = 0.1f;
    // The presentation's tasks go with their parent.
    struct TerminateAtEnd {
      SimpleTaskManager& parent;
      const TaskParam& frame;
      ~TerminateAtEnd() { parent.Terminate(frame); }
    } terminate{parent, frame};
    ASSERT_EQ(bars.size(), c.bars);
    if (bars.empty()) continue;
    EXPECT_EQ(bars[0]->GetKind(), AnimateHpBar::kEn);
    EXPECT_FLOAT_EQ(bars[0]->GetStartRatio(), 0.0f) << "from the EN before";
    EXPECT_FLOAT_EQ(bars[0]->GetEndRatio(),
                    static_cast<float>(master->en) / static_cast<float>(maxEn));
    bars[0]->Update(frame);
    EXPECT_FLOAT_EQ(bars[0]->GetRatio(),
                    bars[0]->GetEndRatio() * c.speed * 0.1f / AnimateHpBar::kSlideTime);
  }
}

}  // namespace
}  // namespace TMap
