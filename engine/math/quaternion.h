#pragma once
// Rotations as unit quaternions (x, y, z, w); the identity is (0, 0, 0, 1).

#include "engine/math/vector.h"

namespace dav::math {

struct Matrix3x3;

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  static const Quaternion& Identity() {
    static const Quaternion identity{0.0f, 0.0f, 0.0f, 1.0f};
    return identity;
  }
  friend bool operator==(const Quaternion&, const Quaternion&) = default;

  // Hamilton product p (x) q; q exactly the identity gives p bit for bit.
  static Quaternion Multiply(const Quaternion& p, const Quaternion& q);
  // The vector part of q (x) (v, 0) (x) q*; the exact identity gives v.
  static Vector3 Rotate(const Quaternion& q, const Vector3& v);
  // (0, 0, sin(a/2), cos(a/2)); exactly the identity for a == 0.
  static Quaternion FromAngleZ(float radians);
  // From a 3x3 rotation given by rows. The largest of the candidates w, x,
  // y, z (earlier wins ties) picks the formula; when it is negative (or
  // NaN), `current` is returned unchanged.
  static Quaternion FromMatrix(const Matrix3x3& rotation, const Quaternion& current = Identity());
  // Rows of the rotation matrix of q (row vectors).
  void ToRows(float rows[3][3]) const;
};

// Quaternion whose -Z axis points along `forward`, with `up` fixing the
// roll; a zero forward or a forward parallel to up gives zero axes (and so
// the identity, or a quarter turn about x for a forward along up). A
// forward of exactly +Z turns half round about y.
Quaternion LookRotation(const Vector3& forward, const Vector3& up);

}  // namespace dav::math
