// The families that draw unlit scene and screen objects: plain colours,
// vertex colours, textures, palettes, video planes, sprite animation and
// the debug UI.

#include "engine/shaders/builtinshaders.h"
#include "engine/shaders/glslblocks.h"

namespace dav {
namespace {

using glsl::kColorOps;
using glsl::kFog;
using glsl::kMaterial;
using glsl::kOverglowOutput;
using glsl::kPlainOutput;
using glsl::kScreenVertex;
using glsl::kVertexCommon;

// --- Switch sets -----------------------------------------------------------

constexpr ShaderSwitch kFogRowSwitches[] = {{"FOG_ROW", 5}};
constexpr ShaderSwitch kColorMatrixAlphaTestSwitches[] = {{"COLOR_MATRIX", 2}, {"ALPHA_TEST", 2}};
constexpr ShaderSwitch kModeMatrixAlphaTestSwitches[] = {
    {"COLOR_MODE", 6}, {"COLOR_MATRIX", 2}, {"ALPHA_TEST", 2}};

// --- Vertex sources --------------------------------------------------------

// The position through the model and view-projection matrices; LINE_OFFSET
// moves the world position by half a pixel.
constexpr char kWorldVertex[] = R"(
layout(location = 0) in vec4 aPosition;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() {
  vec4 world = aPosition * uModel;
#ifdef LINE_OFFSET
  world.xy += vec2(0.5, -0.5);
#endif
  gl_Position = ViewportTransform(uViewportFlipVertical, world * uViewProj);
}
)";
constexpr char kLineOffset[] = "#define LINE_OFFSET 1\n";

constexpr char kVertexColorVertex[] = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 3) in vec4 aColor;
uniform mat4 uModelViewProj;
layout(location = 0) out vec4 vColor;
void main() {
  gl_Position = ViewportTransform(uViewportFlipVertical, aPosition * uModelViewProj);
  vColor = aColor;
}
)";

// Textured objects: two coordinate sets from the one input, the vertex
// colour and the fog of FOG_ROW (0 none, 1 linear, 2 exponential,
// 3 exponential squared, 4 linear through the middle point).
constexpr char kTexturedVertex[] = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 3) in vec4 aColor;
layout(location = 8) in vec2 aTexCoord;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec2 uUVScale;
uniform vec2 uUVOffset;
uniform vec2 uUVScale2;
uniform vec2 uUVOffset2;
layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vTexCoord0;
layout(location = 2) out vec2 vTexCoord1;
layout(location = 3) out vec3 vFogColor;
layout(location = 4) out float vFogFactor;
void main() {
  vec4 world = aPosition * uModel;
  gl_Position = ViewportTransform(uViewportFlipVertical, world * uViewProj);
  vColor = aColor;
  vTexCoord0 = aTexCoord * uUVScale + uUVOffset;
  vTexCoord1 = aTexCoord * uUVScale2 + uUVOffset2;
  ComputeVertexFog(world.xyz, vFogColor, vFogFactor);
}
)";

// Sprite animation: the vertex colour un-premultiplied, the mixing rate
// from the second coordinate set.
constexpr char kSsaVertex[] = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 3) in vec4 aColor;
layout(location = 8) in vec2 aTexCoord;
layout(location = 9) in vec2 aTexCoord1;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec2 uUVScale;
uniform vec2 uUVOffset;
layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vTexCoord0;
layout(location = 2) out vec2 vTexCoord1;
layout(location = 3) out vec3 vFogColor;
layout(location = 4) out float vFogFactor;
void main() {
  vec4 world = aPosition * uModel;
  gl_Position = ViewportTransform(uViewportFlipVertical, world * uViewProj);
  vColor = aColor.a > 0.0 ? vec4(aColor.rgb / aColor.a, aColor.a) : aColor;
  vTexCoord0 = aTexCoord * uUVScale + uUVOffset;
  vTexCoord1 = aTexCoord1;
  ComputeVertexFog(world.xyz, vFogColor, vFogFactor);
}
)";

// The debug UI: y points down in its vertices; the colour is four bytes
// r, g, b, a from the low byte up.
constexpr char kImguiVertex[] = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 6) in uint aPackedColor;
layout(location = 8) in vec2 aTexCoord;
uniform mat4 uModel;
uniform mat4 uViewProj;
layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vTexCoord0;
void main() {
  vec4 position = vec4(aPosition.x, -aPosition.y, aPosition.z, aPosition.w);
  gl_Position = ViewportTransform(uViewportFlipVertical, position * uModel * uViewProj);
  vColor = vec4(float(aPackedColor & 0xFFu), float((aPackedColor >> 8) & 0xFFu),
                float((aPackedColor >> 16) & 0xFFu), float((aPackedColor >> 24) & 0xFFu)) / 255.0;
  vTexCoord0 = aTexCoord;
}
)";

