#pragma once
// GLSL building blocks shared by the built-in shader families. Each is a
// piece of source placed after a family's "#define" lines (see
// builtinshader.h); a block that depends on a switch reads its macro and
// falls back to a neutral default when the family has no such switch.
//
// Conventions of every built-in source:
//  - points are row vectors multiplied by matrices on the right; engine
//    matrices are uploaded transposed, so "p * uModel" is the engine's
//    p x M;
//  - colours are premultiplied by their alpha;
//  - a fragment source writes two colour targets: location 0 the colour,
//    location 1 the overglow mask.

namespace dav::glsl {

// Vertex stage: gl_PerVertex and ViewportTransform(flag, position), which
// negates y while the flag is not 0 (drawing into a frame buffer).
inline constexpr char kVertexCommon[] = R"(
out gl_PerVertex {
  vec4 gl_Position;
};
uniform float uViewportFlipVertical;
vec4 ViewportTransform(float flip, vec4 position) {
  if (flip != 0.0) position.y = -position.y;
  return position;
}
)";

// Fragment outputs. WriteOutput(colour) writes the colour to target 0 and
// the overglow mask to target 1: kOverglowOutput writes the colour when
// uOverglowEnable is not 0, else black with alpha 1 where the colour is
// fully opaque and 0 elsewhere; kPlainOutput writes (0,0,0,0).
// Screen-space vertices: the position as it is (flipped for off-screen
// targets), colour and one coordinate set passed on.
inline constexpr char kScreenVertex[] = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 3) in vec4 aColor;
layout(location = 8) in vec2 aTexCoord;
layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vTexCoord0;
void main() {
  gl_Position = ViewportTransform(uViewportFlipVertical, aPosition);
  vColor = aColor;
  vTexCoord0 = aTexCoord;
}
)";

inline constexpr char kOverglowOutput[] = R"(
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oOverglow;
uniform float uOverglowEnable;
#ifndef OVERGLOW_ON
#define OVERGLOW_ON (uOverglowEnable != 0.0)
#endif
void WriteOutput(vec4 colour) {
  oColor = colour;
  if (OVERGLOW_ON) {
    oOverglow = colour;
  } else {
    oOverglow = vec4(0.0, 0.0, 0.0, colour.a == 1.0 ? 1.0 : 0.0);
  }
}
)";

inline constexpr char kPlainOutput[] = R"(
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oOverglow;
void WriteOutput(vec4 colour) {
  oColor = colour;
  oOverglow = vec4(0.0);
}
)";

// The material uniform block (uMaterial).
inline constexpr char kMaterial[] = R"(
struct MaterialParameter {
  vec3 emission;
  vec4 ambient;
  vec3 diffuse;
  vec3 specular;
  float shininess;
};
uniform MaterialParameter uMaterial;
)";

// Fragment stage: BlendVertexColor(c, vc) by COLOR_MODE (0 to 5, 5 when
// undefined) and ApplyColorMatrix(c) by COLOR_MATRIX (c x uColorMatrix
// when 1, unchanged when 0 or undefined).
inline constexpr char kColorOps[] = R"(
#ifndef COLOR_MODE
#define COLOR_MODE 5
#endif
#ifndef COLOR_MATRIX
#define COLOR_MATRIX 0
#endif
// Vertex colour vc over colour c, both premultiplied.
vec4 BlendVertexColor(vec4 c, vec4 vc) {
#if COLOR_MODE == 0
  c.rgb = c.a * vc.rgb + (1.0 - vc.a) * c.rgb;
#elif COLOR_MODE == 1
  c.rgb = c.rgb * vc.rgb;
#elif COLOR_MODE == 2
  c.rgb = c.rgb + c.a * vc.rgb;
#elif COLOR_MODE == 3
  c.rgb = c.rgb - c.a * vc.rgb;
#elif COLOR_MODE == 4
  c = c * vc;
#endif
  return c;
}
#if COLOR_MATRIX
uniform mat4 uColorMatrix;
vec4 ApplyColorMatrix(vec4 c) { return c * uColorMatrix; }
#else
vec4 ApplyColorMatrix(vec4 c) { return c; }
#endif
)";

