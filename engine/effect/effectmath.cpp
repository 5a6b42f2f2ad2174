#include "engine/effect/effectmath.h"

#include <cmath>

namespace dav::effect {
namespace {

float EmSin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float EmCos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
float EmSqrt(float a) { return static_cast<float>(std::sqrt(static_cast<double>(a))); }

float EmSign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

}  // namespace

Mat3 Mat3::Transposed() const { return {{m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}}; }

math::Vector3 Transform3::Apply(const math::Vector3& v) const { return v * matrix + translation; }

math::Vector3 operator*(const math::Vector3& v, const Mat3& m) {
  const auto& a = m.m;
  return {v.x * a[0] + v.y * a[3] + v.z * a[6], v.x * a[1] + v.y * a[4] + v.z * a[7],
          v.x * a[2] + v.y * a[5] + v.z * a[8]};
}

Mat3 operator*(const Mat3& a, const Mat3& b) {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[i * 3 + j] =
          a.m[i * 3] * b.m[j] + a.m[i * 3 + 1] * b.m[3 + j] + a.m[i * 3 + 2] * b.m[6 + j];
  return r;
}

math::Vector3 Normalized(const math::Vector3& v) {
  const float length = EmSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length < kEpsilon) return {};
  return v * (1.0f / length);
}

Mat3 InverseOrIdentity(const Mat3& in) {
  const auto& a = in.m;
  const float c0 = a[4] * a[8] - a[5] * a[7];
  const float c1 = a[5] * a[6] - a[3] * a[8];
  const float c2 = a[3] * a[7] - a[4] * a[6];
  const float det = a[0] * c0 + a[1] * c1 + a[2] * c2;
  if (std::fabs(det) < kEpsilon || !std::isfinite(det)) return Mat3::Identity();
  const float k = 1.0f / det;
  return {{c0 * k, (a[2] * a[7] - a[1] * a[8]) * k, (a[1] * a[5] - a[2] * a[4]) * k, c1 * k,
           (a[0] * a[8] - a[2] * a[6]) * k, (a[2] * a[3] - a[0] * a[5]) * k, c2 * k,
           (a[1] * a[6] - a[0] * a[7]) * k, (a[0] * a[4] - a[1] * a[3]) * k}};
}

math::Vector3 RandomVector(XorShift128& r, const math::Vector3& range) {
  const float z = SignedRandom(r) * range.z;
  const float y = SignedRandom(r) * range.y;
  const float x = SignedRandom(r) * range.x;
  return {x, y, z};
}

Mat3 EulerMatrix(const math::Vector3& angles) {
  Mat3 result;
  if (angles.x != 0.0f) {
    const float c = EmCos(angles.x), s = EmSin(angles.x);
    result = result * Mat3{{1, 0, 0, 0, c, s, 0, -s, c}};
  }
  if (angles.y != 0.0f) {
    const float c = EmCos(angles.y), s = EmSin(angles.y);
    result = result * Mat3{{c, 0, -s, 0, 1, 0, s, 0, c}};
  }
  if (angles.z != 0.0f) result = result * RotationZ(angles.z);
  return result;
}

Mat3 RotationZ(float angle) {
  if (angle == 0.0f) return Mat3::Identity();
  const float c = EmCos(angle), s = EmSin(angle);
  return {{c, s, 0, -s, c, 0, 0, 0, 1}};
}

Mat3 AxisAngleMatrix(const math::Vector3& a, float t) {
  const float c = EmCos(t), s = EmSin(t), k = 1.0f - c;
  return {{a.x * a.x * k + c, a.x * a.y * k + a.z * s, a.x * a.z * k - a.y * s,
           a.x * a.y * k - a.z * s, a.y * a.y * k + c, a.y * a.z * k + a.x * s,
           a.x * a.z * k + a.y * s, a.y * a.z * k - a.x * s, a.z * a.z * k + c}};
}

Mat3 AimMatrix(const math::Vector3& v) {
  const math::Vector3 n = Normalized(v);
  const double pitch = std::atan2(n.y, std::sqrt(double{n.z} * n.z + double{n.x} * n.x));
  const double yaw = std::atan2(n.x, n.z);
  const float cy = static_cast<float>(std::cos(yaw)), sy = static_cast<float>(std::sin(yaw));
  const float cp = static_cast<float>(std::cos(pitch)), sp = static_cast<float>(std::sin(pitch));
  return {{cy, 0, -sy, -sy * sp, cp, -cy * sp, sy * cp, sp, cy * cp}};
}

Mat3 AlignYMatrix(const math::Vector3& v) {
  if (std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z) < kEpsilon) return Mat3::Identity();
  const math::Vector3 n = Normalized(v);
  const float angle = static_cast<float>(std::acos(std::fmax(-1.0, std::fmin(1.0, n.y))));
  if (angle == 0.0f) return Mat3::Identity();
  return AxisAngleMatrix(Normalized({n.z, 0.0f, -n.x}), angle);
}

