#pragma once
// The definition half of the force fields an effect definition attaches
// to its nodes: one object per force-field record, read once and owned by
// the node definition. Mode words select a curve when they hold 1 unless a
// field says otherwise; a local byte makes the field work in the frame of
// the particle's parent.

#include <cstdint>
#include <memory>

#include "engine/effect/keyframecurve.h"
#include "engine/math/vector.h"

namespace dav::effect {

class DefinitionReader;

enum class ForceFieldKind : uint32_t {
  kGravity = 1,
  kWind = 2,
  kVortex = 3,
  kRadialPower = 4,
  kDeceleration = 5,
  kCollision = 6,
  kGoal = 7,
};

class AbstractForceField {
 public:
  explicit AbstractForceField(ForceFieldKind kind) : kind_(kind) {}
  virtual ~AbstractForceField() = default;
  // Fields with one state per node instance (shared goals); the node
  // definition keeps them in its second list.
  virtual bool IsShared() const { return false; }
  virtual bool IsWorldGoal() const { return false; }
  ForceFieldKind Kind() const { return kind_; }

 private:
  ForceFieldKind kind_;
};

struct GravityField final : AbstractForceField {
  GravityField() : AbstractForceField(ForceFieldKind::kGravity) {}
  int32_t strengthMode = 0;
  float strength = 0.0f;
  KeyframeCurve strengthCurve{1};
  int32_t directionMode = 0;
  math::Vector3 direction;  // normalised after reading
  KeyframeCurve directionCurve{3};
  uint8_t local = 0;
};

struct WindField final : AbstractForceField {
  WindField() : AbstractForceField(ForceFieldKind::kWind) {}
  int32_t centreMode = 0;
  math::Vector3 centre;
  KeyframeCurve centreCurve{3};
  int32_t strengthMode = 0;  // not 0: the curve
  uint8_t divideByScale = 0;
  float strength = 0.0f;
  KeyframeCurve strengthCurve{1};
  int32_t regionMode = 0;  // 0 none, 2 curve, else the constant extents
  math::Vector3 halfExtents;
  KeyframeCurve extentsCurve{3};
  int32_t directionMode = 0;  // not 0: the curve
  math::Vector3 direction;    // normalised after reading
  KeyframeCurve directionCurve{3};
  float strengthRandom = 0.0f;
  uint8_t local = 0;
};

struct VortexField final : AbstractForceField {
  VortexField() : AbstractForceField(ForceFieldKind::kVortex) {}
  int32_t centreMode = 0;
  math::Vector3 centre;
  KeyframeCurve centreCurve{3};
  int32_t axisMode = 0;
  math::Vector3 axis;  // normalised after reading
  KeyframeCurve axisCurve{3};
  int32_t speedMode = 0;
  uint8_t divideByScale = 0;
  uint8_t fullAngleStep = 0;
  float speed = 0.0f;  // radians per frame
  KeyframeCurve speedCurve{1};
  float speedDivisor = 0.0f;
  int32_t radiusMode = 0;  // 0 unlimited, 2 curve, else the constant
  float radius = 0.0f;
  KeyframeCurve radiusCurve{1};
  float speedRandom = 0.0f;
  uint8_t local = 0;
};

struct RadialPowerField final : AbstractForceField {
  RadialPowerField() : AbstractForceField(ForceFieldKind::kRadialPower) {}
  int32_t powerMode = 0;
  float power = 0.0f;
  KeyframeCurve powerCurve{1};
  float falloff = 0.0f;
  int32_t radiusMode = 0;  // 0 unlimited, 2 curve, else the constant
  float radius = 0.0f;
  KeyframeCurve radiusCurve{1};
  int32_t centreMode = 0;
  math::Vector3 centre;
  KeyframeCurve centreCurve{3};
  int32_t accumulate = 0;
  uint8_t local = 0;
};

struct DecelerationField final : AbstractForceField {
  DecelerationField() : AbstractForceField(ForceFieldKind::kDeceleration) {}
  int32_t rateMode = 0;
  float rate = 0.0f;
  KeyframeCurve rateCurve{1};
  uint8_t unused = 0;
};

struct CollisionField final : AbstractForceField {
  CollisionField() : AbstractForceField(ForceFieldKind::kCollision) {}
  int32_t shape = 0;      // 0 plane, 1 sphere, 2 box
  int32_t planeAxis = 0;  // 0 local z, 1 x, 2 y
  int32_t centreMode = 0;
  math::Vector3 centre;
  KeyframeCurve centreCurve{3};
  int32_t sizeMode = 0;
  math::Vector3 size;
  KeyframeCurve sizeCurve{3};
  int32_t rotationMode = 0;
  math::Vector3 rotation;  // Euler angles in radians
  KeyframeCurve rotationCurve{3};
  math::Vector3 restitution;
  uint8_t localMode = 0;
};

struct GoalField final : AbstractForceField {
  GoalField() : AbstractForceField(ForceFieldKind::kGoal) {}
  bool IsShared() const override { return shared != 0 && world == 0; }
  bool IsWorldGoal() const override { return world != 0; }
  int32_t shape = 0;  // emission shape codes 0..5
  float inner = 0.0f;
  math::Vector3 size;
  math::Vector3 shapeRotation;
  math::Vector3 unused;
  float angleFrom = 0.0f;
  float angleTo = 0.0f;
  float angle2From = 0.0f;
  float angle2To = 0.0f;
  float startFraction = 0.0f;
  float endFraction = 0.0f;
  int32_t goalMode = 0;
  math::Vector3 goal;
  KeyframeCurve goalCurve{3};
  uint8_t shared = 0;
  uint8_t world = 0;
  uint8_t local = 0;
};

// Reads the body of a force-field record of the given kind code; null for
// a code outside the seven kinds. The caller checks the reader for a
// read past the end.
std::unique_ptr<AbstractForceField> CreateForceField(uint32_t kind, DefinitionReader& reader);

// v / |v|; a vector shorter than 1.1920929e-7 gives zero.
math::Vector3 NormalizeOrZero(const math::Vector3& v);

}  // namespace dav::effect
