#include "common/source/module/battle/scene/sceneresource.h"

#include <cmath>
#include <memory>
#include <utility>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/bgcode.h"
#include "common/source/module/battle/scene/nodeinterfaces.h"
#include "common/source/module/battle/scene/nodetime.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/sceneloader.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/sceneutil.h"
#include "native/log.h"

namespace Scene {

void SceneImpulseGenerator::Start(int strengthPercent, int holdFrames, int decayFrames) {
  Reset();
  if (strengthPercent <= 0 || holdFrames <= 0) return;
  strength = strengthPercent / 100.0;
  amplitude = kBaseAmplitude;
  holdTime = holdFrames * (1.0 / 30.0);
  decayRate = decayFrames > 0 ? kBaseAmplitude / (decayFrames * (1.0 / 30.0)) : 0.0;
}

void SceneImpulseGenerator::Update(float seconds) {
  if (amplitude <= 0.0) return;
  if (elapsed > holdTime) {
    amplitude = decayRate > 0.0 ? amplitude - seconds * decayRate : 0.0;
    if (amplitude < 0.0) amplitude = 0.0;
  }
  elapsed += seconds;
  if (std::fabs(amplitude) < kThreshold) Reset();
}

double SceneImpulseGenerator::GetOffset() const {
  return gain * amplitude * static_cast<float>(strength);
}

void SceneImpulseGenerator::Reset() {
  amplitude = 0.0;
  strength = 0.0;
  elapsed = 0.0f;
  holdTime = 0.0;
  decayRate = 0.0;
  gain = 1.0;
}

float SceneResource::RandomFloatBetween(float low, float high) {
  if (!(low < high)) return low;
  const double unit =
      static_cast<double>(random() - std::minstd_rand::min()) /
      (static_cast<double>(std::minstd_rand::max() - std::minstd_rand::min()) + 1.0);
  const auto value = static_cast<float>(low + (static_cast<double>(high) - low) * unit);
  return value < high ? value : low;
}

void SceneResource::OnHit(int shotNo, int unitIndex) {
  if (hitCallback == nullptr) {
    native::Log("Hit called but Callback not set\n");
    return;
  }
  hitCallback(shotNo, unitIndex);
}

void SceneResource::RegisterCamera(int number, SceneNodeContainer* camera) {
  cameras.emplace(number, camera);
}

SceneNodeContainer* SceneResource::FindCamera(int number) const {
  const auto it = cameras.find(number);
  return it != cameras.end() ? it->second : nullptr;
}

void SceneResource::UnregisterCamera(int number, SceneNodeContainer* camera) {
  const auto it = cameras.find(number);
  if (it != cameras.end() && it->second == camera) cameras.erase(it);
}

dav::Camera* SceneResource::GetCurrentCamera() const {
  auto* cameras = dynamic_cast<ISceneCameraManager*>(cameraManager);
  return cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
}

void SceneResource::LoadBgScene(const std::string& path) {
  Btl::PreloadedScenes& store = Btl::GetPreloadedScenes();
  if (SceneManager* kept = store.Find(path)) {
    bgSceneManager = kept;
    return;
  }
  SceneLoader loader;
  std::unique_ptr<SceneManager> loaded = loader.Load(path.c_str());
  bgSceneManager = loaded.get();
  if (loaded == nullptr) return;
  loaded->SetFileName(path);
  store.Add(path, std::move(loaded));
}

const SceneBgEntry* SceneResource::GetSelectedBackground() const {
  if (record.currentFile >= static_cast<uint32_t>(SceneRecord::kFileCount)) return nullptr;
  const uint32_t view = record.files[record.currentFile].view;
  if (view >= static_cast<uint32_t>(SceneRecord::kBgCount)) return nullptr;
  return &record.bgs[view];
}

bool SceneResource::IsSelectedBackgroundFlagged() const {
  const SceneBgEntry* bg = GetSelectedBackground();
  return bg != nullptr && MatchesTerrainMask(BgCodeText(bg->code).c_str());
}

void SceneRoot::Advance(float) {
  if (manager == nullptr || manager->GetParentManager() != nullptr) return;
  SceneResource* resource = GetSceneResource();
  if (resource == nullptr) return;
  const int32_t percent =
      EvalInt(node->root_node().shake_scale_percent(), static_cast<float>(GetLocalFrame()));
  resource->GetImpulseGenerator().SetGain(static_cast<float>(percent * 0.01));
}

dav::RenderNode* SceneRoot::Draw(SceneDrawParam& param, const SceneNodeList&) {
  return Draw3d(param, false);
}

void SceneRoot::SetupChildren(const int* kindFilter) {
  const SceneNodeList& list = GetChildList();
  SceneNodeContainer* background = nullptr;
  for (SceneNodeContainer* child : list) {
    if (child->GetKind() == 50) {
      background = child;
      break;
    }
  }
  if (background != nullptr) background->SetupTree(kindFilter);
  for (SceneNodeContainer* child : list) {
    if (child != background) child->SetupTree(kindFilter);
  }
}

float SceneRoot::GetSpeed() const {
  return SceneSpeed(node->root_node(), static_cast<float>(GetLocalFrame()));
}

}  // namespace Scene
