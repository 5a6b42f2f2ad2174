#pragma once
// What the stored base and per-kind parameters mean, as small pure
// functions the layout nodes share: a node's clock and active window, the
// drawer angle and blend modes, loop copies, switch and button data, polygon
// meshes, number digits, text sources and fits, and the language test.
//
// Values read from files are bounded here: a loop never draws more than
// kMaxLoopCount copies, a polygon never indexes outside its vertices, a
// number never has more than kMaxNumberDigits digits and a digit grid never
// divides by zero.

#include <cstdint>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutdata/keyframe.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutmessages.h"

namespace Language {
class StringTable;
}

namespace LayoutAnime {

// ---- Base parameters ---------------------------------------------------

// Clock of one node at layout frame `frame`. start = parent start +
// start_frame, end = start + duration (both ends inside the window);
// `repeatOffset` is the delay enclosing loops add to this copy.
struct NodeClock {
  double start = 0.0;
  double end = 0.0;
  // The layout frame after the node's own wrap (`loop`).
  double frame = 0.0;
  bool active = false;
  // Where the node's key-framed fields are evaluated: 0 before start +
  // offset, frame - (start + offset) inside the window, end - (start +
  // offset) outside it once start + offset has passed (the node holds its
  // last state).
  float localFrame = 0.0f;
};
NodeClock ComputeNodeClock(const LayoutAnimakerPb::BaseParameter& param, double parentStart,
                           double frame, double repeatOffset = 0.0);

// Drawer angle in radians of a rotation in degrees (pi as the single
// precision constant).
float DrawerAngle(float degrees);

// Drawer blend modes 0 to 5. BLEND_DEFAULT stands for the tree's default,
// which is mode 1 (alpha) when the root itself uses BLEND_DEFAULT and mode 0
// (blending off) when the root names a mode.
inline constexpr int kDrawerBlendOpaque = 0;
inline constexpr int kDrawerBlendAlpha = 1;
int TreeDefaultBlendMode(LayoutAnimakerPb::BlendMode rootMode);
int DrawerBlendMode(LayoutAnimakerPb::BlendMode mode, int treeDefault);
// The glow layer of an effect text: BLEND_DEFAULT selects alpha blending.
int GlowDrawerBlendMode(LayoutAnimakerPb::BlendMode mode);

// One corner colour at time t: rgb and alpha of the ColorParam.
Color4 EvaluateColor(const LayoutAnimakerPb::ColorParam& color, float t);
// The four corner colours (top-left, top-right, bottom-left, bottom-right);
// the top-left colour at every corner when single_color is set.
struct CornerColors {
  Color4 corners[4];
};
CornerColors EvaluateCornerColors(const LayoutAnimakerPb::VertexColorParam& color, float t);

// ---- Containers ----------------------------------------------------------

// Most copies a loop draws. The count is a file value and every copy is
// drawn each frame, so an unbounded count would stall the frame.
inline constexpr int kMaxLoopCount = 256;
// `count` bounded to 0 .. kMaxLoopCount.
int GetLoopCount(const LayoutAnimakerPb::LoopParameter& param);
// Frames by which copy k runs behind: k * frame_delay.
double GetLoopFrameOffset(const LayoutAnimakerPb::LoopParameter& param, int copy);
// Position offset of copy k: k * interval * the loop node's scale.
Vec2 GetLoopCopyOffset(Vec2 interval, Vec2 loopScale, int copy);

// The child a switch draws at time t, or -1 when the evaluated index lies
// outside 0 .. childCount - 1.
int GetSwitchChild(const LayoutAnimakerPb::SwitchParameter& param, float t, int childCount);

// A button's hit rectangle.
struct Rect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};
Rect GetHitRect(const LayoutAnimakerPb::ButtonParameter& param);
// hit_origin = (left, top), hit_size = (right - left, bottom - top).
void SetHitRect(LayoutAnimakerPb::ButtonParameter* param, const Rect& rect);

// Whether a language folder draws its children for language `current`:
// with `exclude` when current differs from the low byte of `language`,
// otherwise when that byte is 255 (every language) or equals current.
inline constexpr uint32_t kEveryLanguage = 255;
bool LanguageTestPasses(const LayoutAnimakerPb::LanguageItem& item, int current);

// ---- Primitives ----------------------------------------------------------

// A polygon ready to draw: one vertex per set, and the triangles whose three
// index entries (taken as 16 bits) all name a vertex. Fewer than three sets
// give no triangles; entries left over after the last whole triangle are
// ignored.
struct PolygonMesh {
  std::vector<Vec2> positions;
  std::vector<Color4> colors;
  std::vector<uint16_t> indices;
  // Triangles left out because an entry named no vertex.
  int droppedTriangles = 0;
};
PolygonMesh BuildPolygonMesh(const LayoutAnimakerPb::PolygonParameter& param);

// ---- Numbers -------------------------------------------------------------

// An int32 has at most ten decimal digits, so no more are ever drawn.
inline constexpr int kMaxNumberDigits = 10;
// The decimal digits of |value|, most significant first, padded with
// leading zeros to min_digits (bounded to kMaxNumberDigits). A negative
// value shows its magnitude: the digit images hold 0 to 9 only.
std::vector<int> GetNumberDigits(int32_t value, int32_t minDigits);
// Texel offset of digit d's image from the texture rectangle's origin:
// column d mod cells_per_row, row d div cells_per_row, in cells of
// cell_size. cells_per_row below 1 puts the ten digits in one row.
Vec2 GetDigitCellOffset(const LayoutAnimakerPb::NumberParameter& param, int digit);
// Where the digit row of `digitCount` digits of width `digitWidth` starts
// relative to the node's origin for the parameter's alignment.
float GetNumberRowStart(const LayoutAnimakerPb::NumberParameter& param, int digitCount,
                        float digitWidth);

// ---- Texts ---------------------------------------------------------------

// The text shown: `text` when text_id <= 0, else message text_id of the
// string table (empty when the table or the message is missing).
const char* ResolveText(const LayoutAnimakerPb::TextParameter& param,
                        const Language::StringTable* table);
// Outline thickness kept in 8 bits (300 gives 44).
int GetOutlineWidth(const LayoutAnimakerPb::TextParameter& param);
// Glow extent; negative values count as 0.
int GetGlowSize(const LayoutAnimakerPb::EffectTextParameter& param);
// Scale along one axis for a fit mode: 1 for FIT_NONE, min(1, box / text)
// for FIT_SHRINK, box / text for FIT_STRETCH; 1 for an empty text.
float TextFitScale(LayoutAnimakerPb::TextFit fit, float box, float text);
// The main and alternate font ids of the parameter's font slot in the
// current language's font tables.
struct TextFonts {
  uint32_t main = 0;
  uint32_t alternate = 0;
};
TextFonts GetTextFonts(const LayoutAnimakerPb::TextParameter& param);

}  // namespace LayoutAnime
