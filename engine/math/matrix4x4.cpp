#include "engine/math/matrix4x4.h"

#include <cmath>

namespace dav::math {

const Matrix3x3& Identity3x3() {
  static const Matrix3x3 identity;
  return identity;
}

const Matrix4x4& Matrix4x4::Identity() {
  static const Matrix4x4 identity;
  return identity;
}

Matrix4x4 Matrix4x4::FromRows(const Vector4& r0, const Vector4& r1, const Vector4& r2,
                              const Vector4& r3) {
  Matrix4x4 out;
  const Vector4* rows[4] = {&r0, &r1, &r2, &r3};
  for (int i = 0; i < 4; ++i) {
    out.m[i * 4 + 0] = rows[i]->x;
    out.m[i * 4 + 1] = rows[i]->y;
    out.m[i * 4 + 2] = rows[i]->z;
    out.m[i * 4 + 3] = rows[i]->w;
  }
  return out;
}

Matrix4x4 Matrix4x4::Multiply(const Matrix4x4& a, const Matrix4x4& b) {
  Matrix4x4 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out.m[r * 4 + c] = a.m[r * 4 + 0] * b.m[0 * 4 + c] + a.m[r * 4 + 1] * b.m[1 * 4 + c] +
                         a.m[r * 4 + 2] * b.m[2 * 4 + c] + a.m[r * 4 + 3] * b.m[3 * 4 + c];
    }
  }
  return out;
}

bool Matrix4x4::Equals(const Matrix4x4& a, const Matrix4x4& b) {
  for (int i = 0; i < 16; ++i) {
    if (!(a.m[i] == b.m[i])) return false;
  }
  return true;
}

Matrix4x4 Matrix4x4::Compose(const Vector3& t, const Quaternion& q, const Scale3& s) {
  float rows[3][3];
  q.ToRows(rows);
  const float scales[3] = {s.x, s.y, s.z};
  Matrix4x4 out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.m[r * 4 + c] = rows[r][c] * scales[r];
    out.m[r * 4 + 3] = 0.0f;
  }
  out.m[12] = t.x;
  out.m[13] = t.y;
  out.m[14] = t.z;
  out.m[15] = 1.0f;
  return out;
}

namespace {

// The 2x2 sub-determinants of the upper (s) and lower (c) row pairs, from
// which the determinant and the inverse are built (Laplace expansion).
struct Minors {
  float s0, s1, s2, s3, s4, s5, c0, c1, c2, c3, c4, c5;
  explicit Minors(const float* m)
      : s0(m[0] * m[5] - m[4] * m[1]),
        s1(m[0] * m[6] - m[4] * m[2]),
        s2(m[0] * m[7] - m[4] * m[3]),
        s3(m[1] * m[6] - m[5] * m[2]),
        s4(m[1] * m[7] - m[5] * m[3]),
        s5(m[2] * m[7] - m[6] * m[3]),
        c0(m[8] * m[13] - m[12] * m[9]),
        c1(m[8] * m[14] - m[12] * m[10]),
        c2(m[8] * m[15] - m[12] * m[11]),
        c3(m[9] * m[14] - m[13] * m[10]),
        c4(m[9] * m[15] - m[13] * m[11]),
        c5(m[10] * m[15] - m[14] * m[11]) {}
  float Determinant() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
};

}  // namespace

float Matrix4x4::Determinant(const Matrix4x4& a) {
  const float* m = a.m;
  return Minors(m).Determinant();
}

void Matrix4x4::Decompose(const Matrix4x4& m, Vector3* translation, Scale3* scale,
                          Matrix3x3* rotation) {
  if (translation) *translation = {m.m[12], m.m[13], m.m[14]};
  float lengths[3];
  for (int r = 0; r < 3; ++r) {
    lengths[r] = std::sqrt(m.m[r * 4] * m.m[r * 4] + m.m[r * 4 + 1] * m.m[r * 4 + 1] +
                           m.m[r * 4 + 2] * m.m[r * 4 + 2]);
  }
  if (Determinant(m) < 0.0f) lengths[0] = -lengths[0];
  if (scale) *scale = {lengths[0], lengths[1], lengths[2]};
  if (rotation) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        float v = m.m[r * 4 + c];
        rotation->m[r][c] = lengths[r] != 0.0f ? v / lengths[r] : v;
      }
    }
  }
}

