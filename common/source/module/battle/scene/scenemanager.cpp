#include "common/source/module/battle/scene/scenemanager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/source/module/battle/scene/nodefactory.h"
#include "common/source/module/battle/scene/nodeinterfaces.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenecutin.h"
#include "common/source/module/battle/scene/sceneexternal.h"
#include "common/source/module/battle/scene/scenefile.h"
#include "common/source/module/battle/scene/scenefirearm.h"
#include "common/source/module/battle/scene/sceneposteffect.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/sceneutil.h"
#include "common/source/system/language/language.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/scene.h"
#include "native/log.h"

namespace Scene {
namespace {

constexpr double kFrameTime = 1.0 / SceneManager::kFrameRate;

}  // namespace

int64_t SceneManager::ToFrame(double seconds) {
  const double frames = seconds / kFrameTime;
  if (!(frames > -9.0e18 && frames < 9.0e18)) return 0;
  return std::llround(frames);
}

SceneManager::SceneManager(std::unique_ptr<SceneFile> sceneFile, SceneManager* parent)
    : parentManager(parent), file(std::move(sceneFile)) {
  if (file == nullptr || !file->Manager().has_root()) return;
  SceneNodeContainer* built = CreateNode(*file->MutableManager()->mutable_root(), this);
  root = dynamic_cast<SceneRoot*>(built);
  if (root == nullptr) {
    delete built;
    return;
  }
  if (file->Manager().has_cutin_manager()) {
    cutinManager =
        std::make_unique<SceneCutinManager>(this, file->MutableManager()->mutable_cutin_manager());
  }
  for (SceneNodeContainer* child : root->GetChildren()) {
    const int32_t kind = child->GetKind();
    if (IsTriageKind(kind)) triages.push_back(child);
    if (IsCutinTriggerKind(kind)) cutinTriggers.push_back(child);
    if (kind == 77) generalCutins.push_back(child);
    if (kind == 42) crossCutinVoices.push_back(child);
    if (kind == 49) background = child;
  }
  SceneNodeList nodes;
  CollectNodes(nodes);
  for (SceneNodeContainer* node : nodes) Register(node);
  // The nodes an action scene carries for its sub-scene to adopt belong to
  // this scene: their hits, sounds and sub-scenes are this scene's.
  for (SceneNodeContainer* node : nodes) {
    const auto* weak = dynamic_cast<const SceneWeakExternal*>(node);
    if (weak == nullptr) continue;
    for (SceneNodeContainer* carried : weak->GetCarriedNodes()) {
      SceneNodeList subtree;
      carried->CollectNodes(subtree);
      for (SceneNodeContainer* n : subtree) Register(n);
    }
  }
}

std::unique_ptr<SceneManager> SceneManager::Build(std::unique_ptr<SceneFile> sceneFile,
                                                  SceneManager* parent) {
  auto manager = std::make_unique<SceneManager>(std::move(sceneFile), parent);
  if (manager->root == nullptr) return nullptr;
  return manager;
}

SceneManager::~SceneManager() {
  // The cut-ins' sub-scenes point back at this manager and its tree.
  cutinManager.reset();
  delete root;
  // A top-level scene discarded on the main thread leaves no post effect
  // on (one retired on a loader thread leaves that to the next draw or to
  // the battle's exit, which run there).
  if (parentManager == nullptr && Language::IsMainThread()) ClearPostEffectRequests();
}

void SceneManager::Register(SceneNodeContainer* node) {
  const int32_t kind = node->GetKind();
  if (IsExternalKind(kind)) externals.push_back(node);
  if (IsWaveHolderKind(kind)) waveHolders.push_back(node);
  if (IsFirearmKind(kind)) firearms.push_back(node);
  if (kind == 80) generalCharaSsa = node;
  if (kind == 81) cockpit = node;
  if (kind == 82) cockpitBg = node;
  if (IsStopInTriggerKind(kind) && stopInTrigger == nullptr) stopInTrigger = node;
  if (IsStopOutTriggerKind(kind) && stopOutTrigger == nullptr) stopOutTrigger = node;
  // Every node that plays sound effects of its own, switching and
  // tri-effects too: a scene cut short silences them all.
  if (dynamic_cast<ISeHolder*>(node) != nullptr) seHolders.push_back(node);
}

bool SceneManager::KeepsAllVariants() const { return file != nullptr && file->Manager().endless(); }

const SceneEditorPb::SceneManager& SceneManager::GetMessage() const {
  return file != nullptr ? file->Manager() : SceneEditorPb::SceneManager::default_instance();
}

void SceneManager::Setup(const int* kindFilter) {
  if (root == nullptr) return;
  if (KeepsAllVariants()) {
    SceneNodeList nodes;
    CollectNodes(nodes);
    for (SceneNodeContainer* node : nodes) node->PlayForever();
  }
  root->SetupTree(kindFilter);
  if (cutinManager != nullptr) cutinManager->Build();
  if (GetTopManager()->IsAbortRequested()) return;
  if (parentManager == nullptr) ScheduleCutins();
  root->VisitAfterSetup();
  CountHits();
  setUp = true;
}

void SceneManager::ScheduleCutins() {
  std::vector<SceneCutinTriggerBase*> triggers;
  for (SceneNodeContainer* node : cutinTriggers) {
    if (auto* trigger = dynamic_cast<SceneCutinTriggerBase*>(node)) triggers.push_back(trigger);
  }
  // Of the triggers that would show the same kind of cut-in only the
  // earliest plays it. The kinds are read before any trigger is disabled.
  std::vector<std::pair<int, SceneCutinTriggerBase*>> byKind;
  for (SceneCutinTriggerBase* trigger : triggers) {
    byKind.emplace_back(trigger->GetCutinKind(), trigger);
  }
  std::stable_sort(byKind.begin(), byKind.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second->GetAbsoluteStartFrame() < b.second->GetAbsoluteStartFrame();
  });
  for (size_t i = 1; i < byKind.size(); ++i) {
    if (byKind[i].first == byKind[i - 1].first) byKind[i].second->SetEnabled(false);
  }
  stopFrames.clear();
  for (SceneCutinTriggerBase* trigger : triggers) {
    if (trigger->HasExactStartCutin()) stopFrames.push_back(trigger->GetAbsoluteStartFrame());
  }
  std::sort(stopFrames.begin(), stopFrames.end());
}

