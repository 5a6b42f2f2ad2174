#include "engine/math/quaternion.h"

#include <cmath>

#include "engine/math/matrix4x4.h"

namespace dav::math {

Quaternion Quaternion::Multiply(const Quaternion& p, const Quaternion& q) {
  if (q == Identity()) return p;
  return {
      p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
      p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

Vector3 Quaternion::Rotate(const Quaternion& q, const Vector3& v) {
  if (q == Identity()) return v;
  const Quaternion vq{v.x, v.y, v.z, 0.0f};
  const Quaternion conjugate{-q.x, -q.y, -q.z, q.w};
  // Multiply skips nothing here: neither right operand is the identity
  // unless the product really is.
  Quaternion t{q.w * vq.x + q.x * vq.w + q.y * vq.z - q.z * vq.y,
               q.w * vq.y - q.x * vq.z + q.y * vq.w + q.z * vq.x,
               q.w * vq.z + q.x * vq.y - q.y * vq.x + q.z * vq.w,
               q.w * vq.w - q.x * vq.x - q.y * vq.y - q.z * vq.z};
  Quaternion r = Multiply(t, conjugate);
  return {r.x, r.y, r.z};
}

Quaternion Quaternion::FromAngleZ(float radians) {
  if (radians == 0.0f) return Identity();
  return {0.0f, 0.0f, std::sin(radians / 2.0f), std::cos(radians / 2.0f)};
}

Quaternion Quaternion::FromMatrix(const Matrix3x3& r, const Quaternion& current) {
  const auto& m = r.m;
  const float candidates[4] = {
      m[0][0] + m[1][1] + m[2][2] + 1.0f,  // w
      m[0][0] - m[1][1] - m[2][2] + 1.0f,  // x
      m[1][1] - m[0][0] - m[2][2] + 1.0f,  // y
      m[2][2] - m[0][0] - m[1][1] + 1.0f,  // z
  };
  int largest = 0;
  for (int i = 1; i < 4; ++i) {
    if (candidates[i] > candidates[largest]) largest = i;
  }
  // Negative (or NaN, from a damaged matrix): nothing to take from it.
  if (!(candidates[largest] >= 0.0f)) return current;
  const float g = std::sqrt(candidates[largest]) / 2.0f;
  const float h = 0.25f / g;
  switch (largest) {
    case 0:
      return {(m[1][2] - m[2][1]) * h, (m[2][0] - m[0][2]) * h, (m[0][1] - m[1][0]) * h, g};
    case 1:
      return {g, (m[1][0] + m[0][1]) * h, (m[2][0] + m[0][2]) * h, (m[1][2] - m[2][1]) * h};
    case 2:
      return {(m[1][0] + m[0][1]) * h, g, (m[2][1] + m[1][2]) * h, (m[2][0] - m[0][2]) * h};
    default:
      return {(m[2][0] + m[0][2]) * h, (m[2][1] + m[1][2]) * h, g, (m[0][1] - m[1][0]) * h};
  }
}

void Quaternion::ToRows(float rows[3][3]) const {
  rows[0][0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
  rows[0][1] = 2.0f * x * y + 2.0f * w * z;
  rows[0][2] = 2.0f * x * z - 2.0f * w * y;
  rows[1][0] = 2.0f * x * y - 2.0f * w * z;
  rows[1][1] = 1.0f - 2.0f * x * x - 2.0f * z * z;
  rows[1][2] = 2.0f * y * z + 2.0f * w * x;
  rows[2][0] = 2.0f * x * z + 2.0f * w * y;
  rows[2][1] = 2.0f * y * z - 2.0f * w * x;
  rows[2][2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
  const Vector3 z = Normalize(forward * -1.0f);
  const Vector3 x = Normalize(Cross(up, z));
  const Vector3 y = Cross(z, x);
  // The rotation with rows x, y, z through the branches of FromMatrix: the
  // trace formula alone vanishes for a half turn (a forward of exactly +Z)
  // and loses precision close to one.
  Matrix3x3 rows;
  const Vector3* axes[3] = {&x, &y, &z};
  for (int r = 0; r < 3; ++r) {
    rows.m[r][0] = axes[r]->x;
    rows.m[r][1] = axes[r]->y;
    rows.m[r][2] = axes[r]->z;
  }
  const Quaternion q = Quaternion::FromMatrix(rows, {0.0f, 0.0f, 0.0f, 0.0f});
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(length > 0.0f)) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {q.x / length, q.y / length, q.z / length, q.w / length};
}

}  // namespace dav::math
