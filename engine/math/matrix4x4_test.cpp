#include "engine/math/matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/math/rect.h"

namespace dav::math {
namespace {

void ExpectNear(const Matrix4x4& a, const Matrix4x4& b, float tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

TEST(MathTest, InverseTable) {
  const Matrix4x4 composed =
      Matrix4x4::Compose({3, -4, 5}, LookRotation({1, 2, -3}, {0, 1, 0}), {2, 0.5f, -1.5f});
  Matrix4x4 shear;
  shear.m[4] = 0.75f;
  shear.m[9] = -2.0f;
  shear.m[3] = 0.25f;  // a projective column too
  const Matrix4x4 cases[] = {Matrix4x4::Identity(), composed, shear,
                             PerspectiveMatrix(0.7853982f, 16.0f / 9.0f, 1, 10000)};
  for (const Matrix4x4& m : cases) {
    ExpectNear(Matrix4x4::Multiply(m, Matrix4x4::Inverse(m)), Matrix4x4::Identity(), 1e-4f);
  }
  Matrix4x4 singular;
  singular.m[10] = 0.0f;
  EXPECT_TRUE(Matrix4x4::Equals(Matrix4x4::Inverse(singular), Matrix4x4::Identity()));
  Matrix3x3 inverse3 = Matrix4x4::Inverse3x3(singular);
  EXPECT_EQ(std::memcmp(&inverse3, &Identity3x3(), sizeof(Matrix3x3)), 0);
  // The 3x3 inverse undoes rotation and scale of the upper block.
  Matrix3x3 r = Matrix4x4::Inverse3x3(composed);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += composed(row, k) * r.m[k][col];
      EXPECT_NEAR(sum, row == col ? 1.0f : 0.0f, 1e-5f);
    }
  }
}

TEST(MathTest, ProjectionsAndLookAt) {
  Matrix4x4 p = PerspectiveMatrix(0.7853982f, 1.7777778f, 1.0f, 10000.0f);
  EXPECT_NEAR(p.m[10], -1.0002f, 1e-6f);
  EXPECT_NEAR(p.m[14], -2.0002f, 1e-5f);
  EXPECT_EQ(p.m[11], -1.0f);
  EXPECT_EQ(p.m[15], 0.0f);
  // y of a downward rectangle (0, 0, 800, 600), negated: -600 -> -1, 0 -> +1.
  Matrix4x4 o = OrthoMatrix(0, 800, -600, 0, -10000, 10000);
  EXPECT_NEAR(o.TransformPoint({0, -600, 0}).y, -1.0f, 1e-6f);
  EXPECT_NEAR(o.TransformPoint({0, 0, 0}).y, 1.0f, 1e-6f);
  // Looking along the up direction leaves column 0 zero.
  Matrix4x4 v = LookAtMatrix({1, 2, 3}, {0, 1, 0}, {0, 1, 0});
  EXPECT_EQ(v.m[0], 0.0f);
  EXPECT_EQ(v.m[4], 0.0f);
  EXPECT_EQ(v.m[8], 0.0f);
  // An eye at (0, 0, 5) looking down -z sees the origin 5 units ahead.
  Matrix4x4 look = LookAtMatrix({0, 0, 5}, {0, 0, -1}, {0, 1, 0});
  EXPECT_NEAR(look.TransformPoint({0, 0, 0}).z, -5.0f, 1e-6f);
}

TEST(MathTest, QuaternionsAndDecomposition) {
  const Quaternion p{0.1f, 0.2f, 0.3f, 0.927f};
  Quaternion same = Quaternion::Multiply(p, Quaternion::Identity());
  EXPECT_EQ(std::memcmp(&same, &p, sizeof(p)), 0);
  const Vector3 v{1.5f, -2.5f, 3.25f};
  EXPECT_EQ(Quaternion::Rotate(Quaternion::Identity(), v), v);
  EXPECT_EQ(Quaternion::FromAngleZ(0.0f), Quaternion::Identity());
  Vector3 turned = Quaternion::Rotate(Quaternion::FromAngleZ(1.5707964f), {1, 0, 0});
  EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
  EXPECT_NEAR(turned.y, 1.0f, 1e-6f);

  // A quarter turn about x.
  Matrix3x3 aboutX;
  aboutX.m[1][1] = 0;
  aboutX.m[1][2] = 1;
  aboutX.m[2][1] = -1;
  aboutX.m[2][2] = 0;
  Quaternion q = Quaternion::FromMatrix(aboutX);
  EXPECT_NEAR(q.w, 0.7071068f, 1e-6f);
  EXPECT_NEAR(q.x, 0.7071068f, 1e-6f);

  // A negative determinant shows as a negative X scale; the rotation
  // stays a rotation.
  Matrix4x4 mirrored = Matrix4x4::Compose({1, 2, 3}, Quaternion::FromAngleZ(0.5f), {-2, 3, 4});
  Vector3 t;
  Scale3 s;
  Matrix3x3 r;
  Matrix4x4::Decompose(mirrored, &t, &s, &r);
  EXPECT_EQ(t, (Vector3{1, 2, 3}));
  EXPECT_NEAR(s.x, -2.0f, 1e-5f);
  EXPECT_NEAR(s.y, 3.0f, 1e-5f);
  Quaternion back = Quaternion::FromMatrix(r);
  EXPECT_NEAR(back.z, std::sin(0.25f), 1e-5f);
  EXPECT_NEAR(back.w, std::cos(0.25f), 1e-5f);

  // Look rotations: toward nothing is the identity; straight up is a
  // quarter turn about x.
  EXPECT_EQ(LookRotation({0, 0, 0}, {0, 1, 0}), Quaternion::Identity());
  Quaternion up = LookRotation({0, 5, 0}, {0, 1, 0});
  EXPECT_NEAR(up.x, 0.7071068f, 1e-6f);
  EXPECT_EQ(up.y, 0.0f);
  EXPECT_NEAR(up.w, 0.7071068f, 1e-6f);

  // Equal largest candidates take the earlier formula (w before x): on a
  // matrix that is no rotation the two formulas differ.
  Matrix3x3 tie;  // w and x candidates both 2
  tie.m[1][1] = 0;
  tie.m[1][2] = 1;
  tie.m[2][2] = 0;
  Quaternion fromTie = Quaternion::FromMatrix(tie);
  EXPECT_NEAR(fromTie.x, 0.3535534f, 1e-6f);
  EXPECT_NEAR(fromTie.w, 0.7071068f, 1e-6f);
  // A damaged matrix leaves the given quaternion as it was.
  Matrix3x3 damaged;
  damaged.m[0][0] = std::nanf("");
  const Quaternion kept{0.5f, 0.5f, 0.5f, 0.5f};
  EXPECT_EQ(Quaternion::FromMatrix(damaged, kept), kept);

  Rect bounds = Rect::Empty();
  bounds.Include(3, -4);
  EXPECT_EQ(bounds, (Rect{3, -4, 3, -4}));
}

// A look rotation turns -Z onto the forward direction, also for a forward
// of +Z (a half turn, where the trace formula alone gives nothing) and for
// forwards close to it.
TEST(MathTest, LookRotationFacesEveryForward) {
  const Vector3 forwards[] = {
      {0, 0, -1}, {0, 0, 1},  {0, 0, 7},  {1e-4f, 0, 1},        {0, -1e-3f, 1},
      {1, 0, 0},  {-3, 0, 0}, {1, 2, -3}, {-0.5f, 0.25f, 0.9f},
  };
  for (const Vector3& forward : forwards) {
    SCOPED_TRACE(::testing::Message() << forward.x << ", " << forward.y << ", " << forward.z);
    const Quaternion q = LookRotation(forward, {0, 1, 0});
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    const Vector3 facing = Quaternion::Rotate(q, {0, 0, -1});
    const Vector3 expected = Normalize(forward);
    EXPECT_NEAR(facing.x, expected.x, 1e-4f);
    EXPECT_NEAR(facing.y, expected.y, 1e-4f);
    EXPECT_NEAR(facing.z, expected.z, 1e-4f);
    // Up stays in the vertical plane through the forward direction.
    const Vector3 side = Quaternion::Rotate(q, {1, 0, 0});
    EXPECT_NEAR(side.y, 0.0f, 1e-4f);
  }
  const Quaternion half = LookRotation({0, 0, 1}, {0, 1, 0});
  EXPECT_EQ(half, (Quaternion{0, 1, 0, 0}));
}

}  // namespace
}  // namespace dav::math
