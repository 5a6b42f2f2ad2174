#include "engine/effect/effectshaders.h"

#include <array>
#include <memory>

#include "engine/effect/texturesetting.h"
#include "engine/shaders/glslblocks.h"

namespace dav::effect {
namespace {

using glsl::kFog;
using glsl::kOverglowOutput;
using glsl::kVertexCommon;

constexpr ShaderSwitch kVertexSwitches[] = {{"FOG_ROW", 5}};
constexpr ShaderSwitch kFragmentSwitches[] = {{"FOG", 2}};

// --- Vertex stages ---------------------------------------------------------
// Effect vertices are in world space: the position goes through the
// view-projection only. The colour leaves premultiplied; the fog colour
// (rgb) and amount (a) are computed per vertex from the position.

constexpr char kVertexHead[] = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
layout(location = 3) out vec4 vColor;
void PassCommon() {
  gl_Position = ViewportTransform(uViewportFlipVertical, aPosition * uViewProj);
  vColor = vec4(aColor.rgb * aColor.a, aColor.a);
}
vec4 VertexFog() {
  vec3 colour;
  float amount;
  ComputeVertexFog(aPosition.xyz, colour, amount);
  return vec4(colour, amount);
}
)";

constexpr char kNoTextureVertex[] = R"(
layout(location = 8) out vec4 vFog;
void main() {
  PassCommon();
  vFog = VertexFog();
}
)";

constexpr char kDefaultVertex[] = R"(
layout(location = 8) in vec2 aTexCoord;
layout(location = 9) in vec2 aTexCoordNext;
layout(location = 10) in vec2 aTexAlpha;
layout(location = 8) out vec2 vTexCoord;
layout(location = 9) out vec2 vTexCoordNext;
layout(location = 10) out vec2 vTexAlpha;
layout(location = 11) out vec4 vFog;
void main() {
  PassCommon();
  vTexCoord = aTexCoord;
  vTexCoordNext = aTexCoordNext;
  vTexAlpha = aTexAlpha;
  vFog = VertexFog();
}
)";

constexpr char kCrossFadeVertex[] = R"(
layout(location = 8) in vec2 aTexCoord0;
layout(location = 9) in vec2 aTexCoord1;
layout(location = 10) in vec2 aCrossFadeAlpha;
layout(location = 8) out vec2 vTexCoord0;
layout(location = 9) out vec2 vTexCoord1;
layout(location = 10) out vec2 vCrossFadeAlpha;
layout(location = 11) out vec4 vFog;
void main() {
  PassCommon();
  vTexCoord0 = aTexCoord0;
  vTexCoord1 = aTexCoord1;
  vCrossFadeAlpha = aCrossFadeAlpha;
  vFog = VertexFog();
}
)";

constexpr char kTwoLayerVertex[] = R"(
layout(location = 8) in vec2 aTexCoord0;
layout(location = 9) in vec2 aTexCoord0Next;
layout(location = 10) in vec2 aTexAlpha0;
layout(location = 11) in vec2 aTexCoord1;
layout(location = 12) in vec2 aTexCoord1Next;
layout(location = 13) in vec2 aTexAlpha1;
layout(location = 8) out vec2 vTexCoord0;
layout(location = 9) out vec2 vTexCoord0Next;
layout(location = 10) out vec2 vTexAlpha0;
layout(location = 11) out vec2 vTexCoord1;
layout(location = 12) out vec2 vTexCoord1Next;
layout(location = 13) out vec2 vTexAlpha1;
layout(location = 14) out vec4 vFog;
void main() {
  PassCommon();
  vTexCoord0 = aTexCoord0;
  vTexCoord0Next = aTexCoord0Next;
  vTexAlpha0 = aTexAlpha0;
  vTexCoord1 = aTexCoord1;
  vTexCoord1Next = aTexCoord1Next;
  vTexAlpha1 = aTexAlpha1;
  vFog = VertexFog();
}
)";

// --- Fragment stages -------------------------------------------------------
// Each input piece defines Colour() (before fog); kFragmentMain fogs the
// premultiplied colour toward fog colour x alpha and writes both targets.

