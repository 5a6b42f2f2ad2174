#pragma once
// One playing effect's instance root: its node instances, emitters and
// render batches, its frame counter, warm-up and end state, and the
// sounds it has started. The owner drawer advances it on a worker thread;
// the main thread prepares and builds its frame and plays and expires its
// sounds.
//
// The effect frame (EffectFrame) is what the root's nodes read of the
// playing effect: for the simulation the effect's own space, for drawing
// its placement in the world as the owner's render object has it this
// frame, and the camera's orientation and depth axis.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/effect/definition.h"
#include "engine/effect/heathazesphere.h"
#include "engine/effect/particle.h"

namespace dav {
class Camera;
class DrawerBase;
class Layer;
class ModelDrawer;
class RenderObject;
class Scene;
}  // namespace dav

namespace dav::effect {

class AbstractEmitter;
class EffectDrawerBase;
class ModelNodeInstance;
class NodeInstance;
class RenderBatch;
struct EffectStatistics;

// What NewModelDrawer answers when the effect can hold no further model.
inline constexpr int32_t kNoModelDrawer = 2147483647;
// Model drawers one playing effect keeps at most: each shows a copy of the
// attached model, so a pool of thousands of model particles would copy
// the model thousands of times.
inline constexpr std::size_t kMaxModelDrawers = 256;

class Root {
 public:
  // Builds the node instances, emitters and render batches of the
  // definition's nodes, then restarts at once: the warm-up frames are
  // stepped here.
  Root(EffectDrawerBase* owner, const RootDefinition* definition);
  ~Root();
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;

  // Worker thread: steps from the current frame to `target`; a target
  // before the current frame restarts first and then steps from frame 0.
  void AdvanceTo(int32_t target);
  // Frame 0 again: every sound stops, every node and emitter starts over,
  // the warm-up frames are stepped.
  void Restart();
  // Main thread: takes the camera and the placement of `placement` (the
  // owner's render object this frame; null keeps the last placement) and
  // writes every drawing node's vertices.
  void PrepareFrame(RenderObject* placement);
  // Main thread, right before the build: starts the cues due in the
  // frames the last advance stepped.
  void TriggerSounds();
  // Main thread, after PrepareFrame: hands the render batches (or their
  // depth slices) to the owner, and the heat-haze sphere to the layer.
  void Build();
  // Main thread, every frame: stops the sounds whose cue has ended.
  void StopEndedSeCues() { sounds_.StopEnded(CurrentFrame(), owner_); }
  void StopAllSeCues() { sounds_.StopAll(owner_); }
  // Renames a sound in this effect's own cues (the definition's stay as
  // they are); true when a cue had it.
  bool RenameSeCue(const std::string& from, const std::string& to) {
    if (!ownCues_) ownCues_ = std::make_unique<std::multimap<int32_t, SeCue>>(definition_->seCues);
    return RenameSeCues(*ownCues_, from, to);
  }
  // The cues this effect plays: its own copy once renamed, else the
  // definition's.
  const std::multimap<int32_t, SeCue>& SeCues() const {
    return ownCues_ ? *ownCues_ : definition_->seCues;
  }
  // Binds a texture to every render batch layer of that file name.
  void SetTexture(const std::string& name, const TexturePtr& texture);
  // Gives the model nodes the model of `drawer` to show. A drawer with
  // the model already attached hands its pose (template, colour
  // correction, animations and clock) to every model drawer; another
  // model replaces every model drawer by a copy of `drawer`; null (or a
  // drawer without a model) empties the model drawers, which keep their
  // places.
  void AttachModel(ModelDrawer* drawer);
  const ModelDrawer* AttachedModel() const { return attached_; }

  void SetCamera(Camera* camera) { camera_ = camera; }
  void SetLayer(dav::Layer* layer) { layer_ = layer; }
  dav::Layer* GetLayer() const { return layer_; }
  void SetAlpha(float alpha) { frame_.alpha = alpha; }
  // The world point world goal fields steer the particles to.
  void SetAttachmentPoint(const math::Vector3& point) { frame_.SetAttachmentPoint(point); }
  // The attachment point in the effect's own space at the last placement.
  const math::Vector3& GetLocalGoal() const { return frame_.GetLocalGoal(); }
  // Adds the effect's pooled and alive particles to `statistics`.
  void CountPool(EffectStatistics& statistics) const;
  void CountAlive(EffectStatistics& statistics) const;
  // The drawer's render flag, handed to every batch at each frame's
  // preparation.
  void SetRenderFlag(bool on) { renderFlag_ = on; }
  bool RenderFlag() const { return renderFlag_; }
  void SetHeatHaze(bool on) { heatHaze_ = on; }
  void SetHeatHazeScale(float scale) { heatHazeScale_ = scale; }
  bool HeatHaze() const { return heatHaze_; }
  // Grows the box the heat-haze sphere surrounds.
  void ExtendBounds(const math::Vector3& point);
  const math::Vector3& BoundsMin() const { return boundsMin_; }
  const math::Vector3& BoundsMax() const { return boundsMax_; }
  const HeatHazeSphere& Sphere() const { return sphere_; }