void DrawShapePoint(const EmitShape& e, XorShift128& r, math::Vector3& point,
                    math::Vector3& direction, bool surfaceBox) {
  const math::Vector3& s = e.size;
  point = {};
  direction = {};
  const auto turn = [](float u, float from, float to) { return kTwoPi * (u * (to - from) + from); };
  switch (e.shape) {
    case 1: {
      const float r1 = SignedRandom(r), r2 = SignedRandom(r), r3 = SignedRandom(r);
      math::Vector3 p{r3, r2, r1};
      if (surfaceBox) {
        // A face, then the face's coordinate between the inner ratio and 1.
        const uint32_t face = (r.Next() >> 2) % 6;
        const float sign = (face & 1u) != 0 ? -1.0f : 1.0f;
        float* axis = face < 2 ? &p.x : face < 4 ? &p.y : &p.z;
        *axis = sign * (e.inner + (1.0f - e.inner) * (*axis + 1.0f) * 0.5f);
      }
      point = Mul(p, s);
      const float ax = std::fabs(point.x), ay = std::fabs(point.y), az = std::fabs(point.z);
      if (ax > ay && ax > az)
        direction = {EmSign(point.x), 0.0f, 0.0f};
      else if (ay > az)
        direction = {0.0f, EmSign(point.y), 0.0f};
      else
        direction = {0.0f, 0.0f, EmSign(point.z)};
      break;
    }
    case 2: {
      const float u1 = UnitRandom(r), u2 = UnitRandom(r), u3 = UnitRandom(r);
      const float a = turn(u1, e.angleFrom, e.angleTo);
      const float c0 = EmCos(kPi * e.angle2From), c1 = EmCos(kPi * e.angle2To);
      const float b =
          static_cast<float>(std::acos(std::fmax(-1.0, std::fmin(1.0, c0 - (c0 - c1) * u3))));
      const float q = EmSqrt(std::fmax(0.0f, 1.0f - u2 * (1.0f - e.inner)));
      direction = {EmSin(b) * EmCos(a), EmCos(b), EmSin(b) * EmSin(a)};
      point = Mul(direction * q, s);
      break;
    }
    case 3: {
      const float u1 = UnitRandom(r), u2 = UnitRandom(r), u3 = UnitRandom(r);
      const float a = turn(u1, e.angleFrom, e.angleTo);
      const float q = EmSqrt(std::fmax(0.0f, 1.0f - u2 * (1.0f - e.inner)));
      point = {EmCos(a) * q * s.x, u3 * s.y, EmSin(a) * q * s.z};
      direction = {EmCos(a), 0.0f, EmSin(a)};
      break;
    }
    case 4: {
      const float u1 = UnitRandom(r), u2 = UnitRandom(r), u3 = UnitRandom(r);
      const float a = turn(u1, e.angleFrom, e.angleTo);
      const float h = EmSqrt(u2);
      const float q = EmSqrt(std::fmax(0.0f, 1.0f - u3 * (1.0f - e.inner))) * h;
      point = {EmCos(a) * q * s.x, (1.0f - h) * s.y, EmSin(a) * q * s.z};
      direction = Normalized(point);
      break;
    }
    case 5: {
      const float u1 = UnitRandom(r), u2 = UnitRandom(r), u3 = UnitRandom(r), u4 = UnitRandom(r);
      const float t = turn(u1, e.angle2From, e.angle2To);
      const float a = turn(u2, e.angleFrom, e.angleTo);
      const float q = EmSqrt(std::fmax(0.0f, 1.0f - (1.0f - (u3 + e.inner)) * u4)) * s.y;
      point = {(q * EmCos(t) + s.x) * EmCos(a), q * EmSin(t), (q * EmCos(t) + s.z) * EmSin(a)};
      direction = {EmCos(a) * EmCos(t), EmSin(t), EmSin(a) * EmCos(t)};
      break;
    }
    default:
      break;
  }
}

Mat3 TwoAxisMatrix(const math::Vector3& a, const math::Vector3& b) {
  if (math::Length(a) < kEpsilon || math::Length(b) < kEpsilon) return Mat3::Identity();
  const math::Vector3 na = Normalized(a);
  Mat3 r1;
  const math::Vector3 turn{na.z, 0.0f, -na.x};
  if (math::Length(turn) >= kEpsilon) {
    const float angle = static_cast<float>(std::acos(std::fmax(-1.0, std::fmin(1.0, na.y))));
    if (angle != 0.0f) r1 = AxisAngleMatrix(Normalized(turn), angle);
  }
  const math::Vector3 nb = Normalized(b);
  const math::Vector3 p = Normalized(nb - na * math::Dot(nb, na));
  const math::Vector3 x = r1.Row(0);
  const float angle =
      static_cast<float>(std::acos(std::fmax(-1.0, std::fmin(1.0, double{math::Dot(p, x)}))));
  const math::Vector3 axis = math::Cross(x, p);
  if (math::Length(axis) < kEpsilon || angle == 0.0f) return r1;
  return r1 * AxisAngleMatrix(Normalized(axis), angle);
}

Mat3 AxialBillboardMatrix(const Mat3& m, const math::Vector3& position, const math::Vector3& camera,
                          bool negate) {
  const math::Vector3 axis = m.Row(1);
  if (math::Length(axis) < kEpsilon) return Mat3::Identity();
  const math::Vector3 c = camera - position;
  float angle = static_cast<float>(std::atan2(math::Dot(m.Row(0), c), math::Dot(m.Row(2), c)));
  if (negate) angle = -angle;
  if (angle == 0.0f) return Mat3::Identity();
  return AxisAngleMatrix(Normalized(axis), angle);
}

math::Vector3 HermiteSegment::At(float t) const {
  const float t2 = t * t, t3 = t2 * t;
  return p0 * (2 * t3 - 3 * t2 + 1) + p1 * (-2 * t3 + 3 * t2) + t0 * (t3 - 2 * t2 + t) +
         t1 * (t3 - t2);
}

HermiteSegment HermiteSegment::FromThree(const math::Vector3& a, const math::Vector3& b,
                                         const math::Vector3& c) {
  return {a, b, b * 2.0f - c - a, (c - a) * 0.5f};
}

HermiteSegment HermiteSegment::Continue(const HermiteSegment& s, const math::Vector3& b,
                                        const math::Vector3& x) {
  return {s.p1, b, s.t1, x - s.p1};
}

HermiteSegment HermiteSegment::End(const HermiteSegment& s, const math::Vector3& b) {
  return {s.p1, b, s.t1, {}};
}

}  // namespace dav::effect
