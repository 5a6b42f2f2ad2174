#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"

#include <algorithm>
#include <cmath>

#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

NodeClock ComputeNodeClock(const Pb::BaseParameter& param, double parentStart, double frame,
                           double repeatOffset) {
  NodeClock clock;
  clock.start = parentStart + param.start_frame();
  clock.end = clock.start + param.duration();
  clock.frame = frame;
  if (param.loop()) clock.frame = clock.end != 0.0 ? std::fmod(frame, clock.end) : 0.0;
  clock.active = clock.start <= clock.frame && clock.frame <= clock.end;
  // Before start + offset the node shows time 0; inside the window the
  // time since then; outside it (before a start that a negative offset
  // moved earlier, or past the end) the time at the end of the window.
  const double delayedStart = clock.start + repeatOffset;
  if (clock.frame < delayedStart) {
    clock.localFrame = 0.0f;
  } else if (clock.active) {
    clock.localFrame = static_cast<float>(clock.frame - delayedStart);
  } else {
    clock.localFrame = static_cast<float>(clock.end - delayedStart);
  }
  return clock;
}

float DrawerAngle(float degrees) {
  constexpr float kPi = 3.1415927f;
  constexpr float kHalfTurn = 180.0f;
  return degrees * kPi / kHalfTurn;
}

int TreeDefaultBlendMode(Pb::BlendMode rootMode) {
  return rootMode == Pb::BLEND_DEFAULT ? kDrawerBlendAlpha : kDrawerBlendOpaque;
}

int DrawerBlendMode(Pb::BlendMode mode, int treeDefault) {
  return mode == Pb::BLEND_DEFAULT ? treeDefault : static_cast<int>(mode) - 1;
}

int GlowDrawerBlendMode(Pb::BlendMode mode) { return DrawerBlendMode(mode, kDrawerBlendAlpha); }

Color4 EvaluateColor(const Pb::ColorParam& color, float t) {
  const Color3 rgb = EvaluateColor3F(color.rgb(), t);
  return {rgb.r, rgb.g, rgb.b, EvaluateFloat(color.alpha(), t)};
}

CornerColors EvaluateCornerColors(const Pb::VertexColorParam& color, float t) {
  CornerColors result;
  result.corners[0] = EvaluateColor(color.color_top_left(), t);
  if (color.single_color()) {
    result.corners[1] = result.corners[2] = result.corners[3] = result.corners[0];
  } else {
    result.corners[1] = EvaluateColor(color.color_top_right(), t);
    result.corners[2] = EvaluateColor(color.color_bottom_left(), t);
    result.corners[3] = EvaluateColor(color.color_bottom_right(), t);
  }
  return result;
}

int GetLoopCount(const Pb::LoopParameter& param) {
  return std::clamp(param.count(), 0, kMaxLoopCount);
}

double GetLoopFrameOffset(const Pb::LoopParameter& param, int copy) {
  return static_cast<double>(copy) * param.frame_delay();
}

Vec2 GetLoopCopyOffset(Vec2 interval, Vec2 loopScale, int copy) {
  const float k = static_cast<float>(copy);
  return {k * interval.x * loopScale.x, k * interval.y * loopScale.y};
}

int GetSwitchChild(const Pb::SwitchParameter& param, float t, int childCount) {
  const int32_t index = EvaluateInt(param.index(), t);
  return index >= 0 && index < childCount ? index : -1;
}

Rect GetHitRect(const Pb::ButtonParameter& param) {
  const float left = param.hit_origin().x();
  const float top = param.hit_origin().y();
  return {left, top, left + param.hit_size().width(), top + param.hit_size().height()};
}

void SetHitRect(Pb::ButtonParameter* param, const Rect& rect) {
  param->mutable_hit_origin()->set_x(rect.left);
  param->mutable_hit_origin()->set_y(rect.top);
  param->mutable_hit_size()->set_width(rect.right - rect.left);
  param->mutable_hit_size()->set_height(rect.bottom - rect.top);
}