  // Node instances, emitters and particles.
  EffectFrame& Frame() { return frame_; }
  const EffectFrame& Frame() const { return frame_; }
  bool DepthSorted() const { return definition_->depthSort != 0; }
  void AddDrawInstance(NodeInstance* instance) { drawInstances_.push_back(instance); }
  void AddModelInstance(ModelNodeInstance* instance) { modelInstances_.push_back(instance); }
  // A model drawer without a model for one model particle slot; its
  // index, or kNoModelDrawer once the effect holds kMaxModelDrawers.
  int32_t NewModelDrawer();
  // The model drawer at `index`; null for an index the effect did not
  // give or a place left empty.
  ModelDrawer* GetModelDrawer(int32_t index) const;
  std::size_t ModelDrawerCount() const { return modelDrawers_.size(); }
  // Hands a drawer to the owner to draw into the effect's layer.
  void DrawIntoLayer(DrawerBase& drawer);
  // Hands a render object (a batch or a depth slice) to the owner drawer.
  void Submit(const RenderObject& object);

  // The frame counter less the warm-up frames.
  int32_t CurrentFrame() const { return frameCounter_ - warmUp_; }
  int32_t FrameCounter() const { return frameCounter_; }
  int32_t SubStepCount() const { return frame_.subSteps; }
  bool IsFinished() const { return finished_; }
  float Volume() const { return volume_; }
  void SetVolume(float volume) { volume_ = volume; }
  const SeCuePlayer& Sounds() const { return sounds_; }
  const EffectDrawerBase* Owner() const { return owner_; }
  const std::vector<std::unique_ptr<RenderBatch>>& Batches() const { return batches_; }
  const std::vector<NodeInstance*>& DrawInstances() const { return drawInstances_; }
  const std::vector<ModelNodeInstance*>& ModelInstances() const { return modelInstances_; }
  // The emitters of the top-level nodes, in node order.
  const std::vector<std::unique_ptr<AbstractEmitter>>& Emitters() const { return emitters_; }
  // The depth slice bounds of the last depth-sorted build.
  const std::vector<float>& SliceBounds() const { return sliceBounds_; }

 private:
  void Step(uint8_t subStep);
  void StepN(int32_t n);
  void FormBatches();

  const RootDefinition* definition_;
  EffectDrawerBase* owner_;
  std::vector<std::unique_ptr<NodeInstance>> instances_;
  std::vector<NodeInstance*> drawInstances_;
  std::vector<ModelNodeInstance*> modelInstances_;
  std::vector<std::unique_ptr<ModelDrawer>> modelDrawers_;
  ModelDrawer* attached_ = nullptr;
  // The model `attached_` showed when it was attached: a drawer that was
  // given another model since is a new model.
  const Scene* attachedScene_ = nullptr;
  std::vector<std::unique_ptr<AbstractEmitter>> emitters_;
  std::vector<std::unique_ptr<RenderBatch>> batches_;
  int32_t frameCounter_ = 0;
  bool finished_ = false;
  int32_t warmUp_;
  float volume_ = 1.0f;
  // This effect's own copy of the definition's cues, made by the first
  // rename; until then it plays the definition's.
  std::unique_ptr<std::multimap<int32_t, SeCue>> ownCues_;
  SeCuePlayer sounds_;
  EffectFrame frame_;
  Camera* camera_ = nullptr;
  dav::Layer* layer_ = nullptr;
  bool heatHaze_ = false;
  bool renderFlag_ = false;
  float heatHazeScale_ = 1.0f;
  math::Vector3 boundsMin_, boundsMax_;
  HeatHazeSphere sphere_;
  std::vector<float> sliceBounds_;
};

// The depth slice bounds of the depth ranges [low[i], high[i]] of the
// drawing instances: ascending, from the lowest float to the highest,
// where two or more ranges overlap cut into 19 slices.
std::vector<float> DepthSliceBounds(std::vector<float> low, std::vector<float> high);

}  // namespace dav::effect