// --- Fragment sources ------------------------------------------------------

constexpr char kVaryingsIn[] = R"(
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord0;
layout(location = 2) in vec2 vTexCoord1;
layout(location = 3) in vec3 vFogColor;
layout(location = 4) in float vFogFactor;
)";

constexpr char kClearFragment[] = R"(
void main() {
  WriteOutput(uMaterial.ambient);
}
)";

constexpr char kSimpleFragment[] = R"(
void main() {
  WriteOutput(ApplyColorMatrix(uMaterial.ambient));
}
)";

constexpr char kVertexColorFragment[] = R"(
void main() {
  WriteOutput(ApplyColorMatrix(vColor * uMaterial.ambient));
}
)";

constexpr char kTextureFragment[] = R"(
uniform sampler2D uDiffuseTexture;
void main() {
  vec4 c = texture(uDiffuseTexture, vTexCoord0);
#if MATERIAL_TINT
  c = uMaterial.ambient * c;
#endif
  c = BlendVertexColor(c, vColor);
#if FOG
  c = ApplyFog(c, vFogColor, vFogFactor);
#endif
  WriteOutput(ApplyColorMatrix(c));
}
)";

// TRANSPARENCY 0 none, 1 times the transparency texture's alpha, 2 times
// one minus it.
constexpr char kFullScreenQuadFragment[] = R"(
uniform sampler2D uDiffuseTexture;
uniform sampler2D uTransparentTexture;
void main() {
  vec4 c = texture(uDiffuseTexture, vTexCoord0);
#if TRANSPARENCY == 1
  c *= texture(uTransparentTexture, vTexCoord0).a;
#elif TRANSPARENCY == 2
  c *= 1.0 - texture(uTransparentTexture, vTexCoord0).a;
#endif
#if MATERIAL_TINT
  c = uMaterial.ambient * c;
#endif
  c = BlendVertexColor(c, vColor);
  WriteOutput(ApplyColorMatrix(c));
}
)";

constexpr char kAlphaTextureFragment[] = R"(
uniform sampler2D uDiffuseTexture;
uniform sampler2D uTransparentTexture;
void main() {
  vec4 c = texture(uDiffuseTexture, vTexCoord0) * texture(uTransparentTexture, vTexCoord1).r;
  c = uMaterial.ambient * c;
  c = BlendVertexColor(c, vColor);
  WriteOutput(ApplyColorMatrix(c));
}
)";

// The red channel of the index texture scaled to the palette's colour
// count picks the palette texel.
constexpr char kIndexedTextureFragment[] = R"(
uniform sampler2D uDiffuseTexture;
uniform sampler2D uPaletteTexture;
uniform float uPaletteColorNumber;
void main() {
  float index = texture(uDiffuseTexture, vTexCoord0).r * (256.0 / uPaletteColorNumber);
  vec4 c = texture(uPaletteTexture, vec2((index * 255.0 + 0.5) / 256.0, 0.0));
  c = uMaterial.ambient * c;
  c = BlendVertexColor(c, vColor);
  WriteOutput(ApplyColorMatrix(c));
}
)";

// Video planes in studio range to RGB (BT.601); THREE_PLANES selects
// separate U and V planes over one interleaved UV plane; TRANSPARENT takes
// the alpha plane's red channel as the coverage.
constexpr char kYuvFragment[] = R"(
uniform sampler2D uYuvYTexture;
#if THREE_PLANES
uniform sampler2D uYuvUTexture;
uniform sampler2D uYuvVTexture;
#else
uniform sampler2D uYuvUVTexture;
#endif
uniform sampler2D uTransparentTexture;
void main() {
  float y = texture(uYuvYTexture, vTexCoord0).r;
#if THREE_PLANES
  float u = texture(uYuvUTexture, vTexCoord0).r;
  float v = texture(uYuvVTexture, vTexCoord0).r;
#else
  vec2 uv = texture(uYuvUVTexture, vTexCoord0).rg;
  float u = uv.x;
  float v = uv.y;
#endif
  vec3 yuv = vec3(y, u, v) - vec3(16.0 / 255.0, 128.0 / 255.0, 128.0 / 255.0);
  float luma = 255.0 / 219.0 * yuv.x;
  float chroma = 255.0 / 224.0;
  vec3 rgb = vec3(luma + 1.402 * chroma * yuv.z,
                  luma - 0.344 * chroma * yuv.y - 0.714 * chroma * yuv.z,
                  luma + 1.772 * chroma * yuv.y);
#if TRANSPARENT
  float alpha = texture(uTransparentTexture, vTexCoord0).r;
#else
  float alpha = 1.0;
#endif
  // Premultiplied like every other drawer colour: the 2-D blend adds the
  // source colour as it is, so a transparent texel must bring none.
  vec4 c = uMaterial.ambient * vec4(rgb * alpha, alpha);
  c = BlendVertexColor(c, vColor);
  WriteOutput(ApplyColorMatrix(c));
}
)";
constexpr char kThreePlanes[] = "#define THREE_PLANES 1\n";
constexpr char kTwoPlanes[] = "#define THREE_PLANES 0\n";

