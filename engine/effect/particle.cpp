#include "engine/effect/particle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/effect/forcefieldinstance.h"
#include "engine/math/matrix4x4.h"

namespace dav::effect {
namespace {

constexpr int32_t kModeVelocity = 1;
constexpr int32_t kModeCurve = 2;
constexpr int32_t kModeVelocityCurve = 3;

// One channel step: mode 1 integrates, 2 reads the value curve, 3 the
// velocity curve.
void StepChannel(int32_t mode, float age, math::Vector3& value, math::Vector3& velocity,
                 const math::Vector3& acceleration, const KeyframeCurve& valueCurve,
                 const KeyframeCurve& velocityCurve, const math::Vector3& valueOffset,
                 const math::Vector3& velocityOffset) {
  switch (mode) {
    case kModeVelocity:
      velocity = velocity + acceleration;
      value = value + velocity;
      break;
    case kModeCurve:
      value = valueCurve.Evaluate3(age) + valueOffset;
      break;
    case kModeVelocityCurve:
      velocity = velocityCurve.Evaluate3(age) + velocityOffset;
      value = value + velocity;
      break;
    default:
      break;
  }
}

float RowLength(const Mat3& m, int row) { return math::Length(m.Row(row)); }

// A life drawn around `base`: the random share is truncated toward zero,
// and a sum past the 32-bit range (a hostile definition) stays at its end.
int32_t DrawnLife(XorShift128& random, int32_t range, int32_t base) {
  const float share = SignedRandom(random) * static_cast<float>(range);
  const double drawn = std::clamp(std::trunc(double{share}), -2147483648.0, 2147483647.0);
  return static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(drawn) + base, INT32_MIN, INT32_MAX));
}

EmitShape ShapeOf(const NodeCoreParameter& p) {
  return {p.m_emit_shape,    p.m_emit_inner,       p.m_emit_size,     p.m_emit_angle_from,
          p.m_emit_angle_to, p.m_emit_angle2_from, p.m_emit_angle2_to};
}

}  // namespace

namespace {

math::Vector3 Between(const math::Vector3& from, const math::Vector3& to, float share) {
  return from + (to - from) * share;
}

}  // namespace

Mat3 EffectFrame::GetRotationAt(uint8_t subStep) const {
  if (subSteps <= 1) return rotation;
  const float share = static_cast<float>(subStep + 1) / static_cast<float>(subSteps);
  const math::Quaternion& a = previousQuaternion;
  const math::Quaternion& b = quaternion;
  const math::Quaternion q{a.x + (b.x - a.x) * share, a.y + (b.y - a.y) * share,
                           a.z + (b.z - a.z) * share, a.w + (b.w - a.w) * share};
  float rows[3][3];
  q.ToRows(rows);
  return {{rows[0][0], rows[0][1], rows[0][2], rows[1][0], rows[1][1], rows[1][2], rows[2][0],
           rows[2][1], rows[2][2]}};
}

math::Vector3 EffectFrame::GetPositionAt(uint8_t subStep) const {
  if (subSteps <= 1) return position;
  return Between(previousPosition, position,
                 static_cast<float>(subStep + 1) / static_cast<float>(subSteps));
}

math::Vector3 EffectFrame::GetScaleAt(uint8_t subStep) const {
  if (subSteps <= 1) return scale;
  return Between(previousScale, scale,
                 static_cast<float>(subStep + 1) / static_cast<float>(subSteps));
}

void EffectFrame::Place(const Transform3& world, const Mat3& turn,
                        const math::Vector3& placedScale) {
  previousPosition = position;
  previousScale = scale;
  previousQuaternion = quaternion;
  world_ = world;
  rotation = turn;
  position = world.translation;
  scale = placedScale;
  math::Matrix3x3 rows;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rows.m[r][c] = turn.m[r * 3 + c];
  quaternion = math::Quaternion::FromMatrix(rows, quaternion);
  if (!placed_) {
    previousPosition = position;
    previousScale = scale;
    previousQuaternion = quaternion;
    placed_ = true;
  }
  goalDirty_ = true;
}

