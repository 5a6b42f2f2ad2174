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
void main() {
  vec3 P = vWorldPosition;
  vec3 N = SafeNormalize(vNormal);
  if (uUseNormalTexture != 0.0) {
    vec3 n = texture(uNormalTexture, vTexCoord0).xyz * 2.0 - 1.0;
    N = SafeNormalize(n.x * SafeNormalize(vTangent) + n.y * SafeNormalize(vBinormal) + n.z * N);
  }
  vec3 V = SafeNormalize(uCameraPosition - P);
  vec3 ambientSum = vec3(0.0);
  vec3 diffuseSum = vec3(0.0);
  vec3 specularSum = vec3(0.0);
  AccumulateLights(P, N, V, uMaterial.shininess, uSpecularEnable != 0.0 ? 2 : 0, ambientSum,
                   diffuseSum, specularSum);
  vec3 extra = vec3(0.0);
  if (uRimLightParameter.enable != 0.0) extra += RimLight(P, N, V, uModel[1][3]);
  if (uHemispereLightParameter.enable != 0.0) extra += HemisphereLight(N);

  vec3 ambient = uUseAmbientTexture != 0.0 ? texture(uAmbientTexture, vTexCoord0).rgb
                                           : uMaterial.ambient.rgb;
  vec3 diffuse = uUseDiffuse0Texture != 0.0 ? texture(uDiffuse0Texture, vTexCoord0).rgb
                                            : uMaterial.diffuse;
  if (uUseDiffuse1Texture != 0.0) {
    vec4 overlay = texture(uDiffuse1Texture, vTexCoord1);
    diffuse = mix(diffuse, overlay.rgb, overlay.a);
  }
  vec3 specular = uUseSpecularTexture != 0.0 ? texture(uSpecularTexture, vTexCoord0).rgb
                                             : uMaterial.specular;
  vec3 emissive = uUseEmissiveTexture != 0.0 ? texture(uEmissiveTexture, vTexCoord0).rgb
                                             : uMaterial.emission;
  float transparency = uMaterial.ambient.a;
  if (uUseTransparentTexture != 0.0) transparency *= texture(uTransparentTexture, vTexCoord0).r;

  vec3 rgb = ambient * ambientSum + diffuse * diffuseSum + specular * specularSum + emissive +
             extra;
  vec4 c = vec4(rgb, 1.0) * transparency;
  int fogMode = int(uFogParameter.param[3].w + 0.5);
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

}  // namespace dav
