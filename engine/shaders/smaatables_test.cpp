#include "engine/shaders/smaatables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace dav {
namespace {

constexpr uint32_t kCodes[] = {kSmaaCrossNone, kSmaaCrossUp, kSmaaCrossDown, kSmaaCrossBoth};
constexpr uint32_t kSubHeight = kSmaaAreaHeight / kSmaaAreaSubtables;

// Luminance and alpha bytes of sub-table k, block (e1, e2), texel (i, j).
std::pair<int, int> Texel(uint32_t k, uint32_t e1, uint32_t e2, uint32_t i, uint32_t j) {
  const std::vector<uint8_t>& t = GetSmaaAreaTable();
  const size_t row = size_t{k} * kSubHeight + e2 * kSmaaAreaBlock + j;
  const size_t column = e1 * kSmaaAreaBlock + i;
  const uint8_t* p = &t[(row * kSmaaAreaWidth + column) * 2];
  return {p[0], p[1]};
}

uint32_t Flip(uint32_t code) {
  return code == kSmaaCrossUp ? kSmaaCrossDown : code == kSmaaCrossDown ? kSmaaCrossUp : code;
}

int Byte(double area) { return static_cast<int>(std::lround(area * 255.0)); }

TEST(SmaaAreaTableTest, SizeRangeAndSymmetries) {
  ASSERT_EQ(GetSmaaAreaTable().size(), 179200u);
  for (uint32_t k = 0; k < kSmaaAreaSubtables; ++k) {
    for (uint32_t e1 = 0; e1 < 5; ++e1) {
      for (uint32_t e2 = 0; e2 < 5; ++e2) {
        for (uint32_t j = 0; j < kSmaaAreaBlock; ++j) {
          for (uint32_t i = 0; i < kSmaaAreaBlock; ++i) {
            const auto [beyond, across] = Texel(k, e1, e2, i, j);
            SCOPED_TRACE(::testing::Message() << "sub-table " << k << " codes " << e1 << "," << e2
                                              << " texel " << i << "," << j);
            // A line without a bend, and the code that never occurs, blend
            // nothing.
            const bool flat = (e1 == 0 || e1 == 4) && (e2 == 0 || e2 == 4);
            if (flat || e1 == 2 || e2 == 2) {
              ASSERT_EQ(beyond, 0);
              ASSERT_EQ(across, 0);
            }
            if (k != 0 || e1 == 2 || e2 == 2) continue;
            // Half a pixel is the most a bend can cut off.
            ASSERT_LE(beyond, 128);
            ASSERT_LE(across, 128);
            // Mirrored along the line: the ends and distances swap.
            ASSERT_EQ(Texel(0, e2, e1, j, i), std::make_pair(beyond, across));
            // Mirrored across the line: up and down swap, and so do the
            // two sides.
            ASSERT_EQ(Texel(0, Flip(e1), Flip(e2), i, j), std::make_pair(across, beyond));
          }
        }
      }
    }
  }
}

TEST(SmaaAreaTableTest, AreasOfTheBasicShapes) {
  // Each expectation is the area of a trapezoid or triangle worked out by
  // hand for the silhouette of that shape.
  struct Case {
    const char* name;
    uint32_t left, right;
    uint32_t i, j;  // texel: distances i^2 and j^2
    double beyond, across;
  };
  const Case cases[] = {
      // One pixel between a bend down on the left and up on the right: the
      // silhouette crosses the line in the pixel's middle.
      {"Z of one pixel", kSmaaCrossDown, kSmaaCrossUp, 0, 0, 0.125, 0.125},
      {"Z mirrored", kSmaaCrossUp, kSmaaCrossDown, 0, 0, 0.125, 0.125},
      // From -0.5 to 0 over the pixel.
      {"L of one pixel", kSmaaCrossDown, kSmaaCrossNone, 0, 0, 0.25, 0.0},
      // Down to the line at the middle and back down.
      {"U of one pixel", kSmaaCrossDown, kSmaaCrossDown, 0, 0, 0.25, 0.0},
      // L over 26 pixels, the pixel 9 from the bend: 0.5 (1 - 9.5 / 26).
      {"long L", kSmaaCrossDown, kSmaaCrossNone, 3, 4, 0.5 * (1.0 - 9.5 / 26.0), 0.0},
      // Z over 26 pixels crossing at 13; the pixel 16 from the left end,
      // beyond the crossing, on the up side: (16.5 - 13) / 13 x 0.5.
      {"long Z past the middle", kSmaaCrossDown, kSmaaCrossUp, 4, 3, 0.0,
       (16.5 - 13.0) / 13.0 * 0.5},
      // U over 17 pixels, the first one: 0.5 (1 - 1 / 17).
      {"U, end pixel", kSmaaCrossUp, kSmaaCrossUp, 0, 4, 0.0, 0.5 * (1.0 - 1.0 / 17.0)},
      // A crossing both ways does not bend: an L from the other end.
      {"both ways on the left", kSmaaCrossBoth, kSmaaCrossUp, 0, 0, 0.0, 0.25},
  };
  for (const Case& c : cases) {
    const auto [beyond, across] = Texel(0, c.left, c.right, c.i, c.j);
    EXPECT_EQ(beyond, Byte(c.beyond)) << c.name;
    EXPECT_EQ(across, Byte(c.across)) << c.name;
  }
  // A shifted sub-table moves the crossing of the one-pixel Z: with the
  // silhouette a quarter pixel higher it meets the line a quarter pixel
  // earlier, so p keeps 0.25^2 / 2 below and gives 0.75^2 / 2 above.
  EXPECT_EQ(GetSmaaSubsampleOffset(2), 0.25f);
  EXPECT_EQ(Texel(2, kSmaaCrossDown, kSmaaCrossUp, 0, 0),
            std::make_pair(Byte(0.03125), Byte(0.28125)));
}

// Luminance and alpha bytes of the diagonal half of sub-table k, block
// (cA, cB), texel (i, j).
std::pair<int, int> DiagonalTexel(uint32_t k, uint32_t cA, uint32_t cB, uint32_t i, uint32_t j) {
  const std::vector<uint8_t>& t = GetSmaaAreaTable();
  const size_t row = size_t{k} * kSubHeight + cB * kSmaaDiagonalBlock + j;
  const size_t column = kSmaaDiagonalColumn + cA * kSmaaDiagonalBlock + i;
  const uint8_t* p = &t[(row * kSmaaAreaWidth + column) * 2];
  return {p[0], p[1]};
}

// Area of the unit square at (x0, y0) above the line through a and b,
// summed over thin columns (midpoint rule; the error is far below a byte).
double AreaAboveByColumns(double x0, double y0, double ax, double ay, double bx, double by) {
  const int columns = 4000;
  double area = 0.0;
  for (int n = 0; n < columns; ++n) {
    const double x = x0 + (n + 0.5) / columns;
    const double y = ay + (by - ay) * (x - ax) / (bx - ax);
    area += std::clamp(y0 + 1.0 - y, 0.0, 1.0) / columns;
  }
  return area;
}

TEST(SmaaAreaTableTest, DiagonalHalfRangeAndShape) {
  for (uint32_t k = 0; k < kSmaaAreaSubtables; ++k) {
    for (uint32_t cA = 0; cA < 4; ++cA) {
      for (uint32_t cB = 0; cB < 4; ++cB) {
        const bool flat = (cA == 0 || cA == 3) && (cB == 0 || cB == 3);
        for (uint32_t n = 1; n <= kSmaaDiagonalBlock; ++n) {
          int lastBeyond = -1;
          int lastAcross = 256;
          for (uint32_t i = 0; i < n; ++i) {
            const uint32_t j = n - 1 - i;
            if (j >= kSmaaDiagonalBlock) continue;
            const auto [beyond, across] = DiagonalTexel(k, cA, cB, i, j);
            SCOPED_TRACE(::testing::Message() << "sub-table " << k << " codes " << cA << "," << cB
                                              << " texel " << i << "," << j);
            if (k != 0) continue;
            // An untilted 45-degree line cuts an eighth off each pixel and
            // gives its neighbour an eighth, wherever the pixel is.
            if (flat) {
              ASSERT_EQ(beyond, 32);
              ASSERT_EQ(across, 32);
            }
            // Moving an end by half a pixel can at most put the line
            // through the pixel's diagonal.
            ASSERT_LE(beyond, 128);
            ASSERT_LE(across, 128);
            // Tilted towards B (the end at A moving out, the end at B into
            // the chain): the pixels lose more and their left neighbours
            // gain less the farther along the chain they are.
            if (cA == kSmaaDiagAway && cB == kSmaaDiagInto) {
              ASSERT_GE(beyond, lastBeyond);
              ASSERT_LE(across, lastAcross);
            }
            lastBeyond = beyond;
            lastAcross = across;
          }
        }
      }
    }
  }
  // Against areas summed column by column for a few chains, in the frame
  // where pixel m is [m, m + 1]^2 and the silhouette goes from
  // (shift at A, 0.5) to (n - 0.5 + shift at B, n).
  struct Case {
    uint32_t k, cA, cB, i, j;
  };
  const Case cases[] = {
      {0, kSmaaDiagAway, kSmaaDiagInto, 0, 1}, {0, kSmaaDiagAway, kSmaaDiagInto, 1, 0},
      {0, kSmaaDiagInto, kSmaaDiagFlat, 2, 5}, {0, kSmaaDiagFlat, kSmaaDiagAway, 7, 3},
      {0, kSmaaDiagInto, kSmaaDiagAway, 4, 4}, {0, kSmaaDiagAway, kSmaaDiagAway, 0, 8},
      {2, kSmaaDiagAway, kSmaaDiagInto, 3, 2}, {5, kSmaaDiagBoth, kSmaaDiagInto, 6, 1},
  };
  auto shift = [](uint32_t code) {
    return code == kSmaaDiagInto ? 0.5 : code == kSmaaDiagAway ? -0.5 : 0.0;
  };
  for (const Case& c : cases) {
    const double o = GetSmaaSubsampleOffset(c.k);
    const double n = c.i + c.j + 1.0;
    const double ax = shift(c.cA) + o, ay = 0.5;
    const double bx = n - 0.5 + shift(c.cB) + o, by = n;
    const double p = c.i;
    const double beyond = AreaAboveByColumns(p, p, ax, ay, bx, by);
    const double across = 1.0 - AreaAboveByColumns(p - 1.0, p, ax, ay, bx, by);
    const auto [b, a] = DiagonalTexel(c.k, c.cA, c.cB, c.i, c.j);
    EXPECT_NEAR(b, beyond * 255.0, 0.51) << c.k << " " << c.cA << c.cB << " " << c.i << "," << c.j;
    EXPECT_NEAR(a, across * 255.0, 0.51) << c.k << " " << c.cA << c.cB << " " << c.i << "," << c.j;
  }
  // By hand: two pixels tilted as by a line of slope 3/5, from (-0.5, 0.5)
  // to (2, 2). The first loses a triangle of 1/3 x 0.2, its neighbour gets
  // the trapezoid under the line (0.2 + 0.8) / 2; the second loses
  // (0.6 + 0) / 2, its neighbour gets a triangle of 2/3 x 0.4.
  EXPECT_EQ(DiagonalTexel(0, kSmaaDiagAway, kSmaaDiagInto, 0, 1),
            std::make_pair(Byte(1.0 / 30.0), Byte(0.5)));
  EXPECT_EQ(DiagonalTexel(0, kSmaaDiagAway, kSmaaDiagInto, 1, 0),
            std::make_pair(Byte(0.3), Byte(2.0 / 15.0)));
}

// The search table, read the way the shader reads it: a bilinear fetch
// over two pixels (0.75 near, 0.25 far) and two rows (0.875 the line's
// own, 0.125 across), stored in 8 bits, scaled by 32 and rounded.
TEST(SmaaSearchTableTest, EveryEdgeConfigurationFindsTheEndOfTheRun) {
  const std::vector<uint8_t>& table = GetSmaaSearchTable();
  ASSERT_EQ(table.size(), 1024u);
  auto code = [](bool near, bool far, bool nearAcross, bool farAcross) {
    const double v =
        0.875 * (0.75 * near + 0.25 * far) + 0.125 * (0.75 * nearAcross + 0.25 * farAcross);
    const double stored = std::round(v * 255.0) / 255.0;
    return static_cast<int>(stored * 32.0 + 0.5);
  };
  for (uint32_t bits = 0; bits < 256; ++bits) {
    auto bit = [&](int n) { return ((bits >> n) & 1) != 0; };
    // Line flags of the near and far pixel on the line's own row (and the
    // row across, which must not matter); crossing edges on the left side
    // of each pixel on either row.
    const bool lineNear = bit(0), lineFar = bit(1), otherNear = bit(2), otherFar = bit(3);
    const bool crossNear = bit(4), crossFar = bit(5), crossNearAcross = bit(6),
               crossFarAcross = bit(7);
    const int lineCode = code(lineNear, lineFar, otherNear, otherFar);
    const int crossCode = code(crossNear, crossFar, crossNearAcross, crossFarAcross);
    const bool nearCrossed = crossNear || crossNearAcross;
    const bool farCrossed = crossFar || crossFarAcross;
    for (int towardsLarger = 0; towardsLarger < 2; ++towardsLarger) {
      // Walk from the near pixel: it belongs to the run when it carries the
      // line and no crossing stands between it and the run; the far one
      // likewise after it. Going left, a pixel's own left-side crossing
      // lies beyond it; going right, before it.
      int expected = 0;
      if (lineNear && !(towardsLarger && nearCrossed)) {
        expected = 1;
        const bool blocked = towardsLarger ? farCrossed : nearCrossed;
        if (lineFar && !blocked) expected = 2;
      }
      const uint32_t column = std::min(crossCode, 31) + 32 * towardsLarger;
      const uint32_t row = std::min(lineCode, 31) / 2;
      const int stored = table[row * kSmaaSearchWidth + column];
      EXPECT_EQ(stored, 127 * expected)
          << "bits 0x" << std::hex << bits << (towardsLarger ? " right" : " left");
    }
  }
  // Known entries: both pixels continue the line without crossings (line
  // code 28, row 14, crossing code 0) in either half; nothing on the line
  // (row 0).
  EXPECT_EQ(table[14 * 64 + 0], 254);
  EXPECT_EQ(table[14 * 64 + 32], 254);
  EXPECT_EQ(table[0 * 64 + 0], 0);
  EXPECT_EQ(table[0 * 64 + 32], 0);
}

}  // namespace
}  // namespace dav
