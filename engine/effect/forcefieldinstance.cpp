#include "engine/effect/forcefieldinstance.h"

#include <algorithm>
#include <cmath>

#include "engine/effect/particle.h"

namespace dav::effect {
namespace {

float AgeOf(const Particle& p) { return static_cast<float>(p.m_age); }

math::Vector3 Pick3(int32_t mode, int32_t curveMode, const KeyframeCurve& curve,
                    const math::Vector3& constant, float age) {
  return mode == curveMode ? curve.Evaluate3(age) : constant;
}
float Pick1(int32_t mode, int32_t curveMode, const KeyframeCurve& curve, float constant,
            float age) {
  return mode == curveMode ? curve.Evaluate1(age) : constant;
}

float FirstRowLength(const Mat3& m) { return math::Length(m.Row(0)); }

// A frame of a particle's life: truncated, kept in range for any fraction.
int32_t LifeFraction(int32_t life, float fraction) {
  const double frame = std::trunc(static_cast<double>(life) * static_cast<double>(fraction));
  if (!(frame == frame)) return 0;
  return static_cast<int32_t>(std::clamp(frame, -2147483647.0, 2147483647.0));
}

class GravityInstance final : public ForceFieldInstance {
 public:
  explicit GravityInstance(const GravityField& f) : f_(f) {}
  void Apply(Particle& p) override {
    const float age = AgeOf(p);
    const math::Vector3 d = Pick3(f_.directionMode, 1, f_.directionCurve, f_.direction, age);
    const float g = Pick1(f_.strengthMode, 1, f_.strengthCurve, f_.strength, age);
    const float k = static_cast<float>(int64_t{p.m_age} * p.m_age) * g * 0.5f;
    math::Vector3 v = d * k;
    if (f_.local != 0) v = p.m_sim_transform.Apply(v);
    p.m_world_position = p.m_world_position + v;
  }

 private:
  const GravityField& f_;
};

class WindInstance final : public ForceFieldInstance {
 public:
  explicit WindInstance(const WindField& f) : f_(f) {}
  void OnSpawn(Particle& p) override {
    offset_ = velocity_ = {};
    randomStrength_ = SignedRandom(p.m_random) * f_.strengthRandom;
  }
  void Apply(Particle& p) override {
    const float age = AgeOf(p);
    const math::Vector3 q = p.m_world_position + offset_;
    math::Vector3 w;
    bool inside = true;
    if (f_.regionMode != 0) {
      math::Vector3 e = Pick3(f_.regionMode, 2, f_.extentsCurve, f_.halfExtents, age);
      math::Vector3 c = Pick3(f_.centreMode, 1, f_.centreCurve, f_.centre, age);
      if (f_.local != 0) {
        e = e * p.m_parent_scale;
        c = p.m_sim_transform.Apply(c);
      }
      inside =
          std::fabs(q.x - c.x) <= e.x && std::fabs(q.y - c.y) <= e.y && std::fabs(q.z - c.z) <= e.z;
    }
    if (inside) {
      math::Vector3 dir = f_.directionMode != 0 ? f_.directionCurve.Evaluate3(age) : f_.direction;
      if (f_.local != 0) dir = dir * p.m_parent_rotation;
      float s =
          (f_.strengthMode != 0 ? f_.strengthCurve.Evaluate1(age) : f_.strength) + randomStrength_;
      if (f_.divideByScale != 0) s = s / (p.m_effective_scale + kEpsilon);
      w = dir * s;
    }
    velocity_ = velocity_ + w;
    offset_ = offset_ + velocity_;
    p.m_world_movement = p.m_world_movement + velocity_;
    p.m_world_position = p.m_world_position + offset_;
  }

