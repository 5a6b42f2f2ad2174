// The post-effect families: blurs, bright pass, vignetting, heat haze,
// wind streaks, blending and mask passes. (FXAA and SMAA are in
// antialiasshaders.cpp.)

#include "engine/shaders/postshaders.h"

#include <vector>

#include "engine/image/imagedecoder.h"
#include "engine/renderer/renderer.h"
#include "engine/shaders/glslblocks.h"
#include "engine/shaders/heathazenoise.h"

namespace dav {
namespace {

using glsl::kMaterial;
using glsl::kOverglowOutput;
using glsl::kPlainOutput;
using glsl::kVertexCommon;

// --- Vertex sources --------------------------------------------------------

// The seven tap coordinates and their weights come with the vertices.
constexpr char kGaussianBlurVertex[] = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aBlurWeight;
layout(location = 3) in vec4 aColor;
layout(location = 8) in vec2 aTexCoord0;
layout(location = 9) in vec2 aTexCoord1;
layout(location = 10) in vec2 aTexCoord2;
layout(location = 11) in vec2 aTexCoord3;
layout(location = 12) in vec2 aTexCoord4;
layout(location = 13) in vec2 aTexCoord5;
layout(location = 14) in vec2 aTexCoord6;
layout(location = 0) out vec4 vColor;
layout(location = 1) out vec4 vBlurWeight;
layout(location = 2) out vec2 vTaps[7];
void main() {
  gl_Position = ViewportTransform(uViewportFlipVertical, aPosition);
  vColor = aColor;
  vBlurWeight = aBlurWeight;
  vTaps[0] = aTexCoord0;
  vTaps[1] = aTexCoord1;
  vTaps[2] = aTexCoord2;
  vTaps[3] = aTexCoord3;
  vTaps[4] = aTexCoord4;
  vTaps[5] = aTexCoord5;
  vTaps[6] = aTexCoord6;
}
)";

constexpr char kHighBrightnessVertex[] = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 3) in vec4 aColor;
layout(location = 8) in vec2 aTexCoord;
layout(location = 9) in vec2 aThreshold;
layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vTexCoord0;
layout(location = 2) out float vThreshold;
void main() {
  gl_Position = ViewportTransform(uViewportFlipVertical, aPosition);
  vColor = aColor;
  vTexCoord0 = aTexCoord;
  vThreshold = aThreshold.x;
}
)";

// --- Fragment sources ------------------------------------------------------

constexpr char kPostIn[] = R"(
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord0;
)";

constexpr char kDownSampling2xFragment[] = R"(
uniform sampler2D uDiffuseTexture;
void main() {
  WriteOutput(texture(uDiffuseTexture, vTexCoord0 + vec2(0.0001, 0.0)));
}
)";

constexpr char kGaussianBlurFragment[] = R"(
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec4 vBlurWeight;
layout(location = 2) in vec2 vTaps[7];
uniform sampler2D uDiffuseTexture;
vec4 Tap(int i) { return texture(uDiffuseTexture, vTaps[i]); }
void main() {
  vec4 w = vBlurWeight;
  WriteOutput(w.x * Tap(0) + w.y * (Tap(1) + Tap(2)) + w.z * (Tap(3) + Tap(4)) +
              w.w * (Tap(5) + Tap(6)));
}
)";

// BLUR_SHAPE 0 blurred everywhere; 1 inside the circle, 2 outside it
// (around point with radius); 3 away from the line through point with
// slope gradient_tangent. A smoothness of 0 gives a hard border.
constexpr char kGaussianBlurFilterFragment[] = R"(
uniform sampler2D uDiffuseTexture;
uniform sampler2D uTransparentTexture;
struct GaussianBlurParameter {
  vec2 point;
  float radius;
  float smoothness;
  float gradient_tangent;
};
uniform GaussianBlurParameter uGaussianBlurParameter;
void main() {
  vec4 blurred = texture(uDiffuseTexture, vTexCoord0);
#if BLUR_SHAPE == 0
  WriteOutput(blurred);
#else
  vec4 sharp = texture(uTransparentTexture, vTexCoord0);
  vec2 uv = vTexCoord0;
  vec2 point = uGaussianBlurParameter.point;
  float radius = uGaussianBlurParameter.radius;
  float smoothness = uGaussianBlurParameter.smoothness;
#if BLUR_SHAPE == 3
  float m = uGaussianBlurParameter.gradient_tangent;
  float c = point.y - m * point.x;
  float len = abs(m * uv.x - uv.y + c) / sqrt(m * m + 1.0);
#else
  float len = distance(uv, point);
#endif
  float weight = smoothness == 0.0
      ? step(radius, len)
      : smoothstep(radius - smoothness, radius + smoothness, len);
#if BLUR_SHAPE == 1
  weight = 1.0 - weight;
#endif
  WriteOutput(mix(sharp, blurred, weight));
#endif
}
)";

