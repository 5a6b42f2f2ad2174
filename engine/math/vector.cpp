#include "engine/math/vector.h"

#include <cmath>

namespace dav::math {

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Length(const Vector3& v) { return std::sqrt(Dot(v, v)); }

Vector3 Normalize(const Vector3& v) {
  float length = Length(v);
  if (length == 0.0f) return {};
  return {v.x / length, v.y / length, v.z / length};
}

}  // namespace dav::math