void EffectFrame::SetAttachmentPoint(const math::Vector3& point) {
  attachmentPoint_ = point;
  goalDirty_ = true;
}

const math::Vector3& EffectFrame::GetLocalGoal() const {
  if (goalDirty_) {
    localGoal_ = (attachmentPoint_ - world_.translation) * InverseOrIdentity(world_.matrix);
    goalDirty_ = false;
  }
  return localGoal_;
}

Particle::Particle(const NodeDefinition& node, const IParentable* parent, const EffectFrame* frame,
                   const std::vector<SharedGoalState*>* shared)
    : m_parameter(&node.core), m_root(frame), m_parent(parent) {
  for (const auto& field : node.fields) {
    std::unique_ptr<ForceFieldInstance> instance = CreateFieldInstance(*field);
    if (!instance) continue;
    (field->IsWorldGoal() ? m_world_goal_instances : m_field_instances)
        .push_back(std::move(instance));
  }
  if (shared != nullptr) {
    for (SharedGoalState* state : *shared)
      m_field_instances.push_back(CreateSharedGoalInstance(*state));
  }
}

Particle::~Particle() = default;

void Particle::Spawn(int32_t birthFrame, uint8_t subStep, int32_t seed) {
  const NodeCoreParameter& p = *m_parameter;
  m_sub_step = subStep;
  m_needs_init = m_needs_capture = m_inactive = 1;
  m_draw_position = {};
  m_random.Seed(static_cast<uint32_t>(seed));
  m_life = DrawnLife(m_random, p.m_particle_life_random, p.m_particle_life);
  m_position_offset = RandomVector(m_random, p.m_position_random);
  m_velocity_offset = RandomVector(m_random, p.m_velocity_random);
  const math::Vector3 accelerationOffset = RandomVector(m_random, p.m_acceleration_random);
  math::Vector3 shapePoint, shapeDirection;
  DrawShapePoint(ShapeOf(p), m_random, shapePoint, shapeDirection);
  m_rotation_offset = RandomVector(m_random, p.m_rotation_random);
  m_angular_velocity_offset = RandomVector(m_random, p.m_angular_velocity_random);
  const math::Vector3 angularAccelerationOffset =
      RandomVector(m_random, p.m_angular_acceleration_random);
  m_scale_offset = RandomVector(m_random, p.m_scale_random);
  m_scale_velocity_offset = RandomVector(m_random, p.m_scale_velocity_random);
  const math::Vector3 scaleAccelerationOffset =
      RandomVector(m_random, p.m_scale_acceleration_random);
  m_color_offset = RandomVector(m_random, p.m_color_random);
  m_alpha_offset = SignedRandom(m_random) * p.m_alpha_random;

  m_world_position = m_previous_world_position = {};
  m_position_offset = m_position_offset + shapePoint * Mat3::FromArray(p.m_rotation_matrix);

  if (p.m_position_mode == kModeCurve) {
    m_local_position = p.m_position_curve.Evaluate3(0.0f) + m_position_offset;
    m_local_velocity = m_local_acceleration = {};
  } else {
    m_local_position = p.m_start_position + m_position_offset;
    if (p.m_velocity_along_shape != 0) {
      m_local_velocity = m_velocity_offset + Mul(p.m_start_velocity, shapeDirection);
      m_local_acceleration = accelerationOffset + Mul(p.m_start_acceleration, shapeDirection);
    } else {
      m_local_velocity = p.m_start_velocity + m_velocity_offset;
      m_local_acceleration = p.m_start_acceleration + accelerationOffset;
    }
    const bool still = m_local_velocity == math::Vector3{};
    m_world_movement = still && (p.m_position_inherit != 0 || p.m_rotation_inherit != 0)
                           ? m_parent->GetMovement()
                           : m_local_velocity;
  }

  if (p.m_rotation_mode == kModeCurve) {
    m_rotation = p.m_rotation_curve.Evaluate3(0.0f) + m_rotation_offset;
    m_angular_velocity = m_angular_acceleration = {};
  } else {
    m_rotation = p.m_start_rotation + m_rotation_offset;
    m_angular_velocity = p.m_start_angular_velocity + m_angular_velocity_offset;
    m_angular_acceleration = p.m_start_angular_acceleration + angularAccelerationOffset;
  }

  if (p.m_scale_mode == kModeCurve) {
    m_scale = p.m_scale_curve.Evaluate3(0.0f) + m_scale_offset;
    m_scale_velocity = m_scale_acceleration = {};
  } else {
    m_scale = p.m_start_scale + m_scale_offset;
    m_scale_velocity = p.m_start_scale_velocity + m_scale_velocity_offset;
    m_scale_acceleration = p.m_start_scale_acceleration + scaleAccelerationOffset;
  }
  if (p.m_uniform_scale != 0) m_scale.y = m_scale.z = m_scale.x;

  m_birth_frame = birthFrame;
  for (auto& f : m_field_instances) f->OnSpawn(*this);
  for (auto& f : m_world_goal_instances) f->OnSpawn(*this);
}

