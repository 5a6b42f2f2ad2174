#include "engine/effect/forcefield.h"

#include <cmath>

#include "engine/effect/definitionreader.h"

namespace dav::effect {
namespace {

math::Vector3 ReadVector3(DefinitionReader& r) {
  math::Vector3 v;
  v.x = r.F32();
  v.y = r.F32();
  v.z = r.F32();
  return v;
}

std::unique_ptr<AbstractForceField> ReadGravity(DefinitionReader& r) {
  auto f = std::make_unique<GravityField>();
  f->strengthMode = r.I32();
  f->strength = r.F32();
  f->strengthCurve.Read(r);
  f->directionMode = r.I32();
  f->direction = NormalizeOrZero(ReadVector3(r));
  f->directionCurve.Read(r);
  f->local = r.Byte();
  return f;
}

std::unique_ptr<AbstractForceField> ReadWind(DefinitionReader& r) {
  auto f = std::make_unique<WindField>();
  f->centreMode = r.I32();
  f->centre = ReadVector3(r);
  f->centreCurve.Read(r);
  f->strengthMode = r.I32();
  f->divideByScale = r.Byte();
  f->strength = r.F32();
  f->strengthCurve.Read(r);
  f->regionMode = r.I32();
  f->halfExtents = ReadVector3(r);
  f->extentsCurve.Read(r);
  f->directionMode = r.I32();
  f->direction = NormalizeOrZero(ReadVector3(r));
  f->directionCurve.Read(r);
  f->strengthRandom = r.F32();
  f->local = r.Byte();
  return f;
}

std::unique_ptr<AbstractForceField> ReadVortex(DefinitionReader& r) {
  auto f = std::make_unique<VortexField>();
  f->centreMode = r.I32();
  f->centre = ReadVector3(r);
  f->centreCurve.Read(r);
  f->axisMode = r.I32();
  f->axis = NormalizeOrZero(ReadVector3(r));
  f->axisCurve.Read(r);
  f->speedMode = r.I32();
  f->divideByScale = r.Byte();
  f->fullAngleStep = r.Byte();
  f->speed = r.F32();
  f->speedCurve.Read(r);
  f->speedDivisor = r.F32();
  f->radiusMode = r.I32();
  f->radius = r.F32();
  f->radiusCurve.Read(r);
  f->speedRandom = r.F32();
  f->local = r.Byte();
  return f;
}

std::unique_ptr<AbstractForceField> ReadRadialPower(DefinitionReader& r) {
  auto f = std::make_unique<RadialPowerField>();
  f->powerMode = r.I32();
  f->power = r.F32();
  f->powerCurve.Read(r);
  f->falloff = r.F32();
  f->radiusMode = r.I32();
  f->radius = r.F32();
  f->radiusCurve.Read(r);
  f->centreMode = r.I32();
  f->centre = ReadVector3(r);
  f->centreCurve.Read(r);
  f->accumulate = r.I32();
  f->local = r.Byte();
  return f;
}

std::unique_ptr<AbstractForceField> ReadDeceleration(DefinitionReader& r) {
  auto f = std::make_unique<DecelerationField>();
  f->rateMode = r.I32();
  f->rate = r.F32();
  f->rateCurve.Read(r);
  f->unused = r.Byte();
  return f;
}

std::unique_ptr<AbstractForceField> ReadCollision(DefinitionReader& r) {
  auto f = std::make_unique<CollisionField>();
  f->shape = r.I32();
  f->planeAxis = r.I32();
  f->centreMode = r.I32();
  f->centre = ReadVector3(r);
  f->centreCurve.Read(r);
  f->sizeMode = r.I32();
  f->size = ReadVector3(r);
  f->sizeCurve.Read(r);
  f->rotationMode = r.I32();
  f->rotation = ReadVector3(r);
  f->rotationCurve.Read(r);
  f->restitution = ReadVector3(r);
  f->localMode = r.Byte();
  return f;
}

std::unique_ptr<AbstractForceField> ReadGoal(DefinitionReader& r) {
  auto f = std::make_unique<GoalField>();
  f->shape = r.I32();
  f->inner = r.F32();
  f->size = ReadVector3(r);
  f->shapeRotation = ReadVector3(r);
  f->unused = ReadVector3(r);
  f->angleFrom = r.F32();
  f->angleTo = r.F32();
  f->angle2From = r.F32();
  f->angle2To = r.F32();
  f->startFraction = r.F32();
  f->endFraction = r.F32();
  f->goalMode = r.I32();
  f->goal = ReadVector3(r);
  f->goalCurve.Read(r);
  f->shared = r.Byte();
  f->world = r.Byte();
  f->local = r.Byte();
  return f;
}

}  // namespace

math::Vector3 NormalizeOrZero(const math::Vector3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(length >= 1.1920929e-7f)) return {};
  return v * (1.0f / length);
}

std::unique_ptr<AbstractForceField> CreateForceField(uint32_t kind, DefinitionReader& reader) {
  switch (static_cast<ForceFieldKind>(kind)) {
    case ForceFieldKind::kGravity:
      return ReadGravity(reader);
    case ForceFieldKind::kWind:
      return ReadWind(reader);
    case ForceFieldKind::kVortex:
      return ReadVortex(reader);
    case ForceFieldKind::kRadialPower:
      return ReadRadialPower(reader);
    case ForceFieldKind::kDeceleration:
      return ReadDeceleration(reader);
    case ForceFieldKind::kCollision:
      return ReadCollision(reader);
    case ForceFieldKind::kGoal:
      return ReadGoal(reader);
  }
  return nullptr;
}

}  // namespace dav::effect
