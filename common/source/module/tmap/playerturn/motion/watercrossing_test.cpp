// A path move that dives under the water and comes up again: each
// crossing's splash is prepared on its cell before the piece sets off,
// and the unit's layer changes as the piece passes the half-cell boundary
// before the crossing's cell, not on arrival there.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/com/action/comactions.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/motion/moveunit.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/testsupport/listbytes.h"

namespace TMap {
namespace {

constexpr float kCrossFrame = 1.0f / 60.0f;
constexpr auto kCrossWaitLimit = std::chrono::seconds(60);
constexpr uint8_t kCrossSurface = 3;
constexpr uint8_t kCrossUnderWater = 4;

// The stage script, idle: the splashes belong to moves outside a skip.
class QuietScript final : public EventScriptRunner {
 public:
  QuietScript() : EventScriptRunner(false) { SetStageStarted(true); }
  void Update(const TaskParam&) override {}
  void StartEventSkip() override {}
};

struct Splash {
  CellPos cell;
  bool paused = false;
  float offsetWhenSeen = 0.0f;
};

// The player's unit P on the surface at (1, 1) of a 10 x 6 sea (map type
// 4: air, surface and under water); the effect list names the splash,
// whose package is not in the sample data.
class WaterCrossingTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    TMapTest::ListBytes list;
    list.Magic("TMEL").U32(1).U32(NormalMoveUnit::kCrossingEffect).Text("splash").U32(0);
    ASSERT_TRUE(effects_.ReadEffectList(list.Data(), list.Size()));
    SetMapEffectList(&effects_);
    registry_.SetPhase(0);
  }
  void TearDown() override {
    SetMapEffectList(nullptr);
    SetPhaseFlowFactories({});
    MoveStageTest::TearDown();
  }
  void Rebuild() {
    const std::vector<std::vector<uint16_t>> cells(6,
                                                   std::vector<uint16_t>(10, MoveTest::kSeaCell));
    ASSERT_NE(world_->Build(4, cells, {{0, true, false, MoveTest::kPlayerUnit, 1, 1, "P"}}),
              nullptr);
    map_ = world_->GetMap();
    unit_ = world_->Labelled("P");
    ASSERT_NE(unit_, nullptr);
    unit_->ChangeTerrainLayer(kCrossSurface, true);
  }
  static void SetAnimationOption(uint8_t value) {
    PhaseFlowFactories factories;
    factories.readOption = [value](int index) -> uint8_t { return index == 12 ? value : 0; };
    SetPhaseFlowFactories(factories);
  }
  // Runs the move to its end; every frame's piece offset (x) and layer,
  // and the splashes seen.
  void Run(Task* move) {
    registry_.AddTask(move, Task::kPriorityLast);
    Input::ButtonState buttons{};
    Input::MouseState mouse{};
    testsupport::RunFramesUntil(
        [&] { return !registry_.HoldsTask(move); },
        [&] {
          RunStageFrame(TaskParam{&buttons, &mouse, kCrossFrame, 0});
          for (const auto* tasks : {&registry_.GetLiveTasks(), &registry_.GetNewTasks()}) {
            for (const Task* t : *tasks) {
              const auto* effect = dynamic_cast<const EffectPlayer*>(t);
              if (effect == nullptr || effect->GetName() != "splash") continue;
              const CellPos cell{effect->cellX, effect->cellY};
              bool known = false;
              for (const Splash& s : splashes_) known = known || s.cell == cell;
              if (!known) {
                splashes_.push_back({cell, (effect->flags & EffectPlayer::kFlagStartPaused) != 0,
                                     unit_->cellOffset[0]});
              }
            }
          }
          offsets_.push_back(unit_->cellOffset[0]);
          layers_.push_back(unit_->terrainLayer);
        },
        kCrossWaitLimit);
    EXPECT_FALSE(registry_.HoldsTask(move)) << "the move ends";
  }

  Unit* unit_ = nullptr;
  EffectList effects_;
  std::vector<Splash> splashes_;
  std::vector<float> offsets_;
  std::vector<uint8_t> layers_;
};