// SSA_MODE 0 mix towards the vertex colour, 1 towards the texture times it,
// 2 add it, 3 subtract it, each by the rate; both colours un-premultiplied
// while mixing.
constexpr char kSsaFragment[] = R"(
uniform sampler2D uDiffuseTexture;
void main() {
  vec4 t = texture(uDiffuseTexture, vTexCoord0);
  if (t.a > 0.0) t.rgb /= t.a;
  vec4 vc = vColor;
  float rate = vTexCoord1.x;
#if SSA_MODE == 0
  t.rgb = t.rgb * (1.0 - rate) + vc.rgb * rate;
#elif SSA_MODE == 1
  t.rgb = t.rgb * (1.0 - rate) + t.rgb * vc.rgb * rate;
#elif SSA_MODE == 2
  t.rgb = t.rgb + vc.rgb * rate;
#else
  t.rgb = t.rgb - vc.rgb * rate;
#endif
  float alpha = t.a * vc.a;
  vec4 c = vec4(t.rgb * alpha, alpha) * uMaterial.ambient;
#if FOG
  c = ApplyFog(c, vFogColor, vFogFactor);
#endif
  WriteOutput(ApplyColorMatrix(c));
}
)";

// One colour target only. ALPHA_TEXTURE: the texture's red channel is the
// coverage.
constexpr char kImguiFragment[] = R"(
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord0;
layout(location = 0) out vec4 oColor;
uniform sampler2D uDiffuseTexture;
void main() {
  vec4 t = texture(uDiffuseTexture, vTexCoord0);
#if ALPHA_TEXTURE
  oColor = vec4(t.rgb * vColor.rgb * vColor.a, t.r * vColor.a);
#else
  oColor = t * vColor;
#endif
}
)";

// --- Piece lists -----------------------------------------------------------

constexpr const char* kScreenVertexPieces[] = {kVertexCommon, kScreenVertex};
constexpr const char* kWorldVertexPieces[] = {kVertexCommon, kWorldVertex};
constexpr const char* kLineVertexPieces[] = {kLineOffset, kVertexCommon, kWorldVertex};
constexpr const char* kVertexColorVertexPieces[] = {kVertexCommon, kVertexColorVertex};
constexpr const char* kTexturedVertexPieces[] = {kVertexCommon, kFog, kTexturedVertex};
constexpr const char* kSsaVertexPieces[] = {kVertexCommon, kFog, kSsaVertex};
constexpr const char* kImguiVertexPieces[] = {kVertexCommon, kImguiVertex};

constexpr const char* kClearFragmentPieces[] = {kMaterial, kPlainOutput, kClearFragment};
constexpr const char* kSimpleFragmentPieces[] = {kMaterial, kColorOps, kPlainOutput,
                                                 kSimpleFragment};
constexpr const char* kVertexColorFragmentPieces[] = {kMaterial, kColorOps, kOverglowOutput,
                                                      kVaryingsIn, kVertexColorFragment};
constexpr const char* kTextureFragmentPieces[] = {kMaterial,       kColorOps,   kFog,
                                                  kOverglowOutput, kVaryingsIn, kTextureFragment};
constexpr const char* kFullScreenQuadFragmentPieces[] = {kMaterial, kColorOps, kPlainOutput,
                                                         kVaryingsIn, kFullScreenQuadFragment};
constexpr const char* kAlphaTextureFragmentPieces[] = {kMaterial, kColorOps, kOverglowOutput,
                                                       kVaryingsIn, kAlphaTextureFragment};
constexpr const char* kIndexedTextureFragmentPieces[] = {kMaterial, kColorOps, kOverglowOutput,
                                                         kVaryingsIn, kIndexedTextureFragment};
constexpr const char* kYuv2FragmentPieces[] = {kTwoPlanes,   kMaterial,   kColorOps,
                                               kPlainOutput, kVaryingsIn, kYuvFragment};
constexpr const char* kYuv3FragmentPieces[] = {kThreePlanes,    kMaterial,   kColorOps,
                                               kOverglowOutput, kVaryingsIn, kYuvFragment};
constexpr const char* kSsaFragmentPieces[] = {kMaterial,       kColorOps,   kFog,
                                              kOverglowOutput, kVaryingsIn, kSsaFragment};
constexpr const char* kImguiFragmentPieces[] = {kImguiFragment};