bool LanguageTestPasses(const Pb::LanguageItem& item, int current) {
  const uint32_t named = item.language() & 0xFFu;
  const bool matches = static_cast<int64_t>(named) == current;
  if (item.exclude()) return !matches;
  return named == kEveryLanguage || matches;
}

PolygonMesh BuildPolygonMesh(const Pb::PolygonParameter& param) {
  constexpr int kTriangleCorners = 3;
  PolygonMesh mesh;
  const int count = param.vertices_size();
  if (count < kTriangleCorners) return mesh;
  mesh.positions.reserve(count);
  mesh.colors.reserve(count);
  for (const Pb::PolygonSet& set : param.vertices()) {
    mesh.positions.push_back({set.position().x(), set.position().y()});
    mesh.colors.push_back(ToDrawColor(set.color()));
  }
  const int wholeTriangles = count / kTriangleCorners;
  mesh.indices.reserve(static_cast<size_t>(wholeTriangles) * kTriangleCorners);
  for (int triangle = 0; triangle < wholeTriangles; ++triangle) {
    uint16_t corners[kTriangleCorners];
    bool valid = true;
    for (int corner = 0; corner < kTriangleCorners; ++corner) {
      // The entry is kept in 16 bits, then must name one of the vertices.
      corners[corner] =
          static_cast<uint16_t>(param.vertices(triangle * kTriangleCorners + corner).index());
      valid = valid && corners[corner] < count;
    }
    if (!valid) {
      ++mesh.droppedTriangles;
      continue;
    }
    mesh.indices.insert(mesh.indices.end(), corners, corners + kTriangleCorners);
  }
  return mesh;
}

std::vector<int> GetNumberDigits(int32_t value, int32_t minDigits) {
  constexpr int64_t kBase = 10;
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  std::vector<int> digits;
  do {
    digits.push_back(static_cast<int>(magnitude % kBase));
    magnitude /= kBase;
  } while (magnitude != 0);
  const int wanted = std::clamp(minDigits, 0, kMaxNumberDigits);
  while (static_cast<int>(digits.size()) < wanted) digits.push_back(0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

Vec2 GetDigitCellOffset(const Pb::NumberParameter& param, int digit) {
  constexpr int kDigitImages = 10;
  const int perRow = param.cells_per_row() >= 1 ? param.cells_per_row() : kDigitImages;
  const int column = digit % perRow;
  const int row = digit / perRow;
  return {static_cast<float>(column) * param.cell_size().x(),
          static_cast<float>(row) * param.cell_size().y()};
}

float GetNumberRowStart(const Pb::NumberParameter& param, int digitCount, float digitWidth) {
  const float width = static_cast<float>(digitCount - 1) * param.digit_pitch() + digitWidth;
  switch (param.align()) {
    case Pb::ALIGN_LEFT:
      return 0.0f;
    case Pb::ALIGN_HMIDDLE:
      return -width / 2.0f;
    case Pb::ALIGN_RIGHT:
      return -width;
  }
  return 0.0f;
}

const char* ResolveText(const Pb::TextParameter& param, const Language::StringTable* table) {
  if (param.text_id() <= 0) return param.text().c_str();
  const char* text =
      table != nullptr ? table->Find(static_cast<uint32_t>(param.text_id())) : nullptr;
  return text != nullptr ? text : "";
}

int GetOutlineWidth(const Pb::TextParameter& param) {
  return static_cast<int>(static_cast<uint32_t>(param.outline_width()) & 0xFFu);
}

int GetGlowSize(const Pb::EffectTextParameter& param) { return std::max(param.glow_size(), 0); }

float TextFitScale(Pb::TextFit fit, float box, float text) {
  if (fit == Pb::FIT_NONE || !(text > 0.0f)) return 1.0f;
  const float ratio = box / text;
  return fit == Pb::FIT_SHRINK ? std::min(1.0f, ratio) : ratio;
}

TextFonts GetTextFonts(const Pb::TextParameter& param) {
  return {Language::GetMainFontId(param.font()), Language::GetAlternateFontId(param.font())};
}

}  // namespace LayoutAnime
