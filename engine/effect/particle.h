#pragma once
// One emitted element of an effect node. An emitter keeps a fixed pool of
// these and recycles them: Spawn starts a life from a seed (the whole
// appearance of a particle follows from it), SetTime tells the object the
// effect's frame and whether it is alive, Update steps an alive one by one
// frame, PrepareDraw places it for drawing.
//
// A particle simulates in the frame of its parent (the effect or a null
// particle), read through IParentable: its local position is mapped by the
// parent's simulation transform into the effect's world, where the force
// fields act; the draw frame (the effect's placement) is applied on top.
// Everything is counted in frames; velocities are per frame.
//
// One worker thread updates a particle at a time; PrepareDraw and the
// colour queries run on the main thread after the frame's updates.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/effect/definition.h"
#include "engine/effect/effectmath.h"
#include "engine/math/quaternion.h"

namespace dav::effect {

class ForceFieldInstance;
struct SharedGoalState;

// What a particle reads of its parent: its simulation frame, colour and
// movement, and its draw frame (also as it was at an emission sub-step).
class IParentable {
 public:
  virtual ~IParentable() = default;
  virtual Mat3 GetSimScale() const = 0;
  virtual math::Vector3 GetSimPosition() const = 0;
  virtual Mat3 GetSimRotation() const = 0;
  virtual math::Vector3 GetColor() const = 0;
  virtual float GetAlpha() const = 0;
  virtual math::Vector3 GetMovement() const = 0;
  virtual math::Vector3 GetDrawPosition() const = 0;
  virtual Mat3 GetRotation() const = 0;
  virtual math::Vector3 GetPosition() const = 0;
  virtual math::Vector3 GetScale() const = 0;
  virtual Mat3 GetRotationAt(uint8_t subStep) const = 0;
  virtual math::Vector3 GetPositionAt(uint8_t subStep) const = 0;
  virtual math::Vector3 GetScaleAt(uint8_t subStep) const = 0;
  virtual bool IsFinished() const = 0;
  virtual int32_t GetBirthFrame() const = 0;
};

// The parent of top-level nodes: the effect's own space for the
// simulation, its placement for drawing, and what particles read of the
// playing effect (its alpha, mirror sign, the goal of world goal fields
// and the view's depth axis).
class EffectFrame final : public IParentable {
 public:
  Mat3 GetSimScale() const override { return {}; }
  math::Vector3 GetSimPosition() const override { return {}; }
  Mat3 GetSimRotation() const override { return {}; }
  math::Vector3 GetColor() const override { return {}; }
  float GetAlpha() const override { return 1.0f; }
  math::Vector3 GetMovement() const override { return {}; }
  math::Vector3 GetDrawPosition() const override { return {}; }
  Mat3 GetRotation() const override { return rotation; }
  math::Vector3 GetPosition() const override { return position; }
  math::Vector3 GetScale() const override { return scale; }
  // The placement at sub-step i of the last advance: when it stepped
  // n > 1 frames, the way from the previous placement to the current one
  // in n equal parts (i + 1 of them); otherwise the current placement.
  // The rotation interpolates the quaternions, not normalised.
  Mat3 GetRotationAt(uint8_t subStep) const override;
  math::Vector3 GetPositionAt(uint8_t subStep) const override;
  math::Vector3 GetScaleAt(uint8_t subStep) const override;
  bool IsFinished() const override { return finished; }
  int32_t GetBirthFrame() const override { return 0; }

  // Takes a new placement: the current one becomes the previous (both
  // the new one at the first placement), and the local goal is due again.
  void Place(const Transform3& world, const Mat3& turn, const math::Vector3& placedScale);
  // The world point world goal fields steer to.
  void SetAttachmentPoint(const math::Vector3& point);
  // The attachment point in the effect's own space (through the inverse
  // of the placement's matrix; a singular placement takes the point as
  // it is), computed once per placement.
  const math::Vector3& GetLocalGoal() const;

