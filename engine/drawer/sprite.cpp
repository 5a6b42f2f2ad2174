#include "engine/drawer/sprite.h"

#include <algorithm>
#include <vector>

#include "engine/renderer/devicetexture.h"
#include "engine/scenegraph/geometry.h"

namespace dav {
namespace {

// Two triangles over corners 0..3 (0 top-left, going round
// anticlockwise on screen).
constexpr uint16_t kQuadIndices[] = {0, 1, 3, 3, 1, 2};
constexpr float kUnitCoordinates[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};

// The UV offset and scale that map the unit square onto `source` of a
// texture of `width` x `height` texels, mirrored per flag. False for a
// texture without a size.
bool SourceUv(const Texture* texture, const math::Rect& source, bool flipU, bool flipV,
              math::Vector2* offset, math::Scale2* scale) {
  const DeviceTexture* device = texture ? texture->Get() : nullptr;
  if (!device || device->GetWidth() <= 0 || device->GetHeight() <= 0) return false;
  const auto w = static_cast<float>(device->GetWidth());
  const auto h = static_cast<float>(device->GetHeight());
  const float du = (source.right - source.left) / w;
  const float dv = (source.bottom - source.top) / h;
  offset->x = flipU ? source.left / w + du : source.left / w;
  offset->y = flipV ? source.top / h + dv : source.top / h;
  scale->x = flipU ? -du : du;
  scale->y = flipV ? -dv : dv;
  return true;
}

}  // namespace

void Sprite::SetTexture(Texture* texture) {
  if (textureBinding.texture != texture || textureBinding.usage != kTextureUsageDiffuse) {
    textureBinding.texture = texture;
    textureBinding.usage = kTextureUsageDiffuse;
    dirty = true;
  }
  if (!texture || !dirty) return;
  const DeviceTexture* device = texture->Get();
  if (!device) return;
  const auto width = static_cast<float>(device->GetWidth());
  const auto height = static_cast<float>(device->GetHeight());
  SetSize(width, height);
  SetSourceRect(0.0f, 0.0f, width, height);
}

void Sprite::SetSize(float width, float height) {
  const math::Vector2 next[4] = {{0.0f, 0.0f}, {0.0f, -height}, {width, -height}, {width, 0.0f}};
  for (int i = 0; i < 4; ++i) {
    if (corners[i] == next[i]) continue;
    corners[i] = next[i];
    dirty = true;
  }
}

void Sprite::SetSourceRect(float x0, float y0, float x1, float y1) {
  const math::Rect next{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  if (sourceRect == next) return;
  sourceRect = next;
  dirty = true;
}

void Sprite::Update() {
  TextureDrawerBase::Update();
  Material& material = renderObject.GetMaterial();
  SourceUv(textureBinding.texture, sourceRect, flipU, flipV, &material.uvOffset, &material.uvScale);
  for (const AuxiliaryTexture& entry : auxiliaryTextures) {
    if (entry.kind != kTextureUsageTransparent) continue;
    SourceUv(entry.texture, alphaSourceRect, alphaFlipU, alphaFlipV, &material.uvOffset2,
             &material.uvScale2);
    break;
  }

  SpriteVertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    SpriteVertex& v = vertices[i];
    v.x = corners[i].x;
    v.y = corners[i].y;
    v.z = 0.0f;
    v.r = cornerColors.colors[i][0];
    v.g = cornerColors.colors[i][1];
    v.b = cornerColors.colors[i][2];
    v.a = cornerColors.colors[i][3];
    v.u = kUnitCoordinates[i][0];
    v.v = kUnitCoordinates[i][1];
  }
  BuildGeometry(kPrimitiveTriangles, GetSpriteVertexLayout(), vertices, 4, kQuadIndices, 6);
}

}  // namespace dav
