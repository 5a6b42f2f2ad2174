#include "common/source/module/tmap/playerturn/select/selectsupportunit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/supportpick.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"

namespace TMap {
namespace {

constexpr float kPickFrame = 1.0f / 60.0f;

// Candidates A (2, 2) and B (6, 4) among three player units of a 10 x 8
// plain; X (4, 4) is not a candidate.
class SelectSupportUnitTest : public MoveTest::SupportPickTest {
 protected:
  void SetUp() override {
    SupportPickTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(ShowCandidates({2, 2}, {6, 4}, {4, 4}));
    map_->SetCursorCell({0, 0});
  }
  SelectSupportUnit* Start() {
    SelectSupportUnit* pick = AddPick();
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
    EXPECT_TRUE(testsupport::RunFramesUntil([this] { return map_->IsCursorIdle(true); },
                                            [this] { Frame(); }, std::chrono::seconds(30)))
        << "the cursor settles";
    Frame();
  }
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
