#include "engine/renderer/shaderset.h"

#include <cmath>

#include "engine/renderer/renderer.h"
#include "engine/renderer/texturesampler.h"
#include "engine/scenegraph/cornercolors.h"
#include "engine/scenegraph/renderobject.h"

namespace dav {
namespace {

constexpr BuiltinShaderInfo kInfo[kBuiltinShaderCount] = {
    {"ClearShader", 1, 1},
    {"DownSampling2xShader", 1, 1},
    {"FragmentLightingShader", 2, 2},
    {"FullScreenQuadShader", 1, 72},
    {"FullScreenRectShader", 1, 4},
    {"AlphaTextureShader", 5, 24},
    {"IndexedTextureShader", 5, 24},
    {"SimpleShader", 1, 4},
    {"TextureShader", 5, 96},
    {"VertexColorShader", 1, 4},
    {"VertexLightingShader", 80, 512},
    {"LineShader", 1, 4},
    {"GaussianBlurShader", 1, 1},
    {"GaussianBlurFilterShader", 1, 4},
    {"HighBrightnessFilterShader", 1, 1},
    {"Y_UV420P2Shader", 5, 48},
    {"Y_U_V420P3Shader", 5, 48},
    {"ConcentratedBlurShader", 1, 2},
    {"HeatHazeShader", 1, 1},
    {"VignettingShader", 1, 6},
    {"WindBlur1Shader", 1, 1},
    {"WindBlur2Shader", 1, 1},
    {"TextureBlendShader", 1, 1},
    {"SsaShader", 5, 32},
    {"CopyAlphaToRgbShader", 1, 1},
    {"FattenShader", 1, 1},
    {"OverglowFilterShader", 1, 1},
    {"ImguiShader", 1, 2},
    {"FxaaShader", 1, 2},
    {"SmaaShader", 3, 3},
};

struct Slots {
  ShaderFamilyFactory factories[kBuiltinShaderCount] = {};
  std::unique_ptr<ShaderFamily> families[kBuiltinShaderCount];
};

Slots& S() {
  static Slots slots;
  return slots;
}

uint32_t Index(BuiltinShaderSlot slot) { return static_cast<uint32_t>(slot); }

uint32_t Bit(bool value) { return value ? 1u : 0u; }

// Is every corner neutral for `test`?
template <typename Test>
bool AllCorners(const CornerColors& corners, Test test) {
  for (const auto& c : corners.colors) {
    if (!test(c)) return false;
  }
  return true;
}

// The terms shared by the texture families.
struct TextureTerms {
  uint32_t alphaTest;
  uint32_t colorMatrix;
  uint32_t colorMode;
};

TextureTerms TermsOf(const RenderObject& object, const CornerColors& corners) {
  return {Bit(object.renderState.m_alpha_test_enable), Bit(HasColorMatrix(object)),
          static_cast<uint32_t>(GetColorMode(corners))};
}

// A term outside its range selects no variant.
ShaderVariant Invalid(BuiltinShaderSlot slot) { return {slot, 0, kNoVariant}; }

uint32_t FogTerm(const RenderObject& object) { return Bit(object.GetFogParameter().enable); }

// Colour matrix plus twice alpha test: the layout of the simple families.
ShaderVariant SimpleVariant(BuiltinShaderSlot slot, const RenderObject& object) {
  return {slot, 0, Bit(HasColorMatrix(object)) + 2 * Bit(object.renderState.m_alpha_test_enable)};
}

Shader* Only(BuiltinShaderSlot slot) { return GetShaderProgram({slot, 0, 0}); }

}  // namespace

const BuiltinShaderInfo& GetBuiltinShaderInfo(BuiltinShaderSlot slot) {
  return kInfo[Index(slot) < kBuiltinShaderCount ? Index(slot) : 0];
}

void SetShaderFamilyFactory(BuiltinShaderSlot slot, ShaderFamilyFactory factory) {
  if (Index(slot) < kBuiltinShaderCount) S().factories[Index(slot)] = factory;
}

void CreateBuiltinShaders() {
  Slots& s = S();
  for (uint32_t i = 0; i < kBuiltinShaderCount; ++i) {
    if (!s.families[i] && s.factories[i]) s.families[i] = s.factories[i]();
  }
}

void DeleteBuiltinShaders() {
  for (auto& family : S().families) family.reset();
}

ShaderFamily* GetBuiltinShader(BuiltinShaderSlot slot) {
  return Index(slot) < kBuiltinShaderCount ? S().families[Index(slot)].get() : nullptr;
}

void SetBuiltinShader(BuiltinShaderSlot slot, std::unique_ptr<ShaderFamily> family) {
  if (Index(slot) < kBuiltinShaderCount) S().families[Index(slot)] = std::move(family);
}

Shader* GetShaderProgram(const ShaderVariant& variant) {
  ShaderFamily* family = GetBuiltinShader(variant.slot);
  if (!family) return nullptr;
  const BuiltinShaderInfo& info = GetBuiltinShaderInfo(variant.slot);
  if (variant.vertex >= info.vertexCount || variant.fragment >= info.fragmentCount) {
    return nullptr;
  }
  return family->GetShader(variant.vertex, variant.fragment);
}

int32_t GetColorMode(const CornerColors& corners) {
  switch (corners.mode) {
    case 0:
      return AllCorners(corners, [](const float* c) { return c[3] == 0.0f; }) ? 5 : 0;
    case 1:
      return AllCorners(corners,
                        [](const float* c) { return c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f; })
                 ? 5
                 : 1;
    case 2:
    case 3:
      return AllCorners(corners,
                        [](const float* c) { return c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f; })
                 ? 5
                 : corners.mode;
    case 4:
      return AllCorners(corners,
                        [](const float* c) {
                          return c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f && c[3] == 1.0f;
                        })
                 ? 5
                 : 4;
    default:
      return corners.mode;
  }
}

bool HasColorMatrix(const RenderObject& object) {
  return !math::Matrix4x4::Equals(object.GetColorMatrix(), math::Matrix4x4::Identity());
}

bool HasMaterialTint(const RenderObject& object) {
  const Material& m = object.GetMaterial();
  return !(m.ambient.r == 1.0f && m.ambient.g == 1.0f && m.ambient.b == 1.0f && m.alpha == 1.0f);
}

uint32_t GetFogRow(const RenderObject& object) {
  const FogParameter& fog = object.GetFogParameter();
  if (!fog.enable || fog.mode > 3) return 0;
  return fog.mode + 1u;
}

bool HasVertexAttribute(const RenderObject& object, uint8_t semantic) {
  const Geometry* geometry = object.geometry;
  if (!geometry) return false;
  const VertexLayout& layout = geometry->layout;
  const uint32_t count =
      layout.count < VertexLayout::kMaxAttributes ? layout.count : VertexLayout::kMaxAttributes;
  for (uint32_t i = 0; i < count; ++i) {
    if (layout.attributes[i].semantic == semantic) return true;
  }
  return false;
}

bool HasTextureBinding(const RenderObject& object, uint8_t usage) {
  return RenderObject::FindTextureBinding(object.GetMaterial(), usage) != nullptr;
}

// ---------------------------------------------------------------------------
// Variants.

ShaderVariant SelectAlphaTextureShader(const RenderObject& object, const CornerColors& corners) {
  TextureTerms t = TermsOf(object, corners);
  if (t.colorMode > 5) return Invalid(BuiltinShaderSlot::kAlphaTexture);
  return {BuiltinShaderSlot::kAlphaTexture, 0, t.colorMode + 6 * t.colorMatrix + 12 * t.alphaTest};
}

ShaderVariant SelectIndexedTextureShader(const RenderObject& object, const CornerColors& corners) {
  ShaderVariant v = SelectAlphaTextureShader(object, corners);
  v.slot = BuiltinShaderSlot::kIndexedTexture;
  return v;
}

ShaderVariant SelectTextureShader(const RenderObject& object, const CornerColors& corners) {
  TextureTerms t = TermsOf(object, corners);
  if (t.colorMode > 5) return Invalid(BuiltinShaderSlot::kTexture);
  return {BuiltinShaderSlot::kTexture, GetFogRow(object),
          Bit(HasMaterialTint(object)) + 2 * FogTerm(object) + 4 * t.colorMode +
              24 * t.colorMatrix + 48 * t.alphaTest};
}

ShaderVariant SelectY_UV420P2Shader(const RenderObject& object, const CornerColors& corners) {
  TextureTerms t = TermsOf(object, corners);
  if (t.colorMode > 5) return Invalid(BuiltinShaderSlot::kY_UV420P2);
  return {BuiltinShaderSlot::kY_UV420P2, 0,
          Bit(HasTextureBinding(object, kTextureUsageTransparent)) + 2 * t.colorMode +
              12 * t.colorMatrix + 24 * t.alphaTest};
}

ShaderVariant SelectY_U_V420P3Shader(const RenderObject& object, const CornerColors& corners) {
  ShaderVariant v = SelectY_UV420P2Shader(object, corners);
  v.slot = BuiltinShaderSlot::kY_U_V420P3;
  return v;
}

ShaderVariant SelectSimpleShader(const RenderObject& object) {
  return SimpleVariant(BuiltinShaderSlot::kSimple, object);
}

ShaderVariant SelectVertexColorShader(const RenderObject& object) {
  return SimpleVariant(BuiltinShaderSlot::kVertexColor, object);
}

ShaderVariant SelectLineShader(const RenderObject& object) {
  return SimpleVariant(BuiltinShaderSlot::kLine, object);
}

ShaderVariant SelectFullScreenQuadShader(const RenderObject& object, const CornerColors& corners,
                                         uint32_t textureMode) {
  const auto colorMode = static_cast<uint32_t>(GetColorMode(corners));
  if (colorMode > 5 || textureMode > 2) return Invalid(BuiltinShaderSlot::kFullScreenQuad);
  return {BuiltinShaderSlot::kFullScreenQuad, 0,
          textureMode + 3 * colorMode + 18 * Bit(HasColorMatrix(object)) +
              36 * Bit(HasMaterialTint(object))};
}

ShaderVariant SelectSsaShader(const RenderObject& object, const CornerColors& corners) {
  if (corners.mode < 0 || corners.mode > 3) return Invalid(BuiltinShaderSlot::kSsa);
  return {BuiltinShaderSlot::kSsa, GetFogRow(object),
          static_cast<uint32_t>(corners.mode) + 4 * FogTerm(object) +
              8 * Bit(HasColorMatrix(object)) + 16 * Bit(object.renderState.m_alpha_test_enable)};
}

ShaderVariant SelectFragmentLightingShader(const RenderObject& object) {
  return {BuiltinShaderSlot::kFragmentLighting, Bit(HasVertexAttribute(object, 9)),
          Bit(object.renderState.m_alpha_test_enable)};
}

ShaderVariant SelectVertexLightingShader(const RenderObject& object, bool specular) {
  const uint32_t hemisphere = Bit(object.GetHemisphereLightParameter().enable);
  const uint32_t rim = Bit(object.GetRimLightParameter().enable);
  const uint32_t secondSet = Bit(HasVertexAttribute(object, 9));
  const uint32_t vertex =
      5 * (hemisphere + 2 * rim + 4 * Bit(specular) + 8 * secondSet) + GetFogRow(object);
  const uint32_t fragment = FogTerm(object) + 2 * Bit(HasColorMatrix(object)) +
                            4 * Bit(object.renderState.m_alpha_test_enable) +
                            8 * Bit(HasTextureBinding(object, kTextureUsageTransparent)) +
                            16 * Bit(HasTextureBinding(object, kTextureUsageEmissive)) +
                            32 * Bit(HasTextureBinding(object, kTextureUsageAmbient)) +
                            64 * Bit(HasTextureBinding(object, kTextureUsageSpecular)) +
                            128 * Bit(HasTextureBinding(object, kTextureUsageDiffuse1)) +
                            256 * Bit(HasTextureBinding(object, kTextureUsageDiffuse));
  return {BuiltinShaderSlot::kVertexLighting, vertex, fragment};
}

// ---------------------------------------------------------------------------
// Programs.

Shader* GetAlphaTextureShaderProgram(const RenderObject& object, const CornerColors& corners) {
  return GetShaderProgram(SelectAlphaTextureShader(object, corners));
}
Shader* GetIndexedTextureShaderProgram(const RenderObject& object, const CornerColors& corners) {
  return GetShaderProgram(SelectIndexedTextureShader(object, corners));
}
Shader* GetTextureShaderProgram(const RenderObject& object, const CornerColors& corners) {
  return GetShaderProgram(SelectTextureShader(object, corners));
}
Shader* GetY_UV420P2ShaderProgram(const RenderObject& object, const CornerColors& corners) {
  return GetShaderProgram(SelectY_UV420P2Shader(object, corners));
}
Shader* GetY_U_V420P3ShaderProgram(const RenderObject& object, const CornerColors& corners) {
  return GetShaderProgram(SelectY_U_V420P3Shader(object, corners));
}
Shader* GetSimpleShaderProgram(const RenderObject& object) {
  return GetShaderProgram(SelectSimpleShader(object));
}
Shader* GetVertexColorShaderProgram(const RenderObject& object) {
  return GetShaderProgram(SelectVertexColorShader(object));
}
Shader* GetLineShaderProgram(const RenderObject& object) {
  return GetShaderProgram(SelectLineShader(object));
}
Shader* GetFullScreenQuadShaderProgram(const RenderObject& object, const CornerColors& corners,
                                       uint32_t textureMode) {
  return GetShaderProgram(SelectFullScreenQuadShader(object, corners, textureMode));
}
Shader* GetSsaShaderProgram(const RenderObject& object, const CornerColors& corners) {
  return GetShaderProgram(SelectSsaShader(object, corners));
}
Shader* GetFragmentLightingShaderProgram(const RenderObject& object) {
  return GetShaderProgram(SelectFragmentLightingShader(object));
}
Shader* GetVertexLightingShaderProgram(const RenderObject& object) {
  Renderer* renderer = Renderer::GetInstance();
  return GetShaderProgram(
      SelectVertexLightingShader(object, renderer ? renderer->IsSpecularEnabled() : true));
}
Shader* GetClearShaderProgram() { return Only(BuiltinShaderSlot::kClear); }
Shader* GetHeatHazeShaderProgram() { return Only(BuiltinShaderSlot::kHeatHaze); }
Shader* GetHighBrightnessFilterShaderProgram() {
  return Only(BuiltinShaderSlot::kHighBrightnessFilter);
}
Shader* GetConcentratedBlurShaderProgram(uint32_t variant) {
  return GetShaderProgram({BuiltinShaderSlot::kConcentratedBlur, 0, variant});
}
Shader* GetGaussianBlurFilterShaderProgram(uint32_t variant) {
  return GetShaderProgram({BuiltinShaderSlot::kGaussianBlurFilter, 0, variant});
}
Shader* GetVignettingShaderProgram(uint32_t variant) {
  return GetShaderProgram({BuiltinShaderSlot::kVignetting, 0, variant});
}
Shader* GetImguiShaderProgram(uint32_t variant) {
  return GetShaderProgram({BuiltinShaderSlot::kImgui, 0, variant});
}
Shader* GetSmaaShaderProgram(uint32_t pass) {
  return GetShaderProgram({BuiltinShaderSlot::kSmaa, pass, pass});
}
Shader* GetGaussianBlurShaderProgram() { return Only(BuiltinShaderSlot::kGaussianBlur); }
Shader* GetCopyAlphaToRgbShaderProgram() { return Only(BuiltinShaderSlot::kCopyAlphaToRgb); }
Shader* GetFattenShaderProgram() { return Only(BuiltinShaderSlot::kFatten); }
Shader* GetFxaaShaderProgram(uint32_t variant) {
  return GetShaderProgram({BuiltinShaderSlot::kFxaa, 0, variant});
}
Shader* GetTextureBlendShaderProgram() { return Only(BuiltinShaderSlot::kTextureBlend); }
Shader* GetOverglowFilterShaderProgram() { return Only(BuiltinShaderSlot::kOverglowFilter); }
Shader* GetWindBlur1ShaderProgram() { return Only(BuiltinShaderSlot::kWindBlur1); }
Shader* GetWindBlur2ShaderProgram() { return Only(BuiltinShaderSlot::kWindBlur2); }

Texture* GetHeatHazeNoiseTexture() {
  ShaderFamily* family = GetBuiltinShader(BuiltinShaderSlot::kHeatHaze);
  return family ? family->GetTexture(0) : nullptr;
}

ShaderFamily* GetSmaaShader() { return GetBuiltinShader(BuiltinShaderSlot::kSmaa); }

}  // namespace dav
