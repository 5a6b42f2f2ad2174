#include "common/source/module/battle/scene/sceneplayer.h"

#include <algorithm>
#include <climits>

#include "common/source/module/battle/scene/nodeinterfaces.h"
#include "common/source/module/battle/scene/scenecutin.h"
#include "common/source/module/battle/scene/sceneloader.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "native/log.h"

namespace Scene {

ScenePlayer::ScenePlayer(const SceneRecord& record) {
  resource.CopyRecord(record);
  native::Log("********** scene index %d **********\n", static_cast<int>(record.currentFile));
}

ScenePlayer::~ScenePlayer() {
  // The nodes point at the resource: the tree goes first.
  manager.reset();
}

bool ScenePlayer::SyncLoad(const char* path) {
  std::unique_ptr<SceneManager> previous;
  {
    std::lock_guard<std::mutex> lock(mutex);
    loading = true;
    previous = std::move(manager);
  }
  previous.reset();

  SceneLoader loader;
  std::unique_ptr<SceneManager> loaded = loader.Load(path);
  SceneManager* built = loaded.get();
  {
    std::lock_guard<std::mutex> lock(mutex);
    manager = std::move(loaded);
  }
  if (built != nullptr) {
    native::Log("ScenePlayer SyncLoad %s\n", path);
    built->SetFileName(path);
    built->SetPlayerMode();
    built->SetSceneResource(&resource);
    built->Setup();
    updated = false;
  }
  std::lock_guard<std::mutex> lock(mutex);
  loading = false;
  return manager != nullptr;
}

bool ScenePlayer::AbortLoad() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!loading || manager == nullptr) return false;
  manager->RequestAbort();
  return true;
}

void ScenePlayer::Start() {
  if (manager != nullptr) manager->SetPlaying();
}

bool ScenePlayer::IsLoaded() { return manager != nullptr && manager->IsReady(); }

void ScenePlayer::Update(float dt) {
  if (manager == nullptr) return;
  if (useSceneCamera) {
    dav::Camera* camera = resource.GetCurrentCamera();
    dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
    if (camera != nullptr && layer != nullptr && layer->view != nullptr) {
      // A cut to another camera ends the shake of the previous one.
      if (layer->view->camera != camera) resource.GetImpulseGenerator().Reset();
      layer->view->camera = camera;
    }
  }
  manager->Advance(manager->IsPlaying() ? dt : 0.0f);
  updated = true;
}

void ScenePlayer::Draw() {
  if (manager != nullptr && updated) manager->Draw();
}

int ScenePlayer::GetCurrentFrame() const {
  return manager != nullptr ? manager->GetCurrentFrame() : -1;
}

int ScenePlayer::GetEndFrame() const {
  if (manager == nullptr || manager->GetRoot() == nullptr) return -1;
  return static_cast<int>(std::clamp<int64_t>(manager->GetRoot()->GetEndFrame(), 0, INT_MAX));
}

bool ScenePlayer::IsFinished() const { return manager == nullptr || manager->IsFinished(); }

bool ScenePlayer::IsNearEnd() const { return manager == nullptr || manager->IsNearEnd(); }

bool ScenePlayer::IsCutinPlaying() const {
  if (manager == nullptr || manager->GetCutinManager() == nullptr) return false;
  return manager->GetCutinManager()->IsShowing();
}

int ScenePlayer::GetUnitHitCount(int unitIndex) const {
  return manager != nullptr ? manager->GetUnitHitCount(unitIndex) : -1;
}

void ScenePlayer::CollectManagers(std::vector<SceneManager*>& out) {
  if (manager != nullptr) manager->CollectManagers(out);
}

void ScenePlayer::StopSoundEffects() {
  std::vector<SceneManager*> managers;
  CollectManagers(managers);
  for (SceneManager* m : managers) {
    for (SceneNodeContainer* node : m->GetWaveHolders()) {
      const int32_t kind = node->GetKind();
      if (kind != 33 && kind != 34) continue;
      if (auto* wave = dynamic_cast<IWaveHolder*>(node)) wave->Stop();
    }
    for (SceneNodeContainer* node : m->GetSeHolders()) {
      if (auto* holder = dynamic_cast<ISeHolder*>(node)) holder->StopSe();
    }
  }
}

void ScenePlayer::ResetSceneCameras() { SceneManager::ResetLayerSettings(); }

}  // namespace Scene
