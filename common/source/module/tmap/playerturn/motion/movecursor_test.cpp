#include "common/source/module/tmap/playerturn/motion/movecursor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/system/task/testsupport/frametime.h"

namespace TMap {
namespace {

using TaskTest::kFrame;
constexpr auto kWaitLimit = std::chrono::seconds(30);

// A player unit at (3, 2) of a 24 x 6 sample plain with the cursor at
// (1, 1); the cursor moves run in the fixture's registry, one pass and one
// update of the map's objects per frame.
class MoveCursorTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<std::vector<uint16_t>> cells(6,
                                                   std::vector<uint16_t>(24, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells, {{0, true, false, MoveTest::kPlayerUnit, 3, 2, "P"}}),
              nullptr);
    map_ = world_->GetMap();
    unit_ = world_->Labelled("P");
    ASSERT_NE(unit_, nullptr);
    map_->SetCursorCell({1, 1});
  }
  // Frames until the task is gone (1 when it ended on its first frame);
  // -1 when it has not ended within 30 seconds of wall time. `watch` runs each frame while it
  // lives.
  template <typename Watch>
  int Run(MoveCursor* task, Watch watch) {
    registry_.AddTask(task, Task::kPriorityLast);
    Input::ButtonState buttons{};
    Input::MouseState mouse{};
    const TaskParam param{&buttons, &mouse, kFrame, 0};
    int frames = 0;
    bool ended = false;
    testsupport::RunFramesUntil([&] { return ended; },
                                [&] {
                                  RunStageFrame(param);
                                  ++frames;
                                  // By its id: a task ended in its first pass is already reaped.
                                  if (registry_.FindTask(MoveCursor::kTypeId) == nullptr) {
                                    registry_.RunPass(param);
                                    ended = true;
                                    return;
                                  }
                                  watch();
                                },
                                kWaitLimit);
    return ended ? frames : -1;
  }
  int Run(MoveCursor* task) {
    return Run(task, [] {});
  }

  Unit* unit_ = nullptr;
};

TEST_F(MoveCursorTest, TheDurationFollowsTheDistanceAsAsked) {
  struct Case {
    const char* what;
    CellPos target;
    float duration;
    bool scale;
    float seconds;
  } cases[] = {
      {"a negative duration nine cells away", {10, 1}, -1.0f, false, 0.325f},
      {"a negative duration to a neighbour", {2, 1}, -1.0f, false, 0.125f},
      {"scaled by distance, 18 cells across", {19, 1}, 5.0f, true, 1.0f},
      {"scaled by distance, 3 by 4 cells", {4, 5}, 5.0f, true, 5.0f / 18.0f},
      {"as given", {6, 1}, 0.2f, false, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    map_->SetCursorCell({1, 1});
    auto* move = new MoveCursor(c.target, c.duration, false, c.scale, map_);
    float seen = 0.0f;
    bool focused = true;
    const int frames = Run(move, [&] {
      seen = move->GetDuration();
      focused = focused && registry_.GetFocusTask() == move;
    });
    EXPECT_NEAR(seen, c.seconds, 1e-5f);
    EXPECT_TRUE(focused) << "the move holds the input focus while it runs";
    EXPECT_EQ(map_->GetCursorCell(), c.target);
    // The task waits for the cursor's animated move, a frame or two around.
    const float lived = static_cast<float>(frames) * kFrame;
    EXPECT_GE(lived, c.seconds - 2 * kFrame);
    EXPECT_LE(lived, c.seconds + 4 * kFrame);
  }
}

TEST_F(MoveCursorTest, NothingToDoOrAJumpEndsOnTheFirstFrame) {
  // Already there, no flags: nothing happens.
  EXPECT_EQ(Run(new MoveCursor(CellPos{1, 1}, 0.5f, false, false, map_)), 1);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{1, 1}));
  // No duration: the cursor jumps.
  EXPECT_EQ(Run(new MoveCursor(CellPos{7, 4}, 0.0f, false, false, map_)), 1);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{7, 4}));
  EXPECT_TRUE(map_->IsCursorIdle(false));
  // Without a map (no stage among the tasks, none given) the task ends.
  EXPECT_EQ(Run(new MoveCursor(CellPos{2, 2}, 0.5f, false, false)), 1);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{7, 4}));
}

TEST_F(MoveCursorTest, AUnitIsFoundOnItsOwnMapAfterTheWait) {
  // Switching to the unit's map: the cursor waits there, then moves.
  constexpr float kWait = 0.25f;
  int movedAt = 0;
  int frame = 0;
  auto* move = new MoveCursor(unit_, 0.1f, false, false, true, kWait);
  const int frames = Run(move, [&] {
    ++frame;
    if (movedAt == 0 && map_->GetCursorCell() != CellPos{1, 1}) movedAt = frame;
  });
  EXPECT_EQ(map_->GetCursorCell(), unit_->cell);
  EXPECT_GE(static_cast<float>(movedAt) * kFrame, kWait - 2 * kFrame) << "the wait came first";
  EXPECT_GT(frames, movedAt);
}

// The stage deletes the unit after the move to it was made: before the
// move is handed to the registry (a creator holding it as a later step) or
// after, but before its first frame. Either way it ends without reading the
// unit and the cursor stays.
TEST_F(MoveCursorTest, AMoveToAUnitDeletedBeforeItStartsEndsInPlace) {
  for (const bool handedOver : {false, true}) {
    SCOPED_TRACE(handedOver);
    if (unit_ == nullptr) {
      ASSERT_NE(world_->Build(2,
                              std::vector<std::vector<uint16_t>>(
                                  6, std::vector<uint16_t>(24, MoveTest::kPlainCell)),
                              {{0, true, false, MoveTest::kPlayerUnit, 3, 2, "P"}}),
                nullptr);
      map_ = world_->GetMap();
      unit_ = world_->Labelled("P");
      ASSERT_NE(unit_, nullptr);
      map_->SetCursorCell({1, 1});
    }
    auto* move = new MoveCursor(unit_, 0.1f, false, false, true, 0.0f);
    if (handedOver) registry_.AddTask(move, Task::kPriorityLast);
    ASSERT_TRUE(world_->GetStage()->RemoveUnit(unit_));
    unit_ = nullptr;
    EXPECT_EQ(move->GetState(), Task::kEnded);
    EXPECT_EQ(Run(move), 1);
    EXPECT_EQ(map_->GetCursorCell(), (CellPos{1, 1}));
  }
}

}  // namespace
}  // namespace TMap
