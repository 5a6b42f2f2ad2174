// The anti-aliasing families: FXAA in one pass and SMAA in three. Both
// keep the vertex position as it is, so every pass reads and writes the
// same texel grid.

#include <vector>

#include "engine/renderer/pixelformat.h"
#include "engine/renderer/renderer.h"
#include "engine/shaders/glslblocks.h"
#include "engine/shaders/postshaders.h"
#include "engine/shaders/smaatables.h"

namespace dav {
namespace {

using glsl::kPlainOutput;
using glsl::kVertexCommon;

// --- FXAA ------------------------------------------------------------------

constexpr char kFxaaVertex[] = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 3) in vec4 aColor;
layout(location = 8) in vec2 aTexCoord;
layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vTexCoord0;
void main() {
  gl_Position = aPosition;
  vColor = aColor;
  vTexCoord0 = aTexCoord;
}
)";

// Where the corner lumas differ enough (an edge pixel), the pixel is
// replaced by samples along the edge direction the corners give: two half
// a pixel away, and two more up to two pixels away unless they bring in a
// colour outside the neighbourhood's luma range; every other pixel (a flat
// pixel) keeps its own colour. The texels line up with the target's
// pixels, so the pixel's own texel and its four diagonal neighbours are
// read whole (clamped at the image's edges, as the sampler clamps), which
// is exact and cheaper than filtered samples at texel centres; only the
// taps along the edge are filtered. One texel is 1 / the texture's size
// (1 / (1920, 1080) for the screen image). Drawn into the window, which
// must then be the image's size, the rows are counted the other way.
//
// FXAA_FLAT_ONLY 1 is the cheap part of a pass split in two: it writes the
// flat pixels and discards the edge pixels, which variant 0 then draws
// where a stencil test lets through only the pixels the first part left.
// A renderer that runs both sides of a branch for every pixel pays for the
// edge taps only where they are needed.
constexpr char kFxaaFragment[] = R"(
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord0;
uniform sampler2D uDiffuseTexture;
uniform float uViewportFlipVertical;
float Luma(vec4 c) { return dot(c.rgb, vec3(0.299, 0.587, 0.114)); }
vec4 Sample(vec2 uv) { return textureLod(uDiffuseTexture, uv, 0.0); }
vec4 Texel(ivec2 p, ivec2 last) { return texelFetch(uDiffuseTexture, clamp(p, ivec2(0), last), 0); }
void main() {
  ivec2 size = textureSize(uDiffuseTexture, 0);
  ivec2 last = size - 1;
  ivec2 p = ivec2(gl_FragCoord.xy);
  // A frame buffer's rows run as the image's; the window's the other way.
  if (uViewportFlipVertical == 0.0) p.y = last.y - p.y;
  vec4 centre = Texel(p, last);
  float lumaNw = Luma(Texel(p + ivec2(-1, -1), last));
  float lumaNe = Luma(Texel(p + ivec2(1, -1), last)) + 1.0 / 384.0;
  float lumaSw = Luma(Texel(p + ivec2(-1, 1), last));
  float lumaSe = Luma(Texel(p + ivec2(1, 1), last));
  float lumaM = Luma(centre);
  float lumaMax = max(max(max(lumaNw, lumaNe), max(lumaSw, lumaSe)), lumaM);
  float lumaMin = min(min(min(lumaNw, lumaNe), min(lumaSw, lumaSe)), lumaM);
  vec2 dir = vec2(lumaSw - lumaNe + (lumaSe - lumaNw), lumaSw - lumaNe - (lumaSe - lumaNw));
  // A lone bright or dark pixel has contrast but no direction: flat.
  bool isFlat = lumaMax - lumaMin < max(0.05, lumaMax * 0.125) || dot(dir, dir) == 0.0;
#if FXAA_FLAT_ONLY
  if (!isFlat) discard;
  WriteOutput(centre);
#else
  if (isFlat) {
    WriteOutput(centre);
    return;
  }
  vec2 texel = 1.0 / vec2(size);
  vec2 uv = (vec2(p) + 0.5) * texel;
  dir = normalize(dir);
  vec4 inner = Sample(uv - dir * 0.5 * texel) + Sample(uv + dir * 0.5 * texel);
  // The shorter the direction's minor component, the farther the outer
  // taps reach along the edge (an axis-aligned edge reaches the full two
  // texels).
  float minorTimesSharpness = min(abs(dir.x), abs(dir.y)) * 8.0;
  vec2 reach = clamp(dir / max(minorTimesSharpness, 1e-6), -2.0, 2.0);
  vec4 outer = Sample(uv - reach * 2.0 * texel) + Sample(uv + reach * 2.0 * texel);
  vec4 wide = outer * 0.25 + inner * 0.25;
  float lumaWide = Luma(wide);
  WriteOutput(lumaWide < lumaMin || lumaWide > lumaMax ? inner * 0.5 : wide);
#endif
}
)";

