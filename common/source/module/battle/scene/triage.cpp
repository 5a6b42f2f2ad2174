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

}  // namespace Scene