  // The effect's placement.
  Mat3 rotation;
  math::Vector3 position;
  math::Vector3 scale{1.0f, 1.0f, 1.0f};
  math::Quaternion quaternion;
  math::Vector3 previousPosition;
  math::Vector3 previousScale{1.0f, 1.0f, 1.0f};
  math::Quaternion previousQuaternion;
  // Frames stepped by the last advance.
  int32_t subSteps = 0;
  bool finished = false;
  float alpha = 1.0f;
  float mirror = 1.0f;  // sign of the placement's x scale
  // The camera's orientation (billboards) and position.
  Mat3 cameraRotation;
  math::Vector3 cameraPosition;
  // The view matrix's third column: (x, y, z, 1) . it is a point's depth.
  math::Vector4 depthAxis{0.0f, 0.0f, 1.0f, 0.0f};

 private:
  // The placement's world matrix (3x3 part and translation).
  Transform3 world_;
  bool placed_ = false;
  math::Vector3 attachmentPoint_;
  mutable math::Vector3 localGoal_;
  mutable bool goalDirty_ = true;
};

class Particle {
 public:
  // `shared` are the node instance's shared goal states (may be null);
  // the node, parent and frame outlive the particle.
  Particle(const NodeDefinition& node, const IParentable* parent, const EffectFrame* frame,
           const std::vector<SharedGoalState*>* shared = nullptr);
  virtual ~Particle();
  Particle(const Particle&) = delete;
  Particle& operator=(const Particle&) = delete;

  virtual void Spawn(int32_t birthFrame, uint8_t subStep, int32_t seed);
  virtual void SetTime(int32_t frame);
  virtual void Update();
  virtual void PrepareDraw();
  virtual void StepRotation();
  virtual void ComposeSimTransform();
  // Sprite, quad and model particles show from age 1; trails from age 0.
  virtual int32_t FirstVisibleAge() const { return 1; }

  math::Vector3 GetParticleColor() const;
  float GetParticleAlpha() const;
  // m_depth = the view depth of m_draw_position.
  void ComputeDepth();
  bool IsActive() const { return m_inactive == 0; }

  math::Vector3 m_world_position;
  math::Vector3 m_world_movement;
  math::Vector3 m_local_position;
  math::Vector3 m_local_velocity;
  math::Vector3 m_local_acceleration;
  XorShift128 m_random;
  const NodeCoreParameter* m_parameter;
  const EffectFrame* m_root;
  const IParentable* m_parent;
  int32_t m_age = 0;
  uint8_t m_needs_init = 1;
  uint8_t m_needs_capture = 1;
  uint8_t m_inactive = 1;
  int32_t m_life = 0;
  int32_t m_birth_frame = kEndless;
  math::Vector3 m_color_offset;
  float m_alpha_offset = 0.0f;
  float m_depth = 0.0f;
  Mat3 m_parent_rotation;
  math::Vector3 m_parent_position;
  Mat3 m_parent_scale;
  Transform3 m_sim_transform;
  math::Vector3 m_previous_world_position;
  math::Vector3 m_draw_position;
  math::Vector3 m_position_offset;
  math::Vector3 m_velocity_offset;
  math::Vector3 m_rotation;
  math::Vector3 m_angular_velocity;
  math::Vector3 m_angular_acceleration;
  math::Vector3 m_rotation_offset;
  math::Vector3 m_angular_velocity_offset;
  float m_effective_scale = 1.0f;
  math::Vector3 m_scale;
  math::Vector3 m_scale_velocity;
  math::Vector3 m_scale_acceleration;
  math::Vector3 m_scale_offset;
  math::Vector3 m_scale_velocity_offset;
  math::Vector3 m_captured_position;
  Mat3 m_captured_rotation;
  math::Vector3 m_captured_scale{1.0f, 1.0f, 1.0f};
  Transform3 m_draw_frame;
  uint8_t m_sub_step = 0;
  std::vector<std::unique_ptr<ForceFieldInstance>> m_field_instances;
  std::vector<std::unique_ptr<ForceFieldInstance>> m_world_goal_instances;

 protected:
  void ApplyFields();
  // Takes the parent's draw parts (once, or every frame, by the inherit
  // codes) and composes m_draw_frame.
  void CaptureDrawFrame();
};

// Quad nodes' particles: four corner points in the particle's plane,
// oriented for drawing by the node's orientation mode.
class QuadParticle final : public Particle {
 public:
  QuadParticle(const NodeDefinition& node, const IParentable* parent, const EffectFrame* frame,
               const std::vector<SharedGoalState*>* shared = nullptr);
  void Spawn(int32_t birthFrame, uint8_t subStep, int32_t seed) override;
  void PrepareDraw() override;
  // Corner k (lower-left, lower-right, upper-left, upper-right) placed.
  math::Vector3 CornerAt(int k) const;