// --- SMAA ------------------------------------------------------------------
//
// Pixel coordinates: x to the right, y along the texture's rows (row 0
// first); a pixel's "top" neighbour is the one at y - 1. The edges image
// holds per pixel r = an edge on its left side, g = an edge on its top
// side. The weights image holds per pixel x = how much it takes of its top
// neighbour, y = how much the top neighbour takes of it, z and w the same
// with the left neighbour (see smaatables.h for the lookup tables).

// Pass 0 and 2 get their neighbours' coordinates; pass 1 its pixel
// position.
constexpr char kSmaaVertex[] = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 8) in vec2 aTexCoord;
uniform vec4 uSMAARTMetrics;
layout(location = 1) out vec2 vTexCoord0;
layout(location = 2) out vec2 vPixCoord;
layout(location = 3) out vec4 vOffset[3];
void main() {
  gl_Position = aPosition;
  vTexCoord0 = aTexCoord;
  vec4 texel = uSMAARTMetrics.xyxy;
#if SMAA_PASS == 0
  vOffset[0] = aTexCoord.xyxy + texel * vec4(-1.0, 0.0, 0.0, -1.0);  // left, top
  vOffset[1] = aTexCoord.xyxy + texel * vec4(1.0, 0.0, 0.0, 1.0);    // right, bottom
  vOffset[2] = aTexCoord.xyxy + texel * vec4(-2.0, 0.0, 0.0, -2.0);  // two left, two up
  vPixCoord = vec2(0.0);
#elif SMAA_PASS == 1
  vPixCoord = aTexCoord * uSMAARTMetrics.zw;
  vOffset[0] = vec4(0.0);
  vOffset[1] = vec4(0.0);
  vOffset[2] = vec4(0.0);
#else
  vOffset[0] = aTexCoord.xyxy + texel * vec4(-1.0, 0.0, 0.0, -1.0);  // left, top
  vOffset[1] = aTexCoord.xyxy + texel * vec4(1.0, 0.0, 0.0, 1.0);    // right, bottom
  vOffset[2] = vec4(0.0);
  vPixCoord = vec2(0.0);
#endif
}
)";

constexpr char kSmaaFragmentIn[] = R"(
layout(location = 1) in vec2 vTexCoord0;
layout(location = 2) in vec2 vPixCoord;
layout(location = 3) in vec4 vOffset[3];
uniform vec4 uSMAARTMetrics;
)";

// Colour edges: the largest channel difference to the left and top
// neighbours against the threshold; an edge is kept only where it is at
// least 1 / CONTRAST_ADAPTATION of the strongest difference around it, so
// a weak edge beside a strong one does not produce a second line.
constexpr char kSmaaEdgesFragment[] = R"(
#define THRESHOLD 0.1
#define CONTRAST_ADAPTATION 2.0
uniform sampler2D uDiffuseTexture;
vec3 Colour(vec2 uv) { return textureLod(uDiffuseTexture, uv, 0.0).rgb; }
float Difference(vec3 a, vec3 b) {
  vec3 d = abs(a - b);
  return max(max(d.r, d.g), d.b);
}
void main() {
  vec3 c = Colour(vTexCoord0);
  vec3 left = Colour(vOffset[0].xy);
  vec3 top = Colour(vOffset[0].zw);
  vec2 delta = vec2(Difference(c, left), Difference(c, top));
  vec2 edges = step(THRESHOLD, delta);
  if (edges.x == 0.0 && edges.y == 0.0) discard;
  float strongest = max(delta.x, delta.y);
  strongest = max(strongest, Difference(c, Colour(vOffset[1].xy)));
  strongest = max(strongest, Difference(c, Colour(vOffset[1].zw)));
  strongest = max(strongest, Difference(left, Colour(vOffset[2].xy)));
  strongest = max(strongest, Difference(top, Colour(vOffset[2].zw)));
  edges *= step(strongest, CONTRAST_ADAPTATION * delta);
  if (edges.x == 0.0 && edges.y == 0.0) discard;
  WriteOutput(vec4(edges, 0.0, 1.0));
}
)";