TEST_F(WaterCrossingTest, TheLayerChangesAtTheHalfCellAndTheSplashesWaitOnTheirCells) {
  // From (1, 1) straight to (5, 1): under water from (3, 1), up again at
  // (4, 1).
  const std::vector<CellPos> path = {{5, 1}, {1, 1}};
  const float grid = kStageGridSize;
  const std::vector<NormalMoveUnit::Crossing> crossings = {
      {1.5f * grid, kCrossUnderWater, {3, 1}, {}, false},
      {2.5f * grid, kCrossSurface, {4, 1}, {}, false}};
  struct Case {
    const char* name;
    uint8_t option;
    bool script;
    bool splashes;
  } cases[] = {
      {"animated", 0, true, true},
      {"animations off", 2, true, false},
      {"without the stage script", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry_.DestroyTasks();
    ASSERT_NO_FATAL_FAILURE(Rebuild());
    SetAnimationOption(c.option);
    if (c.script) registry_.AddTask(new QuietScript, Task::kPriorityLast);
    splashes_.clear();
    offsets_.clear();
    layers_.clear();
    Run(new NormalMoveUnit(unit_, path, crossings, 1.0f, true, true));
    EXPECT_EQ(unit_->cell, (CellPos{5, 1}));
    EXPECT_EQ(unit_->terrainLayer, kCrossSurface);
    if (!c.splashes) {
      EXPECT_TRUE(splashes_.empty());
      for (uint8_t layer : layers_) EXPECT_EQ(layer, kCrossSurface);
      continue;
    }
    ASSERT_EQ(splashes_.size(), 2u);
    for (const Splash& s : splashes_) {
      EXPECT_TRUE(s.paused) << "held until the piece gets there";
      EXPECT_LT(s.offsetWhenSeen, 1.5f * grid) << "prepared before the piece gets there";
    }
    EXPECT_EQ(splashes_[0].cell, (CellPos{3, 1}));
    EXPECT_EQ(splashes_[1].cell, (CellPos{4, 1}));
    // The first frame under water follows the first frame the piece stood
    // past the half-cell boundary, still short of the cell.
    size_t dive = 0;
    while (dive < layers_.size() && layers_[dive] != kCrossUnderWater) ++dive;
    ASSERT_LT(dive, layers_.size());
    ASSERT_GE(dive, 2u);
    EXPECT_GT(offsets_[dive - 1], 1.5f * grid);
    EXPECT_LE(offsets_[dive - 2], 1.5f * grid);
    EXPECT_LT(offsets_[dive - 1], 2.0f * grid) << "before reaching the cell";
    size_t rise = dive;
    while (rise < layers_.size() && layers_[rise] != kCrossSurface) ++rise;
    ASSERT_LT(rise, layers_.size());
    EXPECT_GT(offsets_[rise - 1], 2.5f * grid);
    EXPECT_LE(offsets_[rise - 2], 2.5f * grid);
  }
}

// A computer unit's move plans the splashes of its own route: a unit under
// water that heads for the shore sets off on a path move that carries the
// crossing where its route leaves the water.
TEST_F(WaterCrossingTest, AComputerMoveCarriesTheCrossingsOfItsRoute) {
  std::vector<std::vector<uint16_t>> cells(6, std::vector<uint16_t>(10, MoveTest::kSeaCell));
  for (auto& row : cells) {
    for (size_t x = 5; x < row.size(); ++x) row[x] = MoveTest::kPlainCell;
  }
  ASSERT_NE(world_->Build(4, cells, {{3, true, false, MoveTest::kPlayerUnit, 2, 1, "E"}}), nullptr);
  unit_ = world_->Labelled("E");
  ASSERT_NE(unit_, nullptr);
  unit_->ChangeTerrainLayer(kCrossUnderWater, true);
  registry_.AddTask(new QuietScript, Task::kPriorityLast);
  UnitMoveCalculation calculation(unit_, unit_->direction, nullptr, Unit::kLayerNone);
  for (int i = 0; i < 100 && !calculation.Step(); ++i) {
  }
  ASSERT_TRUE(calculation.IsDone());
  const CellPos shore{6, 1};
  ASSERT_NE(calculation.GetCell(shore), nullptr);
  ASSERT_TRUE(calculation.GetCell(shore)->IsStop()) << "the shore is in reach";
  ComMoveUnit move(calculation, shore, ComMoveOption{});
  move.Update();
  const NormalMoveUnit* path = nullptr;
  for (const auto* tasks : {&registry_.GetLiveTasks(), &registry_.GetNewTasks()}) {
    for (const Task* t : *tasks) {
      if (const auto* m = dynamic_cast<const NormalMoveUnit*>(t)) path = m;
    }
  }
  ASSERT_NE(path, nullptr) << "the move sets off along its route";
  ASSERT_EQ(path->GetCrossings().size(), 1u);
  EXPECT_EQ(path->GetCrossings()[0].cell, (CellPos{5, 1}));
  EXPECT_NE(path->GetCrossings()[0].layer, kCrossUnderWater);
  registry_.DestroyTasks();
}

TEST_F(WaterCrossingTest, AHeldEffectLetGoBeforeItsPackageIsInStartsPlaying) {
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  const EffectHandle held = PlayPausedMapEffectAt(NormalMoveUnit::kCrossingEffect, {3, 1});
  EffectPlayer* effect = held.Get();
  ASSERT_NE(effect, nullptr);
  EXPECT_NE(effect->flags & EffectPlayer::kFlagStartPaused, 0);
  ReleasePausedEffect(held);
  EXPECT_EQ(effect->flags & EffectPlayer::kFlagStartPaused, 0);
  // A number the list does not name gives nothing to hold.
  EXPECT_TRUE(PlayPausedMapEffectAt(1, {3, 1}).IsDone());
  ReleasePausedEffect(EffectHandle());
}

}  // namespace
}  // namespace TMap
