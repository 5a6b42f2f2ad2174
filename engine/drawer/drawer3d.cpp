#include "engine/drawer/drawer3d.h"

#include <algorithm>
#include <array>

#include "engine/renderer/devicetexture.h"
#include "engine/renderer/shaderset.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/geometry.h"

namespace dav {
namespace {

constexpr uint16_t kQuadIndices[] = {0, 1, 3, 3, 1, 2};

void CornersFromArray(const std::array<math::Vector3, 4>& from, math::Vector3 (&to)[4]) {
  std::copy(from.begin(), from.end(), to);
}

}  // namespace

// ---------------------------------------------------------------------------
// Drawer3dBase.

void Drawer3dBase::SetPosition(float x, float y, float z) {
  const math::Vector3 next{x, y, z};
  if (position == next) return;
  position = next;
  dirty = true;
}

void Drawer3dBase::SetRotation(const math::Quaternion& q) {
  if (rotation == q) return;
  rotation = q;
  dirty = true;
}

void Drawer3dBase::SetScale(float s) {
  const math::Scale3 next{s, s, s};
  if (scale == next) return;
  scale = next;
  dirty = true;
}

void Drawer3dBase::SetMatrix(const math::Matrix4x4& matrix) {
  math::Vector3 translation;
  math::Scale3 nextScale;
  math::Matrix3x3 turn;
  math::Matrix4x4::Decompose(matrix, &translation, &nextScale, &turn);
  const math::Quaternion nextRotation = math::Quaternion::FromMatrix(turn, rotation);
  if (!(pivot == math::Vector3{})) {
    pivot = {};
    dirty = true;
  }
  SetPosition(translation.x, translation.y, translation.z);
  SetRotation(nextRotation);
  if (!(scale == nextScale)) {
    scale = nextScale;
    dirty = true;
  }
}

void Drawer3dBase::Update() {
  DrawerBase::Update();
  const math::Vector3 scaledPivot{pivot.x * scale.x, pivot.y * scale.y, pivot.z * scale.z};
  renderObject.SetTransform(position - math::Quaternion::Rotate(rotation, scaledPivot), rotation,
                            scale);
}

// ---------------------------------------------------------------------------
// Sprite3d.

Sprite3d::Sprite3d() { cornerColors.Reset(0); }

void Sprite3d::SetTexture(Texture* texture) {
  if (textureBinding.texture != texture) {
    textureBinding.texture = texture;
    dirty = true;
  }
  const DeviceTexture* device = texture ? texture->Get() : nullptr;
  if (!device) return;
  const math::Vector2 next{static_cast<float>(device->GetWidth()),
                           static_cast<float>(device->GetHeight())};
  if (!(size == next)) {
    size = next;
    dirty = true;
  }
  SetTextureRect(0.0f, 0.0f, next.x, next.y);
}

void Sprite3d::SetTextureRect(float x0, float y0, float x1, float y1) {
  const math::Rect next{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  if (sourceRect == next) return;
  sourceRect = next;
  dirty = true;
}

math::Rect Sprite3d::GetUvRect() const {
  const DeviceTexture* device = textureBinding.texture ? textureBinding.texture->Get() : nullptr;
  if (!device || device->GetWidth() <= 0 || device->GetHeight() <= 0) return {0, 0, 0, 0};
  const auto w = static_cast<float>(device->GetWidth());
  const auto h = static_cast<float>(device->GetHeight());
  return {std::min(sourceRect.left, sourceRect.right) / w,
          std::min(sourceRect.top, sourceRect.bottom) / h,
          std::max(sourceRect.left, sourceRect.right) / w,
          std::max(sourceRect.top, sourceRect.bottom) / h};
}

void Sprite3d::UpdateMaterial() {
  Drawer3dBase::Update();
  UpdateTextureMaterial(&renderObject, textureBinding, paletteTexture, auxiliaryTextures,
                        cornerColors);
}

void Sprite3d::FlatCorners(math::Vector3 (&corners)[4]) const {
  const float w = size.x;
  const float h = size.y;
  corners[0] = {0.0f, 0.0f, 0.0f};
  corners[1] = {0.0f, 0.0f, h};
  corners[2] = {w, 0.0f, h};
  corners[3] = {w, 0.0f, 0.0f};
}

void Sprite3d::BuildQuadGeometry(const math::Vector3 (&corners)[4]) {
  if (!textureBinding.texture) {
    float positions[4][3];
    for (int i = 0; i < 4; ++i) {
      positions[i][0] = corners[i].x;
      positions[i][1] = corners[i].y;
      positions[i][2] = corners[i].z;
    }
    BuildGeometry(kPrimitiveTriangles, GetPositionVertexLayout(), positions, 4, kQuadIndices, 6);
    return;
  }
  const math::Rect uv = GetUvRect();
  float uA = uv.left, vA = uv.top;
  float du = uv.right - uv.left, dv = uv.bottom - uv.top;
  if (flipU) {
    uA += du;
    du = -du;
  }
  if (flipV) {
    vA += dv;
    dv = -dv;
  }
  const float uB = uA + du;
  const float vB = vA + dv;
  const float coordinates[4][2] = {{uA, vA}, {uA, vB}, {uB, vB}, {uB, vA}};
  SpriteVertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    SpriteVertex& v = vertices[i];
    v.x = corners[i].x;
    v.y = corners[i].y;
    v.z = corners[i].z;
    v.r = cornerColors.colors[i][0];
    v.g = cornerColors.colors[i][1];
    v.b = cornerColors.colors[i][2];
    v.a = cornerColors.colors[i][3];
    v.u = coordinates[i][0];
    v.v = coordinates[i][1];
  }
  BuildGeometry(kPrimitiveTriangles, GetSpriteVertexLayout(), vertices, 4, kQuadIndices, 6);
}

void Sprite3d::Update() {
  Drawer3dBase::Update();
  UpdateMaterial();
  math::Vector3 corners[4];
  FlatCorners(corners);
  BuildQuadGeometry(corners);
}

// ---------------------------------------------------------------------------
// Billboard.

RenderObject* Billboard::Draw(RenderNode* parent, Scene* scene) {
  if (camera) {
    camera->RefreshWorldTransform();
    math::Vector3 d;
    if (facingMode == kFaceViewDirection) {
      d = math::Quaternion::Rotate(camera->worldOrientation, camera->lookDirection);
    } else if (facingMode == kFaceFromCamera) {
      d = position - camera->worldPosition;
    }
    if (upright) d.y = 0.0f;
    const math::Quaternion facing = math::LookRotation(d, {0.0f, 1.0f, 0.0f});
    Drawer3dBase::SetRotation(math::Quaternion::Multiply(facing, ownRotation));
  }
  return DrawerBase::Draw(parent, scene);
}

void Billboard::SetRotation(const math::Quaternion& q) {
  if (ownRotation == q) return;
  ownRotation = q;
  dirty = true;
}

void Billboard::Update() {
  Drawer3dBase::Update();
  UpdateMaterial();
  const float halfWidth = size.x / 2.0f;
  const float h = size.y;
  const math::Vector3 corners[4] = {{-halfWidth, h, 0.0f},
                                    {-halfWidth, 0.0f, 0.0f},
                                    {halfWidth, 0.0f, 0.0f},
                                    {halfWidth, h, 0.0f}};
  BuildQuadGeometry(corners);
  if (renderObject.inheritOrientation) {
    renderObject.inheritOrientation = false;
    RenderNode::UpdateSubtree(&renderObject, false);
  }
}

// ---------------------------------------------------------------------------
// SrmSprite3d.

void SrmSprite3d::Update() {
  if (!camera) {
    Sprite3d::Update();
    return;
  }
  Drawer3dBase::Update();
  UpdateMaterial();
  math::Vector3 corners[4];
  CornersFromArray(camera->GetScreenQuadCorners(distance), corners);
  BuildQuadGeometry(corners);
}

// ---------------------------------------------------------------------------
// RectDrawer3d.

RectDrawer3d::RectDrawer3d() { cornerColors.Reset(1); }

void RectDrawer3d::BuildQuadGeometry(const math::Vector3 (&corners)[4]) {
  VertexColorVertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    vertices[i] = {corners[i].x,
                   corners[i].y,
                   corners[i].z,
                   cornerColors.colors[i][0],
                   cornerColors.colors[i][1],
                   cornerColors.colors[i][2],
                   cornerColors.colors[i][3]};
  }
  BuildGeometry(kPrimitiveTriangles, GetVertexColorVertexLayout(), vertices, 4, kQuadIndices, 6);
  renderObject.shader = GetVertexColorShaderProgram(renderObject);
}

void RectDrawer3d::Update() {
  Drawer3dBase::Update();
  const math::Vector3 corners[4] = {
      {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, size.y}, {size.x, 0.0f, size.y}, {size.x, 0.0f, 0.0f}};
  BuildQuadGeometry(corners);
}

void SrmRectDrawer3d::Update() {
  if (!camera) {
    RectDrawer3d::Update();
    return;
  }
  Drawer3dBase::Update();
  math::Vector3 corners[4];
  CornersFromArray(camera->GetScreenQuadCorners(distance), corners);
  BuildQuadGeometry(corners);
}

}  // namespace dav