// Blending weights. For the line on the pixel's top side (and, transposed,
// on its left side): search both ways for the ends of the run, two pixels
// per bilinear fetch, finished by the search table; read the crossing
// edges at the ends; look the areas up; soften them at sharp corners.
// Then the diagonals: a pixel on a 45-degree staircase whose ends go on
// straight is a piece of a line steeper or shallower than 45 degrees,
// which one-pixel steps taken one at a time cannot see; such a chain is
// followed up to 8 pixels each way and its areas replace the steps'.
constexpr char kSmaaWeightsFragment[] = R"(
#define MAX_DIAG_SEARCH_STEPS 8
#define MAX_SEARCH_STEPS 16
#define CORNER_ROUNDING 25
uniform sampler2D uAmbientTexture;   // edges
uniform sampler2D uSpecularTexture;  // area table
uniform sampler2D uEmissiveTexture;  // search table

// The edge flags of a pixel; none outside the image.
vec2 Edges(ivec2 p) {
  ivec2 size = ivec2(uSMAARTMetrics.zw);
  if (p.x < 0 || p.y < 0 || p.x >= size.x || p.y >= size.y) return vec2(0.0);
  return step(0.5, texelFetch(uAmbientTexture, p, 0).rg);
}
// Two pixels' edges in one bilinear fetch at a pixel position.
vec2 Fetch(vec2 position) {
  return textureLod(uAmbientTexture, position * uSMAARTMetrics.xy, 0.0).rg;
}
int Code(float v) { return int(v * 32.0 + 0.5); }
bool Continues(int lineCode, int crossCode) { return lineCode >= 28 && crossCode == 0; }
// How many pixels of the last fetched pair belong to the run.
float PixelsInRun(int lineCode, int crossCode, int towardsLarger) {
  ivec2 t = ivec2(min(crossCode, 31) + 32 * towardsLarger, min(lineCode, 31) / 2);
  return floor(texelFetch(uEmissiveTexture, t, 0).r * 2.0 + 0.5);
}

// Ends of the run on the top side of pixel p (a horizontal line): the
// first and the last pixel of the run.
float SearchLeft(vec2 p) {
  vec2 f = vec2(p.x + 0.25, p.y + 0.375);
  vec2 e = Fetch(f);
  for (int k = 1; k < MAX_SEARCH_STEPS && Continues(Code(e.g), Code(e.r)); ++k) {
    f.x -= 2.0;
    e = Fetch(f);
  }
  return (f.x - 0.25) - PixelsInRun(Code(e.g), Code(e.r), 0) + 1.0;
}
float SearchRight(vec2 p) {
  vec2 f = vec2(p.x + 1.75, p.y + 0.375);
  vec2 e = Fetch(f);
  for (int k = 1; k < MAX_SEARCH_STEPS && Continues(Code(e.g), Code(e.r)); ++k) {
    f.x += 2.0;
    e = Fetch(f);
  }
  return (f.x - 0.75) + PixelsInRun(Code(e.g), Code(e.r), 1) - 1.0;
}
// The same on the left side of p (a vertical line): line flags in r,
// crossings in g.
float SearchUp(vec2 p) {
  vec2 f = vec2(p.x + 0.375, p.y + 0.25);
  vec2 e = Fetch(f);
  for (int k = 1; k < MAX_SEARCH_STEPS && Continues(Code(e.r), Code(e.g)); ++k) {
    f.y -= 2.0;
    e = Fetch(f);
  }
  return (f.y - 0.25) - PixelsInRun(Code(e.r), Code(e.g), 0) + 1.0;
}
float SearchDown(vec2 p) {
  vec2 f = vec2(p.x + 0.375, p.y + 1.75);
  vec2 e = Fetch(f);
  for (int k = 1; k < MAX_SEARCH_STEPS && Continues(Code(e.r), Code(e.g)); ++k) {
    f.y += 2.0;
    e = Fetch(f);
  }
  return (f.y - 0.75) + PixelsInRun(Code(e.r), Code(e.g), 1) - 1.0;
}