// uFogParameter.param columns: 0 end colour and density; 1 start, end,
// start density, end density; 2 start colour and whether the fog has its
// own position; 3 the position distances are measured from and the mode.
// Either stage: uFogParameter, ComputeFog(mode, position, colour, factor)
// for modes 1 linear, 2 exponential, 3 exponential squared, 4 linear
// through the middle point (0: no fog), ComputeVertexFog for the
// variant's FOG_ROW, and ApplyFog(c, colour, factor).
inline constexpr char kFog[] = R"(
struct FogParameter {
  mat4 param;
  vec3 middle_color;
  float middle;
  float middle_density;
};
uniform FogParameter uFogParameter;
// (t - a) / (b - a) clamped to 0..1; a step at a when the range is empty.
float FogRamp(float a, float b, float t) {
  return b != a ? clamp((t - a) / (b - a), 0.0, 1.0) : step(a, t);
}
void ComputeFog(int mode, vec3 position, out vec3 colour, out float factor) {
  mat4 p = uFogParameter.param;
  vec3 endColour = p[0].rgb;
  float density = p[0].a;
  float start = p[1].x;
  float end = p[1].y;
  float startDensity = p[1].z;
  float endDensity = p[1].w;
  vec3 startColour = p[2].rgb;
  float ignoreCamera = p[2].a;
  float d = distance(position, p[3].xyz);
  colour = vec3(0.0);
  factor = 0.0;
  if (mode == 1) {
    float r = FogRamp(start, end, d);
    factor = clamp(mix(startDensity, endDensity, r), 0.0, 1.0);
    colour = mix(startColour, endColour, r);
  } else if (mode == 4) {
    float middle = uFogParameter.middle;
    if (d < middle) {
      float r = FogRamp(start, middle, d);
      factor = clamp(mix(startDensity, uFogParameter.middle_density, r), 0.0, 1.0);
      colour = mix(startColour, uFogParameter.middle_color, r);
    } else {
      float r = FogRamp(middle, end, d);
      factor = clamp(mix(uFogParameter.middle_density, endDensity, r), 0.0, 1.0);
      colour = mix(uFogParameter.middle_color, endColour, r);
    }
  } else if (mode == 2 || mode == 3) {
    float x = d * density;
    if (mode == 3) x = x * x;
    float r = 1.0 - clamp(1.0 / exp(x), 0.0, 1.0);
    factor = r + ignoreCamera * (1.0 - 2.0 * r);
    colour = mix(startColour, endColour, r);
  }
}
// The vertex stage's fog for the variant's FOG_ROW (0: none).
#ifdef FOG_ROW
void ComputeVertexFog(vec3 position, out vec3 colour, out float factor) {
#if FOG_ROW != 0
  ComputeFog(FOG_ROW, position, colour, factor);
#else
  colour = vec3(0.0);
  factor = 0.0;
#endif
}
#endif
vec4 ApplyFog(vec4 c, vec3 colour, float factor) {
  c.rgb = mix(c.rgb, colour * c.a, factor);
  return c;
}
)";

// uLights[i].param_1 = (type, colour x intensity) with types 0 empty,
// 1 point, 2 spot, 3 directional, 4 ambient. param_2 columns: 0 position
// and cos(inner / 2); 1 the direction towards the light and cos(outer / 2);
// 2 constant, linear and quadratic attenuation and decay start; 3 near
// start and end, far start and end.
// Either stage: uLights, uRimLightParameter, uHemispereLightParameter
// (the uniform's name is spelt so), AccumulateLights(...), RimLight(...),
// HemisphereLight(...) and SafeNormalize(v).
inline constexpr char kLighting[] = R"(
#define PI 3.14159265
struct LightParameter {
  vec4 param_1;
  mat4 param_2;
};
uniform LightParameter uLights[4];
// How many of the last slots are empty for the whole draw: the loop stops
// before them, as every pixel leaves it at once (a software rasterizer runs
// the body of a skipped slot otherwise). Unset (0), every slot is visited.
uniform float uEmptyLastLightSlots;
struct RimLightParameter {
  vec4 color;
  float attenuation;
  float height;
  float enable;
  float height_enable;
};
uniform RimLightParameter uRimLightParameter;
struct HemisphereLightParameter {
  float enable;
  vec4 skyColor;
  vec4 groundColor;
};
uniform HemisphereLightParameter uHemispereLightParameter;

