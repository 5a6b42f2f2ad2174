#include "common/source/module/tmap/core/utility/maptaskqueries.h"

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

namespace {
bool TaskQueryAlive(uint16_t type) {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && root->FindTask(type) != nullptr;
}
}  // namespace

bool IsNonTargetAbilityKomaAlive() { return TaskQueryAlive(TaskType::kNonTargetAbilityKoma); }

bool IsRotationKomaAlive() { return TaskQueryAlive(TaskType::kRotationKoma); }

}  // namespace TMap