void Particle::SetTime(int32_t frame) {
  m_age = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{frame} - m_birth_frame, INT32_MIN, INT32_MAX));
  m_inactive = (m_age < FirstVisibleAge() || m_age > m_life) ? 1 : 0;
}

void Particle::Update() {
  if (m_inactive != 0) return;
  const NodeCoreParameter& p = *m_parameter;
  bool stepChannels = true;
  if (m_needs_init != 0) {
    m_needs_init = 0;
    m_parent_position = p.m_position_inherit != 0 ? m_parent->GetSimPosition() : math::Vector3{};
    m_parent_scale = p.m_scale_inherit != 0 ? m_parent->GetSimScale() : Mat3::Identity();
    m_parent_rotation = p.m_rotation_inherit != 0 && p.m_rotation_inherit != 4
                            ? m_parent->GetSimRotation()
                            : Mat3::Identity();
    stepChannels = m_age != 0;
  }
  if (stepChannels) {
    const float age = static_cast<float>(m_age);
    StepChannel(p.m_position_mode, age, m_local_position, m_local_velocity, m_local_acceleration,
                p.m_position_curve, p.m_velocity_curve, m_position_offset, m_velocity_offset);
    StepChannel(p.m_scale_mode, age, m_scale, m_scale_velocity, m_scale_acceleration,
                p.m_scale_curve, p.m_scale_velocity_curve, m_scale_offset, m_scale_velocity_offset);
    // Written so that NaN, which is not above 0 either, becomes 0 too.
    const auto clamp = [](float v) { return v > 0.0f ? v : 0.0f; };
    m_scale = {clamp(m_scale.x), clamp(m_scale.y), clamp(m_scale.z)};
    if (p.m_uniform_scale != 0) m_scale.y = m_scale.z = m_scale.x;
    StepRotation();
  }
  ComposeSimTransform();
  m_world_position = m_sim_transform.Apply(m_local_position);
  if (m_age > FirstVisibleAge()) m_world_movement = m_world_position - m_previous_world_position;
  m_previous_world_position = m_world_position;
  ApplyFields();
}

void Particle::ApplyFields() {
  for (auto& f : m_field_instances) f->Apply(*this);
  for (auto& f : m_world_goal_instances) f->Apply(*this);
}

void Particle::StepRotation() {
  const NodeCoreParameter& p = *m_parameter;
  StepChannel(p.m_rotation_mode, static_cast<float>(m_age), m_rotation, m_angular_velocity,
              m_angular_acceleration, p.m_rotation_curve, p.m_angular_velocity_curve,
              m_rotation_offset, m_angular_velocity_offset);
}

