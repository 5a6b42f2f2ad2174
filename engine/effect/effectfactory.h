#pragma once
// The public face of the effect system: a factory parses an effect
// definition once and makes any number of playing effects from it.
//
// PlayingEffect is the effect half of a drawer: the effect's clock
// (time, speed, loop, seek) and its instance root. It registers itself
// with the effect manager for as long as it lives, so the manager's
// workers advance it every frame. EffectDrawer (3-D scenes) and
// EffectDrawer2d (the 2-D layer) add the drawer half: drawn into a layer,
// the effect is prepared and built by the manager at the start of the
// render, and its render batches are drawn into the same scene. A factory
// must outlive the effects it made: they read its definition.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawer/drawer2dbase.h"
#include "engine/drawer/drawer3d.h"
#include "engine/effect/definition.h"
#include "engine/effect/effectdrawerbase.h"
#include "engine/effect/root.h"

namespace dav::effect {

// One effect frame in seconds.
inline constexpr double kFrameSeconds = 1.0 / 30.0;
// The longest time step: four effect frames, in single precision.
inline constexpr float kMaxStepSeconds = 0.13333334f;

class PlayingEffect : public EffectDrawerBase {
 public:
  explicit PlayingEffect(const EffectDefinition* definition);
  ~PlayingEffect() override;
  PlayingEffect(const PlayingEffect&) = delete;
  PlayingEffect& operator=(const PlayingEffect&) = delete;

  // The manager's update job (worker thread).
  void TimeStep(float seconds) override { AdvanceTime(seconds); }
  void AdvanceTime(float elapsed);
  float GetTime() const override { return static_cast<float>(time_); }
  bool IsRootFinished() const override { return root_->IsFinished(); }
  void ExpireSounds() override;
  // Places the root at the render object the drawer made this frame and
  // writes its vertices.
  void PrepareFrame() override;
  // Starts the sounds due this frame and hands the batches over.
  void BuildFrame() override;

  // The effect frame; kept as an integer beside the time so that a seek
  // to frame f reads back f.
  int32_t GetCurrentFrame() const { return frame_; }
  int32_t GetEndFrame() const { return definition_->Root()->lifetime; }
  bool IsPlaying() const { return !root_->IsFinished(); }
  void SetVolume(float volume) { root_->SetVolume(volume); }
  float GetVolume() const { return root_->Volume(); }
  void StopAllSounds() { root_->StopAllSeCues(); }
  // Plays `to` wherever this effect would play `from`; other effects of
  // the same factory keep the name. True when a cue had it.
  bool RenameSound(const std::string& from, const std::string& to) {
    return root_->RenameSeCue(from, to);
  }
  const Root& GetRoot() const { return *root_; }
  Root& GetRoot() { return *root_; }
  void SetCamera(Camera* camera) { root_->SetCamera(camera); }
  void SetLayer(dav::Layer* layer) { root_->SetLayer(layer); }
  // The render flag of the effect's batches (clear at first): additive
  // particles drawn with it add to the layer's coverage too.
  void SetRenderFlag(bool on) { root_->SetRenderFlag(on); }
  void SetHeatHaze(bool on) { root_->SetHeatHaze(on); }
  // The world point the effect's world goal fields steer to.
  void SetAttachmentPoint(const math::Vector3& point) { root_->SetAttachmentPoint(point); }
  void SetHeatHazeScale(float scale) { root_->SetHeatHazeScale(scale); }
  // Binds the texture to the batches of this effect that use the name.
  void SetTexture(const std::string& name, const TexturePtr& texture) {
    root_->SetTexture(name, texture);
  }
  // The model the effect's model nodes show (null: none); see
  // Root::AttachModel.
  void AttachModel(ModelDrawer* drawer) { root_->AttachModel(drawer); }
  // Draws `drawer` into the effect's layer (nothing for a layer without
  // a scene).
  void DrawIntoLayer(DrawerBase& drawer) override;

  // Written directly by the players: a time multiplier, 0 pauses (a
  // fraction slows the effect down); a pending seek is applied by the next
  // time step even while paused.
  float speed = 1.0f;
  bool loop = false;
  bool seekPending = false;
  int32_t seekFrame = 0;

 protected:
  // Leaves the manager's registry (once). Drawers call it first in their
  // destructors: a thread that deletes an effect waits there for the
  // frame's update jobs, before any part of the object goes.
  void Unregister();
  // The render object and scene of this frame's draw (null when the
  // effect was not drawn).
  RenderObject* frameObject_ = nullptr;
  Scene* frameScene_ = nullptr;

 private:
  const EffectDefinition* definition_;
  std::unique_ptr<Root> root_;
  bool registered_ = false;
  double time_ = 0.0;
  int32_t frame_ = 0;
};

// An effect placed in a 3-D scene; it fades with its drawer's alpha.
class EffectDrawer final : public Drawer3dBase, public PlayingEffect {
 public:
  explicit EffectDrawer(const EffectDefinition* definition);
  ~EffectDrawer() override;
  // Draws the (geometry-free) placement node and puts the effect on the
  // manager's draw list.
  RenderObject* Draw(RenderNode* parent, Scene* scene) override;
  void SubmitRenderObject(const RenderObject& object) override;
};

// An effect on the 2-D layer, seen by the effect system's 2-D camera; its
// alpha stays 1 whatever the drawer's colour.
class EffectDrawer2d final : public Drawer2dBase, public PlayingEffect {
 public:
  explicit EffectDrawer2d(const EffectDefinition* definition);
  ~EffectDrawer2d() override;
  RenderObject* Draw(RenderNode* parent, Scene* scene) override;
  void SubmitRenderObject(const RenderObject& object) override;
};

class EffectFactory {
 public:
  // Null for no bytes or a rejected definition.
  static std::unique_ptr<EffectFactory> Create(const uint8_t* data, std::size_t size);

  // An effect that plays without being drawn.
  std::unique_ptr<PlayingEffect> CreatePlayingEffect() const;
  std::unique_ptr<EffectDrawer> CreateDrawer() const;
  std::unique_ptr<EffectDrawer2d> CreateDrawer2d() const;
  std::vector<std::string> GetTextureNames() const { return definition_->TextureNames(); }
  // An unknown name changes nothing; effects made later take the binding.
  bool SetTexture(const std::string& name, TexturePtr texture);
  int32_t GetHitFrame() const { return definition_->Root()->hitFrame; }
  int32_t GetShockCount() const;
  // Zeros with a start of -1 for an index outside the table.
  ShockEntry GetShock(int32_t index) const;
  const EffectDefinition& Definition() const { return *definition_; }

 private:
  explicit EffectFactory(std::unique_ptr<EffectDefinition> definition)
      : definition_(std::move(definition)) {}
  std::unique_ptr<EffectDefinition> definition_;
};

}  // namespace dav::effect