 private:
  const WindField& f_;
  math::Vector3 offset_, velocity_;
  float randomStrength_ = 0.0f;
};

class VortexInstance final : public ForceFieldInstance {
 public:
  explicit VortexInstance(const VortexField& f) : f_(f) {}
  void OnSpawn(Particle& p) override {
    randomSpeed_ = SignedRandom(p.m_random) * f_.speedRandom;
    velocity_ = {};
    started_ = false;
  }
  void Apply(Particle& p) override {
    if (!started_) {
      tracked_ = p.m_world_position;
      started_ = true;
    }
    const float age = AgeOf(p);
    float radius = Pick1(f_.radiusMode, 2, f_.radiusCurve, f_.radius, age);
    math::Vector3 a = f_.axisMode == 1 ? Normalized(f_.axisCurve.Evaluate3(age)) : f_.axis;
    math::Vector3 c = Pick3(f_.centreMode, 1, f_.centreCurve, f_.centre, age);
    if (f_.local != 0) {
      radius *= FirstRowLength(p.m_parent_scale);
      a = a * p.m_parent_rotation;
      c = p.m_sim_transform.Apply(c);
    }
    const math::Vector3 pc = tracked_ - c;
    const math::Vector3 r = pc - a * math::Dot(pc, a);
    const float dist = math::Length(r);
    math::Vector3 step;
    if (f_.radiusMode != 0 && dist > radius) {
      step = velocity_ + p.m_world_movement;
    } else {
      float w = Pick1(f_.speedMode, 1, f_.speedCurve, f_.speed, age);
      // A scale of zero or a particle on the axis would divide by zero:
      // the speed is then taken as it is.
      if (f_.divideByScale != 0 && std::fabs(p.m_effective_scale) >= kEpsilon)
        w = w / p.m_effective_scale;
      w += randomSpeed_;
      const float divisor = f_.speedDivisor * dist;
      if (f_.speedDivisor != 0.0f && std::fabs(divisor) >= kEpsilon) w = w / divisor;
      const float k = w == 0.0f ? 1.0f : static_cast<float>(std::sin(w / 2.0)) * 2.0f / w;
      velocity_ = (p.m_world_movement + math::Cross(a, r) * w) * k;
      const float angle = f_.fullAngleStep != 0 ? w : w / 2.0f;
      step = angle == 0.0f ? velocity_ : velocity_ * AxisAngleMatrix(a, angle);
    }
    tracked_ = tracked_ + step;
    p.m_world_movement = step;
    p.m_world_position = tracked_;
  }

 private:
  const VortexField& f_;
  math::Vector3 velocity_, tracked_;
  float randomSpeed_ = 0.0f;
  bool started_ = false;
};

class RadialPowerInstance final : public ForceFieldInstance {
 public:
  explicit RadialPowerInstance(const RadialPowerField& f) : f_(f) {}
  void OnSpawn(Particle&) override { offset_ = velocity_ = {}; }
  void Apply(Particle& p) override {
    const float age = AgeOf(p);
    math::Vector3 c = Pick3(f_.centreMode, 1, f_.centreCurve, f_.centre, age);
    if (f_.local != 0) c = p.m_sim_transform.Apply(c);
    const math::Vector3 d = (p.m_world_position + offset_) - c;
    const float dist = math::Length(d);
    if (dist < kEpsilon) {
      p.m_scale = {};
    } else {
      float radius = 0.0f;
      if (f_.radiusMode != 0) {
        radius = Pick1(f_.radiusMode, 2, f_.radiusCurve, f_.radius, age);
        if (f_.local != 0) radius *= FirstRowLength(p.m_parent_scale);
      }
      if (f_.radiusMode != 0 && radius < dist) {
        offset_ = offset_ + velocity_;
      } else {
        float power = Pick1(f_.powerMode, 1, f_.powerCurve, f_.power, age);
        if (f_.falloff > kEpsilon) power = power / (f_.falloff * dist);
        const math::Vector3 force = d * (power / dist);
        if (f_.accumulate != 0) {
          velocity_ = velocity_ + force;
          offset_ = offset_ + velocity_;
        } else if (math::Length(force) > dist) {
          offset_ = offset_ + (c - (p.m_world_position + offset_));
        } else {
          offset_ = offset_ + force;
        }
      }
    }
    p.m_world_position = p.m_world_position + offset_;
    p.m_world_movement = p.m_world_movement + velocity_;
  }

 private:
  const RadialPowerField& f_;
  math::Vector3 offset_, velocity_;
};

class DecelerationInstance final : public ForceFieldInstance {
 public:
  explicit DecelerationInstance(const DecelerationField& f) : f_(f) {}
  void Apply(Particle& p) override {
    const float k = Pick1(f_.rateMode, 1, f_.rateCurve, f_.rate, AgeOf(p));
    p.m_local_velocity = p.m_local_velocity * (1.0f - k);
  }

