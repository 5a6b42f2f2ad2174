#include "common/source/module/tmap/playerturn/command/irradiateability.h"
#include "common/source/module/flow/testsupport/screenframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/scatterability.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/select/selectsupportunit.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/view/range/animatedarearenderer.h"

namespace TMap {
namespace {

constexpr float kAbilityFrame = 1.0f / 60.0f;
constexpr auto kAbilityWaitLimit = std::chrono::seconds(60);
// A second ability of the warship: irradiation by a flat 20 EN, and a
// scatter that is not ability 120 (no effect, no cost).
constexpr uint16_t kFlatAbility = 721;
constexpr uint32_t kPrimaryPointer = 0x1;
// A group's units count only when crewed.
constexpr const char* kCrew = "G0880N09100";
constexpr uint32_t kSecondaryPointer = 0x2;

// Stands in for the map's stage task where only its presence is asked.
class StagePresence final : public Task {
 public:
  StagePresence() : Task(TaskType::kStage, false) {}
  void Update(const TaskParam& param) override { (void)param; }
};

// The player's warship W (EN irradiation 720 over 3 cells, scatter 120
// over 2 cells for 10 EN, and the flat ability 721) heads a group with
// the EN receivers (Lancers, ability 730) A beside it, B exactly 3 cells
// away and F one cell farther, and P without the receiver ability; E is an
// opponent's receiver.
class AbilityCommandTest : public MoveTest::MoveStageTest {
 protected:
  static void SetUpTestSuite() {
    PrepareWorld(
        "src['machine_abilities'].append({'id': 721, 'name': 'Flat Relay', 'always': True, "
        "'description': {'value': 1020, 'range': 3}})\n"
        "unit(src, 'G1300W00100')['abilities'].append(721)");
  }
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<std::vector<uint16_t>> cells(8,
                                                   std::vector<uint16_t>(16, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells,
                            {{0, true, false, MoveTest::kPlayerShip, 2, 3, "W", kCrew},
                             {0, false, true, MoveTest::kEnemyUnit, 2, 5, "A", kCrew},
                             {0, false, false, MoveTest::kEnemyUnit, 5, 3, "B", kCrew},
                             {0, false, false, MoveTest::kEnemyUnit, 6, 3, "F", kCrew},
                             {0, false, false, MoveTest::kPlayerUnit, 3, 6, "P", kCrew},
                             {3, true, false, MoveTest::kEnemyUnit, 10, 6, "E", kCrew}}),
              nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    // The running map's maps are enabled; receivers stand on one.
    map_->SetEnabled(true);
    for (const char* label : {"W", "A", "B", "F", "P", "E"}) {
      units_[label[0]] = world_->Labelled(label);
      ASSERT_NE(units_[label[0]], nullptr) << label;
    }
  }
  void TearDown() override {
    MapControllerOperation::ClearCommandTaskFactories();
    MoveStageTest::TearDown();
  }
  void Frame(uint32_t pressed = 0, uint32_t pointerReleased = 0) {
    buttons_ = {};
    buttons_.triggered = buttons_.held = pressed;
    mouse_ = {};
    mouse_.released = pointerReleased;
    RunStageFrame(TaskParam{&buttons_, &mouse_, kAbilityFrame, 0});
  }
  // Frames until `done`, within the wall-time bound.
  template <typename Done>
  bool FramesUntil(Done done) {
    return testsupport::RunFramesUntil(
        done, [this] { Frame(); }, kAbilityWaitLimit);
  }
  bool Alive(const Task* task) const { return registry_.IsTaskAlive(task); }