constexpr char kHighBrightnessFragment[] = R"(
layout(location = 2) in float vThreshold;
uniform sampler2D uDiffuseTexture;
void main() {
  vec4 texel = texture(uDiffuseTexture, vTexCoord0);
  float luma = dot(vec3(0.299, 0.587, 0.114), texel.rgb);
  WriteOutput(texel * step(vThreshold, luma));
}
)";

// Five taps from the pixel towards the point, spaced by strength x the
// distance to the point. ANGULAR_MASK keeps the blur to the sector of
// blur_angle degrees starting at start_angle, with a soft border of
// smooth_angle degrees.
constexpr char kConcentratedBlurFragment[] = R"(
uniform sampler2D uDiffuseTexture;
struct ConcentratedBlurParameter {
  vec2 point;
  vec2 strength;
  float start_angle;
  float blur_angle;
  float smooth_angle;
};
uniform ConcentratedBlurParameter uConcentratedBlurParameter;
void main() {
  vec2 uv = vTexCoord0;
  vec2 d = uConcentratedBlurParameter.point - uv;
  vec2 offset = d * (uConcentratedBlurParameter.strength * length(d));
  vec4 centre = texture(uDiffuseTexture, uv);
  vec3 blurred = 0.306897 * centre.rgb +
                 0.268588 * texture(uDiffuseTexture, uv + offset).rgb +
                 0.205719 * texture(uDiffuseTexture, uv + 2.0 * offset).rgb +
                 0.137898 * texture(uDiffuseTexture, uv + 3.0 * offset).rgb +
                 0.080897 * texture(uDiffuseTexture, uv + 4.0 * offset).rgb;
#if ANGULAR_MASK
  float half_angle = uConcentratedBlurParameter.blur_angle * 0.5;
  float half_smooth = uConcentratedBlurParameter.smooth_angle * 0.5;
  float angle = degrees(atan(-d.y, d.x)) + uConcentratedBlurParameter.start_angle +
                half_angle + 90.0;
  angle = abs(mod(angle + 180.0, 360.0) - 180.0);
  float outside = uConcentratedBlurParameter.smooth_angle == 0.0
      ? step(half_angle, angle)
      : smoothstep(half_angle - half_smooth, half_angle + half_smooth, angle);
  blurred = mix(centre.rgb, blurred, 1.0 - outside);
#endif
  WriteOutput(vec4(blurred, centre.a));
}
)";

// VIGNETTE_MODE as in postshaders.h. The ellipse has half axes a and b
// (a2 = a^2, b2 = b^2, ab = a b) around point; outside it the effect
// grows over `smoothness` (in texture coordinates) from the ellipse.
constexpr char kVignettingFragment[] = R"(
uniform sampler2D uDiffuseTexture;
struct VignettingParameter {
  vec2 point;
  float a2;
  float b2;
  float ab;
  vec3 color;
  float smoothness;
};
uniform VignettingParameter uVignettingParameter;
void main() {
  vec4 texel = texture(uDiffuseTexture, vTexCoord0);
#if VIGNETTE_MODE == 5
  WriteOutput(texel);
#else
  vec2 uv = vTexCoord0;
  vec2 point = uVignettingParameter.point;
  float a2 = uVignettingParameter.a2;
  float b2 = uVignettingParameter.b2;
  vec3 colour = uVignettingParameter.color;
  vec2 d = uv - point;
  float outside = step(1.0, d.x * d.x / a2 + d.y * d.y / b2);
  // Inside the ellipse the texel stays (this also keeps the centre, where
  // the ray below has no direction, out of the arithmetic).
  if (outside == 0.0) {
    WriteOutput(texel);
    return;
  }
  // Where the ray from the centre through uv leaves the ellipse.
  vec2 i1 = point + (uVignettingParameter.ab / sqrt(a2 * d.y * d.y + b2 * d.x * d.x)) * d;
  float smoothness = uVignettingParameter.smoothness;
  float dis = smoothness > 0.0 ? min(length(i1 - uv), length(-i1 - uv)) * outside / smoothness
                               : outside;
  float alpha = smoothstep(0.0, 1.0, min(dis, 1.0));
  vec3 rgb = texel.rgb;
#if VIGNETTE_MODE == 0
  vec3 blended = alpha * colour + (1.0 - alpha) * rgb;
#elif VIGNETTE_MODE == 2
  vec3 blended = rgb + alpha * colour;
#elif VIGNETTE_MODE == 3
  vec3 blended = rgb - alpha * colour;
#else
  vec3 blended = rgb * colour * (1.0 - alpha);
#endif
  WriteOutput(vec4(mix(rgb, blended, outside), texel.a));
#endif
}
)";