constexpr ShaderSwitch kFullScreenQuadSwitches[] = {
    {"TRANSPARENCY", 3}, {"COLOR_MODE", 6}, {"COLOR_MATRIX", 2}, {"MATERIAL_TINT", 2}};
constexpr ShaderSwitch kTextureSwitches[] = {
    {"MATERIAL_TINT", 2}, {"FOG", 2}, {"COLOR_MODE", 6}, {"COLOR_MATRIX", 2}, {"ALPHA_TEST", 2}};
constexpr ShaderSwitch kYuvSwitches[] = {
    {"TRANSPARENT", 2}, {"COLOR_MODE", 6}, {"COLOR_MATRIX", 2}, {"ALPHA_TEST", 2}};
constexpr ShaderSwitch kSsaSwitches[] = {
    {"SSA_MODE", 4}, {"FOG", 2}, {"COLOR_MATRIX", 2}, {"ALPHA_TEST", 2}};
constexpr ShaderSwitch kImguiSwitches[] = {{"ALPHA_TEXTURE", 2}};

}  // namespace

ClearShader::ClearShader()
    : BuiltinShader("ClearShader", {kScreenVertexPieces, {}}, {kClearFragmentPieces, {}}) {
  SetVertexPlacement(VertexPlacement::kClip);
}

FullScreenQuadShader::FullScreenQuadShader()
    : BuiltinShader("FullScreenQuadShader", {kScreenVertexPieces, {}},
                    {kFullScreenQuadFragmentPieces, kFullScreenQuadSwitches}) {
  SetVertexPlacement(VertexPlacement::kClip);
}

FullScreenRectShader::FullScreenRectShader()
    : BuiltinShader("FullScreenRectShader", {kScreenVertexPieces, {}},
                    {kVertexColorFragmentPieces, kColorMatrixAlphaTestSwitches}) {
  SetVertexPlacement(VertexPlacement::kClip);
}

AlphaTextureShader::AlphaTextureShader()
    : BuiltinShader("AlphaTextureShader", {kTexturedVertexPieces, kFogRowSwitches},
                    {kAlphaTextureFragmentPieces, kModeMatrixAlphaTestSwitches}) {
  SetVertexPlacement(VertexPlacement::kWorld);
}

IndexedTextureShader::IndexedTextureShader()
    : BuiltinShader("IndexedTextureShader", {kTexturedVertexPieces, kFogRowSwitches},
                    {kIndexedTextureFragmentPieces, kModeMatrixAlphaTestSwitches}) {
  SetVertexPlacement(VertexPlacement::kWorld);
}

SimpleShader::SimpleShader()
    : BuiltinShader("SimpleShader", {kWorldVertexPieces, {}},
                    {kSimpleFragmentPieces, kColorMatrixAlphaTestSwitches}) {
  SetVertexPlacement(VertexPlacement::kWorld);
}

TextureShader::TextureShader()
    : BuiltinShader("TextureShader", {kTexturedVertexPieces, kFogRowSwitches},
                    {kTextureFragmentPieces, kTextureSwitches}) {
  SetVertexPlacement(VertexPlacement::kWorld);
}

VertexColorShader::VertexColorShader()
    : BuiltinShader("VertexColorShader", {kVertexColorVertexPieces, {}},
                    {kVertexColorFragmentPieces, kColorMatrixAlphaTestSwitches}) {
  SetVertexPlacement(VertexPlacement::kWorld);
}

LineShader::LineShader()
    : BuiltinShader("LineShader", {kLineVertexPieces, {}},
                    {kSimpleFragmentPieces, kColorMatrixAlphaTestSwitches}) {
  SetVertexPlacement(VertexPlacement::kWorldHalfPixel);
}

Y_UV420P2Shader::Y_UV420P2Shader()
    : BuiltinShader("Y_UV420P2Shader", {kTexturedVertexPieces, kFogRowSwitches},
                    {kYuv2FragmentPieces, kYuvSwitches}) {
  SetVertexPlacement(VertexPlacement::kWorld);
}

Y_U_V420P3Shader::Y_U_V420P3Shader()
    : BuiltinShader("Y_U_V420P3Shader", {kTexturedVertexPieces, kFogRowSwitches},
                    {kYuv3FragmentPieces, kYuvSwitches}) {
  SetVertexPlacement(VertexPlacement::kWorld);
}

SsaShader::SsaShader()
    : BuiltinShader("SsaShader", {kSsaVertexPieces, kFogRowSwitches},
                    {kSsaFragmentPieces, kSsaSwitches}) {
  SetVertexPlacement(VertexPlacement::kWorld);
}

ImguiShader::ImguiShader()
    : BuiltinShader("ImguiShader", {kImguiVertexPieces, {}},
                    {kImguiFragmentPieces, kImguiSwitches}) {}

}  // namespace dav