 private:
  const DecelerationField& f_;
};

class CollisionInstance final : public ForceFieldInstance {
 public:
  explicit CollisionInstance(const CollisionField& f) : f_(f) {}
  void OnSpawn(Particle&) override { recorded_ = false; }
  void Apply(Particle& p) override {
    if (f_.shape < 0 || f_.shape > 2) return;
    const float age = AgeOf(p);
    const math::Vector3 c = Pick3(f_.centreMode, 1, f_.centreCurve, f_.centre, age);
    const math::Vector3 s = Pick3(f_.sizeMode, 1, f_.sizeCurve, f_.size, age);
    const Mat3 E = EulerMatrix(Pick3(f_.rotationMode, 1, f_.rotationCurve, f_.rotation, age));
    Mat3 F = E, N = E.Transposed();
    math::Vector3 t = c * -1.0f;
    if (f_.shape != 0) {
      F = Mat3::Diagonal(s) * E;
      const bool degenerate = !(s.x * s.y * s.z > kEpsilon);
      const math::Vector3 inv = degenerate ? math::Vector3{10000.0f, 10000.0f, 10000.0f}
                                           : math::Vector3{1.0f / s.x, 1.0f / s.y, 1.0f / s.z};
      N = E.Transposed() * Mat3::Diagonal(inv);
      t = (c * N) * -1.0f;
    }
    const bool local = f_.localMode != 0;
    const math::Vector3 x = local ? p.m_local_position : p.m_world_position;
    math::Vector3 l = x * N + t;
    // Plane axis code: 1 x, 2 y, 0 (and others) z.
    const int axis = f_.planeAxis == 1 ? 0 : f_.planeAxis == 2 ? 1 : 2;
    float* const la[3] = {&l.x, &l.y, &l.z};
    const float restitution[3] = {f_.restitution.x, f_.restitution.y, f_.restitution.z};
    if (!recorded_) {
      recorded_ = true;
      inside_ = f_.shape == 0 ? !(*la[axis] > 0.0f)
                : f_.shape == 1
                    ? !(math::Length(l) > 1.0f)
                    : !(std::fabs(l.x) > 1.0f || std::fabs(l.y) > 1.0f || std::fabs(l.z) > 1.0f);
    }
    const float r = p.m_scale.x;
    bool contact = false;
    math::Vector3 n;
    const auto unit = [](int i, float sign) {
      math::Vector3 v;
      (i == 0 ? v.x : i == 1 ? v.y : v.z) = sign;
      return v;
    };
    const auto sign = [](float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; };
    const float ax = std::fabs(l.x), ay = std::fabs(l.y), az = std::fabs(l.z);
    if (!inside_) {
      if (f_.shape == 0) {
        const float a = *la[axis];
        if (!(a > r)) {
          contact = true;
          *la[axis] = r - (a - r) * restitution[axis];
          n = F.Row(axis);
        }
      } else if (f_.shape == 1) {
        const float len = math::Length(l);
        if (!(len > 1.0f) && len >= kEpsilon) {
          contact = true;
          l = l * (1.0f / len);
          n = l * F;
        }
      } else if (!(ax > 1.0f) && !(ay > 1.0f) && !(az > 1.0f)) {
        contact = true;
        const auto sq = [r](float v) { return ((1.0f - v) * r) * ((1.0f - v) * r); };
        const float px = sq(ax), py = sq(ay), pz = sq(az);
        const int i = (pz > px && px < py) ? 0 : (pz > py ? 1 : 2);
        *la[i] = sign(*la[i]);
        n = unit(i, *la[i]) * F;
      }
    } else {
      if (f_.shape == 0) {
        const float a = *la[axis];
        if (!(a < -r)) {
          contact = true;
          *la[axis] = axis == 2 ? -r - restitution[axis] * a : -(restitution[axis] * a);
          n = F.Row(axis) * -1.0f;
        }
      } else if (f_.shape == 1) {
        const float len = math::Length(l);
        if (!(len < 1.0f)) {
          contact = true;
          l = l * (1.0f / len);
          n = (l * F) * -1.0f;
        }
      } else if (!(ax < 1.0f) && !(ay < 1.0f) && !(az < 1.0f)) {
        contact = true;
        const auto sq = [r](float v) { return ((v - 1.0f) * r) * ((v - 1.0f) * r); };
        const float px = sq(ax), py = sq(ay), pz = sq(az);
        const int i = (px > py && px > pz) ? 0 : (py > pz ? 1 : 2);
        *la[i] = sign(*la[i]);
        n = unit(i, *la[i]) * F * -1.0f;
      }
    }
    if (!contact) return;
    // The corrected point lasts only in local mode: a world-mode particle
    // keeps its own local motion and only its movement is reflected.
    if (local) p.m_local_position = l * F + f_.centre;
    n = Normalized(n);
    math::Vector3 u = local ? p.m_local_velocity : p.m_world_movement;
    const float dn = math::Dot(u, n);
    if (dn < 0.0f) {
      const math::Vector3 dnn = n * dn;
      u = u - dnn - Mul(dnn, f_.restitution);
      if (local) {
        p.m_local_velocity = u;
        p.m_world_movement = u * p.m_parent_rotation;
      } else {
        p.m_world_movement = u;
        p.m_local_velocity =
            (u - p.m_sim_transform.translation) * InverseOrIdentity(p.m_sim_transform.matrix);
      }
    }
    p.m_world_position = p.m_sim_transform.Apply(p.m_local_position);
  }

