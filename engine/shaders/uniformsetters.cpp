#include "engine/shaders/uniformsetters.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/renderer.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/renderobject.h"

namespace dav {
namespace {

using math::Matrix4x4;

constexpr uint32_t kLightSlots = 4;

// The world transform is a cache of the local one: bringing it up to date
// does not change what the object is, so it is done through the const
// reference the setters get.
const Matrix4x4& WorldMatrix(const RenderObject& object) {
  const_cast<RenderObject&>(object).RefreshWorldTransform();
  return object.worldMatrix;
}

// The renderer's camera with its matrices up to date; null without one.
Camera* RefreshedCamera(const CgParameter& parameter) {
  Renderer* renderer = parameter.GetRenderer();
  Camera* camera = renderer ? renderer->GetCamera() : nullptr;
  if (camera) camera->Refresh();
  return camera;
}

const Matrix4x4& CameraViewProjection(const CgParameter& parameter) {
  Camera* camera = RefreshedCamera(parameter);
  return camera ? camera->viewProjection : Matrix4x4::Identity();
}

math::Vector3 CameraPosition(const CgParameter& parameter) {
  Renderer* renderer = parameter.GetRenderer();
  Camera* camera = renderer ? renderer->GetCamera() : nullptr;
  if (!camera) return {};
  camera->RefreshWorldTransform();
  return camera->worldPosition;
}

// A 4x4 whose GLSL columns (after the transposed upload) are the four
// given vectors.
struct ColumnMatrix {
  float m[16] = {};
  void SetColumn(int c, float x, float y, float z, float w) {
    m[c] = x;
    m[4 + c] = y;
    m[8 + c] = z;
    m[12 + c] = w;
  }
};

void SetMatrix3In4(CgParameter& parameter, const math::Matrix3x3& m3) {
  const float m[16] = {m3.m[0][0], m3.m[0][1], m3.m[0][2], 0.0f,  //
                       m3.m[1][0], m3.m[1][1], m3.m[1][2], 0.0f,  //
                       m3.m[2][0], m3.m[2][1], m3.m[2][2], 0.0f,  //
                       0.0f,       0.0f,       0.0f,       1.0f};
  parameter.SetMatrix4(m);
}

float Flag(bool value) { return value ? 1.0f : 0.0f; }

// --- Transforms --------------------------------------------------------------

void SetModelViewProj(CgParameter& p, const RenderObject& o) {
  const Matrix4x4& world = WorldMatrix(o);
  p.SetMatrix4(Matrix4x4::Multiply(world, CameraViewProjection(p)).m);
}
void SetViewProj(CgParameter& p, const RenderObject&) { p.SetMatrix4(CameraViewProjection(p).m); }
void SetModel(CgParameter& p, const RenderObject& o) { p.SetMatrix4(WorldMatrix(o).m); }
void SetView(CgParameter& p, const RenderObject&) {
  Camera* camera = RefreshedCamera(p);
  p.SetMatrix4(camera ? camera->view.m : Matrix4x4::Identity().m);
}
void SetProj(CgParameter& p, const RenderObject&) {
  Camera* camera = RefreshedCamera(p);
  p.SetMatrix4(camera ? camera->projectionMatrix.m : Matrix4x4::Identity().m);
}
void SetModelInv(CgParameter& p, const RenderObject& o) {
  const math::Matrix3x3 inverse = Matrix4x4::Inverse3x3(WorldMatrix(o));
  p.SetMatrix3(&inverse.m[0][0]);
}
void SetModelView(CgParameter& p, const RenderObject& o) {
  const Matrix4x4& world = WorldMatrix(o);
  Camera* camera = RefreshedCamera(p);
  const Matrix4x4 worldView = camera ? Matrix4x4::Multiply(world, camera->view) : world;
  SetMatrix3In4(p, Matrix4x4::Inverse3x3(worldView));
}
void SetCameraPosition(CgParameter& p, const RenderObject&) {
  const math::Vector3 position = CameraPosition(p);
  p.SetFloat3(position.x, position.y, position.z);
}

// --- Material ----------------------------------------------------------------

void SetMaterialEmission(CgParameter& p, const RenderObject& o) {
  const ColorRGB& c = o.GetMaterial().emission;
  p.SetFloat3(c.r, c.g, c.b);
}
void SetMaterialAmbient(CgParameter& p, const RenderObject& o) {
  const Material& m = o.GetMaterial();
  p.SetFloat4(m.ambient.r, m.ambient.g, m.ambient.b, m.alpha);
}
void SetMaterialDiffuse(CgParameter& p, const RenderObject& o) {
  const ColorRGB& c = o.GetMaterial().diffuse;
  p.SetFloat3(c.r, c.g, c.b);
}
void SetMaterialSpecular(CgParameter& p, const RenderObject& o) {
  const ColorRGB& c = o.GetMaterial().specular;
  p.SetFloat3(c.r, c.g, c.b);
}
void SetMaterialShininess(CgParameter& p, const RenderObject& o) {
  p.SetFloat(o.GetMaterial().shininess);
}
void SetUVScale(CgParameter& p, const RenderObject& o) {
  const math::Scale2& s = o.GetMaterial().uvScale;
  p.SetFloat2(s.x, s.y);
}
void SetUVScale2(CgParameter& p, const RenderObject& o) {
  const math::Scale2& s = o.GetMaterial().uvScale2;
  p.SetFloat2(s.x, s.y);
}
void SetUVOffset(CgParameter& p, const RenderObject& o) {
  const math::Vector2& v = o.GetMaterial().uvOffset;
  p.SetFloat2(v.x, v.y);
}
void SetUVOffset2(CgParameter& p, const RenderObject& o) {
  const math::Vector2& v = o.GetMaterial().uvOffset2;
  p.SetFloat2(v.x, v.y);
}
void SetPaletteColorNumber(CgParameter& p, const RenderObject& o) {
  const Texture* palette = o.GetMaterial().palette;
  const DeviceTexture* device = palette ? palette->Get() : nullptr;
  p.SetFloat(device ? static_cast<float>(device->GetWidth()) : 0.0f);
}

// --- Lights ------------------------------------------------------------------

// The light feeding slot i, its world transform up to date; null for an
// empty slot.
Light* SlotLight(const CgParameter& parameter, uint32_t slot) {
  Renderer* renderer = parameter.GetRenderer();
  if (!renderer) return nullptr;
  const std::vector<Light*>& lights = renderer->GetLights();
  Light* light = slot < lights.size() ? lights[slot] : nullptr;
  if (light) light->RefreshWorldTransform();
  return light;
}

// How many slots after the last one holding a light are empty (4 without
// a light): the lighting loop stops before them.
void SetEmptyLastLightSlots(CgParameter& p, const RenderObject&) {
  Renderer* renderer = p.GetRenderer();
  uint32_t count = 0;
  if (renderer) {
    const std::vector<Light*>& lights = renderer->GetLights();
    const uint32_t slots = static_cast<uint32_t>(std::min<size_t>(lights.size(), 4));
    for (uint32_t i = 0; i < slots; ++i)
      if (lights[i]) count = i + 1;
  }
  p.SetFloat(static_cast<float>(4 - count));
}

template <uint32_t Slot>
void SetLightParam1(CgParameter& p, const RenderObject&) {
  const Light* light = SlotLight(p, Slot);
  if (!light) {
    p.SetFloat4(0.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  p.SetFloat4(static_cast<float>(light->type + 1), light->color.r * light->intensity,
              light->color.g * light->intensity, light->color.b * light->intensity);
}

template <uint32_t Slot>
void SetLightParam2(CgParameter& p, const RenderObject&) {
  const Light* light = SlotLight(p, Slot);
  if (!light) return;
  const bool spot = light->type == Light::kSpot;
  const float cosInner = spot ? std::cos(light->innerConeAngle / 2.0f) : 0.0f;
  const float cosOuter = spot ? std::cos(light->outerConeAngle / 2.0f) : 0.0f;
  const math::Vector3 direction =
      math::Quaternion::Rotate(light->worldOrientation, light->direction);
  constexpr float kFar = std::numeric_limits<float>::max();
  ColumnMatrix m;
  m.SetColumn(0, light->worldPosition.x, light->worldPosition.y, light->worldPosition.z, cosInner);
  m.SetColumn(1, -direction.x, -direction.y, -direction.z, cosOuter);
  m.SetColumn(2, light->constantAttenuation, light->linearAttenuation, light->quadraticAttenuation,
              light->decayStart);
  m.SetColumn(3, light->useNearAttenuation ? light->nearAttenuationStart : 0.0f,
              light->useNearAttenuation ? light->nearAttenuationEnd : 0.0f,
              light->useFarAttenuation ? light->farAttenuationStart : kFar,
              light->useFarAttenuation ? light->farAttenuationEnd : kFar);
  p.SetMatrix4(m.m);
}

// --- Post-effect parameters (carried in material fields) ---------------------

void SetConcentratedBlurStrength(CgParameter& p, const RenderObject& o) {
  const Material& m = o.GetMaterial();
  p.SetFloat2(m.ambient.r * m.uvScale.x, m.ambient.g * m.uvScale.x);
}
void SetDiffuseR(CgParameter& p, const RenderObject& o) { p.SetFloat(o.GetMaterial().diffuse.r); }
void SetDiffuseG(CgParameter& p, const RenderObject& o) { p.SetFloat(o.GetMaterial().diffuse.g); }
void SetDiffuseB(CgParameter& p, const RenderObject& o) { p.SetFloat(o.GetMaterial().diffuse.b); }
void SetAmbientR(CgParameter& p, const RenderObject& o) { p.SetFloat(o.GetMaterial().ambient.r); }
void SetAmbientG(CgParameter& p, const RenderObject& o) { p.SetFloat(o.GetMaterial().ambient.g); }
void SetAmbientB(CgParameter& p, const RenderObject& o) { p.SetFloat(o.GetMaterial().ambient.b); }
void SetAmbientRgb(CgParameter& p, const RenderObject& o) {
  const ColorRGB& c = o.GetMaterial().ambient;
  p.SetFloat3(c.r, c.g, c.b);
}
void SetVignettingA2(CgParameter& p, const RenderObject& o) {
  const float x = o.GetMaterial().uvScale.x;
  p.SetFloat(x * x);
}
void SetVignettingB2(CgParameter& p, const RenderObject& o) {
  const float y = o.GetMaterial().uvScale.y;
  p.SetFloat(y * y);
}
void SetVignettingAb(CgParameter& p, const RenderObject& o) {
  const math::Scale2& s = o.GetMaterial().uvScale;
  p.SetFloat(s.x * s.y);
}

// --- Render state --------------------------------------------------------------

void SetAlphaTestEnable(CgParameter& p, const RenderObject& o) {
  p.SetFloat(Flag(o.renderState.m_alpha_test_enable));
}
void SetAlphaTestFunc(CgParameter& p, const RenderObject& o) {
  // (less, equal, greater) for compare functions 0 never ... 7 always.
  static const float kTerms[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  const uint8_t compare = o.renderState.m_alpha_test_func;
  if (compare >= std::size(kTerms)) {
    p.SetFloat3(0.0f, 0.0f, 0.0f);
    return;
  }
  p.SetFloat3(kTerms[compare][0], kTerms[compare][1], kTerms[compare][2]);
}
void SetAlphaTestRef(CgParameter& p, const RenderObject& o) {
  p.SetFloat(o.renderState.m_alpha_test_ref);
}
void SetColorMatrix(CgParameter& p, const RenderObject& o) { p.SetMatrix4(o.GetColorMatrix().m); }

// --- Parameter blocks ------------------------------------------------------------

void SetRimColor(CgParameter& p, const RenderObject& o) {
  const RimLightParameter& rim = o.GetRimLightParameter();
  p.SetFloat4(rim.color.r, rim.color.g, rim.color.b, rim.intensity);
}
void SetRimAttenuation(CgParameter& p, const RenderObject& o) {
  p.SetFloat(o.GetRimLightParameter().attenuation);
}
void SetRimHeight(CgParameter& p, const RenderObject& o) {
  p.SetFloat(o.GetRimLightParameter().height);
}
void SetRimEnable(CgParameter& p, const RenderObject& o) {
  p.SetFloat(Flag(o.GetRimLightParameter().enable));
}
void SetRimHeightEnable(CgParameter& p, const RenderObject& o) {
  p.SetFloat(Flag(o.GetRimLightParameter().heightEnable));
}

// Mode 0 off; fog kinds 0 to 3 give 1 to 4, any other kind 0.
float FogMode(const FogParameter& fog) {
  return fog.enable && fog.mode <= 3 ? static_cast<float>(fog.mode + 1) : 0.0f;
}

void SetFogParam(CgParameter& p, const RenderObject& o) {
  const FogParameter& fog = o.GetFogParameter();
  const math::Vector3 position = fog.ignoreCamera ? fog.position : CameraPosition(p);
  ColumnMatrix m;
  m.SetColumn(0, fog.color.r, fog.color.g, fog.color.b, fog.density);
  m.SetColumn(1, fog.start, fog.end, fog.startDensity, fog.endDensity);
  m.SetColumn(2, fog.startColor.r, fog.startColor.g, fog.startColor.b, Flag(fog.ignoreCamera));
  m.SetColumn(3, position.x, position.y, position.z, FogMode(fog));
  p.SetMatrix4(m.m);
}
void SetFogMiddleColor(CgParameter& p, const RenderObject& o) {
  const ColorRGB& c = o.GetFogParameter().middleColor;
  p.SetFloat3(c.r, c.g, c.b);
}
void SetFogMiddle(CgParameter& p, const RenderObject& o) { p.SetFloat(o.GetFogParameter().middle); }
void SetFogMiddleDensity(CgParameter& p, const RenderObject& o) {
  p.SetFloat(o.GetFogParameter().middleDensity);
}

void SetHemisphereEnable(CgParameter& p, const RenderObject& o) {
  p.SetFloat(Flag(o.GetHemisphereLightParameter().enable));
}
void SetHemisphereSky(CgParameter& p, const RenderObject& o) {
  const HemisphereLightParameter& h = o.GetHemisphereLightParameter();
  p.SetFloat4(h.skyColor.r, h.skyColor.g, h.skyColor.b, h.skyIntensity);
}
void SetHemisphereGround(CgParameter& p, const RenderObject& o) {
  const HemisphereLightParameter& h = o.GetHemisphereLightParameter();
  p.SetFloat4(h.groundColor.r, h.groundColor.g, h.groundColor.b, h.groundIntensity);
}

// --- Texture switches and renderer flags -------------------------------------------

bool HasDeviceTexture(const RenderObject& o, uint8_t usage) {
  const TextureSampler* binding = RenderObject::FindTextureBinding(o.GetMaterial(), usage, 0);
  return binding && binding->texture && binding->texture->Get();
}

template <uint8_t Usage>
void SetUseTexture(CgParameter& p, const RenderObject& o) {
  p.SetFloat(Flag(HasDeviceTexture(o, Usage)));
}
void SetUseNormalTexture(CgParameter& p, const RenderObject& o) {
  Renderer* renderer = p.GetRenderer();
  const bool normalMapping = renderer && renderer->IsNormalMappingEnabled();
  p.SetFloat(Flag(normalMapping && HasDeviceTexture(o, kTextureUsageNormal)));
}
void SetSpecularEnable(CgParameter& p, const RenderObject&) {
  Renderer* renderer = p.GetRenderer();
  p.SetFloat(Flag(renderer && renderer->IsSpecularEnabled()));
}
void SetViewportFlipVertical(CgParameter& p, const RenderObject&) {
  Renderer* renderer = p.GetRenderer();
  p.SetFloat(Flag(renderer && renderer->IsOffscreen()));
}
void SetOverglowEnable(CgParameter& p, const RenderObject& o) {
  p.SetFloat(Flag(o.GetOverglowParameter().enable));
}
void SetSmaaMetrics(CgParameter& p, const RenderObject& o) {
  // The pass's first image (colour or edges) is of the target's size; the
  // screen's size stands in without one.
  math::Size2 size = DrawManager::GetScreenSize();
  const std::vector<TextureSampler>& samplers = o.GetMaterial().samplers;
  const DeviceTexture* image =
      !samplers.empty() && samplers[0].texture != nullptr ? samplers[0].texture->Get() : nullptr;
  if (image != nullptr && image->GetWidth() > 0 && image->GetHeight() > 0)
    size = {static_cast<float>(image->GetWidth()), static_cast<float>(image->GetHeight())};
  // No screen yet (zero size): zero rather than infinities.
  const float invWidth = size.width != 0.0f ? 1.0f / size.width : 0.0f;
  const float invHeight = size.height != 0.0f ? 1.0f / size.height : 0.0f;
  p.SetFloat4(invWidth, invHeight, size.width, size.height);
}

const UniformSetterEntry kTable[] = {
    {"uModelViewProj", SetModelViewProj},
    {"uViewProj", SetViewProj},
    {"uModel", SetModel},
    {"uView", SetView},
    {"uProj", SetProj},
    {"uModelInv", SetModelInv},
    {"uModelView", SetModelView},
    {"uCameraPosition", SetCameraPosition},
    {"uMaterial.emission", SetMaterialEmission},
    {"uMaterial.ambient", SetMaterialAmbient},
    {"uMaterial.diffuse", SetMaterialDiffuse},
    {"uMaterial.specular", SetMaterialSpecular},
    {"uMaterial.shininess", SetMaterialShininess},
    {"uEmptyLastLightSlots", SetEmptyLastLightSlots},
    {"uLights[0].param_1", SetLightParam1<0>},
    {"uLights[1].param_1", SetLightParam1<1>},
    {"uLights[2].param_1", SetLightParam1<2>},
    {"uLights[3].param_1", SetLightParam1<3>},
    {"uLights[0].param_2", SetLightParam2<0>},
    {"uLights[1].param_2", SetLightParam2<1>},
    {"uLights[2].param_2", SetLightParam2<2>},
    {"uLights[3].param_2", SetLightParam2<3>},
    {"uUVScale", SetUVScale},
    {"uUVScale2", SetUVScale2},
    {"uUVOffset", SetUVOffset},
    {"uUVOffset2", SetUVOffset2},
    {"uPaletteColorNumber", SetPaletteColorNumber},
    {"uConcentratedBlurParameter.point", SetUVOffset},
    {"uConcentratedBlurParameter.strength", SetConcentratedBlurStrength},
    {"uConcentratedBlurParameter.start_angle", SetDiffuseR},
    {"uConcentratedBlurParameter.blur_angle", SetDiffuseG},
    {"uConcentratedBlurParameter.smooth_angle", SetDiffuseB},
    {"uGaussianBlurParameter.point", SetUVOffset},
    {"uGaussianBlurParameter.radius", SetAmbientR},
    {"uGaussianBlurParameter.smoothness", SetAmbientG},
    {"uGaussianBlurParameter.gradient_tangent", SetAmbientB},
    {"uVignettingParameter.point", SetUVOffset},
    {"uVignettingParameter.a2", SetVignettingA2},
    {"uVignettingParameter.b2", SetVignettingB2},
    {"uVignettingParameter.ab", SetVignettingAb},
    {"uVignettingParameter.smoothness", SetDiffuseR},
    {"uVignettingParameter.color", SetAmbientRgb},
    {"uAlphaTestEnable", SetAlphaTestEnable},
    {"uAlphaTestFunc", SetAlphaTestFunc},
    {"uAlphaTestRef", SetAlphaTestRef},
    {"uColorMatrix", SetColorMatrix},
    {"uRimLightParameter.color", SetRimColor},
    {"uRimLightParameter.attenuation", SetRimAttenuation},
    {"uRimLightParameter.height", SetRimHeight},
    {"uRimLightParameter.enable", SetRimEnable},
    {"uRimLightParameter.height_enable", SetRimHeightEnable},
    {"uFogParameter.param", SetFogParam},
    {"uFogParameter.middle_color", SetFogMiddleColor},
    {"uFogParameter.middle", SetFogMiddle},
    {"uFogParameter.middle_density", SetFogMiddleDensity},
    {"uHemispereLightParameter.enable", SetHemisphereEnable},
    {"uHemispereLightParameter.skyColor", SetHemisphereSky},
    {"uHemispereLightParameter.groundColor", SetHemisphereGround},
    {"uUseDiffuseTexture", SetUseTexture<kTextureUsageDiffuse>},
    {"uUseDiffuse0Texture", SetUseTexture<kTextureUsageDiffuse>},
    {"uUseDiffuse1Texture", SetUseTexture<kTextureUsageDiffuse1>},
    {"uUseSpecularTexture", SetUseTexture<kTextureUsageSpecular>},
    {"uUseAmbientTexture", SetUseTexture<kTextureUsageAmbient>},
    {"uUseEmissiveTexture", SetUseTexture<kTextureUsageEmissive>},
    {"uUseTransparentTexture", SetUseTexture<kTextureUsageTransparent>},
    {"uUseNormalTexture", SetUseNormalTexture},
    {"uSpecularEnable", SetSpecularEnable},
    {"uViewportFlipVertical", SetViewportFlipVertical},
    {"uOverglowEnable", SetOverglowEnable},
    {"uSMAARTMetrics", SetSmaaMetrics},
};
static_assert(std::size(kTable) == 70);

std::span<const TextureSampler> MaterialSamplers(const RenderObject& object) {
  return object.GetMaterial().samplers;
}

}  // namespace

std::span<const UniformSetterEntry> GetUniformSetterTable() { return kTable; }

void InstallUniformSetters() {
  SetUniformSetterTable(kTable, std::size(kTable));
  SetMaterialSamplerSource(MaterialSamplers);
}

}  // namespace dav
