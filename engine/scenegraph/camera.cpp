#include "engine/scenegraph/camera.h"

#include <cmath>

#include "engine/scenegraph/animation.h"

namespace dav {

Camera::Camera(const Camera& other)
    : RenderNode(other),
      projection(other.projection),
      farPlane(other.farPlane),
      nearPlane(other.nearPlane),
      fovY(other.fovY),
      aspect(other.aspect),
      rect(other.rect),
      lookDirection(other.lookDirection),
      upDirection(other.upDirection),
      matricesDirty(other.matricesDirty),
      view(other.view),
      projectionMatrix(other.projectionMatrix),
      viewProjection(other.viewProjection) {}

void Camera::UpdateProjectionMatrix() {
  if (projection == kPerspective) {
    projectionMatrix = math::PerspectiveMatrix(fovY, aspect, nearPlane, farPlane);
  } else if (projection == kOrthographic) {
    projectionMatrix =
        math::OrthoMatrix(rect.left, rect.right, -rect.bottom, -rect.top, nearPlane, farPlane);
  }
}

void Camera::UpdateViewMatrix() {
  RefreshWorldTransform();
  const math::Vector3 up = math::Quaternion::Rotate(worldOrientation, upDirection);
  RefreshWorldTransform();
  const math::Vector3 forward = math::Quaternion::Rotate(worldOrientation, lookDirection);
  view = math::LookAtMatrix(worldPosition, forward, up);
}

void Camera::Refresh() {
  if (!matricesDirty) return;
  UpdateProjectionMatrix();
  UpdateViewMatrix();
  viewProjection = math::Matrix4x4::Multiply(view, projectionMatrix);
  matricesDirty = false;
}

void Camera::SetHorizontalFieldOfView(float radians) {
  fovY = 2.0f * std::atan(std::tan(radians / 2.0f) / aspect);
  matricesDirty = true;
}

std::array<math::Vector3, 4> Camera::GetScreenQuadCorners(float distance) {
  Refresh();
  const math::Matrix4x4 inverseProjection = math::Matrix4x4::Inverse(projectionMatrix);
  const math::Matrix4x4 inverseTurn = math::Matrix4x4::Inverse(
      math::LookAtMatrix(math::Vector3::Zero(), lookDirection, upDirection));
  const math::Matrix4x4 back = math::Matrix4x4::Multiply(inverseProjection, inverseTurn);
  const float* p = projectionMatrix.m;
  // Normalised-device depth of a point `distance` ahead of the camera.
  const float z = (p[10] * -distance + p[14]) / (p[11] * -distance + p[15]);
  const float corners[4][2] = {{-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};
  std::array<math::Vector3, 4> out;
  const float* m = back.m;
  for (int i = 0; i < 4; ++i) {
    const float x = corners[i][0];
    const float y = corners[i][1];
    const float q[4] = {
        x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
        x * m[2] + y * m[6] + z * m[10] + m[14], x * m[3] + y * m[7] + z * m[11] + m[15]};
    // A singular projection inverts to the identity; its w may be 0.
    const float w = q[3] != 0.0f ? q[3] : 1.0f;
    out[i] = {q[0] / w, q[1] / w, q[2] / w};
  }
  return out;
}

bool Camera::ApplyAnimationChannel(float time, bool loop, const AnimationChannel& channel) {
  if (RenderNode::ApplyAnimationChannel(time, loop, channel)) return true;
  if (channel.kind != kAnimationFieldOfView || !channel.source) return false;
  float horizontal = 0.0f;
  channel.source->Evaluate(time, loop, &horizontal, 1);
  SetHorizontalFieldOfView(horizontal);
  return true;
}

}  // namespace dav
