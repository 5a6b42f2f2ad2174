// The lit families: lighting computed per vertex with the material's
// sources fixed by the variant, and per pixel with the sources chosen at
// run time.
//
// Both sum the four light slots into ambient, diffuse and specular terms
// and add rim and hemisphere light; the colour is then
//   (ambient x ambientSum + diffuse x diffuseSum + specular x specularSum
//    + emissive + rim and hemisphere, 1) x transparency
// with transparency = material alpha (times the transparency texture's red
// channel when one is used), followed by fog, the colour matrix and the
// overglow mask.

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/renderer/cgglprogram.h"
#include "engine/renderer/renderer.h"
#include "engine/shaders/builtinshaders.h"
#include "engine/shaders/glslblocks.h"

namespace dav {
namespace {

using glsl::kColorOps;
using glsl::kFog;
using glsl::kLighting;
using glsl::kMaterial;
using glsl::kOverglowOutput;
using glsl::kVertexCommon;

// --- Per-vertex lighting ---------------------------------------------------

// Switches: FOG_ROW (0 none, else fog mode), HEMISPHERE, RIM, SPECULAR,
// SECOND_SET (the geometry has a second coordinate set).
constexpr char kVertexLightingVertex[] = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 2) in vec3 aNormal;
layout(location = 8) in vec2 aTexCoord0;
#if SECOND_SET
layout(location = 9) in vec2 aTexCoord1;
#endif
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uModelInv;
uniform vec3 uCameraPosition;
uniform vec2 uUVOffset;
uniform vec2 uUVOffset2;
layout(location = 0) out vec3 vAmbientSum;
layout(location = 1) out vec3 vDiffuseSum;
layout(location = 2) out vec3 vSpecularSum;
layout(location = 3) out vec3 vExtraLight;
layout(location = 4) out vec2 vTexCoord0;
layout(location = 5) out vec2 vTexCoord1;
layout(location = 6) out vec3 vFogColor;
layout(location = 7) out float vFogFactor;
void main() {
  vec4 world = aPosition * uModel;
  gl_Position = ViewportTransform(uViewportFlipVertical, world * uViewProj);
  vec3 N = SafeNormalize(uModelInv * aNormal);
  vec3 V = SafeNormalize(uCameraPosition - world.xyz);
  vec3 ambientSum = vec3(0.0);
  vec3 diffuseSum = vec3(0.0);
  vec3 specularSum = vec3(0.0);
  AccumulateLights(world.xyz, N, V, uMaterial.shininess, SPECULAR != 0 ? 1 : 0, ambientSum,
                   diffuseSum, specularSum);
  vec3 extra = vec3(0.0);
#if RIM
  extra += RimLight(world.xyz, N, V, uModel[1][3]);
#endif
#if HEMISPHERE
  extra += HemisphereLight(N);
#endif
  vAmbientSum = ambientSum;
  vDiffuseSum = diffuseSum;
  vSpecularSum = specularSum;
  vExtraLight = extra;
  vTexCoord0 = aTexCoord0 + uUVOffset;
#if SECOND_SET
  vTexCoord1 = aTexCoord1 + uUVOffset2;
#else
  vTexCoord1 = vTexCoord0;
#endif
  ComputeVertexFog(world.xyz, vFogColor, vFogFactor);
}
)";

