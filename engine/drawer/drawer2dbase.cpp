#include "engine/drawer/drawer2dbase.h"

#include "engine/renderer/shaderset.h"

namespace dav {
namespace {

// Replaces the first sampler of the same usage, else appends.
void PutSampler(Material* material, const TextureSampler& sampler) {
  for (TextureSampler& existing : material->samplers) {
    if (existing.usage == sampler.usage) {
      existing = sampler;
      return;
    }
  }
  material->samplers.push_back(sampler);
}

const AuxiliaryTexture* FirstOfKind(const std::vector<AuxiliaryTexture>& entries, uint8_t kind) {
  for (const auto& entry : entries) {
    if (entry.kind == kind) return &entry;
  }
  return nullptr;
}

}  // namespace

Drawer2dBase::Drawer2dBase() {
  renderObject.renderState.m_cull_face_enable = false;
  SetColor(1.0f, 1.0f, 1.0f, 1.0f);
}

void Drawer2dBase::SetPosition(float x, float y) {
  if (position.x == x && position.y == y) return;
  position.x = x;
  position.y = y;
  dirty = true;
}

void Drawer2dBase::SetPivot(float x, float y) {
  if (pivot.x == x && pivot.y == y) return;
  pivot.x = x;
  pivot.y = y;
  dirty = true;
}

void Drawer2dBase::Update() {
  DrawerBase::Update();
  const math::Scale3 s{scale.x, scale.y, 1.0f};
  math::Quaternion r;
  math::Vector3 p;
  if (useRotation) {
    r = rotation;
    p = position;
  } else {
    r = math::Quaternion::FromAngleZ(-angle);
    p = {position.x, -position.y, 0.0f};
  }
  const math::Vector3 scaledPivot{pivot.x * s.x, -pivot.y * s.y, 0.0f};
  const math::Vector3 translation = p - math::Quaternion::Rotate(r, scaledPivot);
  renderObject.SetTransform(translation, r, s);
}

TextureDrawerBase::TextureDrawerBase() { cornerColors.Reset(0); }

TextureDrawerBase::~TextureDrawerBase() = default;

void TextureDrawerBase::Update() {
  Drawer2dBase::Update();
  UpdateTextureMaterial(&renderObject, textureBinding, paletteTexture, auxiliaryTextures,
                        cornerColors);
}

void UpdateTextureMaterial(RenderObject* object, const TextureSampler& binding,
                           Texture* paletteTexture,
                           const std::vector<AuxiliaryTexture>& auxiliaryTextures,
                           const CornerColors& cornerColors) {
  Material& material = object->GetMaterial();
  material.samplers.clear();
  PutSampler(&material, binding);
  material.palette = paletteTexture;
  if (paletteTexture) {
    TextureSampler palette;
    palette.texture = paletteTexture;
    palette.usage = kTextureUsagePalette;
    PutSampler(&material, palette);
  }
  if (!binding.texture) {
    object->shader = GetSimpleShaderProgram(*object);
    return;
  }
  if (auxiliaryTextures.empty()) {
    object->shader = paletteTexture ? GetIndexedTextureShaderProgram(*object, cornerColors)
                                    : GetTextureShaderProgram(*object, cornerColors);
    return;
  }
  auto bind = [&](const AuxiliaryTexture* entry) {
    if (!entry) return;
    TextureSampler sampler = binding;
    sampler.texture = entry->texture;
    sampler.usage = entry->kind;
    material.samplers.push_back(sampler);
  };
  const AuxiliaryTexture* mask = FirstOfKind(auxiliaryTextures, kTextureUsageTransparent);
  if (const AuxiliaryTexture* uv = FirstOfKind(auxiliaryTextures, kTextureUsageYuvUV)) {
    bind(uv);
    bind(mask);
    object->shader = GetY_UV420P2ShaderProgram(*object, cornerColors);
  } else if (const AuxiliaryTexture* u = FirstOfKind(auxiliaryTextures, kTextureUsageYuvU)) {
    bind(u);
    bind(FirstOfKind(auxiliaryTextures, kTextureUsageYuvV));
    bind(mask);
    object->shader = GetY_U_V420P3ShaderProgram(*object, cornerColors);
  } else if (mask) {
    bind(mask);
    object->shader = GetAlphaTextureShaderProgram(*object, cornerColors);
  }
}

}  // namespace dav
