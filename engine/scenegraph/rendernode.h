#pragma once
// A node of the scene graph with a local transform, a lazily recomputed
// world transform (world = local x parent world), visibility and an
// animation clock. Cameras, lights and render objects are render nodes.

#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/scenegraph/treenode.h"

namespace dav {

struct AnimationChannel;

class RenderNode : public TreeNode<RenderNode> {
 public:
  RenderNode() = default;
  // Copies the local transform, the flags, the clock and visibility; the
  // copy has no links and is dirty.
  RenderNode(const RenderNode& other);
  // Copies position, orientation, scale, the two inherit flags, visible and
  // inherit visible; what changed marks the subtree out of date.
  RenderNode& operator=(const RenderNode& other);
  ~RenderNode() override = default;

  // Evaluates one animation channel at `time` into the node; true when
  // the channel applied to it. A node takes the transform channel (kind
  // 0): the 16 values as a matrix, decomposed into translation, scale and
  // rotation and set with SetTransform. Cameras add the field of view.
  virtual bool ApplyAnimationChannel(float time, bool loop, const AnimationChannel& channel);
  // Called whenever the world transform is marked out of date.
  virtual void Invalidate() {}

  // Stores the value when it differs (exact) and invalidates the subtree.
  void SetPosition(const math::Vector3& position);
  void SetTransform(const math::Vector3& position, const math::Quaternion& orientation,
                    const math::Scale3& scale);
  // Turns the local orientation so that -Z faces the world point.
  void LookAt(const math::Vector3& target);

  // Marks `node` (and with includeSiblings its following siblings) and all
  // their descendants out of date.
  static void UpdateSubtree(RenderNode* node, bool includeSiblings);
  // Sets the animation clock of `node` (with includeSiblings also of its
  // following siblings) and of all their descendants, e.g. to show a model
  // at one frame.
  static void SetAnimationTimeRecursive(RenderNode* node, float time, bool includeSiblings);
  // Recomputes the world fields (parents first when dirty) and clears the
  // dirty flag.
  void UpdateWorldTransform();
  // UpdateWorldTransform when dirty.
  void RefreshWorldTransform() {
    if (worldDirty) UpdateWorldTransform();
  }

  // Visible, and-ed with the parent's effective visibility while the node
  // inherits visibility and has a parent.
  bool IsVisibleInTree() const;
  // Speed times the parent's effective speed while inheriting.
  float GetAnimationSpeedInTree() const;
  // The loop flag and-ed with every ancestor's.
  bool IsAnimationLoopInTree() const;

  // Local transform.
  math::Quaternion orientation;
  math::Vector3 position;
  math::Scale3 scale;
  bool inheritOrientation = true;     // "m_inherit_orientation"
  bool inheritScale = true;           // "m_inherit_scale"
  bool animationLoop = true;          // "m_animation_loop"
  bool inheritAnimationSpeed = true;  // "m_inherit_animation_speed"
  float animationTime = 0.0f;         // seconds
  float animationSpeed = 1.0f;
  bool visible = true;         // "m_visible"
  bool inheritVisible = true;  // "m_inherit_visible"

  // Derived world transform, valid while worldDirty is false.
  bool worldDirty = true;
  math::Quaternion worldOrientation;
  math::Vector3 worldPosition;
  math::Scale3 worldScale;
  math::Matrix4x4 worldMatrix;
};

}  // namespace dav
