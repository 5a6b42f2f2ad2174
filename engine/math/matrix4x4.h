#pragma once
// 4x4 float matrices for row vectors: 16 floats stored row by row, applied
// on the right (p' = p x M); rows 0..2 are the rotated and scaled X, Y and
// Z axes, row 3 the translation with 1 in the last column. A parent's
// world matrix multiplies on the right: world = local x parent world.
// This is the layout OpenGL reads as a column-major matrix for column
// vectors; shader uniforms are uploaded transposed (see CgParameter).

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace dav::math {

struct Matrix3x3 {
  float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// The identity 3x3.
const Matrix3x3& Identity3x3();

struct Matrix4x4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& operator()(int row, int column) { return m[row * 4 + column]; }
  float operator()(int row, int column) const { return m[row * 4 + column]; }

  static const Matrix4x4& Identity();
  static Matrix4x4 FromRows(const Vector4& r0, const Vector4& r1, const Vector4& r2,
                            const Vector4& r3);
  // a x b.
  static Matrix4x4 Multiply(const Matrix4x4& a, const Matrix4x4& b);
  // All 16 floats compare equal (so -0 equals 0, and NaN equals nothing).
  static bool Equals(const Matrix4x4& a, const Matrix4x4& b);
  // Rows 0..2 from the rotation of q scaled per axis, row 3 = (t, 1).
  static Matrix4x4 Compose(const Vector3& translation, const Quaternion& rotation,
                           const Scale3& scale);
  // Translation from row 3, scale from the lengths of rows 0..2 (X negated
  // when the determinant is negative), rotation as rows 0..2 divided by
  // their scales (a zero scale leaves its row as it is).
  static void Decompose(const Matrix4x4& m, Vector3* translation, Scale3* scale,
                        Matrix3x3* rotation);
  static float Determinant(const Matrix4x4& m);
  // General inverse by cofactors; the identity when the determinant is
  // exactly 0.
  static Matrix4x4 Inverse(const Matrix4x4& m);
  // Inverse of the upper-left 3x3 (adjugate over determinant); the
  // identity when the determinant is exactly 0.
  static Matrix3x3 Inverse3x3(const Matrix4x4& m);

  // p x M for a point (w = 1), without the perspective divide.
  Vector3 TransformPoint(const Vector3& p) const;
};

// View matrix of an eye looking along `forward` with `up`: columns 0..2 of
// the upper 3x3 are the camera axes x, y, z (z = -forward), row 3 the
// negated eye projections. Zero vectors stay zero.
Matrix4x4 LookAtMatrix(const Vector3& eye, const Vector3& forward, const Vector3& up);
// OpenGL-convention projections for row vectors.
Matrix4x4 PerspectiveMatrix(float fovY, float aspect, float zNear, float zFar);
Matrix4x4 OrthoMatrix(float left, float right, float bottom, float top, float zNear, float zFar);

}  // namespace dav::math