constexpr char kHeatHazeFragment[] = R"(
uniform sampler2D uDiffuseTexture;
uniform sampler2D uAmbientTexture;
uniform vec2 uUVScale;
uniform vec2 uUVOffset;
void main() {
  vec2 noiseCoord = vTexCoord0 * uUVScale.x + uUVOffset;
  vec2 distortion = texture(uDiffuseTexture, noiseCoord).xy - 0.5;
  WriteOutput(texture(uAmbientTexture, vTexCoord0 + distortion * uUVScale.y));
}
)";

constexpr char kWindBlur1Fragment[] = R"(
uniform sampler2D uDiffuseTexture;
uniform vec2 uUVScale;
float Rand(vec2 v) { return fract(sin(dot(v, vec2(12.9898, 78.233))) * 43758.5453); }
void main() {
  vec2 uv = vTexCoord0;
  float row = Rand(vec2(0.0, uv.y));
  float keep = step(1.0 - uUVScale.x, Rand(uv));
  WriteOutput(keep * row * row * row * texture(uDiffuseTexture, uv));
}
)";

constexpr char kWindBlur2Fragment[] = R"(
uniform sampler2D uDiffuseTexture;
void main() {
  WriteOutput(texture(uDiffuseTexture, vTexCoord0) * uMaterial.ambient);
}
)";

constexpr char kTextureBlendFragment[] = R"(
uniform sampler2D uDiffuseTexture;
uniform sampler2D uAmbientTexture;
void main() {
  vec4 primary = texture(uDiffuseTexture, vTexCoord0);
  vec4 secondary = texture(uAmbientTexture, vTexCoord0);
  float a = vColor.a;
  WriteOutput(primary * (1.0 - a) + secondary * a * primary.a);
}
)";

constexpr char kCopyAlphaToRgbFragment[] = R"(
uniform sampler2D uDiffuseTexture;
void main() {
  WriteOutput(vec4(texture(uDiffuseTexture, vTexCoord0).a));
}
)";

// uUVOffset.x: the reach n in texels (both axes use it); uUVScale: the
// size of one texel step in x and y.
constexpr char kFattenFragment[] = R"(
uniform sampler2D uDiffuseTexture;
uniform vec2 uUVScale;
uniform vec2 uUVOffset;
void main() {
  float reach = uUVOffset.x;
  int first = -int(reach);
  for (int y = first; float(y) <= reach; ++y) {
    for (int x = first; float(x) <= reach; ++x) {
      vec2 uv = vTexCoord0 + vec2(float(x) * uUVScale.x, float(y) * uUVScale.y);
      if (texture(uDiffuseTexture, uv).a > 0.0) {
        WriteOutput(vec4(1.0));
        return;
      }
    }
  }
  WriteOutput(vec4(0.0));
}
)";

constexpr char kOverglowFilterFragment[] = R"(
uniform sampler2D uDiffuseTexture;
uniform sampler2D uTransparentTexture;
void main() {
  vec4 c = texture(uDiffuseTexture, vTexCoord0);
  float mask = texture(uTransparentTexture, vTexCoord0).a;
  c.rgb += vColor.rgb * c.a * mask;
  WriteOutput(c);
}
)";

// --- Piece lists -----------------------------------------------------------

constexpr const char* kPostVertexPieces[] = {kVertexCommon, glsl::kScreenVertex};
constexpr const char* kGaussianBlurVertexPieces[] = {kVertexCommon, kGaussianBlurVertex};
constexpr const char* kHighBrightnessVertexPieces[] = {kVertexCommon, kHighBrightnessVertex};

template <const char* Body>
constexpr const char* kPlainPieces[] = {kPlainOutput, kPostIn, Body};

