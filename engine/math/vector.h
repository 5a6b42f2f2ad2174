#pragma once
// Small float vectors and per-axis scales. Vectors are row vectors: they
// are multiplied by matrices on the right (see matrix4x4.h).

namespace dav::math {

struct Vector2 {
  float x = 0.0f;
  float y = 0.0f;

  static const Vector2& Zero() {
    static const Vector2 zero{0.0f, 0.0f};
    return zero;
  }
  friend bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  static const Vector3& Zero() {
    static const Vector3 zero{0.0f, 0.0f, 0.0f};
    return zero;
  }
  // Exact comparison of the three components.
  friend bool operator==(const Vector3&, const Vector3&) = default;

  Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
};

struct Vector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  friend bool operator==(const Vector4&, const Vector4&) = default;
};

// Per-axis factors; the neutral value is 1.
struct Scale2 {
  float x = 1.0f;
  float y = 1.0f;

  static const Scale2& One() {
    static const Scale2 one{1.0f, 1.0f};
    return one;
  }
  friend bool operator==(const Scale2&, const Scale2&) = default;
};

struct Scale3 {
  float x = 1.0f;
  float y = 1.0f;
  float z = 1.0f;

  static const Scale3& One() {
    static const Scale3 one{1.0f, 1.0f, 1.0f};
    return one;
  }
  friend bool operator==(const Scale3&, const Scale3&) = default;
};

float Dot(const Vector3& a, const Vector3& b);
Vector3 Cross(const Vector3& a, const Vector3& b);
float Length(const Vector3& v);
// v / |v|; the zero vector stays zero.
Vector3 Normalize(const Vector3& v);

}  // namespace dav::math