void Particle::ComposeSimTransform() {
  const NodeCoreParameter& p = *m_parameter;
  if (p.m_rotation_inherit == 3) m_parent_rotation = m_parent->GetSimRotation();
  if (p.m_scale_inherit != 0) {
    if (p.m_scale_inherit != 1 && p.m_scale_inherit != 2) m_parent_scale = m_parent->GetSimScale();
    m_effective_scale = m_scale.x * RowLength(m_parent_scale, 0);
  } else {
    m_effective_scale = m_scale.x;
  }
  if (p.m_position_inherit == 3) m_parent_position = m_parent->GetSimPosition();
  m_sim_transform = {m_parent_scale * m_parent_rotation, m_parent_position};
}

void Particle::PrepareDraw() {
  CaptureDrawFrame();
  const math::Vector3 w{m_root->mirror * m_world_position.x, m_world_position.y,
                        m_world_position.z};
  m_draw_position = m_draw_frame.Apply(w);
}

void Particle::CaptureDrawFrame() {
  const NodeCoreParameter& p = *m_parameter;
  const bool first = m_needs_capture != 0;
  if (first || (p.m_rotation_inherit != 2 && p.m_rotation_inherit != 4)) {
    m_captured_rotation = p.m_rotation_inherit == 2   ? m_parent->GetRotationAt(m_sub_step)
                          : p.m_rotation_inherit == 4 ? Mat3::Identity()
                                                      : m_parent->GetRotation();
  }
  if (first || p.m_position_inherit != 2) {
    m_captured_position =
        p.m_position_inherit == 2 ? m_parent->GetPositionAt(m_sub_step) : m_parent->GetPosition();
  }
  if (first || p.m_scale_inherit != 2) {
    m_captured_scale =
        p.m_scale_inherit == 2 ? m_parent->GetScaleAt(m_sub_step) : m_parent->GetScale();
  }
  m_needs_capture = 0;
  const Mat3 r = p.m_rotation_inherit == 4 ? Mat3::Identity() : m_captured_rotation;
  m_draw_frame = {Mat3::Diagonal(m_captured_scale) * r, m_captured_position};
}

math::Vector3 Particle::GetParticleColor() const {
  const NodeCoreParameter& p = *m_parameter;
  const math::Vector3 c =
      (p.m_color_mode == 1 ? p.m_color_curve.Evaluate3(static_cast<float>(m_age)) : p.m_color) +
      m_color_offset;
  return c + (m_parent->GetColor() - c) * p.m_color_inherit;
}

float Particle::GetParticleAlpha() const {
  const NodeCoreParameter& p = *m_parameter;
  const float a =
      (p.m_alpha_mode == 1 ? p.m_alpha_curve.Evaluate1(static_cast<float>(m_age)) : p.m_alpha) +
      m_alpha_offset;
  return (a + (m_parent->GetAlpha() - a) * p.m_alpha_inherit) * m_root->alpha;
}

void Particle::ComputeDepth() {
  const math::Vector4& d = m_root->depthAxis;
  m_depth = m_draw_position.x * d.x + m_draw_position.y * d.y + m_draw_position.z * d.z + d.w;
  // A NaN key would break the ordering the sorts rely on: such a particle
  // goes to the lowest key.
  if (std::isnan(m_depth)) m_depth = std::numeric_limits<float>::lowest();
}

QuadParticle::QuadParticle(const NodeDefinition& node, const IParentable* parent,
                           const EffectFrame* frame, const std::vector<SharedGoalState*>* shared)
    : Particle(node, parent, frame, shared),
      m_quad(dynamic_cast<const QuadParameter*>(node.kind.get())) {}