  std::map<char, Unit*> units_;
};

TEST_F(AbilityCommandTest, ReceiversAreTheGroupsPlacedReceiversWithinReachAndGetTheirShare) {
  Unit* w = units_['W'];
  // Without the map's stage there is no receiver.
  EXPECT_TRUE(IrradiateAbility::CollectReceivers(w).empty());
  registry_.AddTask(new StagePresence, Task::kPriorityLast);
  registry_.MergeNewTasks();
  std::vector<Unit*> receivers = IrradiateAbility::CollectReceivers(w);
  std::sort(receivers.begin(), receivers.end());
  std::vector<Unit*> expected{units_['A'], units_['B'], units_['F']};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(receivers, expected) << "not the giver, P (no receiver ability) nor E (not its group)";

  // A receiver exactly at the reach stays; one cell farther is dropped.
  ASSERT_EQ(MeasureUnitDistance(w, units_['B'], true, nullptr), 3);
  ASSERT_EQ(MeasureUnitDistance(w, units_['F'], true, nullptr), 4);
  IrradiateAbility::KeepWithinReach(*w, 3, &receivers);
  EXPECT_EQ(std::count(receivers.begin(), receivers.end(), units_['B']), 1);
  EXPECT_EQ(std::count(receivers.begin(), receivers.end(), units_['F']), 0);
  EXPECT_EQ(std::count(receivers.begin(), receivers.end(), units_['A']), 1);

  // A percentage of the receiver's maximum EN, or above 1000 a flat amount.
  const Unit& a = *units_['A'];
  ASSERT_GT(a.GetMaxEn(), 0);
  const struct {
    uint16_t ability;
    int32_t amount;
  } cases[] = {{IrradiateAbility::kAbilityId, a.GetMaxEn() / 2}, {kFlatAbility, 20}};
  for (const auto& c : cases) {
    EXPECT_EQ(IrradiateAbility::ComputeAmount(*w, c.ability, a), c.amount) << c.ability;
  }

  // The menu offers both commands to W, neither to P; the scatter's cost
  // is its number.
  const struct {
    char unit;
    bool offered;
  } menus[] = {{'W', true}, {'P', false}};
  for (const auto& m : menus) {
    UnitCommandList list;
    ASSERT_TRUE(BuildUnitCommandList(0, units_[m.unit], UnitCommandFacts(), UnitCommandServices(),
                                     false, false, false, false, &list));
    EXPECT_EQ(list.Has(UnitCommand::kIrradiate), m.offered) << m.unit;
    EXPECT_EQ(list.Has(UnitCommand::kScatter), m.offered) << m.unit;
  }
  int32_t cost = 0;
  ASSERT_TRUE(ScatterAbility::FindScatter(*w, &cost));
  EXPECT_EQ(cost, 10);
}

TEST_F(AbilityCommandTest, AnIrradiationWithoutTheAbilityOrReceiversEndsAtOnce) {
  registry_.AddTask(new StagePresence, Task::kPriorityLast);
  IrradiateAbility::InstallCommandTask();
  const auto make = MapControllerOperation::GetCommandTaskFactory(UnitCommand::kIrradiate);
  ASSERT_NE(make, nullptr);
  // P has no irradiation; W has no receiver once they leave the map.
  Task* noAbility = make(units_['P'], nullptr, IrradiateAbility::kAbilityId);
  registry_.AddTask(noAbility, Task::kPriorityLast);
  Frame();
  EXPECT_FALSE(Alive(noAbility));
  for (char label : {'A', 'B', 'F'}) units_[label]->placement = Unit::kNotPlaced;
  Task* noReceiver = make(units_['W'], nullptr, IrradiateAbility::kAbilityId);
  registry_.AddTask(noReceiver, Task::kPriorityLast);
  Frame();
  EXPECT_FALSE(Alive(noReceiver));
  EXPECT_EQ(units_['W']->state & Unit::kStateFinished, 0u);
}

// A cancelled receiver choice ends the irradiation with nothing changed:
// no EN moves, the giver's action goes on, the range is gone and every
// unit is bright again.
TEST_F(AbilityCommandTest, ACancelledReceiverChoiceChangesNothing) {
  registry_.AddTask(new StagePresence, Task::kPriorityLast);
  IrradiateAbility::InstallCommandTask();
  const auto make = MapControllerOperation::GetCommandTaskFactory(UnitCommand::kIrradiate);
  ASSERT_NE(make, nullptr);
  Unit* w = units_['W'];
  Unit* a = units_['A'];
  a->SetEn(0);
  Task* irradiation = make(w, nullptr, IrradiateAbility::kAbilityId);
  registry_.AddTask(irradiation, Task::kPriorityLast);
  Frame();
  EXPECT_NE(a->drawFlags & Unit::kDrawBright, 0) << "a receiver is brightened";
  EXPECT_EQ(units_['P']->drawFlags & Unit::kDrawBright, 0) << "the others are dimmed";
  SelectSupportUnit* pick = nullptr;
  ASSERT_TRUE(FramesUntil([&] {
    pick = dynamic_cast<SelectSupportUnit*>(registry_.FindTask(SelectSupportUnit::kTypeId));
    return pick != nullptr && pick->HasFocus();
  }));
  std::vector<Unit*> candidates = pick->GetCandidates();
  std::sort(candidates.begin(), candidates.end());
  std::vector<Unit*> inReach{a, units_['B']};
  std::sort(inReach.begin(), inReach.end());
  EXPECT_EQ(candidates, inReach) << "F stands one cell beyond the reach";
  Frame(Input::kCancel);
  ASSERT_TRUE(FramesUntil([&] { return !Alive(irradiation); }));
  Frame();
  EXPECT_EQ(a->en, 0);
  EXPECT_EQ(w->state & Unit::kStateFinished, 0u);
  EXPECT_EQ(registry_.FindTask(IrradiateAbility::kRangeRendererType), nullptr);
  for (const auto& [label, unit] : units_) {
    EXPECT_NE(unit->drawFlags & Unit::kDrawBright, 0) << label;
  }
}

// The scatter through its command's maker and the pad or pointer: the
// range, then cancel (nothing changes) or confirm (the cost is paid and
// the area fades in, holds and fades out over 2 s, after the ability
// effect, which here never comes alive).
TEST_F(AbilityCommandTest, AScatterShowsItsRangeAndOnConfirmPaysAndSpreadsTheArea) {
  ScatterAbility::InstallCommandTask();
  const auto make = MapControllerOperation::GetCommandTaskFactory(UnitCommand::kScatter);
  ASSERT_NE(make, nullptr);
  Unit* w = units_['W'];
  const struct {
    uint16_t ability;
    bool byPointer;
    int32_t cost;
    bool fieldMark;
    int32_t help;
  } cases[] = {{ScatterAbility::kAbilityId, false, 10, true, 5351},
               {kFlatAbility, true, 0, false, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ability);
    w->state &= ~ScatterAbility::kStateFieldSpread;
    w->SetEn(w->GetMaxEn());
    const int32_t en = w->en;
    // A cancel once the range shows changes nothing.
    auto* cancelled = static_cast<ScatterAbility*>(make(w, nullptr, c.ability));
    registry_.AddTask(cancelled, Task::kPriorityLast);
    ASSERT_TRUE(FramesUntil([&] { return cancelled->GetRangeRenderer() != nullptr; }));
    int32_t help = 0;
    cancelled->GetInformationMessageId(&help, nullptr);
    EXPECT_EQ(help, c.help);
    if (c.byPointer) {
      Frame(0, kSecondaryPointer);
    } else {
      Frame(Input::kCancel);
    }
    EXPECT_FALSE(Alive(cancelled));
    EXPECT_EQ(w->en, en);

    auto* scatter = static_cast<ScatterAbility*>(make(w, nullptr, c.ability));
    registry_.AddTask(scatter, Task::kPriorityLast);
    ASSERT_TRUE(FramesUntil([&] { return scatter->GetRangeRenderer() != nullptr; }));
    if (c.byPointer) {
      Frame(0, kPrimaryPointer);
    } else {
      Frame(Input::kConfirm);
    }
    EXPECT_EQ(scatter->GetStage(), ScatterAbility::kWaitEffect);
    EXPECT_EQ(w->en, en - c.cost);
    EXPECT_EQ((w->state & ScatterAbility::kStateFieldSpread) != 0, c.fieldMark);
    ASSERT_TRUE(FramesUntil([&] { return scatter->GetScatterRenderer() != nullptr; }));
    int frames = 0;
    float peak = 0.0f;
    testsupport::RunFramesUntil([&] { return !Alive(scatter); },
                                [&] {
                                  if (scatter->GetScatterRenderer() != nullptr) {
                                    peak = std::max(peak, scatter->GetScatterRenderer()->alpha);
                                  }
                                  Frame();
                                  ++frames;
                                },
                                kAbilityWaitLimit);
    EXPECT_FALSE(Alive(scatter));
    EXPECT_FLOAT_EQ(peak, 1.0f);
    // 2 s of area at 60 frames a second.
    EXPECT_NEAR(frames, 120, 2);
  }
}

}  // namespace
}  // namespace TMap