// Switches: FOG, COLOR_MATRIX, ALPHA_TEST and one per material texture
// (TRANSPARENT_TEXTURE, EMISSIVE_TEXTURE, AMBIENT_TEXTURE, SPECULAR_TEXTURE,
// DIFFUSE1_TEXTURE, DIFFUSE0_TEXTURE).
constexpr char kVertexLightingFragment[] = R"(
layout(location = 0) in vec3 vAmbientSum;
layout(location = 1) in vec3 vDiffuseSum;
layout(location = 2) in vec3 vSpecularSum;
layout(location = 3) in vec3 vExtraLight;
layout(location = 4) in vec2 vTexCoord0;
layout(location = 5) in vec2 vTexCoord1;
layout(location = 6) in vec3 vFogColor;
layout(location = 7) in float vFogFactor;
#if DIFFUSE0_TEXTURE
uniform sampler2D uDiffuse0Texture;
#endif
#if DIFFUSE1_TEXTURE
uniform sampler2D uDiffuse1Texture;
#endif
#if SPECULAR_TEXTURE
uniform sampler2D uSpecularTexture;
#endif
#if AMBIENT_TEXTURE
uniform sampler2D uAmbientTexture;
#endif
#if EMISSIVE_TEXTURE
uniform sampler2D uEmissiveTexture;
#endif
#if TRANSPARENT_TEXTURE
uniform sampler2D uTransparentTexture;
#endif
void main() {
#if AMBIENT_TEXTURE
  vec3 ambient = texture(uAmbientTexture, vTexCoord0).rgb;
#else
  vec3 ambient = uMaterial.ambient.rgb;
#endif
#if DIFFUSE0_TEXTURE
  vec3 diffuse = texture(uDiffuse0Texture, vTexCoord0).rgb;
#else
  vec3 diffuse = uMaterial.diffuse;
#endif
#if DIFFUSE1_TEXTURE
  vec4 overlay = texture(uDiffuse1Texture, vTexCoord1);
  diffuse = mix(diffuse, overlay.rgb, overlay.a);
#endif
#if SPECULAR_TEXTURE
  vec3 specular = texture(uSpecularTexture, vTexCoord0).rgb;
#else
  vec3 specular = uMaterial.specular;
#endif
#if EMISSIVE_TEXTURE
  vec3 emissive = texture(uEmissiveTexture, vTexCoord0).rgb;
#else
  vec3 emissive = uMaterial.emission;
#endif
  float transparency = uMaterial.ambient.a;
#if TRANSPARENT_TEXTURE
  transparency *= texture(uTransparentTexture, vTexCoord0).r;
#endif
  vec3 rgb = ambient * vAmbientSum + diffuse * vDiffuseSum + specular * vSpecularSum + emissive +
             vExtraLight;
  vec4 c = vec4(rgb, 1.0) * transparency;
#if FOG
  c = ApplyFog(c, vFogColor, vFogFactor);
#endif
  WriteOutput(ApplyColorMatrix(c));
}
)";

// --- Per-pixel lighting ----------------------------------------------------

// Switch: SECOND_SET.
constexpr char kFragmentLightingVertex[] = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 2) in vec3 aNormal;
layout(location = 8) in vec2 aTexCoord0;
#if SECOND_SET
layout(location = 9) in vec2 aTexCoord1;
#endif
layout(location = 14) in vec3 aTangent;
layout(location = 15) in vec3 aBinormal;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uModelInv;
uniform vec2 uUVOffset;
uniform vec2 uUVOffset2;
layout(location = 0) out vec3 vWorldPosition;
layout(location = 1) out vec3 vNormal;
layout(location = 2) out vec3 vTangent;
layout(location = 3) out vec3 vBinormal;
layout(location = 4) out vec2 vTexCoord0;
layout(location = 5) out vec2 vTexCoord1;
void main() {
  vec4 world = aPosition * uModel;
  gl_Position = ViewportTransform(uViewportFlipVertical, world * uViewProj);
  vWorldPosition = world.xyz;
  vNormal = uModelInv * aNormal;
  vTangent = uModelInv * aTangent;
  vBinormal = uModelInv * aBinormal;
  vTexCoord0 = aTexCoord0 + uUVOffset;
#if SECOND_SET
  vTexCoord1 = aTexCoord1 + uUVOffset2;
#else
  vTexCoord1 = vTexCoord0;
#endif
}
)";