void QuadParticle::Spawn(int32_t birthFrame, uint8_t subStep, int32_t seed) {
  Particle::Spawn(birthFrame, subStep, seed);
  if (m_parameter->m_uniform_scale != 0) {
    m_scale_velocity.y = m_scale_velocity.z = m_scale_velocity.x;
    m_scale_acceleration.y = m_scale_acceleration.z = m_scale_acceleration.x;
  }
  if (m_quad == nullptr) return;
  const math::Vector2 o = m_quad->centreOffset;
  if (m_quad->shapeMode == 2) {
    // Stored as corners 3, 4, 1, 2.
    static constexpr int kStored[4] = {2, 3, 0, 1};
    for (int k = 0; k < 4; ++k) {
      const math::Vector4& c = m_quad->corners[static_cast<std::size_t>(kStored[k])];
      const float x = c.x + o.x + SignedRandom(m_random) * c.z;
      const float y = c.y + o.y + SignedRandom(m_random) * c.w;
      m_corner_points[k] = {x, y, 0.0f};
    }
  } else {
    // Modes 0 and 1 (and any unknown mode): the rectangle.
    const math::Vector2 h = m_quad->halfSize;
    m_corner_points[0] = {o.x - h.x, o.y - h.y, 0.0f};
    m_corner_points[1] = {o.x + h.x, o.y - h.y, 0.0f};
    m_corner_points[2] = {o.x - h.x, o.y + h.y, 0.0f};
    m_corner_points[3] = {o.x + h.x, o.y + h.y, 0.0f};
  }
  for (int block = 3; block >= 0; --block)
    m_corner_color_offsets[block] = RandomVector(m_random, m_quad->colours[block].random);
}

void QuadParticle::PrepareDraw() {
  Particle::PrepareDraw();
  if (m_quad == nullptr) return;
  if (m_quad->shapeMode == 1) {
    const math::Vector4 h = m_quad->halfSizeCurve.Evaluate(static_cast<float>(m_age));
    m_corner_points[0] = {-h.x, -h.y, 0.0f};
    m_corner_points[1] = {h.x, -h.y, 0.0f};
    m_corner_points[2] = {-h.x, h.y, 0.0f};
    m_corner_points[3] = {h.x, h.y, 0.0f};
  }
  const float m = m_root->mirror;
  const Mat3 S = Mat3::Diagonal(m_scale);
  const Mat3 S2 = Mat3::Diagonal({m * m_scale.x, m_scale.y, m_scale.z});
  const Mat3 E = EulerMatrix(m_rotation);
  const Mat3 mirror = Mat3::Diagonal({m, 1.0f, 1.0f});
  const math::Vector3 v{m * m_world_movement.x, m_world_movement.y, m_world_movement.z};
  const math::Vector3 w{m * m_world_position.x, m_world_position.y, m_world_position.z};
  const math::Vector3& cam = m_root->cameraPosition;
  const Mat3& D = m_draw_frame.matrix;
  const Mat3 Ds = Mat3::Diagonal(m_captured_scale);
  const int32_t sub = m_quad->orientationSubMode;
  switch (m_quad->orientationMode) {
    case 0:
      m_draw_matrix = S2 * RotationZ(m_rotation.z) * m_root->cameraRotation *
                      m_captured_rotation.Transposed() * (m_parent_scale * Ds) *
                      m_captured_rotation;
      break;
    case 2:
      m_draw_matrix = sub == 1 ? S2 * E * AimMatrix(cam - m_draw_position) * m_parent_scale * Ds
                               : S2 * E * AimMatrix(w) * m_parent_scale * D;
      break;
    case 3: {
      const Mat3 t = E * m_parent_scale * m_parent_rotation * mirror * D;
      m_draw_matrix = S * t * AxialBillboardMatrix(t, m_draw_position, cam, m < 0.0f);
      break;
    }
    case 4:
      m_draw_matrix = S2 * E * AlignYMatrix(v) * m_parent_scale * D;
      break;
    case 5:
      if (sub == 1) {
        const Mat3 u = E * AlignYMatrix(v);
        m_draw_matrix = S2 * u * m_parent_scale * D *
                        AxialBillboardMatrix(u * m_captured_rotation, m_draw_position, cam, false);
      } else {
        m_draw_matrix = S2 * TwoAxisMatrix(v, w) * m_parent_scale * D;
      }
      break;
    default:
      // Free orientation in the parent's frame (also for the orientation
      // modes this drawer does not build).
      m_draw_matrix = S * E * m_parent_scale * m_parent_rotation * mirror * m_draw_frame.matrix;
      break;
  }
}

