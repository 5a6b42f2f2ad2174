#include "engine/scenegraph/rendernode.h"

#include <gtest/gtest.h>

#include "engine/scenegraph/camera.h"

namespace dav {
namespace {

void ExpectNear(const math::Vector3& a, const math::Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// World = local x parent world while both inherit flags are set; without
// them the child still follows the parent's position, and only what it
// inherits of rotation and scale.
TEST(RenderNodeTest, WorldTransformFollowsTheInheritFlags) {
  RenderNode parent;
  parent.SetTransform({10, 0, 0}, math::Quaternion::FromAngleZ(1.5707964f), {2, 2, 2});
  struct Case {
    bool inheritOrientation;
    bool inheritScale;
    math::Vector3 expected;  // world position of a child at local (1, 0, 0)
  } const cases[] = {
      {true, true, {10, 2, 0}},
      {false, true, {12, 0, 0}},
      {true, false, {10, 1, 0}},
      {false, false, {11, 0, 0}},
  };
  for (const Case& c : cases) {
    RenderNode child;
    child.inheritOrientation = c.inheritOrientation;
    child.inheritScale = c.inheritScale;
    child.SetPosition({1, 0, 0});
    parent.AddChild(&child);
    child.RefreshWorldTransform();
    ExpectNear(child.worldPosition, c.expected);
    EXPECT_FALSE(child.worldDirty);
  }
  // Moving the parent marks the subtree out of date.
  RenderNode child;
  parent.AddChild(&child);
  child.RefreshWorldTransform();
  parent.SetPosition({0, 0, 0});
  EXPECT_TRUE(child.worldDirty);
  child.RefreshWorldTransform();
  ExpectNear(child.worldPosition, {0, 0, 0});
}

// Destroying a node orphans its children and repairs its siblings' links.
TEST(RenderNodeTest, TreeLinks) {
  RenderNode root;
  auto* a = new RenderNode;
  RenderNode b, c, grandchild;
  root.AddChild(a);
  root.AddChild(&b);
  root.AddChild(&c);
  a->AddChild(&grandchild);
  b.AddChild(a);  // moves
  EXPECT_EQ(root.GetFirstChild(), &b);
  EXPECT_EQ(b.GetNextSibling(), &c);
  EXPECT_EQ(a->GetParent(), &b);
  delete a;
  EXPECT_EQ(grandchild.GetParent(), nullptr);
  EXPECT_EQ(b.GetFirstChild(), nullptr);
  EXPECT_EQ(b.GetLastChild(), nullptr);
}

// A camera's matrices follow its node: moving it marks them dirty and the
// refresh rebuilds view x projection.
TEST(RenderNodeTest, CameraRefreshFollowsTheNode) {
  Camera camera;
  camera.Refresh();
  EXPECT_FALSE(camera.matricesDirty);
  camera.SetPosition({0, 0, 10});
  EXPECT_TRUE(camera.matricesDirty);
  camera.Refresh();
  EXPECT_NEAR(camera.view.TransformPoint({0, 0, 0}).z, -10.0f, 1e-5f);
  math::Matrix4x4 expected = math::Matrix4x4::Multiply(camera.view, camera.projectionMatrix);
  EXPECT_TRUE(math::Matrix4x4::Equals(camera.viewProjection, expected));
  // Kind 2 keeps the previous projection.
  math::Matrix4x4 before = camera.projectionMatrix;
  camera.projection = 2;
  camera.Invalidate();
  camera.Refresh();
  EXPECT_TRUE(math::Matrix4x4::Equals(camera.projectionMatrix, before));
}

}  // namespace
}  // namespace dav
