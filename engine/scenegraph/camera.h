#pragma once
// A camera: a render node with projection settings and three matrices
// (view, projection, view x projection) rebuilt on use while the
// matrices-dirty flag is set. Any change of the node's transform marks
// them dirty through Invalidate.

#include <array>
#include <cstdint>

#include "engine/math/matrix4x4.h"
#include "engine/math/rect.h"
#include "engine/scenegraph/rendernode.h"

namespace dav {

class Camera : public RenderNode {
 public:
  static constexpr int32_t kPerspective = 0;
  static constexpr int32_t kOrthographic = 1;

  Camera() = default;
  Camera(const Camera& other);
  ~Camera() override = default;

  void Invalidate() override { matricesDirty = true; }
  // The node's channels, then the field of view (kind 8, a horizontal
  // angle in radians, through SetHorizontalFieldOfView).
  bool ApplyAnimationChannel(float time, bool loop, const AnimationChannel& channel) override;

  // Kind 0: perspective of fovY, aspect, near, far; kind 1: orthographic
  // of the rectangle with y negated (left, right, -bottom, -top); other
  // kinds keep the current projection.
  void UpdateProjectionMatrix();
  // Look-at from the world position along the look and up directions
  // turned by the world orientation.
  void UpdateViewMatrix();
  // When dirty: projection, view, viewProjection = view x projection, and
  // the flag cleared.
  void Refresh();

  // Takes a horizontal field of view (radians, as animations and imported
  // cameras give it): fovY = 2 atan(tan(h / 2) / aspect); the matrices
  // follow at the next refresh.
  void SetHorizontalFieldOfView(float radians);

  // The corners of the rectangle that exactly fills the view at `distance`
  // in front of the camera: top-left, bottom-left, bottom-right,
  // top-right, turned by the look and up directions of the node but
  // relative to the camera's position and orientation (node space).
  // Refreshes the matrices first.
  std::array<math::Vector3, 4> GetScreenQuadCorners(float distance);

  int32_t projection = kPerspective;
  float farPlane = 10000.0f;
  float nearPlane = 1.0f;
  float fovY = 0.7853982f;  // radians
  float aspect = 1.7777778f;
  math::Rect rect{-1.0f, -1.0f, 1.0f, 1.0f};  // orthographic extents, y down
  math::Vector3 lookDirection{0.0f, 0.0f, -1.0f};
  math::Vector3 upDirection{0.0f, 1.0f, 0.0f};
  bool matricesDirty = true;
  math::Matrix4x4 view;
  math::Matrix4x4 projectionMatrix;
  math::Matrix4x4 viewProjection;
};

}  // namespace dav
