// The map root's hand-overs to the battle scene and the management menu,
// and its look-ups of the map-wide services.

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/tmap/battle/battlecontrol.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace TMap {

ResourceManager* RootTask::GetResourceManager() const { return FindResourceManager(this); }

bool RootTask::IsEventFadeCovering() const {
  const auto* runner =
      dynamic_cast<const EventScriptRunner*>(FindTask(TaskType::kEventScriptExecuter));
  return runner != nullptr && runner->IsScreenCovered();
}

void RootTask::CollectReloaders(std::vector<ResourceReloadManager::Reloader*>* out) const {
  out->clear();
  for (Task* task : GetLiveTasks()) {
    if (auto* reloader = dynamic_cast<ResourceReloadManager::Reloader*>(task)) {
      out->push_back(reloader);
    }
  }
}

void RootTask::StartBattleScene() {
  const auto* control = dynamic_cast<const BattleControl*>(FindTask(TaskType::kBattleControl));
  if (control == nullptr) return;
  Btl::SetLaunchMode(Btl::kLaunchFromMap);
  AddChild(TaskCreateInfo(new Btl::Loader, kBattleLoaderName,
                          reinterpret_cast<intptr_t>(control->GetBattleData())),
           0);
}

void RootTask::StartBattleAnimationScene(const Btl::PresetRecord* record) {
  Btl::SetLaunchMode(Btl::kLaunchPresetFile);
  AddChild(TaskCreateInfo(new Btl::Loader, kBattleLoaderName, reinterpret_cast<intptr_t>(record)),
           0);
}

void RootTask::GoToBriefing(intptr_t argument) {
  // Only a map running in the task tree can be put aside (a replacement
  // that is not taken would otherwise be left to nobody).
  if (GetOwner() == nullptr || !IsLinked() || GetReplacedBy() != nullptr) {
    native::Log("[TMap::RootTask] the management menu cannot open: the map is not running\n");
    return;
  }
  // The map's pooled render objects go back while it waits
  dav::DrawManager::RequestPoolRelease();
  ReplaceSelf(TaskCreateInfo(new BriefingRoom::BriefingRoomTask(1, argument), kBriefingName));
}

}  // namespace TMap