 private:
  const CollisionField& f_;
  bool recorded_ = false;
  bool inside_ = false;
};

// The goal fields' common spawn: a point of the field's shape drawn from
// a copy of the particle's generator, and the frames of the steering.
class GoalBase : public ForceFieldInstance {
 public:
  explicit GoalBase(const GoalField& f) : f_(f) {}
  void OnSpawn(Particle& p) override {
    XorShift128 copy = p.m_random;
    const EmitShape shape{f_.shape,   f_.inner,      f_.size,    f_.angleFrom,
                          f_.angleTo, f_.angle2From, f_.angle2To};
    math::Vector3 point, direction;
    DrawShapePoint(shape, copy, point, direction, true);
    goalOffset_ = point * EulerMatrix(f_.shapeRotation);
    start_ = LifeFraction(p.m_life, f_.startFraction);
    end_ = LifeFraction(p.m_life, f_.endFraction);
    first_ = second_ = false;
    offset_ = velocity_ = saved_ = {};
  }

 protected:
  // The first steering frame: the field takes the particle's motion over
  // and spreads the way to the goal over the steering frames.
  void Begin(Particle& p, const math::Vector3& goal) {
    saved_ = p.m_local_acceleration;
    const int64_t span = std::max<int64_t>(int64_t{end_} - start_ + 1, 1);
    const math::Vector3 step = (goal - p.m_world_position) * (1.0f / static_cast<float>(span));
    offset_ = step;
    velocity_ = step + p.m_world_movement;
    p.m_local_velocity = p.m_local_acceleration = {};
  }
  void Move(Particle& p) {
    p.m_world_movement = p.m_world_movement + velocity_;
    p.m_world_position = p.m_world_position + offset_;
  }

