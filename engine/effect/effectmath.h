#pragma once
// Small row-vector math of the particle simulation: a point is mapped as
// v x M + T, a 3x3 matrix is stored row by row. Sines, cosines and square
// roots are taken in double precision and rounded back; directions
// shorter than kEpsilon give zero vectors or identity rotations instead of
// dividing by zero.

#include <array>
#include <cstdint>

#include "engine/effect/effect.h"
#include "engine/math/vector.h"

namespace dav::effect {

inline constexpr float kEpsilon = 1.1920929e-7f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kPi = 3.1415927f;

struct Mat3 {
  std::array<float, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

  static Mat3 Identity() { return {}; }
  static Mat3 Diagonal(const math::Vector3& d) { return {{d.x, 0, 0, 0, d.y, 0, 0, 0, d.z}}; }
  static Mat3 FromArray(const std::array<float, 9>& a) { return {a}; }
  math::Vector3 Row(int i) const { return {m[i * 3], m[i * 3 + 1], m[i * 3 + 2]}; }
  Mat3 Transposed() const;
  friend bool operator==(const Mat3&, const Mat3&) = default;
};

struct Transform3 {
  Mat3 matrix;
  math::Vector3 translation;
  math::Vector3 Apply(const math::Vector3& v) const;
};

math::Vector3 operator*(const math::Vector3& v, const Mat3& m);
Mat3 operator*(const Mat3& a, const Mat3& b);
inline math::Vector3 Mul(const math::Vector3& a, const math::Vector3& b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
math::Vector3 Normalized(const math::Vector3& v);  // zero below kEpsilon
// The inverse; the identity when the matrix is singular.
Mat3 InverseOrIdentity(const Mat3& m);

// Draws of the effect generators: the result's low 31 bits scaled to
// [0, 1) (unit) or [-1, 1) (signed).
inline float UnitRandom(XorShift128& r) {
  return static_cast<float>(r.Next() & 0x7FFFFFFFu) * 4.656612873077393e-10f;
}
inline float SignedRandom(XorShift128& r) {
  return static_cast<float>(r.Next() & 0x7FFFFFFFu) * 9.313225746154785e-10f - 1.0f;
}
// Three signed draws times the ranges, z first, then y, then x.
math::Vector3 RandomVector(XorShift128& r, const math::Vector3& range);

// Rx(x) Ry(y) Rz(z); a factor whose angle is exactly 0 is the identity.
Mat3 EulerMatrix(const math::Vector3& angles);
Mat3 RotationZ(float angle);
// Rotation by t about a unit axis; a zero axis is used as it is.
Mat3 AxisAngleMatrix(const math::Vector3& axis, float t);
// +Z along v, X kept horizontal.
Mat3 AimMatrix(const math::Vector3& v);
// +Y turned onto v by the shortest arc; the identity for a zero vector.
Mat3 AlignYMatrix(const math::Vector3& v);

// +Y along a, +X turned toward b; the identity when either is shorter
// than kEpsilon.
Mat3 TwoAxisMatrix(const math::Vector3& a, const math::Vector3& b);
// Turns an object about its own Y axis (second row of m) toward the
// camera; the angle is negated with `negate`.
Mat3 AxialBillboardMatrix(const Mat3& m, const math::Vector3& position, const math::Vector3& camera,
                          bool negate);

// A cubic Hermite segment of a trail: P0 to P1 with tangents T0 and T1.
struct HermiteSegment {
  math::Vector3 p0, p1, t0, t1;
  math::Vector3 At(float t) const;
  // Through A and B, heading on to C.
  static HermiteSegment FromThree(const math::Vector3& a, const math::Vector3& b,
                                  const math::Vector3& c);
  // Continues `s` to B, heading on to X.
  static HermiteSegment Continue(const HermiteSegment& s, const math::Vector3& b,
                                 const math::Vector3& x);
  // Ends `s` at B.
  static HermiteSegment End(const HermiteSegment& s, const math::Vector3& b);
};

// The emission shapes of nodes and goal fields.
struct EmitShape {
  int32_t shape = 0;  // 0 point, 1 box, 2 sphere, 3 cylinder, 4 cone, 5 torus
  float inner = 0.0f;
  math::Vector3 size;
  float angleFrom = 0.0f;  // turns
  float angleTo = 0.0f;
  float angle2From = 0.0f;  // half-turns (sphere), turns (torus)
  float angle2To = 0.0f;
};
// A point of the shape and the direction the shape gives there, drawn
// from `r`. With `surfaceBox` the box gives a point on its shell between
// the inner ratio and the faces instead of one of its volume.
void DrawShapePoint(const EmitShape& shape, XorShift128& r, math::Vector3& point,
                    math::Vector3& direction, bool surfaceBox = false);

}  // namespace dav::effect
