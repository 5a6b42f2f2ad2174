#include "common/source/module/battle/scene/triage.h"

#include <numbers>

#include "common/source/module/battle/scene/nodetime.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"

namespace Scene {

bool TriageReaches(const SceneEditorPb::BaseNode& triage, const SceneEditorPb::BaseNode& node,
                   bool sameScene) {
  if (triage.light_group() > 0 && triage.light_group() != node.light_group()) return false;
  const bool shared = (triage.shared_light_mask() & node.shared_light_mask()) != 0;
  const bool own = sameScene && (triage.light_mask() & node.light_mask()) != 0;
  return shared || own;
}

bool TriageSelects(const TriageEntry& triage, const SceneEditorPb::BaseNode& node, int32_t scene) {
  const SceneEditorPb::BaseNode& t = *triage.node;
  if (!IsActiveAt(t, triage.localFrame)) return false;
  if (!TriageReaches(t, node, triage.scene == scene)) return false;
  return Evaluate(t.visible(), static_cast<float>(triage.localFrame));
}

TriageState ApplyTriages(const std::vector<TriageEntry>& triages,
                         const SceneEditorPb::BaseNode& node, int32_t scene) {
  constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;
  TriageState state;
  for (const TriageEntry& triage : triages) {
    if (triage.node == nullptr || !TriageSelects(triage, node, scene)) continue;
    const SceneEditorPb::BaseNode& t = *triage.node;
    const float frame = static_cast<float>(triage.localFrame);
    switch (t.type()) {
      case SceneEditorPb::NODE_TYPE_VISIBLE_TRIAGE_NODE:
        state.visible = Evaluate(t.triage_node().visible_triage_node().visible(), frame);
        break;
      case SceneEditorPb::NODE_TYPE_VOLUME_TRIAGE_NODE:
        state.volume = Evaluate(t.triage_node().volume_triage_node().volume_factor(), frame);
        break;
      case SceneEditorPb::NODE_TYPE_MOTION_TRIAGE_NODE: {
        const Vec3 position = Evaluate(t.position(), frame);
        const Vec3 rotation = Evaluate(t.rotation(), frame);
        const Vec3 scale = Evaluate(t.scale(), frame);
        state.translation = {state.translation.x + position.x, state.translation.y + position.y,
                             state.translation.z + position.z};
        state.rotation = {state.rotation.x + rotation.x * kRadians,
                          state.rotation.y + rotation.y * kRadians,
                          state.rotation.z + rotation.z * kRadians};
        state.scale = {state.scale.x * scale.x, state.scale.y * scale.y, state.scale.z * scale.z};
        state.flipX = Evaluate(t.flip_x(), frame);
        break;
      }
      default:
        break;
    }
  }
  return state;
}

namespace {

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

}  // namespace

dav::ColorCorrectionParameter EvalOwnBlend(const SceneNodeContainer& triage, float frame) {
  const SceneEditorPb::BaseNode& n = triage.GetMessage();
  dav::ColorCorrectionParameter blend;
  blend.enable = n.color_correction_enabled();
  blend.monochrome = n.grayscale();
  blend.negative = n.invert();
  blend.brightness = triage.EvalFloat(n.brightness(), frame);
  blend.contrast = triage.EvalFloat(n.contrast(), frame);
  blend.hue = triage.EvalFloat(n.hue(), frame);
  const Vec3 scale = triage.EvalVec3(n.color_scale(), frame);
  blend.color = {scale.x, scale.y, scale.z};
  return blend;
}

namespace {

SceneFog OwnFog(const SceneNodeContainer& triage, float frame) {
  const SceneEditorPb::BaseNode& n = triage.GetMessage();
  SceneFog fog;
  fog.enabled = n.fog_enabled();
  fog.mode = n.fog_mode();
  fog.ignoreCamera = n.fog_ignore_camera();
  fog.density = triage.EvalFloat(n.fog_density(), frame);
  fog.start = triage.EvalFloat(n.fog_start(), frame);
  fog.middle = triage.EvalFloat(n.fog_middle(), frame);
  fog.end = triage.EvalFloat(n.fog_end(), frame);
  fog.startDensity = triage.EvalFloat(n.fog_start_density(), frame);
  fog.middleDensity = triage.EvalFloat(n.fog_middle_density(), frame);
  fog.endDensity = triage.EvalFloat(n.fog_end_density(), frame);
  fog.startColor = Evaluate(n.fog_start_color(), frame);
  fog.middleColor = Evaluate(n.fog_middle_color(), frame);
  fog.color = Evaluate(n.fog_color(), frame);
  fog.position = triage.EvalVec3(n.fog_position(), frame);
  return fog;
}

}  // namespace

dav::RenderNode* SceneTriage::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)param;
  (void)overrideNodes;
  return nullptr;
}

void SceneTriage::ApplyTriageIfVisible(SceneNodeOverride& target) const {
  if (EvalBool(GetMessage().visible(), Frame())) ApplyTriage(target);
}

void SceneVisibleTriage::ApplyTriage(SceneNodeOverride& target) const {
  target.visibleSet = true;
  target.visible = EvalBool(GetMessage().triage_node().visible_triage_node().visible(), Frame());
}

void SceneMotionTriage::ApplyTriage(SceneNodeOverride& target) const {
  const SceneEditorPb::BaseNode& n = GetMessage();
  const float frame = Frame();
  const Vec3 position = EvalVec3(n.position(), frame);
  const Vec3 rotation = EvalVec3(n.rotation(), frame);
  const Vec3 scale = EvalVec3(n.scale(), frame);
  target.position = {target.position.x + position.x, target.position.y + position.y,
                     target.position.z + position.z};
  target.rotation = {target.rotation.x + rotation.x * kDegreesToRadians,
                     target.rotation.y + rotation.y * kDegreesToRadians,
                     target.rotation.z + rotation.z * kDegreesToRadians};
  target.scale = {target.scale.x * scale.x, target.scale.y * scale.y, target.scale.z * scale.z};
  target.mirrorX = EvalBool(n.flip_x(), frame);
}

void SceneColorCorrectionTriage::ApplyTriage(SceneNodeOverride& target) const {
  const float frame = Frame();
  const int32_t priority = EvalInt(GetMessage().draw_priority(), frame);
  if (priority <= target.blendPriority) return;
  target.blendPriority = priority;
  target.blendSet = GetMessage().color_correction_override();
  target.blend = EvalOwnBlend(*this, frame);
}

void SceneFogTriage::ApplyTriage(SceneNodeOverride& target) const {
  const float frame = Frame();
  const int32_t priority = EvalInt(GetMessage().draw_priority(), frame);
  if (priority <= target.materialPriority) return;
  target.materialPriority = priority;
  target.materialSet = GetMessage().fog_override();
  target.material = OwnFog(*this, frame);
}

void SceneVolumeTriage::ApplyTriage(SceneNodeOverride& target) const {
  target.volumeSet = true;
  target.volumeFactor =
      EvalFloat(GetMessage().triage_node().volume_triage_node().volume_factor(), Frame());
}

}  // namespace Scene
