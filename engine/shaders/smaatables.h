#pragma once
// Lookup tables of the morphological anti-aliasing passes (see
// SmaaShader), computed from the geometry of the reconstructed edges.
//
// Terms. The blending-weight pass looks at one edge line at a time: a run
// of unit edge segments between two rows of pixels (or, transposed,
// between two columns). For the pixel p under the line, its distances to
// the two ends of the run are dLeft and dRight (pixels beyond p, so the
// run is dLeft + dRight + 1 long). At each end a crossing edge may leave
// the line towards the far side ("up": the row across the line) or
// towards p's side ("down"); the end's code is 0 none, 1 up only, 3 down
// only, 4 both (2 does not occur). The line is bent at ends with exactly
// one crossing: the silhouette passes through the middle of the crossing
// edge, half a pixel up (+0.5) or down (-0.5). Flat ends (none, both) stay
// on the line. With one bent end (an L) the silhouette runs straight to the
// other end; with bends to opposite sides (a Z) straight from end to end;
// with bends to the same side (a U) it meets the line in the middle.
//
// Area table: 160 x 560 texels of two bytes (luminance, alpha). Seven
// sub-tables of 160 x 80 are stacked from row 0; sub-table k holds the
// silhouettes shifted by GetSmaaSubsampleOffset(k) (0 for k = 0, the only
// one single-sample anti-aliasing reads). In a sub-table, columns 0 to 79
// are 5 x 5 blocks of 16 x 16: block (e1, e2) (column block e1 = the left
// end's code, row block e2 = the right end's code) at texel (i, j) holds
// the areas for dLeft = i^2 and dRight = j^2 (distances are looked up by
// their square roots, which keeps short lines, the common ones, precise).
// Luminance = the part of p under the line that lies beyond the
// silhouette (how much p takes of the colour across the line); alpha = the
// part of the pixel across the line that lies on p's side of the
// silhouette (how much that pixel takes of p's colour). Bytes are
// area x 255, rounded.
//
// Columns 80 to 159 of each sub-table hold the lines along diagonals, with
// the sub-table's shift applied as for the other lines. A diagonal
// line is a chain of n = dA + dB + 1 pixels one step apart along (1, 1) or
// (1, -1), each with an edge on its left side and, right after it along
// the staircase, an edge across (its top or bottom side); p is the dA-th
// pixel from end A, the end with the smaller x. Put in a frame where the
// chain runs up and to the right with the pixels at [m, m + 1]^2 and the
// corner each of them loses at (m, m + 1), the plain silhouette is the
// 45-degree line through the middles of the staircase's edges, from
// (0, 0.5) to (n - 0.5, n); it cuts an eighth off every pixel, as the
// orthogonal pass does for one-pixel steps. An end where the staircase goes
// on straight (horizontally or vertically) moves that end of the
// silhouette half a pixel along x, which tilts the line towards the
// direction the staircase goes on in. End codes: 0 none, 1 the end moves
// into the chain's pixels (+0.5), 2 away from them (-0.5), 3 both (stays).
// The sub-table is 4 x 4 blocks of 20 x 20: block (cA, cB) (column block
// cA) at texel (i, j) holds the areas for dA = i, dB = j (linear; the
// search goes at most 8 pixels each way). Luminance = the part of p
// beyond the silhouette, alpha = the part of p's left neighbour on p's
// side.
//
// Search table: 64 x 16 bytes, used to finish the searches along a line,
// which read the edges two pixels at a time with one bilinear fetch. The
// fetch weighs the pair's pixel nearer to p by 0.75 and the farther one by
// 0.25, and p's own row (column) by 0.875 against 0.125 for the row
// across the line, so a channel of the fetch times 32 is the code
//   21 x near + 7 x far + 3 x nearAcross + farAcross
// of four edge flags. The line's own channel gives whether the two pixels
// continue the line (near, far); the crossing channel gives the crossing
// edges at the left side of each of the two pixels, on either row. Column
// half 0 serves searches towards smaller coordinates (left, up), half 1
// towards larger ones; in a half, column = min(crossing code, 31) and
// row = min(line code, 31) / 2. The byte is 127 x n, n being how many
// pixels of the pair, counted from the near one, still belong to the run.

#include <cstdint>
#include <vector>

namespace dav {

inline constexpr uint32_t kSmaaAreaWidth = 160;
inline constexpr uint32_t kSmaaAreaHeight = 560;
inline constexpr uint32_t kSmaaAreaSubtables = 7;
inline constexpr uint32_t kSmaaAreaBlock = 16;
inline constexpr uint32_t kSmaaDiagonalColumn = 80;  // first column of the diagonal half
inline constexpr uint32_t kSmaaDiagonalBlock = 20;
inline constexpr uint32_t kSmaaSearchWidth = 64;
inline constexpr uint32_t kSmaaSearchHeight = 16;

// Crossing codes of a line's end.
enum SmaaCrossing : uint32_t {
  kSmaaCrossNone = 0,
  kSmaaCrossUp = 1,
  kSmaaCrossDown = 3,
  kSmaaCrossBoth = 4,
};

struct SmaaArea {
  float beyond;  // of p, beyond the silhouette (luminance)
  float across;  // of the pixel across the line, on p's side (alpha)
};

// The exact areas for a pixel of a line; `offset` shifts a bent silhouette
// across the line (towards "up" when positive). Codes other than the four
// above give no areas.
SmaaArea GetSmaaOrthogonalArea(uint32_t leftCode, uint32_t rightCode, float dLeft, float dRight,
                               float offset);

// End codes of a diagonal line.
enum SmaaDiagonalEnd : uint32_t {
  kSmaaDiagFlat = 0,
  kSmaaDiagInto = 1,
  kSmaaDiagAway = 2,
  kSmaaDiagBoth = 3,
};

// The exact areas for pixel dA of a diagonal line (see above); `offset`
// moves the whole silhouette along x, into the chain's pixels when
// positive. Codes above 3 give no areas.
SmaaArea GetSmaaDiagonalArea(uint32_t codeA, uint32_t codeB, float dA, float dB, float offset);

// Silhouette shift of sub-table k (0 to 6).
float GetSmaaSubsampleOffset(uint32_t subtable);

// 160 x 560 x 2 bytes (179,200), rows from 0.
const std::vector<uint8_t>& GetSmaaAreaTable();
// 64 x 16 bytes (1,024), rows from 0.
const std::vector<uint8_t>& GetSmaaSearchTable();

}  // namespace dav