Matrix4x4 Matrix4x4::Inverse(const Matrix4x4& a) {
  const float* m = a.m;
  const Minors mi(m);
  const auto [s0, s1, s2, s3, s4, s5, c0, c1, c2, c3, c4, c5] = mi;
  const float det = mi.Determinant();
  if (det == 0.0f) return Identity();
  float inv = 1.0f / det;
  Matrix4x4 out;
  float* o = out.m;
  o[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * inv;
  o[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * inv;
  o[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * inv;
  o[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * inv;
  o[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * inv;
  o[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * inv;
  o[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * inv;
  o[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * inv;
  o[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * inv;
  o[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * inv;
  o[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * inv;
  o[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * inv;
  o[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * inv;
  o[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * inv;
  o[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * inv;
  o[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * inv;
  return out;
}

Matrix3x3 Matrix4x4::Inverse3x3(const Matrix4x4& a) {
  const float m00 = a.m[0], m01 = a.m[1], m02 = a.m[2];
  const float m10 = a.m[4], m11 = a.m[5], m12 = a.m[6];
  const float m20 = a.m[8], m21 = a.m[9], m22 = a.m[10];
  const float c00 = m11 * m22 - m12 * m21;
  const float c01 = m12 * m20 - m10 * m22;
  const float c02 = m10 * m21 - m11 * m20;
  const float det = m00 * c00 + m01 * c01 + m02 * c02;
  if (det == 0.0f) return Identity3x3();
  const float inv = 1.0f / det;
  Matrix3x3 out;
  out.m[0][0] = c00 * inv;
  out.m[0][1] = (m02 * m21 - m01 * m22) * inv;
  out.m[0][2] = (m01 * m12 - m02 * m11) * inv;
  out.m[1][0] = c01 * inv;
  out.m[1][1] = (m00 * m22 - m02 * m20) * inv;
  out.m[1][2] = (m02 * m10 - m00 * m12) * inv;
  out.m[2][0] = c02 * inv;
  out.m[2][1] = (m01 * m20 - m00 * m21) * inv;
  out.m[2][2] = (m00 * m11 - m01 * m10) * inv;
  return out;
}

Vector3 Matrix4x4::TransformPoint(const Vector3& p) const {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
          p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

Matrix4x4 LookAtMatrix(const Vector3& eye, const Vector3& forward, const Vector3& up) {
  const Vector3 z = Normalize(forward * -1.0f);
  const Vector3 x = Normalize(Cross(up, z));
  const Vector3 y = Cross(z, x);
  Matrix4x4 out;
  const Vector3* axes[3] = {&x, &y, &z};
  const float xs[3] = {x.x, x.y, x.z};
  const float ys[3] = {y.x, y.y, y.z};
  const float zs[3] = {z.x, z.y, z.z};
  for (int i = 0; i < 3; ++i) {
    out.m[4 * i + 0] = xs[i];
    out.m[4 * i + 1] = ys[i];
    out.m[4 * i + 2] = zs[i];
    out.m[4 * i + 3] = 0.0f;
  }
  out.m[12] = -Dot(*axes[0], eye);
  out.m[13] = -Dot(*axes[1], eye);
  out.m[14] = -Dot(*axes[2], eye);
  out.m[15] = 1.0f;
  return out;
}

Matrix4x4 PerspectiveMatrix(float fovY, float aspect, float zNear, float zFar) {
  Matrix4x4 out;
  for (float& v : out.m) v = 0.0f;
  const float f = 1.0f / std::tan(fovY / 2.0f);
  out.m[0] = f / aspect;
  out.m[5] = f;
  out.m[10] = (zNear + zFar) / (zNear - zFar);
  out.m[11] = -1.0f;
  out.m[14] = 2.0f * zFar * zNear / (zNear - zFar);
  return out;
}

Matrix4x4 OrthoMatrix(float l, float r, float b, float t, float n, float f) {
  Matrix4x4 out;
  for (float& v : out.m) v = 0.0f;
  out.m[0] = 2.0f / (r - l);
  out.m[5] = 2.0f / (t - b);
  out.m[10] = -2.0f / (f - n);
  out.m[12] = -(r + l) / (r - l);
  out.m[13] = -(t + b) / (t - b);
  out.m[14] = -(f + n) / (f - n);
  out.m[15] = 1.0f;
  return out;
}

}  // namespace dav::math