constexpr char kNoTextureInput[] = R"(
layout(location = 3) in vec4 vColor;
layout(location = 8) in vec4 vFog;
vec4 Colour() { return vColor; }
)";

constexpr char kDefaultInput[] = R"(
layout(location = 3) in vec4 vColor;
layout(location = 8) in vec2 vTexCoord;
layout(location = 9) in vec2 vTexCoordNext;
layout(location = 10) in vec2 vTexAlpha;
layout(location = 11) in vec4 vFog;
uniform sampler2D uAmbientTexture;
vec4 Colour() {
  vec4 t = texture(uAmbientTexture, vTexCoord) * vTexAlpha.x +
           texture(uAmbientTexture, vTexCoordNext) * vTexAlpha.y;
  return t * vColor;
}
)";

constexpr char kCrossFadeInput[] = R"(
layout(location = 3) in vec4 vColor;
layout(location = 8) in vec2 vTexCoord0;
layout(location = 9) in vec2 vTexCoord1;
layout(location = 10) in vec2 vCrossFadeAlpha;
layout(location = 11) in vec4 vFog;
uniform sampler2D uAmbientTexture;
vec4 Colour() {
  vec4 t = texture(uAmbientTexture, vTexCoord0) * vCrossFadeAlpha.x +
           texture(uAmbientTexture, vTexCoord1) * vCrossFadeAlpha.y;
  return t * vColor;
}
)";

// Two layers: T1 from uAmbientTexture, T2 from uDiffuseTexture, each a
// blend of its two animation frames; Combine(t1, t2, c) is the family's.
constexpr char kTwoLayerInput[] = R"(
layout(location = 3) in vec4 vColor;
layout(location = 8) in vec2 vTexCoord0;
layout(location = 9) in vec2 vTexCoord0Next;
layout(location = 10) in vec2 vTexAlpha0;
layout(location = 11) in vec2 vTexCoord1;
layout(location = 12) in vec2 vTexCoord1Next;
layout(location = 13) in vec2 vTexAlpha1;
layout(location = 14) in vec4 vFog;
uniform sampler2D uAmbientTexture;
uniform sampler2D uDiffuseTexture;
vec4 Combine(vec4 t1, vec4 t2, vec4 c);
vec4 Colour() {
  vec4 t1 = texture(uAmbientTexture, vTexCoord0) * vTexAlpha0.x +
            texture(uAmbientTexture, vTexCoord0Next) * vTexAlpha0.y;
  vec4 t2 = texture(uDiffuseTexture, vTexCoord1) * vTexAlpha1.x +
            texture(uDiffuseTexture, vTexCoord1Next) * vTexAlpha1.y;
  return Combine(t1, t2, vColor);
}
)";

constexpr char kAlphaCombine[] = R"(
vec4 Combine(vec4 t1, vec4 t2, vec4 c) {
  return vec4((t1.rgb * t2.a + t2.rgb * t1.a) * c.rgb, t1.a * t2.a * c.a);
}
)";
// The first layer gives colour only.
constexpr char kAddCombine[] = R"(
vec4 Combine(vec4 t1, vec4 t2, vec4 c) {
  return vec4((t1.rgb * t2.a + t2.rgb) * c.rgb, t2.a * c.a);
}
)";
constexpr char kSubCombine[] = R"(
vec4 Combine(vec4 t1, vec4 t2, vec4 c) {
  return vec4((t1.rgb * t2.a - t2.rgb * t1.a) * c.rgb, t1.a * t2.a * c.a);
}
)";
constexpr char kInvertCombine[] = R"(
vec4 Combine(vec4 t1, vec4 t2, vec4 c) {
  return vec4((t2.rgb * t1.a - t1.rgb * t2.a) * c.rgb, t1.a * t2.a * c.a);
}
)";
// T1 the source over T2 the destination.
constexpr char kAlphaCompositeCombine[] = R"(
vec4 Combine(vec4 t1, vec4 t2, vec4 c) {
  return vec4((t1.rgb + t2.rgb * (1.0 - t1.a)) * c.rgb, (t1.a + t2.a) * c.a);
}
)";
// The second layer's alpha cuts the first out.
constexpr char kAlphaStencilCombine[] = R"(
vec4 Combine(vec4 t1, vec4 t2, vec4 c) {
  float s = t2.a;
  return vec4(c.rgb * t1.rgb * s, c.a * t1.a * s);
}
)";