// Switch: ALPHA_TEST (same source). Every material source, specular, rim,
// hemisphere light and fog (by uFogParameter's mode) are chosen by
// uniforms.
constexpr char kFragmentLightingFragment[] = R"(
layout(location = 0) in vec3 vWorldPosition;
layout(location = 1) in vec3 vNormal;
layout(location = 2) in vec3 vTangent;
layout(location = 3) in vec3 vBinormal;
layout(location = 4) in vec2 vTexCoord0;
layout(location = 5) in vec2 vTexCoord1;
uniform mat4 uModel;
uniform vec3 uCameraPosition;
uniform float uSpecularEnable;
uniform float uUseDiffuse0Texture;
uniform float uUseDiffuse1Texture;
uniform float uUseSpecularTexture;
uniform float uUseAmbientTexture;
uniform float uUseEmissiveTexture;
uniform float uUseTransparentTexture;
uniform float uUseNormalTexture;
uniform sampler2D uDiffuse0Texture;
uniform sampler2D uDiffuse1Texture;
uniform sampler2D uSpecularTexture;
uniform sampler2D uAmbientTexture;
uniform sampler2D uEmissiveTexture;
uniform sampler2D uTransparentTexture;
uniform sampler2D uNormalTexture;
// Each feature test reads its uniform, unless the program is built for one
// draw's switch values (LIT_SPECIALIZED), which defines them as constants.
#ifndef LIT_SPECIALIZED
#define LIT_NORMAL_TEXTURE (uUseNormalTexture != 0.0)
#define LIT_AMBIENT_TEXTURE (uUseAmbientTexture != 0.0)
#define LIT_DIFFUSE0_TEXTURE (uUseDiffuse0Texture != 0.0)
#define LIT_DIFFUSE1_TEXTURE (uUseDiffuse1Texture != 0.0)
#define LIT_SPECULAR_TEXTURE (uUseSpecularTexture != 0.0)
#define LIT_EMISSIVE_TEXTURE (uUseEmissiveTexture != 0.0)
#define LIT_TRANSPARENT_TEXTURE (uUseTransparentTexture != 0.0)
#define LIT_SPECULAR_ENABLE (uSpecularEnable != 0.0)
#define LIT_RIM (uRimLightParameter.enable != 0.0)
#define LIT_HEMISPHERE (uHemispereLightParameter.enable != 0.0)
#define LIT_FOG_MODE int(uFogParameter.param[3].w + 0.5)
#endif
void main() {
  vec3 P = vWorldPosition;
  vec3 N = SafeNormalize(vNormal);
  if (LIT_NORMAL_TEXTURE) {
    vec3 n = texture(uNormalTexture, vTexCoord0).xyz * 2.0 - 1.0;
    N = SafeNormalize(n.x * SafeNormalize(vTangent) + n.y * SafeNormalize(vBinormal) + n.z * N);
  }
  vec3 V = SafeNormalize(uCameraPosition - P);
  vec3 ambientSum = vec3(0.0);
  vec3 diffuseSum = vec3(0.0);
  vec3 specularSum = vec3(0.0);
  AccumulateLights(P, N, V, uMaterial.shininess, LIT_SPECULAR_ENABLE ? 2 : 0, ambientSum,
                   diffuseSum, specularSum);
  vec3 extra = vec3(0.0);
  if (LIT_RIM) extra += RimLight(P, N, V, uModel[1][3]);
  if (LIT_HEMISPHERE) extra += HemisphereLight(N);

  vec3 ambient = LIT_AMBIENT_TEXTURE ? texture(uAmbientTexture, vTexCoord0).rgb
                                     : uMaterial.ambient.rgb;
  vec3 diffuse = LIT_DIFFUSE0_TEXTURE ? texture(uDiffuse0Texture, vTexCoord0).rgb
                                      : uMaterial.diffuse;
  if (LIT_DIFFUSE1_TEXTURE) {
    vec4 overlay = texture(uDiffuse1Texture, vTexCoord1);
    diffuse = mix(diffuse, overlay.rgb, overlay.a);
  }
  vec3 specular = LIT_SPECULAR_TEXTURE ? texture(uSpecularTexture, vTexCoord0).rgb
                                       : uMaterial.specular;
  vec3 emissive = LIT_EMISSIVE_TEXTURE ? texture(uEmissiveTexture, vTexCoord0).rgb
                                       : uMaterial.emission;
  float transparency = uMaterial.ambient.a;
  if (LIT_TRANSPARENT_TEXTURE) transparency *= texture(uTransparentTexture, vTexCoord0).r;

  vec3 rgb = ambient * ambientSum + diffuse * diffuseSum + specular * specularSum + emissive +
             extra;
  vec4 c = vec4(rgb, 1.0) * transparency;
  int fogMode = LIT_FOG_MODE;
  if (fogMode >= 1 && fogMode <= 4) {
    vec3 fogColour;
    float fogFactor;
    ComputeFog(fogMode, P, fogColour, fogFactor);
    c = ApplyFog(c, fogColour, fogFactor);
  }
  WriteOutput(ApplyColorMatrix(c));
}
)";
constexpr char kAlwaysColorMatrix[] = "#define COLOR_MATRIX 1\n";