math::Vector3 QuadParticle::CornerAt(int k) const {
  return m_corner_points[k] * m_draw_matrix + m_draw_position;
}

StripeParticle::StripeParticle(const NodeDefinition& node, const IParentable* parent,
                               const EffectFrame* frame,
                               const std::vector<SharedGoalState*>* shared)
    : Particle(node, parent, frame, shared),
      m_stripe(dynamic_cast<const StripeParameter*>(node.kind.get())) {}

void StripeParticle::StepRotation() {
  if (m_stripe != nullptr && m_stripe->widthMode == 1) Particle::StepRotation();
}

math::Vector3 StripeParticle::HalfWidth(const math::Vector3& first, const math::Vector3& second,
                                        bool aimOnly) const {
  const float b = m_stripe != nullptr ? m_stripe->width : 0.0f;
  const float m = m_root->mirror;
  const float k = b * m * m_effective_scale;
  const int32_t mode = m_stripe != nullptr ? m_stripe->widthMode : -1;
  switch (mode) {
    case 0:
      return Mul(m_root->cameraRotation.Row(0) * k, m_captured_scale);
    case 1:
      return math::Vector3{b * m * m_scale.x, 0.0f, 0.0f} * EulerMatrix(m_rotation) *
             m_parent_scale * m_parent_rotation * m_draw_frame.matrix;
    case 2: {
      const Mat3 r = aimOnly ? AimMatrix(second) : TwoAxisMatrix(first, second);
      return Mul(r.Row(0) * k, m_captured_scale);
    }
    default:
      return {b, 0.0f, 0.0f};
  }
}

void StripeParticle::UpdateEdges(const math::Vector3& segment) {
  const math::Vector3& cam = m_root->cameraPosition;
  const math::Vector3 w{m_root->mirror * m_world_position.x, m_world_position.y,
                        m_world_position.z};
  const int32_t sub = m_stripe != nullptr ? m_stripe->widthSubMode : 0;
  math::Vector3 half;
  if (sub == 1)
    half = HalfWidth(m_sim_transform.matrix.Row(1), m_draw_position - cam, false);
  else if (sub == 2)
    half = HalfWidth(segment, m_draw_position - cam, false);
  else
    half = HalfWidth(segment, w, false);
  m_edges[0] = m_draw_position + half;
  m_edges[1] = m_draw_position - half;
}

math::Vector3 StripeParticle::GetRibbonWidthVector(const math::Vector3& p, const math::Vector3& q,
                                                   bool towardOther) const {
  const math::Vector3 pm{m_root->mirror * p.x, p.y, p.z};
  const math::Vector3 first = towardOther ? q - pm : pm - q;
  const math::Vector3& cam = m_root->cameraPosition;
  switch (m_stripe != nullptr ? m_stripe->widthSubMode : 0) {
    case 1:
      return HalfWidth(first, pm - cam, true);
    case 2:
      return HalfWidth(first, pm - cam, false);
    default:
      return HalfWidth(first, pm - m_parent->GetPosition(), false);
  }
}

namespace {
// The life of null and model particles: the node's whole effective life
// with its random range.
int32_t WholeLife(Particle& p) {
  return DrawnLife(p.m_random, p.m_parameter->m_particle_life_random,
                   p.m_parameter->m_effective_life);
}
}  // namespace

void NullParticle::Spawn(int32_t birthFrame, uint8_t subStep, int32_t seed) {
  Particle::Spawn(birthFrame, subStep, seed);
  m_life = WholeLife(*this);
  for (ChildEmitter* child : m_child_emitters) {
    child->Reset();
    child->Start();
  }
}

