#include "common/source/module/tmap/playerturn/skill/executereturn.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/simpletaskmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"

namespace TMap {
namespace {

// The player's warship W and its unit P on a 10 x 8 plain.
class ExecuteReturnTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ShowPlainStage({{0, true, false, MoveTest::kPlayerShip, 2, 2, "W", "G1300C00300"},
                                {0, false, true, MoveTest::kPlayerUnit, 6, 5, "P"}}));
  }
};

TEST_F(ExecuteReturnTest, WithoutAnEffectTheUnitGoesAboardAtOnceAndItsActionEnds) {
  Unit* p = world_->Labelled("P");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->GetGroupWarship(), nullptr);
  ASSERT_NE(p->map, nullptr);
  // As in the skill execution: what follows its first effect starts together.
  auto* owner = new SimpleTaskManager(TaskType::kNone, false, 0.0f);
  owner->SetManagerFlags(SimpleTaskManager::kFlagEndWhenEmpty);
  auto* back = new ExecuteReturn(nullptr, p, owner);
  owner->Add(back);
  registry_.AddTask(owner, Task::kPriorityLast);
  for (int i = 0; i < 600 && registry_.HoldsTask(owner); ++i) {
    RunStageFrame(TaskParam{&buttons_, &mouse_, 1.0f / 60.0f, 0});
  }
  EXPECT_FALSE(registry_.HoldsTask(owner)) << "removal, boarding and the action end all ended";
  EXPECT_TRUE(p->IsAboard());
  EXPECT_EQ(p->placement, Unit::kPlaced);
  EXPECT_NE(p->state & Unit::kStateFinished, 0u) << "its action is over";
}

}  // namespace
}  // namespace TMap
