#include "common/source/module/tmap/playerturn/select/selectsupportunit.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"

namespace TMap {
namespace {

constexpr float kPickFrame = 1.0f / 60.0f;
constexpr int kPickFrameLimit = 300;

// Hears the pick's end as an owner does.
struct PickListener final : Task::EventListener {
  int ends = 0;
  Unit* picked = nullptr;
  bool OnTaskEnd(Task* task) override {
    ++ends;
    picked = static_cast<SelectSupportUnit*>(task)->GetPicked();
    return true;
  }
  void OnTaskRemoved(Task*) override {}
};

// Candidates A (2, 2) and B (6, 4) among three player units of a 10 x 8
// plain; X (4, 4) is not a candidate.
class SelectSupportUnitTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<std::vector<uint16_t>> cells(8,
                                                   std::vector<uint16_t>(10, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells,
                            {{0, true, false, MoveTest::kPlayerUnit, 2, 2, "A"},
                             {0, true, false, MoveTest::kPlayerUnit, 6, 4, "B"},
                             {0, true, false, MoveTest::kPlayerUnit, 4, 4, "X"}}),
              nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    a_ = world_->Labelled("A");
    b_ = world_->Labelled("B");
    x_ = world_->Labelled("X");
    map_->SetCursorCell({0, 0});
  }
  SelectSupportUnit* Start() {
    auto* pick = new SelectSupportUnit({a_, b_}, 5160, "sb10140.hqa", 0);
    pick->SetStage(world_->GetStage());
    pick->SetEventListener(&listener_);
    registry_.AddTask(pick, Task::kPriorityLast);
    Frame();
    return pick;
  }
  void Frame(uint32_t pressed = 0, uint32_t released = 0) {
    buttons_ = {};
    buttons_.triggered = pressed;
    buttons_.held = pressed;
    buttons_.released = released;
    RunStageFrame(TaskParam{&buttons_, &mouse_, kPickFrame, 0});
  }
  // Frames until the cursor has settled on its cell (a cursor move
  // added this frame starts in the next).
  void Settle() {
    Frame();
    for (int i = 0; i < kPickFrameLimit && !map_->IsCursorIdle(true); ++i) Frame();
    Frame();
  }

  Unit* a_ = nullptr;
  Unit* b_ = nullptr;
  Unit* x_ = nullptr;
  PickListener listener_;
};

TEST_F(SelectSupportUnitTest, OnlyTheMarkedCandidateIsPickedAndTheOwnerHearsIt) {
  SelectSupportUnit* pick = Start();
  EXPECT_EQ(x_->drawFlags & Unit::kDrawBright, 0) << "only the candidates stay bright";
  EXPECT_NE(a_->drawFlags & Unit::kDrawBright, 0);

  // A unit that is not a candidate gets no mark and cannot be picked.
  map_->SetCursorCell(x_->cell);
  Settle();
  EXPECT_EQ(pick->GetMarker(), nullptr);
  Frame(MapControllerOperation::kPadDecide);
  EXPECT_EQ(listener_.ends, 0);

  // The shoulder button jumps to the next candidate in reading order
  // (after X at (4, 4): B at (6, 4)), which gets the mark.
  Frame(MapControllerOperation::kPadNextA);
  Frame(0, MapControllerOperation::kPadNextA);
  Settle();
  EXPECT_EQ(map_->GetCursorCell(), b_->cell);
  ASSERT_NE(pick->GetMarker(), nullptr);
  EXPECT_TRUE(pick->GetMarker()->HasTarget(b_));
  Frame(MapControllerOperation::kPadDecide);
  EXPECT_EQ(listener_.ends, 1);
  EXPECT_EQ(listener_.picked, b_);
  Frame();
  EXPECT_FALSE(registry_.HoldsTask(pick));
}

TEST_F(SelectSupportUnitTest, CancelPicksNothing) {
  SelectSupportUnit* pick = Start();
  map_->SetCursorCell(a_->cell);
  Settle();
  ASSERT_EQ(pick->GetPicked(), a_);
  Frame(MapControllerOperation::kPadCancel);
  EXPECT_EQ(listener_.ends, 1);
  EXPECT_EQ(listener_.picked, nullptr);
}

}  // namespace
}  // namespace TMap