constexpr char kFragmentMain[] = R"(
void main() {
  vec4 colour = Colour();
#if FOG
  colour.rgb = mix(colour.rgb, vFog.rgb * colour.a, vFog.a);
#endif
  WriteOutput(colour);
}
)";

constexpr const char* kNoTextureVertexPieces[] = {kVertexCommon, kFog, kVertexHead,
                                                  kNoTextureVertex};
constexpr const char* kDefaultVertexPieces[] = {kVertexCommon, kFog, kVertexHead, kDefaultVertex};
constexpr const char* kCrossFadeVertexPieces[] = {kVertexCommon, kFog, kVertexHead,
                                                  kCrossFadeVertex};
constexpr const char* kTwoLayerVertexPieces[] = {kVertexCommon, kFog, kVertexHead, kTwoLayerVertex};

constexpr const char* kNoTextureFragmentPieces[] = {kOverglowOutput, kNoTextureInput,
                                                    kFragmentMain};
constexpr const char* kDefaultFragmentPieces[] = {kOverglowOutput, kDefaultInput, kFragmentMain};
constexpr const char* kCrossFadeFragmentPieces[] = {kOverglowOutput, kCrossFadeInput,
                                                    kFragmentMain};
constexpr const char* kAlphaFragmentPieces[] = {kOverglowOutput, kTwoLayerInput, kAlphaCombine,
                                                kFragmentMain};
constexpr const char* kAddFragmentPieces[] = {kOverglowOutput, kTwoLayerInput, kAddCombine,
                                              kFragmentMain};
constexpr const char* kSubFragmentPieces[] = {kOverglowOutput, kTwoLayerInput, kSubCombine,
                                              kFragmentMain};
constexpr const char* kInvertFragmentPieces[] = {kOverglowOutput, kTwoLayerInput, kInvertCombine,
                                                 kFragmentMain};
constexpr const char* kAlphaCompositeFragmentPieces[] = {kOverglowOutput, kTwoLayerInput,
                                                         kAlphaCompositeCombine, kFragmentMain};
constexpr const char* kAlphaStencilFragmentPieces[] = {kOverglowOutput, kTwoLayerInput,
                                                       kAlphaStencilCombine, kFragmentMain};

std::array<std::unique_ptr<BuiltinShader>, static_cast<std::size_t>(EffectShaderSlot::kCount)>&
Shaders() {
  static std::array<std::unique_ptr<BuiltinShader>,
                    static_cast<std::size_t>(EffectShaderSlot::kCount)>
      shaders;
  return shaders;
}

Shader* ProgramOf(EffectShaderSlot slot, uint8_t fogEnable, uint8_t fogMode) {
  return SelectFogProgram(GetEffectShader(slot), fogEnable, fogMode);
}

}  // namespace

#define DAV_EFFECT_SHADER(Class, vertexPieces, fragmentPieces) \
  Class::Class()                                               \
      : BuiltinShader(#Class, {vertexPieces, kVertexSwitches}, \
                      {fragmentPieces, kFragmentSwitches}) {   \
    SetVertexPlacement(VertexPlacement::kWorld);               \
  }
DAV_EFFECT_SHADER(EffectNoTextureShader, kNoTextureVertexPieces, kNoTextureFragmentPieces)
DAV_EFFECT_SHADER(EffectDefaultShader, kDefaultVertexPieces, kDefaultFragmentPieces)
DAV_EFFECT_SHADER(EffectAlphaShader, kTwoLayerVertexPieces, kAlphaFragmentPieces)
DAV_EFFECT_SHADER(EffectAddShader, kTwoLayerVertexPieces, kAddFragmentPieces)
DAV_EFFECT_SHADER(EffectSubShader, kTwoLayerVertexPieces, kSubFragmentPieces)
DAV_EFFECT_SHADER(EffectInvertShader, kTwoLayerVertexPieces, kInvertFragmentPieces)
DAV_EFFECT_SHADER(EffectCrossFadeShader, kCrossFadeVertexPieces, kCrossFadeFragmentPieces)
DAV_EFFECT_SHADER(EffectAlphaCompositeShader, kTwoLayerVertexPieces, kAlphaCompositeFragmentPieces)
DAV_EFFECT_SHADER(EffectAlphaStencilShader, kTwoLayerVertexPieces, kAlphaStencilFragmentPieces)
#undef DAV_EFFECT_SHADER