  const QuadParameter* m_quad = nullptr;
  math::Vector3 m_corner_points[4];
  math::Vector3 m_corner_color_offsets[4];
  Mat3 m_draw_matrix;
};

// Trail control points: shown from age 0. Each carries the two edge
// points of the band at its place.
class StripeParticle final : public Particle {
 public:
  StripeParticle(const NodeDefinition& node, const IParentable* parent, const EffectFrame* frame,
                 const std::vector<SharedGoalState*>* shared = nullptr);
  int32_t FirstVisibleAge() const override { return 0; }
  // Turns only when the band's width follows the particle's own frame.
  void StepRotation() override;
  // The edges m_draw_position +- the half width; `segment` is the trail's
  // direction at this point (toward the next point for the first one,
  // from the previous one otherwise).
  void UpdateEdges(const math::Vector3& segment);
  // The half-width vector of a ribbon point `p` next to `q`.
  math::Vector3 GetRibbonWidthVector(const math::Vector3& p, const math::Vector3& q,
                                     bool towardOther) const;

  const StripeParameter* m_stripe = nullptr;
  math::Vector3 m_edges[2];
  int32_t m_stripe_index = 0;

 private:
  math::Vector3 HalfWidth(const math::Vector3& first, const math::Vector3& second,
                          bool aimOnly) const;
};

// What a null particle needs of the emitters of its child nodes: they are
// emptied and restarted at each of its spawns, and they keep it alive
// while they still show particles. The owner of the emitters attaches
// them (m_child_emitters); the null particle does not own them.
class ChildEmitter {
 public:
  virtual ~ChildEmitter() = default;
  virtual void Reset() = 0;
  virtual void Start() = 0;
  virtual bool HasActiveParticle() const = 0;
};

// Null nodes' particles: an invisible moving frame that parents the
// particles of its child nodes (their simulation runs in its full
// rotation and scale at its position) and hands them its colour and
// alpha.
class NullParticle final : public Particle, public IParentable {
 public:
  using Particle::Particle;
  void Spawn(int32_t birthFrame, uint8_t subStep, int32_t seed) override;
  void SetTime(int32_t frame) override;
  void PrepareDraw() override;
  void ComposeSimTransform() override;
  int32_t FirstVisibleAge() const override { return 0; }

  Mat3 GetSimScale() const override { return m_own_scale; }
  math::Vector3 GetSimPosition() const override { return m_world_position; }
  Mat3 GetSimRotation() const override { return m_own_rotation; }
  math::Vector3 GetColor() const override { return m_color; }
  float GetAlpha() const override { return m_alpha; }
  math::Vector3 GetMovement() const override { return m_world_movement; }
  math::Vector3 GetDrawPosition() const override;
  Mat3 GetRotation() const override { return m_captured_rotation; }
  math::Vector3 GetPosition() const override { return m_captured_position; }
  math::Vector3 GetScale() const override { return m_captured_scale; }
  Mat3 GetRotationAt(uint8_t subStep) const override;
  math::Vector3 GetPositionAt(uint8_t subStep) const override;
  math::Vector3 GetScaleAt(uint8_t subStep) const override;
  bool IsFinished() const override;
  int32_t GetBirthFrame() const override { return m_birth_frame; }

  std::vector<ChildEmitter*> m_child_emitters;
  Mat3 m_own_rotation;
  Mat3 m_own_scale;
  math::Vector3 m_color;
  float m_alpha = 1.0f;

 private:
  void CaptureDrawParts();
  mutable bool m_draw_stale = true;
};

// Model nodes' particles: one placement of the node's model.
class ModelParticle final : public Particle {
 public:
  ModelParticle(const NodeDefinition& node, const IParentable* parent, const EffectFrame* frame,
                const std::vector<SharedGoalState*>* shared = nullptr);
  void Spawn(int32_t birthFrame, uint8_t subStep, int32_t seed) override;
  void PrepareDraw() override;

  // The root's model drawer of this particle's slot.
  int32_t m_model_index = 2147483647;
  uint8_t m_follow_rotation = 0;
  Mat3 m_draw_matrix;
};

}  // namespace dav::effect
