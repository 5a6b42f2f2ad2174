#include "engine/scenegraph/camera.h"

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

}  // namespace dav