void SceneManager::CountHits() {
  if (parentManager != nullptr) return;
  std::vector<SceneManager*> managers;
  CollectManagers(managers);
  std::vector<SceneFirearm*> list;
  for (SceneManager* m : managers) {
    for (SceneNodeContainer* node : m->firearms) {
      if (auto* firearm = dynamic_cast<SceneFirearm*>(node)) list.push_back(firearm);
    }
  }
  std::stable_sort(list.begin(), list.end(), [](SceneFirearm* a, SceneFirearm* b) {
    return a->GetAbsoluteFrame() < b->GetAbsoluteFrame();
  });
  const bool anyPrimal =
      std::any_of(list.begin(), list.end(), [](SceneFirearm* f) { return f->IsPrimary(); });
  for (SceneFirearm* firearm : list) {
    if (!firearm->IsArmed() || firearm->GetAbsoluteFrame() > root->GetEndFrame()) continue;
    if (anyPrimal && !firearm->IsPrimary()) continue;
    native::Log("abs_frame %lld, primal %d, unit_index %d, shot_no %d\n",
                static_cast<long long>(firearm->GetAbsoluteFrame()), firearm->IsPrimary() ? 1 : 0,
                firearm->GetUnitIndex(), firearm->GetShotNo());
    const int index = firearm->GetUnitIndex();
    if (firearm->GetShotNo() >= 0 && index >= 0 && index < kHitCountUnits) {
      firearm->SetCounted();
      ++hitCounts[index];
    }
  }
}

void SceneManager::Start() {
  time = 0.0;
  prevTime = 0.0;
  if (root != nullptr) root->SeekTree(0);
  endRequested = false;
  resultRequested = false;
  finished = false;
  if (cutinManager != nullptr) cutinManager->SeekAll(0);
  paused = false;
  if (root != nullptr) root->VisitStart();
  if (cutinManager != nullptr) cutinManager->StartAll();
}

void SceneManager::Seek(int frame) {
  if (frame < 0) return;
  time = frame * kFrameTime;
  prevTime = time;
  if (root != nullptr) root->SeekTree(frame);
  if (cutinManager != nullptr) cutinManager->SeekAll(frame);
}

bool SceneManager::Advance(float dt) {
  if (root == nullptr) return false;
  int64_t frame = ToFrame(time);
  const int64_t end = root->GetEndFrame();
  double step = dt;
  if (frame >= end) {
    finished = true;
    time = end * kFrameTime;
    step = 0.0;
    frame = end;
  }
  const bool changed = ToFrame(prevTime) != frame;
  prevTime = time;
  if (playerMode) {
    // Cut-ins run on their triggers' frames first; a holding one pauses
    // the main timeline for this frame.
    std::vector<SceneCutinTriggerBase*> triggers;
    for (SceneNodeContainer* node : cutinTriggers) {
      if (auto* trigger = dynamic_cast<SceneCutinTriggerBase*>(node)) triggers.push_back(trigger);
    }
    for (SceneCutinTriggerBase* trigger : triggers) {
      trigger->AdvanceHeld(frame, static_cast<float>(step));
    }
    paused = false;
    for (SceneCutinTriggerBase* trigger : triggers) trigger->UpdateHold();
  }
  step *= root->GetSpeed();
  if (playerMode) {
    // The step ends exactly on the earliest stop frame inside it.
    const int64_t from = ToFrame(prevTime);
    const int64_t to = ToFrame(time + step);
    for (auto it = stopFrames.rbegin(); it != stopFrames.rend(); ++it) {
      if (from < *it && *it < to) step = *it * kFrameTime - prevTime;
    }
    if (paused) step = 0.0;
    if (resource != nullptr) resource->GetImpulseGenerator().Update(static_cast<float>(step));
  }
  root->AdvanceTree(frame, 0, static_cast<float>(step));
  root->VisitAfterAdvance();
  time += step;
  return changed;
}