void NullParticle::SetTime(int32_t frame) {
  const int64_t age = int64_t{frame} - m_birth_frame;
  m_age = static_cast<int32_t>(std::clamp<int64_t>(age, INT32_MIN, INT32_MAX));
  const NodeCoreParameter& p = *m_parameter;
  bool childShowing = false;
  for (const ChildEmitter* child : m_child_emitters) childShowing |= child->HasActiveParticle();
  const bool over =
      age > m_life && (p.m_finite == 1 || (p.m_has_endless_child == 0 && !childShowing));
  m_inactive = (m_parent->IsFinished() || age < 0 || over) ? 1 : 0;
}

void NullParticle::ComposeSimTransform() {
  const NodeCoreParameter& p = *m_parameter;
  const Mat3 E = EulerMatrix(m_rotation);
  if (p.m_rotation_inherit == 3) m_parent_rotation = m_parent->GetSimRotation();
  const bool inherits =
      p.m_rotation_inherit == 1 || p.m_rotation_inherit == 2 || p.m_rotation_inherit == 3;
  m_own_rotation = inherits ? E * m_parent_rotation : E;
  if (p.m_scale_inherit != 0) {
    if (p.m_scale_inherit != 1 && p.m_scale_inherit != 2) m_parent_scale = m_parent->GetSimScale();
    m_own_scale = Mat3::Diagonal(m_scale) * E * m_parent_scale * m_parent_rotation *
                  InverseOrIdentity(m_own_rotation);
  } else {
    m_own_scale = Mat3::Diagonal(m_scale);
  }
  if (p.m_position_inherit == 3) m_parent_position = m_parent->GetSimPosition();
  m_sim_transform = {m_parent_scale * m_parent_rotation, m_parent_position};
}

void NullParticle::PrepareDraw() {
  m_alpha = GetParticleAlpha();
  m_color = GetParticleColor();
  CaptureDrawFrame();
  m_draw_stale = true;
}

math::Vector3 NullParticle::GetDrawPosition() const {
  if (m_draw_stale) {
    // Children ask from the main thread's draw step, one at a time.
    auto* self = const_cast<NullParticle*>(this);
    self->m_draw_position = m_draw_frame.Apply(m_world_position);
    m_draw_stale = false;
  }
  return m_draw_position;
}

Mat3 NullParticle::GetRotationAt(uint8_t subStep) const {
  const int32_t code = m_parameter->m_rotation_inherit;
  return code == 2 || code == 4 ? m_captured_rotation : m_parent->GetRotationAt(subStep);
}

math::Vector3 NullParticle::GetPositionAt(uint8_t subStep) const {
  return m_parameter->m_position_inherit == 2 ? m_captured_position
                                              : m_parent->GetPositionAt(subStep);
}

math::Vector3 NullParticle::GetScaleAt(uint8_t subStep) const {
  return m_parameter->m_scale_inherit == 2 ? m_captured_scale : m_parent->GetScaleAt(subStep);
}

bool NullParticle::IsFinished() const { return m_inactive != 0 || m_parent->IsFinished(); }

ModelParticle::ModelParticle(const NodeDefinition& node, const IParentable* parent,
                             const EffectFrame* frame, const std::vector<SharedGoalState*>* shared)
    : Particle(node, parent, frame, shared) {
  if (const auto* model = dynamic_cast<const ModelParameter*>(node.kind.get()))
    m_follow_rotation = model->value;
}

void ModelParticle::Spawn(int32_t birthFrame, uint8_t subStep, int32_t seed) {
  Particle::Spawn(birthFrame, subStep, seed);
  m_life = WholeLife(*this);
}

void ModelParticle::PrepareDraw() {
  Particle::PrepareDraw();
  const Mat3 SE = Mat3::Diagonal(m_scale) * EulerMatrix(m_rotation);
  m_draw_matrix = m_follow_rotation == 1
                      ? SE * m_parent_scale * m_parent_rotation * m_draw_frame.matrix
                      : SE * AlignYMatrix(m_world_movement) * m_parent_scale * m_draw_frame.matrix;
}

}  // namespace dav::effect
