#include "engine/scenegraph/camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dav {
namespace {

constexpr float kPi = 3.14159265f;

// The rectangle that fills a default camera's view at distance 1 spans
// tan(fov / 2) x aspect by tan(fov / 2); the look and up directions of the
// node turn it, the node's own transform does not move it.
TEST(CameraTest, ScreenQuadCornersFillTheView) {
  Camera camera;
  camera.SetPosition({100, 0, 0});  // ignored: the corners are relative
  const float halfHeight = std::tan(kPi / 8.0f);
  const float halfWidth = halfHeight * 16.0f / 9.0f;
  const math::Vector3 expected[4] = {{-halfWidth, halfHeight, -1},
                                     {-halfWidth, -halfHeight, -1},
                                     {halfWidth, -halfHeight, -1},
                                     {halfWidth, halfHeight, -1}};
  auto corners = camera.GetScreenQuadCorners(1.0f);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(corners[i].x, expected[i].x, 1e-4f);
    EXPECT_NEAR(corners[i].y, expected[i].y, 1e-4f);
    EXPECT_NEAR(corners[i].z, expected[i].z, 1e-4f);
  }
  EXPECT_NEAR(corners[0].x, -0.7364f, 1e-4f);
  EXPECT_NEAR(corners[0].y, 0.4142f, 1e-4f);
  EXPECT_FALSE(camera.matricesDirty);

  // Looking down +x, the rectangle stands at x = 50, its right edge toward
  // +z.
  camera.lookDirection = {1, 0, 0};
  camera.Invalidate();
  corners = camera.GetScreenQuadCorners(50.0f);
  EXPECT_NEAR(corners[0].x, 50.0f, 1e-2f);
  EXPECT_NEAR(corners[2].z, 50.0f * halfWidth, 1e-2f);
  EXPECT_NEAR(corners[2].y, -50.0f * halfHeight, 1e-2f);

  // An orthographic camera's rectangle is its extents at any distance.
  Camera ortho;
  ortho.projection = Camera::kOrthographic;
  ortho.rect = {-4, -3, 4, 3};
  corners = ortho.GetScreenQuadCorners(0.5f);
  EXPECT_NEAR(corners[0].x, -4.0f, 1e-5f);
  EXPECT_NEAR(corners[0].y, 3.0f, 1e-5f);
  EXPECT_NEAR(corners[0].z, -0.5f, 1e-3f);  // depth precision over 1..10000
}

// Orthographic cameras take their rectangle with y growing downwards.
TEST(CameraTest, OrthographicRectangleIsFlipped) {
  Camera camera;
  camera.projection = Camera::kOrthographic;
  camera.rect = {0, 0, 800, 600};
  camera.nearPlane = -10000;
  camera.farPlane = 10000;
  camera.Refresh();
  EXPECT_NEAR(camera.projectionMatrix.TransformPoint({0, -600, 0}).y, -1.0f, 1e-6f);
  EXPECT_NEAR(camera.projectionMatrix.TransformPoint({0, 0, 0}).y, 1.0f, 1e-6f);
  EXPECT_NEAR(camera.projectionMatrix.TransformPoint({800, 0, 0}).x, 1.0f, 1e-6f);
  // The default perspective camera's depth elements.
  Camera perspective;
  perspective.Refresh();
  EXPECT_NEAR(perspective.projectionMatrix.m[10], -1.0002f, 1e-6f);
  EXPECT_NEAR(perspective.projectionMatrix.m[14], -2.0002f, 1e-5f);
}

// Animations and imported cameras give a horizontal field of view; the
// camera keeps the vertical one for its aspect.
TEST(CameraTest, HorizontalFieldOfViewBecomesVertical) {
  struct Case {
    float horizontal;
    float aspect;
    float vertical;
  } const cases[] = {
      {kPi / 2.0f, 1.0f, kPi / 2.0f},
      {kPi / 2.0f, 16.0f / 9.0f, 2.0f * std::atan(9.0f / 16.0f)},
      {1.0f, 0.5f, 2.0f * std::atan(2.0f * std::tan(0.5f))},
  };
  for (const Case& c : cases) {
    Camera camera;
    camera.aspect = c.aspect;
    camera.Refresh();
    camera.SetHorizontalFieldOfView(c.horizontal);
    EXPECT_NEAR(camera.fovY, c.vertical, 1e-6f);
    EXPECT_TRUE(camera.matricesDirty);
  }
}

// The view follows the camera's place in the tree: moving or turning an
// ancestor marks the camera's matrices out of date, and the next refresh
// sees the new world transform.
TEST(CameraTest, ViewFollowsTheAncestors) {
  RenderNode rig;
  Camera camera;
  rig.AddChild(&camera);
  camera.SetPosition({0, 0, 10});
  camera.Refresh();
  EXPECT_NEAR(camera.view.TransformPoint({0, 0, 0}).z, -10.0f, 1e-5f);

  rig.SetPosition({0, 0, -5});
  EXPECT_TRUE(camera.matricesDirty);
  camera.Refresh();
  EXPECT_NEAR(camera.view.TransformPoint({0, 0, 0}).z, -5.0f, 1e-5f);

  // Half a turn of the rig about y: the camera now stands at z = -15
  // looking down +z, so the origin is 15 ahead.
  rig.SetTransform({0, 0, -5}, {0, 1, 0, 0}, {1, 1, 1});
  camera.Refresh();
  const math::Vector3 origin = camera.view.TransformPoint({0, 0, 0});
  EXPECT_NEAR(origin.x, 0.0f, 1e-4f);
  EXPECT_NEAR(origin.z, -15.0f, 1e-4f);
  const math::Matrix4x4 expected = math::Matrix4x4::Multiply(camera.view, camera.projectionMatrix);
  EXPECT_TRUE(math::Matrix4x4::Equals(camera.viewProjection, expected));
}

}  // namespace
}  // namespace dav