// Areas (of p beyond the silhouette, of the pixel across on p's side)
// for distances d to the two ends and the ends' crossing codes.
vec2 Area(vec2 d, vec2 codes) {
  vec2 texel = 16.0 * codes + sqrt(d) + 0.5;
  return textureLod(uSpecularTexture, texel / vec2(160.0, 560.0), 0.0).ra;
}
// Crossing code from the crossing edges across the line (up) and on p's
// side (down).
float CrossCode(float up, float down) { return up + 3.0 * down; }
// Rounding factor of an end: where both the run and the crossing edge go
// on past one pixel, the end is a real corner, which keeps most of its
// sharpness.
float CornerFactor(float code, float longUp, float longDown) {
  bool sharp = (code == 1.0 && longUp > 0.0) || (code == 3.0 && longDown > 0.0);
  return sharp ? float(CORNER_ROUNDING) / 100.0 : 1.0;
}
// A run of one pixel is a step of a staircase, never a corner.
float EndFactor(vec2 d, float nearFirst, float nearLast) {
  if (d.x + d.y < 1.0) return 1.0;
  return d.x < d.y ? nearFirst : (d.y < d.x ? nearLast : min(nearFirst, nearLast));
}

// Diagonal staircases: type 0 runs along (1, -1), each pixel with an edge
// on its left and its top side; type 1 along (1, 1), each pixel with an
// edge on its left side and one under it.
bool OnDiagonal(ivec2 q, int type) {
  return Edges(q).r > 0.0 && Edges(type == 0 ? q : q + ivec2(0, 1)).g > 0.0;
}
bool Set(ivec2 q, int channel) { return Edges(q)[channel] > 0.0; }
// The chain through p: distances to its ends A (smaller x) and B, and the
// ends' codes (0 none, 1 the silhouette's end moves into the chain's
// pixels, 2 away from them, 3 both): where the staircase goes on
// vertically past A, or horizontally past B, the line is steeper (at A)
// or shallower (at B) than 45 degrees on that side, which moves the end
// into the chain; the other way it moves away. A lone edge past an end
// that starts no run of its own is the next step of the staircase cut
// short and counts as nothing; a chain that reaches the search limit has
// unknown ends, taken as none.
vec4 DiagonalLine(ivec2 p, int type) {
  ivec2 step = type == 0 ? ivec2(1, -1) : ivec2(1, 1);
  int dA = 0;
  while (dA < MAX_DIAG_SEARCH_STEPS && OnDiagonal(p - step * (dA + 1), type)) ++dA;
  int dB = 0;
  while (dB < MAX_DIAG_SEARCH_STEPS && OnDiagonal(p + step * (dB + 1), type)) ++dB;
  ivec2 a = p - step * dA;
  ivec2 b = p + step * dB;
  bool verticalA, horizontalA, verticalB, horizontalB;
  if (type == 0) {
    verticalA = Set(a + ivec2(0, 1), 0);
    horizontalA = Set(a + ivec2(-1, 1), 1) && Set(a + ivec2(-2, 1), 1);
    horizontalB = Set(b + ivec2(1, 0), 1);
    verticalB = Set(b + ivec2(1, -1), 0) && Set(b + ivec2(1, -2), 0);
  } else {
    verticalA = Set(a + ivec2(0, -1), 0);
    horizontalA = Set(a + ivec2(-1, 0), 1) && Set(a + ivec2(-2, 0), 1);
    horizontalB = Set(b + ivec2(1, 1), 1);
    verticalB = Set(b + ivec2(1, 1), 0) && Set(b + ivec2(1, 2), 0);
  }
  float codeA = dA < MAX_DIAG_SEARCH_STEPS ? float(verticalA) + 2.0 * float(horizontalA) : 0.0;
  float codeB = dB < MAX_DIAG_SEARCH_STEPS ? float(horizontalB) + 2.0 * float(verticalB) : 0.0;
  return vec4(float(dA), float(dB), codeA, codeB);
}
// A chain with both ends plain is an exact 45-degree line, for which the
// one-pixel steps already give the right areas. Ends that move the same
// way are a cut corner or a notch, not a tilted line, and a chain of one
// pixel is a plain corner: these keep the steps' areas as well.
bool Tilted(vec4 line) {
  bool bentA = line.z == 1.0 || line.z == 2.0;
  bool bentB = line.w == 1.0 || line.w == 2.0;
  return line.x + line.y >= 1.0 && (bentA || bentB) && !(bentA && bentB && line.z == line.w);
}
vec2 DiagonalArea(vec4 line) {
  vec2 texel = vec2(80.0, 0.0) + 20.0 * line.zw + line.xy + 0.5;
  return textureLod(uSpecularTexture, texel / vec2(160.0, 560.0), 0.0).ra;
}

