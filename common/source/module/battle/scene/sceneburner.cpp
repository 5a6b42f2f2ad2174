#include "common/source/module/battle/scene/sceneburner.h"

#include <algorithm>

#include "common/source/module/battle/resourceloaders.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "engine/effect/effectfactory.h"

namespace Scene {
namespace {

// "data/" + the folder of the file + its stem + ".fgv", as effect nodes
// name their packages; empty for no file.
std::string EffectPath(const std::string& file) {
  if (file.empty() || LeavesDataFolder(file)) return std::string();
  return DataPathBeside(file, WithExtension(FileNameOf(file), ".fgv"));
}

std::unique_ptr<dav::effect::EffectDrawer> Instance(const dav::effect::EffectFactory* factory) {
  if (factory == nullptr) return nullptr;
  std::unique_ptr<dav::effect::EffectDrawer> made = factory->CreateDrawer();
  if (made != nullptr) made->speed = 0.0f;
  return made;
}

int Length(const dav::effect::EffectDrawer* effect) {
  if (effect == nullptr) return 0;
  const int32_t lifetime = effect->GetEndFrame();
  return lifetime > 0 ? lifetime : INT_MAX;
}

}  // namespace

// ---- Sources ---------------------------------------------------------------------

SceneTriEffectSource::~SceneTriEffectSource() = default;

void SceneTriEffectSource::LoadEffect() {
  SceneEffect::LoadEffect();
  const SceneEditorPb::TriEffectSourceNode& tri =
      node->file_holder().effect_base_node().effect_node().tri_effect_source_node();
  const std::string start = EffectPath(tri.start_effect_path());
  const std::string end = EffectPath(tri.end_effect_path());
  startFactory = start.empty() ? nullptr : Btl::LoadEffectPackage(start);
  endFactory = end.empty() ? nullptr : Btl::LoadEffectPackage(end);
}

void SceneTriEffectSource::CreateEffectInstance() {
  SceneEffect::CreateEffectInstance();
  startInstance = Instance(startFactory.get());
  endInstance = Instance(endFactory.get());
}

void SceneTriEffectSource::StopSe() {
  SceneEffect::StopSe();
  if (startInstance != nullptr) startInstance->StopAllSounds();
  if (endInstance != nullptr) endInstance->StopAllSounds();
}

int SceneTriEffectSource::GetStartLength() const { return Length(startInstance.get()); }
int SceneTriEffectSource::GetEndLength() const { return Length(endInstance.get()); }

dav::RenderNode* SceneTriEffect::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)param;
  (void)overrideNodes;
  return nullptr;
}

void SceneBurnerSource::Advance(float step) {
  (void)step;
  for (dav::effect::EffectDrawer* part : {startInstance.get(), instance.get(), endInstance.get()}) {
    if (part != nullptr) part->AttachModel(attachModel);
  }
}

void SceneBurnerSource::AfterAdvance() {
  dav::effect::EffectDrawer* parts[kPartCount] = {startInstance.get(), instance.get(),
                                                  endInstance.get()};
  for (int part = 0; part < kPartCount; ++part) {
    shown[part] = parts[part] != nullptr ? pending[part] : -1;
    if (shown[part] >= 0) {
      parts[part]->seekFrame = shown[part];
      parts[part]->seekPending = true;
    }
    pending[part] = -1;
  }
}

dav::RenderNode* SceneBurnerSource::Draw(SceneDrawParam& param,
                                         const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  if (startInstance != nullptr && shown[kStart] >= 0) DrawInstance(*startInstance, param);
  if (endInstance != nullptr && shown[kEnd] >= 0) DrawInstance(*endInstance, param);
  if (instance == nullptr || shown[kMain] < 0) return nullptr;
  return DrawInstance(*instance, param);
}

// ---- Triggers --------------------------------------------------------------------

void SceneBurnerTrigger::AfterSetup() {
  sources.clear();
  endLength = 0;
  SceneNodeContainer* action = FindAncestor([](SceneNodeContainer* n) {
    return n->GetKind() == SceneEditorPb::NODE_TYPE_MS_ACTION_SCENE_NODE ||
           n->GetKind() == SceneEditorPb::NODE_TYPE_WS_ACTION_SCENE_NODE;
  });
  if (action == nullptr) return;
  SceneNodeList nodes;
  action->CollectNodes(nodes);
  for (SceneNodeContainer* n : nodes) {
    auto* source = dynamic_cast<SceneBurnerSource*>(n);
    if (source == nullptr || n->GetKind() != GetSourceKind()) continue;
    sources.push_back(n);
    const int length = source->GetEndLength();
    if (length != INT_MAX) endLength = std::max(endLength, length);
  }
}

void SceneBurnerTrigger::Advance(float step) {
  (void)step;
  const int a = GetLocalFrame();
  if (!IsActive() || !EvalBool(node->visible(), static_cast<float>(a))) return;
  const int64_t d = GetDuration();
  const SceneEditorPb::TriEffectTriggerNode& settings = node->tri_effect_trigger_node();
  for (SceneNodeContainer* n : sources) {
    auto* source = static_cast<SceneBurnerSource*>(n);
    if (a < 0 || a > d + endLength) continue;
    bool startPlays = false;
    if (settings.play_start_effect() && source->GetStartInstance() != nullptr &&
        a < source->GetStartLength()) {
      source->SetPendingFrame(SceneBurnerSource::kStart, a);
      startPlays = true;
    }
    if (settings.play_end_effect() && source->GetEndInstance() != nullptr && a >= d + 1) {
      source->SetPendingFrame(SceneBurnerSource::kEnd, static_cast<int>(a - d - 1));
    } else if (!startPlays && a <= d) {
      source->SetPendingFrame(SceneBurnerSource::kMain, a);
    }
  }
}

dav::RenderNode* SceneBurnerTrigger::Draw(SceneDrawParam& param,
                                          const SceneNodeList& overrideNodes) {
  (void)param;
  (void)overrideNodes;
  return nullptr;
}

}  // namespace Scene