constexpr const char* kVertexLightingVertexPieces[] = {kVertexCommon, kMaterial, kFog, kLighting,
                                                       kVertexLightingVertex};
constexpr const char* kVertexLightingFragmentPieces[] = {kMaterial, kColorOps, kFog,
                                                         kOverglowOutput, kVertexLightingFragment};
constexpr const char* kFragmentLightingVertexPieces[] = {kVertexCommon, kFragmentLightingVertex};
constexpr const char* kFragmentLightingFragmentPieces[] = {
    kAlwaysColorMatrix,       kMaterial, kColorOps, kFog, kLighting, kOverglowOutput,
    kFragmentLightingFragment};

constexpr ShaderSwitch kVertexLightingVertexSwitches[] = {
    {"FOG_ROW", 5}, {"HEMISPHERE", 2}, {"RIM", 2}, {"SPECULAR", 2}, {"SECOND_SET", 2}};
constexpr ShaderSwitch kVertexLightingFragmentSwitches[] = {{"FOG", 2},
                                                            {"COLOR_MATRIX", 2},
                                                            {"ALPHA_TEST", 2},
                                                            {"TRANSPARENT_TEXTURE", 2},
                                                            {"EMISSIVE_TEXTURE", 2},
                                                            {"AMBIENT_TEXTURE", 2},
                                                            {"SPECULAR_TEXTURE", 2},
                                                            {"DIFFUSE1_TEXTURE", 2},
                                                            {"DIFFUSE0_TEXTURE", 2}};
constexpr ShaderSwitch kSecondSetSwitch[] = {{"SECOND_SET", 2}};
constexpr ShaderSwitch kAlphaTestSwitch[] = {{"ALPHA_TEST", 2}};

// --- Per-pixel lighting built for a draw's switches -----------------------

// Takes what a uniform setter writes, so that a draw's switch values are
// read without a program.
class ValueProbe final : public CgParameter {
 public:
  explicit ValueProbe(Renderer* renderer) : renderer_(renderer) {}
  void SetFloat4(float x, float y, float z, float w) override { Put({x, y, z, w}); }
  void SetFloat3(float x, float y, float z) override { Put({x, y, z}); }
  void SetFloat2(float x, float y) override { Put({x, y}); }
  void SetFloat(float x) override { Put({x}); }
  void SetMatrix4(const float* values16) override { std::copy_n(values16, 16, values_.begin()); }
  void SetMatrix3(const float* values9) override { std::copy_n(values9, 9, values_.begin()); }
  Renderer* GetRenderer() const override { return renderer_; }

  // Component i of the last value; 0 for a component never written, like a
  // uniform no setter feeds.
  float Read(CgParameter::Setter setter, const RenderObject& object, uint32_t component) {
    values_.fill(0.0f);
    if (setter) setter(*this, object);
    return values_[component];
  }

 private:
  void Put(std::initializer_list<float> values) {
    std::copy(values.begin(), values.end(), values_.begin());
  }

  Renderer* renderer_;
  std::array<float, 16> values_{};
};

// The uniforms a specialised program fixes, in key order, with the
// component each test reads.
struct SwitchUniform {
  const char* name;
  uint32_t component;
};
// Flags first (one key bit each, "on" when not 0), then the fog parameter's
// mode, the empty last light slots, the four lights' types and the
// shininess (which specular term it takes).
constexpr const char* kFlagMacros[] = {
    "LIT_NORMAL_TEXTURE",      "LIT_AMBIENT_TEXTURE",  "LIT_DIFFUSE0_TEXTURE",
    "LIT_DIFFUSE1_TEXTURE",    "LIT_SPECULAR_TEXTURE", "LIT_EMISSIVE_TEXTURE",
    "LIT_TRANSPARENT_TEXTURE", "LIT_SPECULAR_ENABLE",  "LIT_RIM",
    "LIT_HEMISPHERE",          "OVERGLOW_ON"};
