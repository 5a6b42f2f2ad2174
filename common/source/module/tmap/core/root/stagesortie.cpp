#include "common/source/module/tmap/core/root/stagesortie.h"

#include "common/source/module/tmap/core/root/stagestart.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/module/tmap/playerturn/input/playersallyoperation.h"
#include "common/source/module/tmap/window/sally/playersallyeffect.h"

namespace TMap {

namespace {

bool g_enabled = true;

}  // namespace

void SetStageSortieEnabled(bool enabled) { g_enabled = enabled; }
bool IsStageSortieEnabled() { return g_enabled; }

bool StartStageSortie() {
  TaskRegistry* root = GetRoot();
  // A stage's opening event deploys nothing: its main part does.
  if (!g_enabled || root == nullptr || IsStartEventStage()) return false;
  const auto* stage = dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage));
  if (!PlayerSallyOperation::CanDeploy(stage)) return false;
  ScriptSound::PlayBgm(PlayerSallyOperation::kSortieBgm, PlayerSallyOperation::kBgmFade);
  // The phase's opening effect plays over the map while the placement
  // loads its screens.
  root->AddTask(new PlayerSallyEffect, Task::kPriorityLast);
  root->AddTask(new PlayerSallyOperation, Task::kPriorityLast);
  return true;
}

bool IsStageSortieRunning() {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && root->FindTask(PlayerSallyOperation::kTypeId) != nullptr;
}

}  // namespace TMap