void main() {
  vec2 p = floor(vPixCoord);
  ivec2 ip = ivec2(p);
  vec2 e = Edges(ip);
  vec4 weights = vec4(0.0);
  if (e.g > 0.0) {
    float first = SearchLeft(p);
    float last = SearchRight(p);
    vec2 d = vec2(p.x - first, last - p.x);
    ivec2 a = ivec2(int(first), ip.y);
    ivec2 b = ivec2(int(last) + 1, ip.y);
    float codeA = CrossCode(Edges(a + ivec2(0, -1)).r, Edges(a).r);
    float codeB = CrossCode(Edges(b + ivec2(0, -1)).r, Edges(b).r);
    float factor = EndFactor(
        d, CornerFactor(codeA, Edges(a + ivec2(0, -2)).r, Edges(a + ivec2(0, 1)).r),
        CornerFactor(codeB, Edges(b + ivec2(0, -2)).r, Edges(b + ivec2(0, 1)).r));
    weights.xy = Area(d, vec2(codeA, codeB)) * factor;
  }
  if (e.r > 0.0) {
    float first = SearchUp(p);
    float last = SearchDown(p);
    vec2 d = vec2(p.y - first, last - p.y);
    ivec2 a = ivec2(ip.x, int(first));
    ivec2 b = ivec2(ip.x, int(last) + 1);
    float codeA = CrossCode(Edges(a + ivec2(-1, 0)).g, Edges(a).g);
    float codeB = CrossCode(Edges(b + ivec2(-1, 0)).g, Edges(b).g);
    float factor = EndFactor(
        d, CornerFactor(codeA, Edges(a + ivec2(-2, 0)).g, Edges(a + ivec2(1, 0)).g),
        CornerFactor(codeB, Edges(b + ivec2(-2, 0)).g, Edges(b + ivec2(1, 0)).g));
    weights.zw = Area(d, vec2(codeA, codeB)) * factor;
  }
  // A pixel of a tilted chain takes its whole lost corner from its left
  // neighbour, and that neighbour its part from it; the chain's edges
  // across (p's top side for type 0, the top side of the pixel under p for
  // type 1) then carry nothing, so that the blending pass mixes along x.
  if (e.r > 0.0) {
    bool alongUp = e.g > 0.0;
    bool alongDown = Edges(ip + ivec2(0, 1)).g > 0.0;
    if (alongUp != alongDown) {
      vec4 line = DiagonalLine(ip, alongUp ? 0 : 1);
      if (Tilted(line)) {
        weights.zw = DiagonalArea(line);
        if (alongUp) weights.xy = vec2(0.0);
      }
    }
  }
  if (e.g > 0.0) {
    ivec2 t = ip - ivec2(0, 1);
    vec2 et = Edges(t);
    if (et.r > 0.0 && et.g == 0.0 && Tilted(DiagonalLine(t, 1))) weights.xy = vec2(0.0);
  }
  WriteOutput(weights);
}
)";

// Neighbourhood blending: each pixel mixes with its neighbours along the
// stronger direction (left and right, or top and bottom) by the weights
// of the lines between them.
constexpr char kSmaaBlendFragment[] = R"(
uniform sampler2D uDiffuseTexture;   // colour
uniform sampler2D uDiffuse1Texture;  // weights
bool Inside(vec2 uv) { return all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0))); }
vec4 Colour(vec2 uv) { return textureLod(uDiffuseTexture, uv, 0.0); }
vec4 Weights(vec2 uv) { return Inside(uv) ? textureLod(uDiffuse1Texture, uv, 0.0) : vec4(0.0); }
void main() {
  vec4 own = Weights(vTexCoord0);
  float top = own.x;
  float left = own.z;
  float right = Weights(vOffset[1].xy).w;
  float bottom = Weights(vOffset[1].zw).y;
  vec4 c = Colour(vTexCoord0);
  if (top + left + right + bottom < 1e-5) {
    WriteOutput(c);
    return;
  }
  vec4 result;
  if (max(left, right) > max(top, bottom)) {
    result = (left * mix(c, Colour(vOffset[0].xy), left) +
              right * mix(c, Colour(vOffset[1].xy), right)) / (left + right);
  } else {
    result = (top * mix(c, Colour(vOffset[0].zw), top) +
              bottom * mix(c, Colour(vOffset[1].zw), bottom)) / (top + bottom);
  }
  WriteOutput(result);
}
)";