constexpr size_t kFlagCount = std::size(kFlagMacros);
constexpr SwitchUniform kSwitchUniforms[] = {
    {"uUseNormalTexture", 0},
    {"uUseAmbientTexture", 0},
    {"uUseDiffuse0Texture", 0},
    {"uUseDiffuse1Texture", 0},
    {"uUseSpecularTexture", 0},
    {"uUseEmissiveTexture", 0},
    {"uUseTransparentTexture", 0},
    {"uSpecularEnable", 0},
    {"uRimLightParameter.enable", 0},
    {"uHemispereLightParameter.enable", 0},
    {"uOverglowEnable", 0},
    {"uFogParameter.param", 15},  // column 3, row 3 (the mode) in any order
    {"uEmptyLastLightSlots", 0},
    {"uLights[0].param_1", 0},
    {"uLights[1].param_1", 0},
    {"uLights[2].param_1", 0},
    {"uLights[3].param_1", 0},
    {"uMaterial.shininess", 0},
};
constexpr size_t kSwitchCount = std::size(kSwitchUniforms);
static_assert(kSwitchCount == kFlagCount + 7);
constexpr size_t kSpecularFlag = 7;
static_assert(std::string_view(kFlagMacros[kSpecularFlag]) == "LIT_SPECULAR_ENABLE");

// int(v + 0.5) as the generic program computes it, when that lies in
// 1..last; else 0.
uint32_t RoundedInRange(float v, uint32_t last) {
  const float x = v + 0.5f;
  return x >= 1.0f && x < static_cast<float>(last + 1) ? static_cast<uint32_t>(x) : 0u;
}

// The switches of one draw, as the generic program's tests see them, packed
// into a key: the flags, then 3 bits each for the fog mode (0 none, 1..4),
// the number of light slots visited (0..4) and each slot's type (0 skipped,
// 1..4), and with specular on whether the shininess takes Blinn-Phong.
uint64_t SwitchKey(const std::array<float, kSwitchCount>& v) {
  uint64_t key = 0;
  uint32_t shift = 0;
  auto put = [&](uint32_t value, uint32_t bits) {
    key |= uint64_t{value} << shift;
    shift += bits;
  };
  for (size_t i = 0; i < kFlagCount; ++i) put(v[i] != 0.0f ? 1u : 0u, 1);
  put(RoundedInRange(v[kFlagCount], 4), 3);
  // The loop leaves at the first slot i with i >= 4 - empty.
  const float empty = v[kFlagCount + 1];
  uint32_t slots = 0;
  while (slots < 4 && !(static_cast<float>(slots) >= 4.0f - empty)) ++slots;
  put(slots, 3);
  for (size_t i = 0; i < 4; ++i) put(RoundedInRange(v[kFlagCount + 2 + i], 4), 3);
  put(v[kSpecularFlag] != 0.0f && v[kFlagCount + 6] > 1.0f ? 1u : 0u, 1);
  return key;
}

// The "#define" lines that fix the switches of a key.
std::string SwitchDefines(uint64_t key) {
  std::string text = "#define LIT_SPECIALIZED 1\n";
  auto take = [&](uint32_t bits) {
    const auto value = static_cast<uint32_t>(key & ((uint64_t{1} << bits) - 1));
    key >>= bits;
    return value;
  };
  auto define = [&](const char* macro, const std::string& value) {
    text += "#define ";
    text += macro;
    text += ' ';
    text += value;
    text += '\n';
  };
  bool specular = false;
  for (size_t i = 0; i < kFlagCount; ++i) {
    const bool on = take(1) != 0;
    if (i == kSpecularFlag) specular = on;
    define(kFlagMacros[i], on ? "true" : "false");
  }
  define("LIT_FOG_MODE", std::to_string(take(3)));
  define("LIGHT_SLOT_COUNT", std::to_string(take(3)));
  std::string types;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) types += ", ";
    types += std::to_string(take(3));
  }
  define("LIGHT_TYPES", types);
  // Without specular the term is never taken: the generic test stays.
  const bool blinnPhong = take(1) != 0;
  if (specular) define("SPECULAR_BLINN_PHONG(s)", blinnPhong ? "true" : "false");
  return text;
}