  const GoalField& f_;
  math::Vector3 goalOffset_, offset_, velocity_, saved_;
  int32_t start_ = 0;
  int32_t end_ = 0;
  bool first_ = false;
  bool second_ = false;
};

class GoalInstance final : public GoalBase {
 public:
  using GoalBase::GoalBase;
  void Apply(Particle& p) override {
    if (p.m_age < start_) return;
    math::Vector3 goal = Pick3(f_.goalMode, 1, f_.goalCurve, f_.goal, AgeOf(p)) + goalOffset_;
    if (f_.local != 0) goal = p.m_sim_transform.Apply(goal);
    if (p.m_age >= end_) {
      p.m_world_position = goal;
      p.m_world_movement = {};
      return;
    }
    if (p.m_age == 0) return;
    if (!first_) {
      first_ = true;
      Begin(p, goal);
    } else {
      const float g = 1.0f / static_cast<float>(std::max<int64_t>(int64_t{end_} - p.m_age + 1, 1));
      velocity_ = velocity_ + saved_ + (goal - (p.m_world_position + offset_)) * (3.0f * g * g) -
                  (velocity_ + p.m_world_movement) * (2.7f * g);
      offset_ = offset_ + velocity_;
    }
    Move(p);
  }
};

class SharedGoalInstance final : public GoalBase {
 public:
  explicit SharedGoalInstance(const SharedGoalState& s) : GoalBase(*s.field), state_(s) {}
  void Apply(Particle& p) override {
    if (p.m_age < start_) return;
    const math::Vector3 goal = state_.goal + goalOffset_;
    if (p.m_age >= end_) {
      p.m_world_position = goal;
      p.m_world_movement = state_.movement;
      return;
    }
    if (p.m_age == 0) return;
    if (!first_) {
      first_ = true;
      return;
    }
    if (!second_) {
      second_ = true;
      Begin(p, goal);
    } else {
      const float i = 1.0f / static_cast<float>(std::max<int64_t>(int64_t{end_} - p.m_age, 1));
      velocity_ = velocity_ + saved_ +
                  ((goal - (p.m_world_position + offset_)) * (i * i) -
                   (velocity_ + p.m_world_movement) * i) *
                      3.0f;
      offset_ = offset_ + velocity_;
    }
    Move(p);
  }

 private:
  const SharedGoalState& state_;
};

class WorldGoalInstance final : public GoalBase {
 public:
  using GoalBase::GoalBase;
  void OnSpawn(Particle& p) override {
    GoalBase::OnSpawn(p);
    offset_ = p.m_world_position;
  }
  void Apply(Particle& p) override {
    const math::Vector3 goal = p.m_root->GetLocalGoal() + goalOffset_;
    if (p.m_age >= end_) {
      p.m_world_position = goal;
      p.m_world_movement = {};
      return;
    }
    const float k = 1.0f / static_cast<float>(end_);
    const float left = 1.0f - static_cast<float>(p.m_age) * k;
    const math::Vector3 m = goal + (p.m_world_position + offset_ - goal) * (1.0f / left);
    const math::Vector3 step =
        m + (goal - m) * (static_cast<float>(p.m_age + 1) * k) - p.m_world_position;
    offset_ = step;
    p.m_world_position = p.m_world_position + step;
  }
};

}  // namespace

SharedGoalState CreateSharedGoalState(const GoalField& field) {
  SharedGoalState state;
  state.field = &field;
  return state;
}

void ResetSharedGoalState(SharedGoalState& state) { state.goal = {}; }

void AdvanceSharedGoalState(SharedGoalState& state, int32_t frame) {
  const GoalField& f = *state.field;
  const math::Vector3 g =
      f.goalMode == 1 ? f.goalCurve.Evaluate3(static_cast<float>(frame)) : f.goal;
  state.movement = g - state.goal;
  state.goal = g;
}

std::unique_ptr<ForceFieldInstance> CreateFieldInstance(const AbstractForceField& field) {
  switch (field.Kind()) {
    case ForceFieldKind::kGravity:
      return std::make_unique<GravityInstance>(static_cast<const GravityField&>(field));
    case ForceFieldKind::kWind:
      return std::make_unique<WindInstance>(static_cast<const WindField&>(field));
    case ForceFieldKind::kVortex:
      return std::make_unique<VortexInstance>(static_cast<const VortexField&>(field));
    case ForceFieldKind::kRadialPower:
      return std::make_unique<RadialPowerInstance>(static_cast<const RadialPowerField&>(field));
    case ForceFieldKind::kDeceleration:
      return std::make_unique<DecelerationInstance>(static_cast<const DecelerationField&>(field));
    case ForceFieldKind::kCollision:
      return std::make_unique<CollisionInstance>(static_cast<const CollisionField&>(field));
    case ForceFieldKind::kGoal: {
      const auto& goal = static_cast<const GoalField&>(field);
      if (goal.IsWorldGoal()) return std::make_unique<WorldGoalInstance>(goal);
      return std::make_unique<GoalInstance>(goal);
    }
  }
  return nullptr;
}

std::unique_ptr<ForceFieldInstance> CreateSharedGoalInstance(const SharedGoalState& state) {
  return std::make_unique<SharedGoalInstance>(state);
}

}  // namespace dav::effect
