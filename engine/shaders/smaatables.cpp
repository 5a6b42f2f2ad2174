#include "engine/shaders/smaatables.h"

#include <algorithm>
#include <cmath>

namespace dav {
namespace {

// Height of the silhouette at an end with this crossing code; NaN for a
// code that does not exist.
float EndHeight(uint32_t code) {
  switch (code) {
    case kSmaaCrossNone:
    case kSmaaCrossBoth:
      return 0.0f;
    case kSmaaCrossUp:
      return 0.5f;
    case kSmaaCrossDown:
      return -0.5f;
    default:
      return std::nanf("");
  }
}

// Adds the parts of the linear function from (s, h0) to (t, h1) above and
// below zero.
void IntegrateLinear(double s, double t, double h0, double h1, double& above, double& below) {
  if (t <= s) return;
  if ((h0 >= 0.0 && h1 >= 0.0) || (h0 <= 0.0 && h1 <= 0.0)) {
    const double area = (h0 + h1) * 0.5 * (t - s);
    if (area > 0.0) {
      above += area;
    } else {
      below -= area;
    }
    return;
  }
  // One sign change, at z.
  const double z = s + (t - s) * h0 / (h0 - h1);
  IntegrateLinear(s, z, h0, 0.0, above, below);
  IntegrateLinear(z, t, 0.0, h1, above, below);
}

uint8_t ToByte(double v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// End shift of a diagonal silhouette; NaN for a code that does not exist.
double DiagonalEndShift(uint32_t code) {
  switch (code) {
    case kSmaaDiagFlat:
    case kSmaaDiagBoth:
      return 0.0;
    case kSmaaDiagInto:
      return 0.5;
    case kSmaaDiagAway:
      return -0.5;
    default:
      return std::nan("");
  }
}

struct Point {
  double x, y;
};

// Area of the unit square at (x0, y0) on the left of the directed line
// from a to b (where the cross product is positive), by clipping the
// square against that half-plane.
double AreaLeftOf(double x0, double y0, Point a, Point b) {
  auto side = [&](Point q) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x); };
  const Point square[4] = {{x0, y0}, {x0 + 1, y0}, {x0 + 1, y0 + 1}, {x0, y0 + 1}};
  Point kept[8];
  int count = 0;
  for (int n = 0; n < 4; ++n) {
    const Point p = square[n];
    const Point q = square[(n + 1) % 4];
    const double sp = side(p);
    const double sq = side(q);
    if (sp >= 0.0) kept[count++] = p;
    if ((sp > 0.0 && sq < 0.0) || (sp < 0.0 && sq > 0.0)) {
      const double t = sp / (sp - sq);
      kept[count++] = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
    }
  }
  double twice = 0.0;
  for (int n = 0; n < count; ++n) {
    const Point& p = kept[n];
    const Point& q = kept[(n + 1) % count];
    twice += p.x * q.y - q.x * p.y;
  }
  return std::abs(twice) * 0.5;
}

std::vector<uint8_t> MakeAreaTable() {
  std::vector<uint8_t> table(size_t{kSmaaAreaWidth} * kSmaaAreaHeight * 2, 0);
  const uint32_t subHeight = kSmaaAreaHeight / kSmaaAreaSubtables;
  const uint32_t codes = 5;
  for (uint32_t k = 0; k < kSmaaAreaSubtables; ++k) {
    const float offset = GetSmaaSubsampleOffset(k);
    for (uint32_t e2 = 0; e2 < codes; ++e2) {
      for (uint32_t e1 = 0; e1 < codes; ++e1) {
        for (uint32_t j = 0; j < kSmaaAreaBlock; ++j) {
          for (uint32_t i = 0; i < kSmaaAreaBlock; ++i) {
            const SmaaArea a = GetSmaaOrthogonalArea(e1, e2, static_cast<float>(i * i),
                                                     static_cast<float>(j * j), offset);
            const size_t row = size_t{k} * subHeight + e2 * kSmaaAreaBlock + j;
            const size_t column = e1 * kSmaaAreaBlock + i;
            uint8_t* texel = &table[(row * kSmaaAreaWidth + column) * 2];
            texel[0] = ToByte(a.beyond);
            texel[1] = ToByte(a.across);
          }
        }
      }
    }
    const uint32_t diagonalCodes = 4;
    for (uint32_t cB = 0; cB < diagonalCodes; ++cB) {
      for (uint32_t cA = 0; cA < diagonalCodes; ++cA) {
        for (uint32_t j = 0; j < kSmaaDiagonalBlock; ++j) {
          for (uint32_t i = 0; i < kSmaaDiagonalBlock; ++i) {
            const SmaaArea a =
                GetSmaaDiagonalArea(cA, cB, static_cast<float>(i), static_cast<float>(j), offset);
            const size_t row = size_t{k} * subHeight + cB * kSmaaDiagonalBlock + j;
            const size_t column = kSmaaDiagonalColumn + cA * kSmaaDiagonalBlock + i;
            uint8_t* texel = &table[(row * kSmaaAreaWidth + column) * 2];
            texel[0] = ToByte(a.beyond);
            texel[1] = ToByte(a.across);
          }
        }
      }
    }
  }
  return table;
}

// The four flags of a fetch code (21 near + 7 far + 3 nearAcross +
// farAcross); false when the code cannot occur.
struct FetchFlags {
  bool near, far, nearAcross, farAcross;
};
bool DecodeFetch(uint32_t code, FetchFlags& flags) {
  for (uint32_t bits = 0; bits < 16; ++bits) {
    const uint32_t c = 21 * (bits & 1) + 7 * (bits >> 1 & 1) + 3 * (bits >> 2 & 1) + (bits >> 3);
    if (c == code) {
      flags = {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
      return true;
    }
  }
  return false;
}

// The pixels of a pair that belong to the run. `line`: the line flags of
// the near and far pixel (the rows across are not used); `cross`: the
// crossing edges at the left side of each pixel, on either row. A search
// towards smaller coordinates meets a pixel's left-side crossing after the
// pixel (the pixel still belongs to the run), a search towards larger ones
// before it.
uint32_t PixelsInRun(bool towardsLarger, const FetchFlags& line, const FetchFlags& cross) {
  const bool crossNear = cross.near || cross.nearAcross;
  const bool crossFar = cross.far || cross.farAcross;
  if (!line.near) return 0;
  if (towardsLarger) {
    if (crossNear) return 0;
    if (!line.far || crossFar) return 1;
    return 2;
  }
  if (crossNear || !line.far) return 1;
  return 2;
}

std::vector<uint8_t> MakeSearchTable() {
  std::vector<uint8_t> table(size_t{kSmaaSearchWidth} * kSmaaSearchHeight, 0);
  const uint32_t half = kSmaaSearchWidth / 2;
  for (uint32_t direction = 0; direction < 2; ++direction) {
    for (uint32_t row = 0; row < kSmaaSearchHeight; ++row) {
      // The line codes that land on this row; at most one of them occurs.
      FetchFlags line{};
      bool lineValid = false;
      for (uint32_t code : {2 * row, 2 * row + 1, row == kSmaaSearchHeight - 1 ? 32u : 2 * row}) {
        if (DecodeFetch(code, line)) {
          lineValid = true;
          break;
        }
      }
      if (!lineValid) continue;
      for (uint32_t column = 0; column < half; ++column) {
        FetchFlags cross{};
        if (!DecodeFetch(column, cross)) continue;
        table[size_t{row} * kSmaaSearchWidth + direction * half + column] =
            static_cast<uint8_t>(127 * PixelsInRun(direction == 1, line, cross));
      }
    }
  }
  return table;
}

}  // namespace

float GetSmaaSubsampleOffset(uint32_t subtable) {
  static constexpr float kOffsets[kSmaaAreaSubtables] = {0.0f,   -0.25f,  0.25f, -0.125f,
                                                         0.125f, -0.375f, 0.375f};
  return subtable < kSmaaAreaSubtables ? kOffsets[subtable] : 0.0f;
}

SmaaArea GetSmaaOrthogonalArea(uint32_t leftCode, uint32_t rightCode, float dLeft, float dRight,
                               float offset) {
  const float hLeft = EndHeight(leftCode);
  const float hRight = EndHeight(rightCode);
  if (std::isnan(hLeft) || std::isnan(hRight) || (hLeft == 0.0f && hRight == 0.0f)) {
    return {0.0f, 0.0f};
  }
  const double length = double{dLeft} + dRight + 1.0;
  const double s = dLeft;
  const double t = s + 1.0;
  const double o = offset;
  // The silhouette as linear pieces: (x0, h0) to (x1, h1).
  struct Piece {
    double x0, h0, x1, h1;
  };
  Piece pieces[2];
  int count = 0;
  if (hLeft * hRight > 0.0f) {
    // U: down to the line in the middle and back.
    pieces[count++] = {0.0, hLeft + o, length / 2.0, o};
    pieces[count++] = {length / 2.0, o, length, hRight + o};
  } else {
    pieces[count++] = {0.0, hLeft + o, length, hRight + o};
  }
  double above = 0.0;
  double below = 0.0;
  for (int n = 0; n < count; ++n) {
    const Piece& p = pieces[n];
    const double a = std::max(s, p.x0);
    const double b = std::min(t, p.x1);
    if (b <= a) continue;
    auto at = [&](double x) { return p.h0 + (p.h1 - p.h0) * (x - p.x0) / (p.x1 - p.x0); };
    IntegrateLinear(a, b, at(a), at(b), above, below);
  }
  // Below the line the silhouette cuts into p; above it, into the pixel
  // across.
  return {static_cast<float>(std::min(below, 1.0)), static_cast<float>(std::min(above, 1.0))};
}

SmaaArea GetSmaaDiagonalArea(uint32_t codeA, uint32_t codeB, float dA, float dB, float offset) {
  const double shiftA = DiagonalEndShift(codeA);
  const double shiftB = DiagonalEndShift(codeB);
  if (std::isnan(shiftA) || std::isnan(shiftB)) return {0.0f, 0.0f};
  const double n = double{dA} + dB + 1.0;
  const double p = dA;
  const Point a{shiftA + offset, 0.5};
  const Point b{n - 0.5 + shiftB + offset, n};
  // p's lost corner lies on the left of the line going up the chain; its
  // left neighbour's part on p's side, on the right.
  const double beyond = AreaLeftOf(p, p, a, b);
  const double across = 1.0 - AreaLeftOf(p - 1.0, p, a, b);
  return {static_cast<float>(beyond), static_cast<float>(across)};
}

const std::vector<uint8_t>& GetSmaaAreaTable() {
  static const std::vector<uint8_t> table = MakeAreaTable();
  return table;
}

const std::vector<uint8_t>& GetSmaaSearchTable() {
  static const std::vector<uint8_t> table = MakeSearchTable();
  return table;
}

}  // namespace dav