// The pipeline of a per-pixel lighting entry. The generic pair stands for
// the entry (IsBroken, and any draw that is never told its object); each
// draw binds the program built for its switch values, made on first use
// and kept with the entry. A combination that fails to build draws with
// the generic pair.
class SpecializingPipeline final : public CgShader {
 public:
  SpecializingPipeline(Renderer& renderer, CgProgram* vertex, std::unique_ptr<CgShader> generic,
                       const std::string& fragmentText)
      : renderer_(renderer),
        vertex_(vertex),
        generic_(std::move(generic)),
        fragmentText_(fragmentText),
        probe_(&renderer) {
    for (size_t i = 0; i < kSwitchCount; ++i)
      setters_[i] = FindUniformSetter(kSwitchUniforms[i].name);
  }

  void BindAttributes(const VertexLayout* layout, uint32_t unused) override {
    current_->BindAttributes(layout, unused);
  }
  void UnbindAttributes() override { current_->UnbindAttributes(); }
  void BindTextures(const RenderObject& object) override { Select(object).BindTextures(object); }
  void UnbindTextures() override { current_->UnbindTextures(); }
  void SetUniforms(const RenderObject& object) override { Select(object).SetUniforms(object); }
  void Bind() override {
    current_ = generic_.get();
    selectedFor_ = nullptr;
    current_->Bind();
  }
  bool IsBroken() const override { return generic_->IsBroken(); }

 private:
  struct Built {
    std::unique_ptr<CgProgram> fragment;
    std::unique_ptr<CgShader> pipeline;  // declared last: goes before its program
  };

  // Binds and returns the pipeline for the object's switch values; a draw
  // binds its textures and then sets its uniforms for one object, which
  // the second call finds already chosen.
  CgShader& Select(const RenderObject& object) {
    if (selectedFor_ == &object) return *current_;
    current_ = generic_->IsBroken() ? generic_.get() : &Find(object);
    selectedFor_ = &object;
    current_->Bind();
    return *current_;
  }
  CgShader& Find(const RenderObject& object) {
    std::array<float, kSwitchCount> values{};
    for (size_t i = 0; i < kSwitchCount; ++i)
      values[i] = probe_.Read(setters_[i], object, kSwitchUniforms[i].component);
    const uint64_t key = SwitchKey(values);
    auto [it, added] = built_.try_emplace(key);
    Built& built = it->second;
    if (added) {
      // The defines go right after the "#version" line.
      const size_t lineEnd = fragmentText_.find('\n');
      const size_t at = lineEnd == std::string::npos ? fragmentText_.size() : lineEnd + 1;
      std::string text = fragmentText_;
      text.insert(at, SwitchDefines(key));

      built.fragment =
          renderer_.CreateFragmentProgram(text.c_str(), static_cast<uint32_t>(text.size() + 1));
      built.pipeline = renderer_.CreateShader(vertex_, built.fragment.get());
    }
    if (!built.pipeline || built.pipeline->IsBroken()) return *generic_;
    return *built.pipeline;
  }

  Renderer& renderer_;
  CgProgram* vertex_;
  std::unique_ptr<CgShader> generic_;
  CgShader* current_ = generic_.get();
  // The object the current pipeline was chosen for since the last Bind.
  const RenderObject* selectedFor_ = nullptr;
  std::string fragmentText_;
  ValueProbe probe_;
  std::array<CgParameter::Setter, kSwitchCount> setters_{};
  std::unordered_map<uint64_t, Built> built_;
};

}  // namespace

VertexLightingShader::VertexLightingShader()
    : BuiltinShader("VertexLightingShader",
                    {kVertexLightingVertexPieces, kVertexLightingVertexSwitches},
                    {kVertexLightingFragmentPieces, kVertexLightingFragmentSwitches}) {
  SetVertexPlacement(VertexPlacement::kWorld);
}

FragmentLightingShader::FragmentLightingShader()
    : BuiltinShader("FragmentLightingShader", {kFragmentLightingVertexPieces, kSecondSetSwitch},
                    {kFragmentLightingFragmentPieces, kAlphaTestSwitch}) {
  SetVertexPlacement(VertexPlacement::kWorld);
}

std::unique_ptr<CgShader> FragmentLightingShader::CreatePipeline(Renderer& renderer,
                                                                 CgProgram* vertex,
                                                                 CgProgram* fragment,
                                                                 const std::string& fragmentText) {
  return std::make_unique<SpecializingPipeline>(
      renderer, vertex, renderer.CreateShader(vertex, fragment), fragmentText);
}

}  // namespace dav
