#include "common/source/module/tmap/playerturn/motion/moveunit.h"
#include "common/source/module/flow/testsupport/screenframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/testsupport/listbytes.h"

namespace TMap {
namespace {

constexpr float kMoveFrame = 1.0f / 60.0f;
constexpr auto kMoveWaitLimit = std::chrono::seconds(60);

// Two player units on a 10 x 6 sample plain, the mover at (1, 1), a
// bystander at (8, 5); the movement tasks run in a registry of the test's
// own, one pass and one update of the map's objects per frame.
class MoveUnitTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    Rebuild();
    registry_.SetPhase(0);
  }
  void TearDown() override {
    SetPhaseFlowFactories({});
    MoveStageTest::TearDown();
  }
  // A fresh stage: the mover at (1, 1), the bystander at (8, 5).
  void Rebuild() {
    const std::vector<std::vector<uint16_t>> cells(6,
                                                   std::vector<uint16_t>(10, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells,
                            {{0, true, false, MoveTest::kPlayerUnit, 1, 1, "P"},
                             {0, true, false, MoveTest::kPlayerUnit, 8, 5, "Q"}}),
              nullptr);
    map_ = world_->GetMap();
    unit_ = world_->Labelled("P");
    other_ = world_->Labelled("Q");
    ASSERT_NE(unit_, nullptr);
  }
  static void SetAnimationOption(uint8_t value) {
    PhaseFlowFactories factories;
    factories.readOption = [value](int index) -> uint8_t { return index == 12 ? value : 0; };
    SetPhaseFlowFactories(factories);
  }
  // Frames until the task is gone; -1 when it never ends. `watch` runs
  // each frame while it lives.
  template <typename Watch>
  int RunMove(Task* task, Watch watch) {
    registry_.AddTask(task, Task::kPriorityLast);
    Input::ButtonState buttons{};
    Input::MouseState mouse{};
    const TaskParam param{&buttons, &mouse, kMoveFrame, 0};
    int frames = 0;
    bool ended = false;
    testsupport::RunFramesUntil(
        [&] { return ended; },
        [&] {
          RunStageFrame(param);
          ++frames;
          if (!registry_.IsTaskAlive(task)) {
            registry_.RunPass(param);  // the ended task is reaped (its Terminate runs)
            ended = true;
            return;
          }
          watch();
        },
        kMoveWaitLimit);
    return ended ? frames : -1;
  }

  Unit* unit_ = nullptr;
  Unit* other_ = nullptr;
};

TEST_F(MoveUnitTest, APathIsFollowedCellByCellAsTheAnimationOptionSays) {
  // The route (1, 1) -> (4, 1) -> (4, 3), listed from the destination.
  const std::vector<CellPos> path = {{4, 3}, {4, 1}, {1, 1}};
  struct Case {
    uint8_t option;
    bool animated;
    int minFrames;  // at 1/60 s: 5 cells of 0.075 s, halved when fast
    int maxFrames;
  } cases[] = {{0, true, 22, 32}, {1, true, 11, 20}, {2, false, 1, 4}, {3, true, 11, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.option));
    Rebuild();
    SetAnimationOption(c.option);
    unit_->direction = 0;
    std::vector<CellPos> seen;
    const int frames = RunMove(new NormalMoveUnit(unit_, path, {}, 1.0f, true, true), [&] {
      EXPECT_EQ(unit_->cell, (CellPos{1, 1})) << "the unit keeps its cell while it glides";
      const CellPos at{
          static_cast<int16_t>(1 + std::lround(unit_->cellOffset[0] / kStageGridSize)),
          static_cast<int16_t>(1 + std::lround(unit_->cellOffset[1] / kStageGridSize))};
      if (seen.empty() || seen.back() != at) seen.push_back(at);
    });
    EXPECT_GE(frames, c.minFrames);
    EXPECT_LE(frames, c.maxFrames);
    EXPECT_EQ(unit_->cell, (CellPos{4, 3}));
    EXPECT_EQ(map_->GetCellAt(4, 3)->occupant, unit_);
    EXPECT_EQ(map_->GetCellAt(1, 1)->occupant, nullptr);
    EXPECT_EQ(unit_->cellOffset[0], 0.0f);
    EXPECT_EQ(unit_->direction, 2) << "faces the last step";
    EXPECT_EQ(unit_->drawFlags & Unit::kDrawNoSpark, 0) << "the spark is back";
    if (c.animated) {
      const std::vector<CellPos> cellByCell = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}};
      EXPECT_EQ(seen, cellByCell);
    }
  }
}

TEST_F(MoveUnitTest, AStraightMoveFadesTheOthersAndBringsThemBack) {
  float lowest = 1.0f;
  const int frames = RunMove(new StraightMoveUnit(unit_, {5, 4}), [&] {
    lowest = std::min(lowest, other_->pieceColor[3]);
    EXPECT_EQ(unit_->pieceColor[3], 1.0f) << "the mover stays opaque";
  });
  ASSERT_GT(frames, 0);
  EXPECT_LT(lowest, 0.05f);
  EXPECT_EQ(other_->pieceColor[3], 1.0f);
  EXPECT_EQ(unit_->cell, (CellPos{5, 4}));
  EXPECT_EQ(unit_->cellOffset[0], 0.0f);
  EXPECT_EQ(unit_->cellOffset[1], 0.0f);
}

TEST_F(MoveUnitTest, AWarpHidesTheUnitPausesAndShowsItAtTheDestination) {
  // The effect list names the warp effect; its package is not in the
  // sample data, so each effect ends at once as failed.
  TMapTest::ListBytes list;
  list.Magic("TMEL").U32(1).U32(WarpMoveUnit::kWarpEffect).Text("warp").U32(0);
  EffectList effects;
  ASSERT_TRUE(effects.ReadEffectList(list.Data(), list.Size()));
  SetMapEffectList(&effects);
  struct Case {
    uint8_t option;
    bool hides;
    int minFrames;
  } cases[] = {{0, true, 12}, {1, true, 6}, {2, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.option));
    Rebuild();
    SetAnimationOption(c.option);
    unit_->direction = 1;
    bool hidden = false;
    int effectsSeen = 0;
    const int frames = RunMove(new WarpMoveUnit(unit_, {2, 4}), [&] {
      hidden = hidden || (unit_->drawFlags & Unit::kDrawVisible) == 0;
      for (const Task* t : registry_.GetLiveTasks()) {
        effectsSeen += dynamic_cast<const EffectPlayer*>(t) != nullptr ? 1 : 0;
      }
    });
    ASSERT_GT(frames, 0);
    EXPECT_GE(frames, c.minFrames) << "the pause between the two effects";
    EXPECT_EQ(hidden, c.hides);
    EXPECT_EQ(effectsSeen > 0, c.hides) << "no effects with the animations off";
    EXPECT_EQ(unit_->cell, (CellPos{2, 4}));
    EXPECT_EQ(unit_->direction, 2) << "it faces down, the longer way it went";
    EXPECT_NE(unit_->drawFlags & Unit::kDrawVisible, 0);
    EXPECT_EQ(unit_->cellOffset, (std::array<float, 2>{0.0f, 0.0f}));
  }
  SetMapEffectList(nullptr);
}

}  // namespace
}  // namespace TMap
