#include "common/source/module/tmap/core/resource/resourcereloadmanager.h"

#include <algorithm>

#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/system/drawing/texturecache.h"
#include "engine/renderer/drawmanager.h"

namespace TMap {

ResourceReloadManager::ResourceReloadManager(StateObserver* observer)
    : Task(TaskType::kResourceReloadManager, true), observer_(observer) {}

void ResourceReloadManager::Initialize(const TaskParam& param) {
  (void)param;
  TaskRegistry* root = GetRoot();
  reloaders_.clear();
  if (root != nullptr) {
    for (Task* task : root->GetLiveTasks()) {
      if (task->GetState() == kEnded) continue;
      if (auto* reloader = dynamic_cast<Reloader*>(task); reloader != nullptr)
        reloaders_.push_back({task, reloader});
    }
  }
  if (reloaders_.empty() || observer_ == nullptr) {
    End();
    return;
  }
  root->SetExclusiveTask(this);
  root->SetFullScreenTask(this);
}

std::vector<ResourceReloadManager::Reloader*> ResourceReloadManager::LiveReloaders() const {
  std::vector<Reloader*> live;
  const TaskRegistry* root = GetRoot();
  if (root == nullptr) return live;
  // A reloader's task may have been reaped (and deleted) meanwhile: it is
  // looked for in the live list before it is touched.
  const std::vector<Task*>& tasks = root->GetLiveTasks();
  for (const Held& held : reloaders_) {
    if (std::find(tasks.begin(), tasks.end(), held.task) != tasks.end() &&
        held.task->GetState() != kEnded)
      live.push_back(held.reloader);
  }
  return live;
}

void ResourceReloadManager::Update(const TaskParam& param) {
  (void)param;
  TaskRegistry* root = GetRoot();
  if (root == nullptr || observer_ == nullptr) {
    End();
    return;
  }
  observer_->OnReloadTick();
  // The root runs this task alone meanwhile: the manager's loaders would
  // otherwise never drop what was released or finish what was requested.
  if (ResourceManager* manager = FindResourceManager(root)) manager->Update();
  switch (step_) {
    case 0:
      Drawing::TextureCache::Trim();
      if (ResourceManager* manager = FindResourceManager(root)) manager->ClearTextureCache();
      for (Reloader* reloader : LiveReloaders()) reloader->ReleaseResources();
      step_ = 1;
      return;
    case 1:
      dav::DrawManager::RequestPoolRelease();
      observer_->OnResourcesReleased();
      step_ = 2;
      return;
    case 2:
      if (!observer_->IsReadyToReload()) return;
      for (Reloader* reloader : LiveReloaders()) reloader->ReloadResources();
      step_ = 3;
      [[fallthrough]];
    case 3:
      for (Reloader* reloader : LiveReloaders())
        if (!reloader->IsReloaded()) return;
      observer_->OnResourcesReloaded();
      step_ = 4;
      return;
    case 4:
      if (!observer_->IsReadyToResume()) return;
      if (root->GetExclusiveTask() == this) root->SetExclusiveTask(nullptr);
      step_ = 5;
      return;
    case 5:
      if (root->GetFullScreenTask() == this) root->SetFullScreenTask(nullptr);
      step_ = 6;
      [[fallthrough]];
    case 6:
      if (observer_->IsFinished()) End();
      return;
    default:
      End();
      return;
  }
}

void ResourceReloadManager::GiveBackPlaces() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  if (root->GetExclusiveTask() == this) root->SetExclusiveTask(nullptr);
  if (root->GetFullScreenTask() == this) root->SetFullScreenTask(nullptr);
}

void ResourceReloadManager::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  GiveBackPlaces();
}

}  // namespace TMap
