#pragma once
// Triage nodes of a battle scene: they act not on their subtree but on
// every node they select, overriding its visibility, volume or motion.
//
// A node N is selected by a triage node T when T's current frame lies in
// its span (0..frame_count), T's light_group is 0 or less or equals N's,
// their light masks share a bit (within one loaded scene) or their shared
// light masks do (within one scene or across a sub-scene boundary), and
// T's own visible timeline is true at T's current frame.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/source/module/battle/scene/scenenode.h"
#include "common/source/module/battle/scene/timeline.h"

namespace SceneEditorPb {
class BaseNode;
}

namespace Scene {

// A triage node as a drawn scene lists it: the triage nodes of the scene
// that loaded it come first, then its own, each in node tree order.
struct TriageEntry {
  const SceneEditorPb::BaseNode* node = nullptr;
  int64_t localFrame = 0;  // T's current frame
  int32_t scene = 0;       // the loaded scene T belongs to
};

// What the triages applying to a node leave it with; the defaults are no
// override and the identity motion.
struct TriageState {
  std::optional<bool> visible;
  std::optional<float> volume;  // multiplies sound volume; 1.0 without
  Vec3 translation{};
  Vec3 rotation{};  // radians
  Vec3 scale{1, 1, 1};
  bool flipX = false;
};

bool TriageSelects(const TriageEntry& triage, const SceneEditorPb::BaseNode& node, int32_t scene);

// The group and mask part of the selection, which the scene player's draw
// pass asks of every active triage before the triage checks its own
// visibility: T's light_group is 0 or less or equals N's, and their light
// masks share a bit (only when both are in the same loaded scene) or their
// shared light masks do.
bool TriageReaches(const SceneEditorPb::BaseNode& triage, const SceneEditorPb::BaseNode& node,
                   bool sameScene);

// The triages of the list applied to the node in list order; a later one
// overrides what an earlier one set. Types 52 (visibility), 53 (motion)
// and 56 (volume) are applied here; 54 and 55 act on the colour
// correction and fog of the scene layer, not on the node's state.
TriageState ApplyTriages(const std::vector<TriageEntry>& triages,
                         const SceneEditorPb::BaseNode& node, int32_t scene);

// A node's own blend values (BaseNode fields 5100 to 5700) at a frame.
dav::ColorCorrectionParameter EvalOwnBlend(const SceneNodeContainer& node, float frame);

// The triage nodes of a scene tree. The scene manager lists the ones under
// its root; before a node is drawn, each listed triage that is playing and
// selects it (group and masks) writes its override into the node's
// override record, when the triage's own visible timeline is true at its
// local frame. Values are read at the triage's local frame. Triage nodes
// draw nothing, and their children are never drawn.
class SceneTriage : public SceneNodeContainer {
 public:
  using SceneNodeContainer::SceneNodeContainer;
  void Advance(float step) override { (void)step; }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  void ApplyTriageIfVisible(SceneNodeOverride& target) const final;

 protected:
  virtual void ApplyTriage(SceneNodeOverride& target) const = 0;
  float Frame() const { return static_cast<float>(GetLocalFrame()); }
};

// Visibility: the last selecting triage in list order decides.
class SceneVisibleTriage final : public SceneTriage {
 public:
  using SceneTriage::SceneTriage;

 protected:
  void ApplyTriage(SceneNodeOverride& target) const override;
};

// Extra motion: positions and rotations (degrees on the timeline, radians
// in the record) add up over all selecting triages, scales multiply; the
// mirror follows the last.
class SceneMotionTriage final : public SceneTriage {
 public:
  using SceneTriage::SceneTriage;

 protected:
  void ApplyTriage(SceneNodeOverride& target) const override;
};

// Colour correction: the triage of the highest draw priority writes its
// own blend values (the first of equal priorities wins).
class SceneColorCorrectionTriage final : public SceneTriage {
 public:
  using SceneTriage::SceneTriage;

 protected:
  void ApplyTriage(SceneNodeOverride& target) const override;
};

// Fog: as the colour correction, with the triage's own fog values.
class SceneFogTriage final : public SceneTriage {
 public:
  using SceneTriage::SceneTriage;

 protected:
  void ApplyTriage(SceneNodeOverride& target) const override;
};

// Sound volume: the last selecting triage's factor.
class SceneVolumeTriage final : public SceneTriage {
 public:
  using SceneTriage::SceneTriage;

 protected:
  void ApplyTriage(SceneNodeOverride& target) const override;
};

}  // namespace Scene