vec3 SafeNormalize(vec3 v) {
  float len = length(v);
  return len > 0.0 ? v / len : vec3(0.0);
}
float InverseLerp(float a, float b, float t) {
  return b <= a ? step(a, t) : (t - a) / (b - a);
}
// Blinn-Phong for shininess above 1, else a Cook-Torrance term with the
// shininess as both reflectance at normal incidence and roughness. A
// program built for one material may fix the choice (SPECULAR_BLINN_PHONG).
#ifndef SPECULAR_BLINN_PHONG
#define SPECULAR_BLINN_PHONG(s) (s > 1.0)
#endif
float SpecularTerm(vec3 N, vec3 L, vec3 V, float s) {
  vec3 h = L + V;
  vec3 H = dot(h, h) > 0.0 ? normalize(h) : N;
  float NH = dot(N, H);
  if (SPECULAR_BLINN_PHONG(s)) return pow(clamp(NH, 0.0, 1.0), s);
  float NL = dot(N, L);
  float NV = dot(N, V);
  if (s <= 0.0 || NL <= 0.0 || NV <= 0.0 || NH <= 0.0) return 0.0;
  float F = s + (1.0 - s) * pow(clamp(1.0 - dot(H, L), 0.0, 1.0), 5.0);
  float m = 2.0 / (s * s) - 2.0;
  float D = (m + 2.0) / (2.0 * PI) * pow(NH, m);
  float k = s * sqrt(2.0 / PI);
  float G = (NL / (NL * (1.0 - k) + k)) * (NV / (NV * (1.0 - k) + k));
  return clamp(F * D * G / (NV * NL * PI), 0.0, 1.0);
}
// Adds the four light slots at P (normal N, towards the eye V) to the
// sums. specularMode: 0 none, 1 always, 2 only where the diffuse term is
// positive.
void AccumulateLights(vec3 P, vec3 N, vec3 V, float shininess, int specularMode,
                      inout vec3 ambientSum, inout vec3 diffuseSum, inout vec3 specularSum) {
#ifdef LIGHT_SLOT_COUNT
  // A program built for one draw's lights: how many slots it visits and
  // each slot's type are constants (LIGHT_TYPES lists the four).
  const int kLightTypes[4] = int[4](LIGHT_TYPES);
  for (int i = 0; i < LIGHT_SLOT_COUNT; ++i) {
    vec4 p1 = uLights[i].param_1;
    mat4 p2 = uLights[i].param_2;
    int type = kLightTypes[i];
#else
  for (int i = 0; i < 4; ++i) {
    if (float(i) >= 4.0 - uEmptyLastLightSlots) break;
    vec4 p1 = uLights[i].param_1;
    mat4 p2 = uLights[i].param_2;
    int type = int(p1.x + 0.5);
#endif
    vec3 colour = p1.yzw;
    if (type == 4) {
      ambientSum += colour;
      continue;
    }
    if (type < 1 || type > 3) continue;
    vec3 L;
    float attenuation = 1.0;
    if (type == 3) {
      L = SafeNormalize(p2[1].xyz);
    } else {
      vec3 toLight = p2[0].xyz - P;
      float dist = length(toLight);
      L = dist > 0.0 ? toLight / dist : N;
      vec4 A = p2[2];
      float k = A.w > 0.0 ? max(0.0, dist - A.w) / A.w : dist;
      attenuation = 1.0 / (A.x + A.y * k + A.z * k * k);
      attenuation *= clamp(InverseLerp(p2[3].x, p2[3].y, dist), 0.0, 1.0);
      attenuation *= 1.0 - clamp(InverseLerp(p2[3].z, p2[3].w, dist), 0.0, 1.0);
      if (type == 2) {
        float cosOuter = p2[1].w;
        float cosInner = p2[0].w;
        float c = dot(L, SafeNormalize(p2[1].xyz));
        attenuation *= cosOuter < cosInner ? smoothstep(cosOuter, cosInner, c) : step(cosOuter, c);
      }
    }
    float diffuse = clamp(dot(N, L), 0.0, 1.0);
    diffuseSum += colour * diffuse * attenuation;
    if (specularMode == 1 || (specularMode == 2 && diffuse > 0.0)) {
      specularSum += colour * SpecularTerm(N, L, V, shininess) * attenuation;
    }
  }
}
// Light at grazing angles towards the eye; with height enabled only above
// the given height over the model's origin.
vec3 RimLight(vec3 P, vec3 N, vec3 V, float originY) {
  vec4 c = uRimLightParameter.color;
  float edge = max(1.0 - clamp(dot(N, V), 0.0, 1.0), 1e-7);
  vec3 rim = pow(edge, uRimLightParameter.attenuation) * c.a * c.rgb;
  if (uRimLightParameter.height_enable != 0.0) {
    float h = uRimLightParameter.height;
    rim *= clamp((P.y - (h + originY)) / abs(h), 0.0, 1.0);
  }
  return rim;
}
vec3 HemisphereLight(vec3 N) {
  vec4 sky = uHemispereLightParameter.skyColor;
  vec4 ground = uHemispereLightParameter.groundColor;
  return mix(ground.rgb * ground.a, sky.rgb * sky.a, (N.y + 1.0) * 0.5);
}
)";

}  // namespace dav::glsl
