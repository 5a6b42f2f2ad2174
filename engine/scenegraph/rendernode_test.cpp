#include "engine/scenegraph/rendernode.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/scenegraph/camera.h"
#include "native/testsupport/logcapture.h"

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

// A node with a mirrored X scale decomposes to a negative world X scale
// and the parent's rotation, without a reflection in the orientation.
TEST(RenderNodeTest, NegativeScaleDecomposesWithoutReflection) {
  RenderNode parent;
  const math::Quaternion turn = math::Quaternion::FromAngleZ(0.6f);
  parent.SetTransform({1, 2, 3}, turn, {1, 1, 1});
  RenderNode child;
  child.SetTransform({0, 0, 0}, math::Quaternion::Identity(), {-2, 1, 3});
  parent.AddChild(&child);
  child.RefreshWorldTransform();
  EXPECT_NEAR(child.worldScale.x, -2.0f, 1e-5f);
  EXPECT_NEAR(child.worldScale.y, 1.0f, 1e-5f);
  EXPECT_NEAR(child.worldScale.z, 3.0f, 1e-5f);
  EXPECT_NEAR(child.worldOrientation.z, turn.z, 1e-5f);
  EXPECT_NEAR(child.worldOrientation.w, turn.w, 1e-5f);
  ExpectNear(child.worldPosition, {1, 2, 3});
}

// LookAt writes the world direction into the local orientation and
// invalidates the children only when the orientation changes.
TEST(RenderNodeTest, LookAtTurnsTowardTheTarget) {
  struct Case {
    const char* what;
    math::Vector3 target;
    math::Quaternion expected;
  } const cases[] = {
      {"its own position", {0, 0, 5}, {0, 0, 0, 1}},
      {"straight above", {0, 9, 5}, {0.7071068f, 0, 0, 0.7071068f}},
      {"straight behind", {0, 0, 9}, {0, 1, 0, 0}},
      {"to the right", {3, 0, 5}, {0, -0.7071068f, 0, 0.7071068f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderNode node;
    node.SetPosition({0, 0, 5});
    node.orientation = {0.5f, 0.5f, 0.5f, 0.5f};
    RenderNode child;
    node.AddChild(&child);
    child.RefreshWorldTransform();
    node.LookAt(c.target);
    EXPECT_NEAR(node.orientation.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(node.orientation.y, c.expected.y, 1e-6f);
    EXPECT_NEAR(node.orientation.z, c.expected.z, 1e-6f);
    EXPECT_NEAR(node.orientation.w, c.expected.w, 1e-6f);
    EXPECT_TRUE(child.worldDirty);
    // Looking again at the same point changes nothing.
    child.RefreshWorldTransform();
    node.LookAt(c.target);
    EXPECT_FALSE(child.worldDirty);
  }
}

// The clock is set on the node and its whole subtree; with the sibling
// flag also on the following siblings and theirs, never on earlier ones.
TEST(RenderNodeTest, AnimationTimeReachesTheSubtree) {
  RenderNode root, a, b, c, aChild, bChild;
  root.AddChild(&a);
  root.AddChild(&b);
  root.AddChild(&c);
  a.AddChild(&aChild);
  b.AddChild(&bChild);
  struct Case {
    bool includeSiblings;
    float expected[6];  // root, a, b, c, aChild, bChild
  } const cases[] = {
      {false, {0, 0, 2, 0, 0, 2}},
      {true, {0, 0, 2, 2, 0, 2}},
  };
  for (const Case& c0 : cases) {
    SCOPED_TRACE(c0.includeSiblings);
    for (RenderNode* node : {&root, &a, &b, &c, &aChild, &bChild}) node->animationTime = 0.0f;
    RenderNode::SetAnimationTimeRecursive(&b, 2.0f, c0.includeSiblings);
    const RenderNode* nodes[] = {&root, &a, &b, &c, &aChild, &bChild};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(nodes[i]->animationTime, c0.expected[i]) << i;
  }
}

// A node cannot be put under itself or under one of its descendants: the
// request is refused with a diagnostic and the tree stays as it was.
TEST(RenderNodeTest, CyclesAreRefused) {
  RenderNode top, middle, bottom;
  top.AddChild(&middle);
  middle.AddChild(&bottom);
  native::testing::LogCapture log;
  EXPECT_FALSE(bottom.AddChild(&top));
  EXPECT_FALSE(middle.AddChild(&middle));
  EXPECT_FALSE(bottom.AddChild(nullptr));
  EXPECT_EQ(log.Messages().size(), 2u);
  EXPECT_TRUE(log.Contains(
      "## dav::TreeNodeBase::AddChild - a node cannot become a child of itself or of its own "
      "descendant\n"));
  EXPECT_EQ(top.GetParent(), nullptr);
  EXPECT_EQ(middle.GetParent(), &top);
  EXPECT_EQ(bottom.GetParent(), &middle);
  EXPECT_EQ(bottom.GetFirstChild(), nullptr);
  bottom.RefreshWorldTransform();  // ends: the chain has a top
}

// Copies carry the node's own state but no links; assignment takes the
// transform, inherit and visibility flags but keeps the clock, and marks
// the subtree out of date only when the transform or an inherit flag
// changes.
TEST(RenderNodeTest, CopiesAndAssignment) {
  RenderNode parent, source;
  parent.AddChild(&source);
  source.SetTransform({1, 2, 3}, math::Quaternion::FromAngleZ(0.5f), {2, 2, 2});
  source.inheritScale = false;
  source.animationTime = 4.0f;
  source.animationSpeed = 3.0f;
  source.animationLoop = false;
  source.visible = false;

  RenderNode copy(source);
  EXPECT_EQ(copy.GetParent(), nullptr);
  EXPECT_TRUE(copy.worldDirty);
  EXPECT_EQ(copy.position, source.position);
  EXPECT_EQ(copy.animationTime, 4.0f);
  EXPECT_FALSE(copy.animationLoop);
  EXPECT_FALSE(copy.visible);

  RenderNode target, child;
  target.AddChild(&child);
  child.RefreshWorldTransform();
  target = source;
  EXPECT_EQ(target.position, source.position);
  EXPECT_FALSE(target.inheritScale);
  EXPECT_FALSE(target.visible);
  EXPECT_EQ(target.animationTime, 0.0f);
  EXPECT_EQ(target.animationSpeed, 1.0f);
  EXPECT_TRUE(target.animationLoop);
  EXPECT_EQ(target.GetParent(), nullptr);
  EXPECT_TRUE(child.worldDirty);
  child.RefreshWorldTransform();
  target = source;  // nothing changes
  EXPECT_FALSE(child.worldDirty);
}

}  // namespace
}  // namespace dav