void CreateEffectShaders() {
  auto& s = Shaders();
  s[0] = std::make_unique<EffectNoTextureShader>();
  s[1] = std::make_unique<EffectDefaultShader>();
  s[2] = std::make_unique<EffectAlphaShader>();
  s[3] = std::make_unique<EffectAddShader>();
  s[4] = std::make_unique<EffectSubShader>();
  s[5] = std::make_unique<EffectInvertShader>();
  s[6] = std::make_unique<EffectCrossFadeShader>();
  s[7] = std::make_unique<EffectAlphaCompositeShader>();
  s[8] = std::make_unique<EffectAlphaStencilShader>();
}

void DestroyEffectShaders() {
  for (auto& shader : Shaders()) shader.reset();
}

BuiltinShader* GetEffectShader(EffectShaderSlot slot) {
  const auto index = static_cast<std::size_t>(slot);
  return index < Shaders().size() ? Shaders()[index].get() : nullptr;
}

uint32_t FogVertexVariant(uint8_t fogEnable, uint8_t fogMode) {
  return BuiltinShader::GetFogRow(fogEnable != 0, fogMode);
}

uint32_t FogFragmentVariant(uint8_t fogEnable) { return fogEnable != 0 ? 1u : 0u; }

Shader* SelectFogProgram(BuiltinShader* shader, uint8_t fogEnable, uint8_t fogMode) {
  if (shader == nullptr) return nullptr;
  return shader->GetShader(FogVertexVariant(fogEnable, fogMode), FogFragmentVariant(fogEnable));
}

Shader* GetNoTextureProgram(uint8_t e, uint8_t m) {
  return ProgramOf(EffectShaderSlot::kNoTexture, e, m);
}
Shader* GetDefaultProgram(uint8_t e, uint8_t m) {
  return ProgramOf(EffectShaderSlot::kDefault, e, m);
}
Shader* GetAlphaProgram(uint8_t e, uint8_t m) { return ProgramOf(EffectShaderSlot::kAlpha, e, m); }
Shader* GetAddProgram(uint8_t e, uint8_t m) { return ProgramOf(EffectShaderSlot::kAdd, e, m); }
Shader* GetSubProgram(uint8_t e, uint8_t m) { return ProgramOf(EffectShaderSlot::kSub, e, m); }
Shader* GetInvertProgram(uint8_t e, uint8_t m) {
  return ProgramOf(EffectShaderSlot::kInvert, e, m);
}
Shader* GetAlphaCompositeProgram(uint8_t e, uint8_t m) {
  return ProgramOf(EffectShaderSlot::kAlphaComposite, e, m);
}
Shader* GetAlphaStencilProgram(uint8_t e, uint8_t m) {
  return ProgramOf(EffectShaderSlot::kAlphaStencil, e, m);
}

EffectShaderSlot SlotForTextures(bool firstTexture, bool secondTexture, int32_t combineMode) {
  if (!firstTexture) return EffectShaderSlot::kNoTexture;
  if (!secondTexture) return EffectShaderSlot::kDefault;
  switch (combineMode) {
    case 1:
      return EffectShaderSlot::kAlpha;
    case 3:
      return EffectShaderSlot::kSub;
    case 4:
      return EffectShaderSlot::kInvert;
    case 7:
      return EffectShaderSlot::kAlphaComposite;
    case 8:
      return EffectShaderSlot::kAlphaStencil;
    default:
      return EffectShaderSlot::kAdd;
  }
}

EffectShaderSlot SlotForTextures(const TextureSetting& setting) {
  return SlotForTextures(!setting.m_layers.empty(), setting.m_layers.size() >= 2,
                         setting.m_combine_mode);
}

Shader* GetBatchProgram(const TextureSetting& setting, uint8_t fogEnable, uint8_t fogMode) {
  return ProgramOf(SlotForTextures(setting), fogEnable, fogMode);
}

}  // namespace dav::effect
