#include "common/source/module/battle/scene/sceneeffect.h"

#include <cstdio>

#include "common/source/module/battle/resourceloaders.h"
#include "common/source/module/battle/scene/effectnames.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/scenemodel.h"
#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/sceneutil.h"
#include "engine/effect/effectfactory.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/rendernode.h"

namespace Scene {
namespace {

constexpr uint32_t kUnitOffsetHideBit = 1u << 23;
constexpr float kUnitOffsetHideHeight = 13.1f;

// The text printed with the format, cut to `limit` characters.
std::string Formatted(size_t limit, const char* format, int a, int b = 0, int c = 0, int d = 0) {
  char text[64];
  std::snprintf(text, sizeof(text), format, a, b, c, d);
  std::string out(text);
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace

// ---- Shared part --------------------------------------------------------------

SceneEffectBase::SceneEffectBase(SceneEditorPb::BaseNode& message, SceneManager* owner)
    : SceneFileHolder(message, owner) {
  for (SceneNodeContainer* child : GetChildren())
    if (auto* attached = dynamic_cast<SceneAttachModel*>(child))
      attachModel = &attached->GetDrawer();
}

SceneEffectBase::~SceneEffectBase() {
  attachModel = nullptr;
  linkedNull = nullptr;
}

bool SceneEffectBase::IsVisible(SceneDrawParam& param) {
  if ((node->variation_mask() & kUnitOffsetHideBit) != 0 &&
      GetUnitYOffset() >= kUnitOffsetHideHeight) {
    return false;
  }
  return SceneFileHolder::IsVisible(param);
}

void SceneEffectBase::Setup() {
  LoadEffect();
  CreateEffectInstance();
}

void SceneEffectBase::LoadEffect() {
  effectFactory.reset();
  if (LeavesDataFolder(node->file_holder().file_path())) return;
  effectFactory = Btl::LoadEffectPackage(GetFilePath());
}

dav::RenderNode* SceneEffectBase::DrawInstance(dav::effect::EffectDrawer& effect,
                                               SceneDrawParam& param) {
  effect.SetCamera(FirstLayerCamera());
  ApplyEffectParam(effect);
  ApplyTransform3d(effect, param, true, true);
  dav::Layer* layer = GetLayer(param);
  effect.SetLayer(layer);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  return layer->Draw(&effect, param.parentRenderNode);
}

void SceneEffectBase::AfterSetup() {
  linkedNull = nullptr;
  const std::string& name = node->file_holder().effect_base_node().follow_node_name();
  if (manager == nullptr || name.empty()) return;
  linkedNull = manager->FindNodeByName(name);
  if (linkedNull != nullptr) linkedNull->SetReferenced(true);
}

void SceneEffectBase::StopSe() {
  if (dav::effect::PlayingEffect* effect = GetPlayingEffect()) effect->StopAllSounds();
}

std::string SceneEffectBase::GetFileName() const {
  return WithExtension(FileNameOf(node->file_holder().file_path()), ".fgv");
}

std::string SceneEffectBase::GetFilePath() const {
  return DataPathBeside(node->file_holder().file_path(), GetFileName());
}

void SceneEffectBase::ApplyEffectParam(dav::effect::PlayingEffect& effect) {
  const float frame = static_cast<float>(GetLocalFrame());
  const SceneEditorPb::EffectBaseNode& settings = node->file_holder().effect_base_node();
  effect.SetHeatHaze(EvalBool(settings.heat_haze_enabled(), frame));
  effect.SetHeatHazeScale(EvalFloat(settings.heat_haze_scale(), frame));
  const float factor = GetOverride().volumeSet ? GetOverride().volumeFactor : 1.0f;
  effect.SetVolume(static_cast<float>(EvalInt(settings.se_volume_percent(), frame)) / 100.0f *
                   factor);
}

void SceneEffectBase::SetFrame(dav::effect::PlayingEffect& effect) {
  effect.seekFrame = GetContentFrame();
  effect.seekPending = true;
}

// ---- 3-D effects ---------------------------------------------------------------

SceneEffect::~SceneEffect() = default;

void SceneEffect::CreateEffectInstance() {
  instance.reset();
  if (effectFactory == nullptr) return;
  instance = effectFactory->CreateDrawer();
  if (instance != nullptr) instance->speed = 0.0f;
}

dav::effect::PlayingEffect* SceneEffect::GetPlayingEffect() const { return instance.get(); }

void SceneEffect::Advance(float step) {
  (void)step;
  if (instance == nullptr) return;
  instance->AttachModel(attachModel);
  SetFrame(*instance);
}

dav::RenderNode* SceneEffect::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  if (instance == nullptr) return nullptr;
  return DrawInstance(*instance, param);
}

void SceneEffect::AfterDraw() {
  if (instance == nullptr || linkedNull == nullptr) return;
  dav::RenderNode* followed = linkedNull->GetRenderNode();
  if (followed == nullptr) return;
  followed->RefreshWorldTransform();
  const dav::math::Vector3& at = followed->worldPosition;
  instance->SetPosition(at.x, at.y, at.z);
}

// ---- 2-D effects ---------------------------------------------------------------

SceneEffect2d::~SceneEffect2d() = default;

void SceneEffect2d::CreateEffectInstance() {
  instance.reset();
  if (effectFactory == nullptr) return;
  instance = effectFactory->CreateDrawer2d();
  if (instance != nullptr) instance->speed = 0.0f;
}

dav::effect::PlayingEffect* SceneEffect2d::GetPlayingEffect() const { return instance.get(); }

void SceneEffect2d::Advance(float step) {
  (void)step;
  if (instance == nullptr) return;
  instance->AttachModel(attachModel);
  SetFrame(*instance);
}

dav::RenderNode* SceneEffect2d::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  if (instance == nullptr) return nullptr;
  ApplyEffectParam(*instance);
  ApplyTransform2d(*instance, param, true);
  dav::Layer* layer = GetLayer(param);
  instance->SetLayer(layer);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  return layer->Draw(instance.get(), param.parentRenderNode);
}

// ---- Switching effects ---------------------------------------------------------

namespace {

const SceneEditorPb::SwitchingEffectNode& Switching(const SceneEditorPb::BaseNode& n) {
  return n.file_holder().effect_base_node().effect_node().switching_effect_node();
}

SceneEditorPb::SwitchingEffectNode* MutableSwitching(SceneEditorPb::BaseNode* n) {
  return n->mutable_file_holder()
      ->mutable_effect_base_node()
      ->mutable_effect_node()
      ->mutable_switching_effect_node();
}

// The background composition's message of the scene's background
// sub-scene, or null.
const SceneEditorPb::BgNode* BackgroundNumbers(const SceneResource* resource) {
  const SceneManager* bg = resource != nullptr ? resource->GetBgSceneManager() : nullptr;
  const SceneNodeContainer* background = bg != nullptr ? bg->GetBackground() : nullptr;
  if (background == nullptr) return nullptr;
  return &background->GetMessage().composition_base_node().composition_node().bg_node();
}

}  // namespace

std::string SceneSwitchingEffect::GetFileName() const {
  const SceneEditorPb::SwitchingEffectNode& s = Switching(*node);
  return Formatted(12, "%02d_%02d_%03d_%02d", s.effect_group(), s.effect_number(), s.effect_type(),
                   s.effect_variation()) +
         ".fgv";
}

std::string SceneSwitchingEffect::GetFilePath() const {
  const std::string group = Formatted(2, "%02d", Switching(*node).effect_group());
  return JoinDataPath(JoinDataPath("data/battle/effects/", group), GetFileName());
}

uint32_t SceneSwitchingEffect::GetEffectCode() const {
  const SceneEditorPb::SwitchingEffectNode& s = Switching(*node);
  return SwitchingEffectIdentity({s.effect_group(), s.effect_number(), s.effect_variation()});
}

void SceneSwitchingEffect::SetEffectCode(uint32_t code) {
  const SwitchingEffectNumbers numbers = DecodeSwitchingEffectIdentity(code);
  SceneEditorPb::SwitchingEffectNode* s = MutableSwitching(node);
  s->set_effect_group(numbers.group);
  s->set_effect_number(numbers.number);
  s->set_effect_variation(numbers.variation);
}

void SceneSwitchingEffect::Prepare() {
  const SceneEditorPb::SwitchingEffectNode& s = Switching(*node);
  if (node->unit_index() > 0) {
    const SceneUnitEntry* unit = GetUnitData();
    const int32_t index = s.unit_effect_slot();
    // An index outside the unit's twelve codes names no code.
    if (unit != nullptr && index >= 0 && index < 12) {
      const auto code = static_cast<uint32_t>(unit->effectCodes[index]);
      if (code != 0) SetEffectCode(code);
    }
  }
  const SceneResource* resource = GetSceneResource();
  const SceneEditorPb::BgNode* bg = BackgroundNumbers(resource);
  if (s.effect_group() == 22) {
    // The background's own effect plays only on a background of a terrain
    // that raises it.
    MutableSwitching(node)->set_effect_variation(bg != nullptr ? bg->bg_effect_variation() : 0);
    DeactivateUnless(resource != nullptr && resource->IsSelectedBackgroundFlagged());
  } else if (s.effect_group() == 23) {
    const int32_t bomb = bg != nullptr ? bg->bomb_number() : 0;
    MutableSwitching(node)->set_effect_variation(bomb);
    DeactivateUnless(bomb > 0);
  }
  DeactivateUnless(GetEffectCode() != 0);
}

void ScenePrismveilCurtain::Prepare() { DeactivateUnless(GetSceneRecord().hasSpecialFx != 0); }

}  // namespace Scene
