#include "engine/scenegraph/rendernode.h"

#include "engine/scenegraph/animation.h"

namespace dav {

RenderNode::RenderNode(const RenderNode& other)
    : TreeNode<RenderNode>(),
      orientation(other.orientation),
      position(other.position),
      scale(other.scale),
      inheritOrientation(other.inheritOrientation),
      inheritScale(other.inheritScale),
      animationLoop(other.animationLoop),
      inheritAnimationSpeed(other.inheritAnimationSpeed),
      animationTime(other.animationTime),
      animationSpeed(other.animationSpeed),
      visible(other.visible),
      inheritVisible(other.inheritVisible) {}

RenderNode& RenderNode::operator=(const RenderNode& other) {
  if (this == &other) return *this;
  bool changed = false;
  if (!(position == other.position)) {
    position = other.position;
    changed = true;
  }
  if (!(orientation == other.orientation)) {
    orientation = other.orientation;
    changed = true;
  }
  if (!(scale == other.scale)) {
    scale = other.scale;
    changed = true;
  }
  if (inheritOrientation != other.inheritOrientation) {
    inheritOrientation = other.inheritOrientation;
    changed = true;
  }
  if (inheritScale != other.inheritScale) {
    inheritScale = other.inheritScale;
    changed = true;
  }
  visible = other.visible;
  inheritVisible = other.inheritVisible;
  if (changed) UpdateSubtree(this, false);
  return *this;
}

bool RenderNode::ApplyAnimationChannel(float time, bool loop, const AnimationChannel& channel) {
  if (channel.kind != kAnimationTransform || !channel.source) return false;
  math::Matrix4x4 m;
  channel.source->Evaluate(time, loop, m.m, kMaxAnimationComponents);
  math::Vector3 translation;
  math::Scale3 newScale;
  math::Matrix3x3 rotation;
  math::Matrix4x4::Decompose(m, &translation, &newScale, &rotation);
  SetTransform(translation, math::Quaternion::FromMatrix(rotation, orientation), newScale);
  return true;
}

void RenderNode::SetPosition(const math::Vector3& value) {
  if (position == value) return;
  position = value;
  UpdateSubtree(this, false);
}

void RenderNode::SetTransform(const math::Vector3& newPosition,
                              const math::Quaternion& newOrientation,
                              const math::Scale3& newScale) {
  bool changed = false;
  if (!(position == newPosition)) {
    position = newPosition;
    changed = true;
  }
  if (!(orientation == newOrientation)) {
    orientation = newOrientation;
    changed = true;
  }
  if (!(scale == newScale)) {
    scale = newScale;
    changed = true;
  }
  if (changed) UpdateSubtree(this, false);
}

void RenderNode::LookAt(const math::Vector3& target) {
  RefreshWorldTransform();
  math::Quaternion q = math::LookRotation(target - worldPosition, {0.0f, 1.0f, 0.0f});
  if (q == orientation) return;
  orientation = q;
  UpdateSubtree(this, false);
}

void RenderNode::UpdateSubtree(RenderNode* node, bool includeSiblings) {
  for (; node; node = includeSiblings ? node->GetNextSibling() : nullptr) {
    node->worldDirty = true;
    node->Invalidate();
    if (RenderNode* child = node->GetFirstChild()) UpdateSubtree(child, true);
  }
}

void RenderNode::SetAnimationTimeRecursive(RenderNode* node, float time, bool includeSiblings) {
  for (; node; node = includeSiblings ? node->GetNextSibling() : nullptr) {
    node->animationTime = time;
    if (RenderNode* child = node->GetFirstChild()) SetAnimationTimeRecursive(child, time, true);
  }
}

void RenderNode::UpdateWorldTransform() {
  RenderNode* parent = GetParent();
  if (!parent) {
    worldPosition = position;
    worldOrientation = orientation;
    worldScale = scale;
    worldMatrix = math::Matrix4x4::Compose(position, orientation, scale);
    worldDirty = false;
    return;
  }
  parent->RefreshWorldTransform();
  const math::Matrix4x4 local = math::Matrix4x4::Compose(position, orientation, scale);
  if (inheritOrientation && inheritScale) {
    worldMatrix = math::Matrix4x4::Multiply(local, parent->worldMatrix);
  } else {
    const math::Matrix4x4 parentMatrix = math::Matrix4x4::Compose(
        parent->worldPosition,
        inheritOrientation ? parent->worldOrientation : math::Quaternion::Identity(),
        inheritScale ? parent->worldScale : math::Scale3::One());
    worldMatrix = math::Matrix4x4::Multiply(local, parentMatrix);
  }
  math::Matrix3x3 rotation;
  math::Matrix4x4::Decompose(worldMatrix, &worldPosition, &worldScale, &rotation);
  worldOrientation = math::Quaternion::FromMatrix(rotation, worldOrientation);
  worldDirty = false;
}

bool RenderNode::IsVisibleInTree() const {
  const RenderNode* node = this;
  while (node) {
    if (!node->visible) return false;
    if (!node->inheritVisible) return true;
    node = node->GetParent();
  }
  return true;
}

float RenderNode::GetAnimationSpeedInTree() const {
  float speed = animationSpeed;
  const RenderNode* node = this;
  while (node->inheritAnimationSpeed && node->GetParent()) {
    node = node->GetParent();
    speed *= node->animationSpeed;
  }
  return speed;
}

bool RenderNode::IsAnimationLoopInTree() const {
  for (const RenderNode* node = this; node; node = node->GetParent()) {
    if (!node->animationLoop) return false;
  }
  return true;
}

}  // namespace dav