void SceneManager::Draw() {
  SceneDrawParam param;
  dav::Layer* first = dav::DrawManager::Get3dLayers().defaultLayer;
  if (first != nullptr) {
    if (first->scene != nullptr) param.parentRenderNode = first->scene->GetRoot();
    param.motionBlurRequested = first->afterimage.enable;
    param.overglowRequested = first->overglowFilter.enable;
  }
  // The post effects of the previous draw end unless a node asks again.
  ClearPostEffectRequests();
  ResetLayerSettings();
  const bool mirrored = resource != nullptr && resource->GetSceneRecord().isEnemySide != 0;
  const auto& layers = dav::DrawManager::Get3dLayers();
  for (dav::Layer* layer : {layers.defaultLayer, layers.nearLayer}) {
    if (layer != nullptr) layer->flip = mirrored;
  }
  DrawTree(param, {});
}

void SceneManager::DrawTree(SceneDrawParam& param, const SceneNodeList& extraOverrideNodes) {
  if (root == nullptr) return;
  SceneNodeList overrides = extraOverrideNodes;
  overrides.insert(overrides.end(), triages.begin(), triages.end());
  root->DrawTree(param, overrides);
  root->VisitAfterDraw();
}

bool SceneManager::IsReady() {
  const bool cutinsReady = cutinManager == nullptr || cutinManager->IsReady();
  return (root == nullptr || root->VisitIsReady()) && cutinsReady;
}

int SceneManager::GetCurrentFrame() const {
  return static_cast<int>(
      std::clamp<int64_t>(ToFrame(prevTime), 0, std::numeric_limits<int32_t>::max()));
}

bool SceneManager::IsNearEnd() const {
  return root != nullptr && root->GetEndFrame() - 15 < ToFrame(time);
}

void SceneManager::RequestEnd() {
  if (endRequested) return;
  endRequested = true;
  if (resource != nullptr && resource->GetEndCallback() != nullptr) resource->GetEndCallback()();
}

void SceneManager::RequestResult() {
  if (resultRequested) return;
  resultRequested = true;
  if (resource != nullptr && resource->GetResultCallback() != nullptr) {
    resource->GetResultCallback()();
  }
}

int SceneManager::GetUnitHitCount(int index) const {
  if (parentManager != nullptr || index < 0 || index >= kHitCountUnits) return -1;
  return hitCounts[index];
}

SceneManager* SceneManager::GetTopManager() {
  SceneManager* top = this;
  // Bounded by the number of managers: a chain never loops, but a damaged
  // hand-over must not hang the scene.
  for (int guard = 0; top->parentManager != nullptr && guard < 1024; ++guard) {
    top = top->parentManager;
  }
  return top;
}

void SceneManager::SetFileName(const std::string& path) {
  fileName = path;
  const size_t slash = path.find_last_of("/\\");
  directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void SceneManager::CollectNodes(SceneNodeList& out) {
  if (root != nullptr) root->CollectNodes(out);
}

void SceneManager::CollectManagers(std::vector<SceneManager*>& out) {
  if (cutinManager != nullptr) {
    for (SceneManager* sub : cutinManager->GetSubSceneManagers()) out.push_back(sub);
  }
  out.push_back(this);
  for (SceneNodeContainer* external : externals) {
    if (SceneManager* sub = external->GetSubSceneManager()) sub->CollectManagers(out);
  }
}

SceneNodeContainer* SceneManager::FindNodeByName(const std::string& name) {
  return FindNode([&name](SceneNodeContainer* node) { return node->GetName() == name; });
}

SceneNodeContainer* SceneManager::FindNode(
    const std::function<bool(SceneNodeContainer*)>& predicate) {
  SceneNodeList nodes;
  CollectNodes(nodes);
  for (SceneNodeContainer* node : nodes) {
    if (predicate(node)) return node;
  }
  return nullptr;
}

void SceneManager::ResetLayerSettings() {
  const auto& layers = dav::DrawManager::Get3dLayers();
  for (dav::Layer* layer : {layers.defaultLayer, layers.nearLayer}) {
    if (layer == nullptr) continue;
    layer->flip = false;
    // No colour filter unless a filter node of this draw writes one.
    layer->cornerColors.Reset(1);
    for (const auto& [name, light] : layer->GetLights()) {
      light->color = {1.0f, 1.0f, 1.0f};
      light->intensity = 1.0f;
    }
  }
}

}  // namespace Scene
