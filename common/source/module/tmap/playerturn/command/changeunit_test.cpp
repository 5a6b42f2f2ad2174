#include "common/source/module/tmap/playerturn/command/changeunit.h"
#include "common/source/module/flow/testsupport/screenframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"

namespace TMap {
namespace {

constexpr float kChangeFrame = 1.0f / 60.0f;
constexpr auto kChangeWaitLimit = std::chrono::seconds(60);
constexpr const char* kZero = "G1300U00100";
constexpr const char* kZeroCustom = "G1300U00200";

// Vanguard changes into a Sentinel by kind 16 (the booster,
// ability 20) and by kind 19 (ability 250).
class ChangeUnitTest : public MoveTest::MoveStageTest {
 protected:
  static void SetUpTestSuite() {
    PrepareWorld(
        "unit(src, 'G1300U00100')['abilities'] += [20, 250]\n"
        "src['machine_abilities'].append({'id': 250, 'name': 'Awakening', 'always': False, "
        "'description': {'text': 'Awakens.', 'condition': 0}})\n"
        "src['machine_conversions'] += [['G1300U00100', 'G1300U00200', 16], "
        "['G1300U00100', 'G1300U00200', 19]]\n");
  }
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<std::vector<uint16_t>> cells(8,
                                                   std::vector<uint16_t>(10, MoveTest::kPlainCell));
    ASSERT_NE(
        world_->Build(2, cells,
                      {{0, true, false, kZero, 2, 2, "A"}, {0, true, false, kZero, 6, 5, "B"}}),
        nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
  }
  void TearDown() override {
    MapControllerOperation::ClearCommandTaskFactories();
    MoveStageTest::TearDown();
  }

  // The piece's alpha of each frame until the task is gone, and the frame
  // the machine became the custom form (-1 never).
  struct Run {
    std::vector<float> alpha;
    int switchedAt = -1;
  };
  Run RunChange(Task* change, Unit* unit) {
    Run run;
    int frame = 0;
    testsupport::RunFramesUntil([&] { return !registry_.HoldsTask(change); },
                                [&] {
                                  RunStageFrame(TaskParam{&buttons_, &mouse_, kChangeFrame, 0});
                                  run.alpha.push_back(unit->pieceColor[3]);
                                  if (run.switchedAt < 0 && IsCustom(unit)) run.switchedAt = frame;
                                  ++frame;
                                },
                                kChangeWaitLimit);
    EXPECT_FALSE(registry_.HoldsTask(change)) << "the change ends";
    return run;
  }
  static bool IsCustom(const Unit* unit) {
    return Database::formatSpecId(unit->GetUnitRecord()->getSpecId()) == kZeroCustom;
  }
};

TEST_F(ChangeUnitTest, TheTransformCommandFadesOutSwitchesAndFadesIn) {
  Unit* a = world_->Labelled("A");
  ASSERT_NE(a, nullptr);
  UnitCommandList menu;
  ASSERT_TRUE(BuildUnitCommandList(0, a, UnitCommandFacts{}, UnitCommandServices(), false, false,
                                   false, false, &menu));
  ASSERT_TRUE(menu.Has(UnitCommand::kTransform));

  ChangeUnit::InstallCommandTasks();
  auto* input = new MapControllerOperation(TaskType::kNone);
  registry_.AddTask(input, Task::kPriorityLast);
  registry_.MergeNewTasks();
  input->OnCommandDecide(nullptr, UnitCommand::kTransform, a, 0);
  registry_.MergeNewTasks();
  ChangeUnit* change = nullptr;
  for (Task* t : registry_.GetLiveTasks()) {
    if (auto* c = dynamic_cast<ChangeUnit*>(t)) change = c;
  }
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->GetKind(), 16);
  const Run run = RunChange(change, a);
  ASSERT_GE(run.switchedAt, 0) << "the machine switched";
  const auto low = std::min_element(run.alpha.begin(), run.alpha.end());
  EXPECT_LT(*low, 0.1f) << "faded out";
  EXPECT_LE(low - run.alpha.begin(), run.switchedAt) << "out before the switch";
  const float after = *std::max_element(run.alpha.begin() + run.switchedAt, run.alpha.end());
  EXPECT_GT(after, 0.9f) << "faded back in";
  // 0.1 s out, 0.1 s wait and 0.15 s in.
  EXPECT_GE(run.alpha.size() * kChangeFrame, 0.34f);
  EXPECT_EQ(a->pieceColor, (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST_F(ChangeUnitTest, AHeldHoldKindWaitsThenSwitchesWithoutFading) {
  Unit* b = world_->Labelled("B");
  ASSERT_NE(b, nullptr);
  auto* change = new ChangeUnit(b, ChangeUnit::kKindHold);
  change->SetHeld(true);
  registry_.AddTask(change, Task::kPriorityLast);
  for (int i = 0; i < 120; ++i) RunStageFrame(TaskParam{&buttons_, &mouse_, kChangeFrame, 0});
  EXPECT_EQ(change->GetPhase(), ChangeUnit::kStartFade) << "held before the fade";
  EXPECT_FALSE(IsCustom(b));
  change->SetHeld(false);
  const Run run = RunChange(change, b);
  ASSERT_GE(run.switchedAt, 0);
  EXPECT_NEAR(run.switchedAt * kChangeFrame, ChangeUnit::kHoldSeconds, 0.1f);
  EXPECT_EQ(*std::min_element(run.alpha.begin(), run.alpha.end()), 1.0f) << "no fade";

  // Aboard its warship a unit switches at once.
  Unit* a = world_->Labelled("A");
  a->state |= Unit::kStateAboard;
  auto* aboard = new ChangeUnit(a, 16);
  registry_.AddTask(aboard, Task::kPriorityLast);
  RunStageFrame(TaskParam{&buttons_, &mouse_, kChangeFrame, 0});
  RunStageFrame(TaskParam{&buttons_, &mouse_, kChangeFrame, 0});
  EXPECT_TRUE(IsCustom(a));
  EXPECT_FALSE(registry_.HoldsTask(aboard));
}

}  // namespace
}  // namespace TMap
