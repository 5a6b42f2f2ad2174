#include "common/source/module/tmap/core/utility/maptaskqueries.h"

#include <gtest/gtest.h>

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {
namespace {

class QueriedMapTask : public Task {
 public:
  explicit QueriedMapTask(uint16_t type) : Task(type, false) {}
  void Update(const TaskParam&) override {}
};

TEST(MapTaskQueriesTest, PiecesCountWhileTheirTasksLive) {
  EXPECT_FALSE(IsNonTargetAbilityKomaAlive()) << "outside the map";
  EXPECT_FALSE(IsRotationKomaAlive());
  {
    TaskRegistry registry;
    SetRoot(&registry);
    auto* ability = new QueriedMapTask(TaskType::kNonTargetAbilityKoma);
    auto* rotation = new QueriedMapTask(TaskType::kRotationKoma);
    registry.AddTask(new QueriedMapTask(TaskType::kMoviePlayer), 1);
    EXPECT_FALSE(IsNonTargetAbilityKomaAlive());
    EXPECT_FALSE(IsRotationKomaAlive());
    registry.AddTask(ability, 1);
    EXPECT_TRUE(IsNonTargetAbilityKomaAlive()) << "a new task counts before its first frame";
    EXPECT_FALSE(IsRotationKomaAlive());
    registry.AddTask(rotation, 1);
    registry.MergeNewTasks();
    EXPECT_TRUE(IsRotationKomaAlive());
    ability->End();
    EXPECT_FALSE(IsNonTargetAbilityKomaAlive()) << "an ended task no longer counts";
    EXPECT_TRUE(IsRotationKomaAlive());
    registry.DestroyTasks();
    EXPECT_FALSE(IsRotationKomaAlive());
    SetRoot(nullptr);
  }
}

}  // namespace
}  // namespace TMap