constexpr const char* kGaussianBlurFragmentPieces[] = {kPlainOutput, kGaussianBlurFragment};
constexpr const char* kHighBrightnessFragmentPieces[] = {kPlainOutput, kPostIn,
                                                         kHighBrightnessFragment};
constexpr const char* kWindBlur2FragmentPieces[] = {kMaterial, kPlainOutput, kPostIn,
                                                    kWindBlur2Fragment};
constexpr const char* kTextureBlendFragmentPieces[] = {kOverglowOutput, kPostIn,
                                                       kTextureBlendFragment};

constexpr ShaderSwitch kBlurShapeSwitches[] = {{"BLUR_SHAPE", 4}};
constexpr ShaderSwitch kAngularMaskSwitches[] = {{"ANGULAR_MASK", 2}};
constexpr ShaderSwitch kVignetteModeSwitches[] = {{"VIGNETTE_MODE", 6}};

constexpr ShaderStageSources kPostVertexStage{kPostVertexPieces, {}};

// The noise image decoded into a device texture; an empty handle when it
// cannot be (no render device, or the device refuses the format).
void LoadNoiseTexture(Texture* texture) {
  const std::vector<uint8_t>& image = GetHeatHazeNoiseImage();
  std::unique_ptr<DecoderBase> decoder = CreateDecoder(".dds");
  if (!decoder) return;
  decoder->Attach(image.data(), static_cast<uint32_t>(image.size()));
  decoder->Decode(texture, 0);
}

}  // namespace

DownSampling2xShader::DownSampling2xShader()
    : BuiltinShader("DownSampling2xShader", kPostVertexStage,
                    {kPlainPieces<kDownSampling2xFragment>, {}}) {}

GaussianBlurShader::GaussianBlurShader()
    : BuiltinShader("GaussianBlurShader", {kGaussianBlurVertexPieces, {}},
                    {kGaussianBlurFragmentPieces, {}}) {}

GaussianBlurFilterShader::GaussianBlurFilterShader()
    : BuiltinShader("GaussianBlurFilterShader", kPostVertexStage,
                    {kPlainPieces<kGaussianBlurFilterFragment>, kBlurShapeSwitches}) {}

HighBrightnessFilterShader::HighBrightnessFilterShader()
    : BuiltinShader("HighBrightnessFilterShader", {kHighBrightnessVertexPieces, {}},
                    {kHighBrightnessFragmentPieces, {}}) {}

ConcentratedBlurShader::ConcentratedBlurShader()
    : BuiltinShader("ConcentratedBlurShader", kPostVertexStage,
                    {kPlainPieces<kConcentratedBlurFragment>, kAngularMaskSwitches}) {}

HeatHazeShader::HeatHazeShader()
    : BuiltinShader("HeatHazeShader", kPostVertexStage, {kPlainPieces<kHeatHazeFragment>, {}}) {}

Texture* HeatHazeShader::GetTexture(uint32_t index) {
  if (index != 0) return nullptr;
  if (!noiseMade_ && Renderer::GetInstance()) {
    noiseMade_ = true;
    LoadNoiseTexture(&noise_);
  }
  return &noise_;
}

VignettingShader::VignettingShader()
    : BuiltinShader("VignettingShader", kPostVertexStage,
                    {kPlainPieces<kVignettingFragment>, kVignetteModeSwitches}) {}

WindBlur1Shader::WindBlur1Shader()
    : BuiltinShader("WindBlur1Shader", kPostVertexStage, {kPlainPieces<kWindBlur1Fragment>, {}}) {}

WindBlur2Shader::WindBlur2Shader()
    : BuiltinShader("WindBlur2Shader", kPostVertexStage, {kWindBlur2FragmentPieces, {}}) {}

TextureBlendShader::TextureBlendShader()
    : BuiltinShader("TextureBlendShader", kPostVertexStage, {kTextureBlendFragmentPieces, {}}) {}

CopyAlphaToRgbShader::CopyAlphaToRgbShader()
    : BuiltinShader("CopyAlphaToRgbShader", kPostVertexStage,
                    {kPlainPieces<kCopyAlphaToRgbFragment>, {}}) {}

FattenShader::FattenShader()
    : BuiltinShader("FattenShader", kPostVertexStage, {kPlainPieces<kFattenFragment>, {}}) {}

OverglowFilterShader::OverglowFilterShader()
    : BuiltinShader("OverglowFilterShader", kPostVertexStage,
                    {kPlainPieces<kOverglowFilterFragment>, {}}) {}

}  // namespace dav