constexpr char kSmaaPass0[] = "#define SMAA_PASS 0\n";
constexpr char kSmaaPass1[] = "#define SMAA_PASS 1\n";
constexpr char kSmaaPass2[] = "#define SMAA_PASS 2\n";

// --- Piece lists -----------------------------------------------------------

constexpr const char* kFxaaVertexPieces[] = {kVertexCommon, kFxaaVertex};
constexpr const char* kFxaaFragmentPieces[] = {kPlainOutput, kFxaaFragment};
constexpr ShaderSwitch kFxaaPartSwitches[] = {{"FXAA_FLAT_ONLY", 2}};

constexpr const char* kSmaaVertexPieces[] = {kVertexCommon, kSmaaVertex};
constexpr ShaderSwitch kSmaaPassSwitches[] = {{"SMAA_PASS", 3}};
// The fragment stage has one source per pass, chosen by SMAA_PASS.
constexpr char kSmaaFragmentSelect[] = R"(
#if SMAA_PASS == 0
#define SMAA_EDGES 1
#elif SMAA_PASS == 1
#define SMAA_WEIGHTS 1
#else
#define SMAA_BLEND 1
#endif
)";
constexpr char kIfEdges[] = "#ifdef SMAA_EDGES\n";
constexpr char kIfWeights[] = "#ifdef SMAA_WEIGHTS\n";
constexpr char kIfBlend[] = "#ifdef SMAA_BLEND\n";
constexpr char kEndIf[] = "#endif\n";
constexpr const char* kSmaaFragmentPieces[] = {kSmaaFragmentSelect,
                                               kPlainOutput,
                                               kSmaaFragmentIn,
                                               kIfEdges,
                                               kSmaaEdgesFragment,
                                               kEndIf,
                                               kIfWeights,
                                               kSmaaWeightsFragment,
                                               kEndIf,
                                               kIfBlend,
                                               kSmaaBlendFragment,
                                               kEndIf};

// A lookup texture made with the current render device; stays empty
// without one.
void CreateLookupTexture(Texture* texture, uint32_t format, uint32_t width, uint32_t height,
                         const std::vector<uint8_t>& data) {
  Renderer* renderer = Renderer::GetInstance();
  if (!renderer) return;
  texture->Reset(renderer->CreateTexture(format, width, height, data.data(),
                                         static_cast<uint32_t>(data.size()), 0, 2));
}

}  // namespace

FxaaShader::FxaaShader()
    : BuiltinShader("FxaaShader", {kFxaaVertexPieces, {}},
                    {kFxaaFragmentPieces, kFxaaPartSwitches}) {
  SetVertexPlacement(VertexPlacement::kClipAsIs);
}

SmaaShader::SmaaShader()
    : BuiltinShader("SmaaShader", {kSmaaVertexPieces, kSmaaPassSwitches},
                    {kSmaaFragmentPieces, kSmaaPassSwitches}) {}

void SmaaShader::MakeLookupTextures() {
  if (lookupMade_ || !Renderer::GetInstance()) return;
  lookupMade_ = true;
  CreateLookupTexture(&area_, kPixelFormatLuminanceAlpha88, kSmaaAreaWidth, kSmaaAreaHeight,
                      GetSmaaAreaTable());
  CreateLookupTexture(&search_, kPixelFormatLuminance8, kSmaaSearchWidth, kSmaaSearchHeight,
                      GetSmaaSearchTable());
}

Texture* SmaaShader::GetAreaTexture() {
  MakeLookupTextures();
  return &area_;
}

Texture* SmaaShader::GetSearchTexture() {
  MakeLookupTextures();
  return &search_;
}

Texture* SmaaShader::GetTexture(uint32_t index) {
  switch (index) {
    case kAreaTexture:
      return GetAreaTexture();
    case kSearchTexture:
      return GetSearchTexture();
    default:
      return nullptr;
  }
}

}  // namespace dav
