#pragma once
// Split sprites: a rectangle of a texture drawn at any size without
// stretching its borders. The texture rectangle is cut into a grid of
// cells by a few split lines; each cell is one quad and only the cells
// between the split lines stretch.
//
// The eight grid classes only supply four coordinate lists (positions
// across and down, texture coordinates across and down); one grid builder
// turns them into geometry, for the 2-D sprites here and the 3-D ones
// (Sprite3d...Split...) alike. Owners write the fields directly and mark
// the drawer dirty; every update rebuilds the whole geometry.
//
// Positions use drawer units with y growing downwards (stored negated in
// 2-D, along +Z in 3-D); texture rectangles are texels. Without a texture
// (or one without a size) every class draws an opaque white W x H quad.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/drawer/drawer2dbase.h"
#include "engine/drawer/drawer3d.h"
#include "engine/math/rect.h"
#include "engine/math/vector.h"
#include "engine/scenegraph/cornercolors.h"
#include "engine/scenegraph/geometry.h"

namespace dav {

namespace detail {

// One cell of a split grid: its edges in drawer units (y downwards) and
// its texture coordinates.
struct SplitCell {
  float xL = 0.0f, xR = 0.0f, yT = 0.0f, yB = 0.0f;
  float uL = 0.0f, uR = 0.0f, vT = 0.0f, vB = 0.0f;
};

// The extent of the whole grid, over which the corner colours spread.
struct SplitGridBounds {
  float xmin = 0.0f, ymin = 0.0f, xmax = 0.0f, ymax = 0.0f;
};

// The colours at the cell corners (xL, yT), (xL, yB), (xR, yB), (xR, yT):
// the four corner colours (0 top-left, 1 bottom-left, 2 bottom-right,
// 3 top-right) interpolated bilinearly over the grid bounds, so they span
// the whole drawer whatever the split. An axis of zero extent takes the
// weight 0 there (the left or top colours) instead of dividing by zero.
void InterpolateCellColors(const CornerColors& colors, const SplitCell& cell,
                           const SplitGridBounds& bounds, float (&out)[4][4]);

// A cell builder turns one cell into four sprite-layout vertices in the
// corner order above.
using SplitCellBuilder = void (*)(SpriteVertex (&out)[4], const SplitCell& cell,
                                  const SplitGridBounds& bounds, const CornerColors& colors);

// 2-D: (xL, -yT, 0), (xL, -yB, 0), (xR, -yB, 0), (xR, -yT, 0).
void MakeSplitCell2d(SpriteVertex (&out)[4], const SplitCell& cell, const SplitGridBounds& bounds,
                     const CornerColors& colors);
// 3-D, flat in the X-Z plane: (xL, 0, yT), (xL, 0, yB), (xR, 0, yB),
// (xR, 0, yT).
void MakeSplitCell3d(SpriteVertex (&out)[4], const SplitCell& cell, const SplitGridBounds& bounds,
                     const CornerColors& colors);

// The most cells one grid may hold: four vertices each must stay
// addressable by 16-bit indices.
inline constexpr uint32_t kMaxSplitCells = 65536 / 4;

// Builds the pooled geometry of an nx x ny grid from X, Y (nx + 1 and
// ny + 1 positions) and U, V (as many texture coordinates), row by row,
// each cell two triangles {b, b+1, b+3, b+3, b+1, b+2}. Null when the
// lists are shorter than the grid, the grid is empty or larger than
// kMaxSplitCells, or the pool refuses the data.
GeometryPtr BuildSplitGrid(uint32_t nx, uint32_t ny, const std::vector<float>& x,
                           const std::vector<float>& y, const std::vector<float>& u,
                           const std::vector<float>& v, const CornerColors& colors,
                           SplitCellBuilder cellBuilder);

}  // namespace detail

// ---------------------------------------------------------------------------
// 2-D split sprites.

class SpriteSplitBase : public TextureDrawerBase {
 public:
  // Clamps the main texture to its edges.
  SpriteSplitBase();
  ~SpriteSplitBase() override = default;

  // An opaque white quad (0, 0, 0), (0, -height, 0), (width, -height, 0),
  // (width, 0, 0) with the unit texture coordinates, in the sprite layout,
  // made the template's geometry (left unchanged if the pool refuses).
  static void BuildFallbackQuad(RenderObject* object, float width, float height);

  // uvRect = sourceRect over the texture size (not reordered, so a source
  // rectangle running right to left gives uA > uB) and textureSize the
  // size in texels. False, both left as they were, without a texture or
  // with one of no size.
  bool UpdateUvRect();

  math::Vector2 size{-1.0f, -1.0f};               // W, H in drawer units
  math::Rect sourceRect{0.0f, 0.0f, 0.0f, 0.0f};  // x0, y0, x1, y1 in texels
  math::Rect uvRect{0.0f, 0.0f, 0.0f, 0.0f};      // uA, vA, uB, vB; computed
  math::Vector2 textureSize{0.0f, 0.0f};          // TW, TH; computed

 protected:
  // sw and sh of the source rectangle (x1 - x0, y1 - y0).
  float SourceWidth() const { return sourceRect.right - sourceRect.left; }
  float SourceHeight() const { return sourceRect.bottom - sourceRect.top; }
};

namespace detail {

// The shared update of the eight grid classes.
class SpriteSplitFlippableBase : public SpriteSplitBase {
 public:
  ~SpriteSplitFlippableBase() override = 0;

  // Texture base update; without a texture the fallback quad; else the
  // UV rectangle, the four lists and the grid.
  void Update() override;

  // Each appends the class's list to `out`.
  virtual void GetXCoordinates(std::vector<float>& out) const = 0;
  virtual void GetYCoordinates(std::vector<float>& out) const = 0;
  virtual void GetUCoordinates(std::vector<float>& out) const = 0;
  virtual void GetVCoordinates(std::vector<float>& out) const = 0;

  bool flipX = false;
  bool flipY = false;

 protected:
  SpriteSplitFlippableBase() = default;

  // The lists every family shares: (0, W) or (W, 0) flipped; (uA, uB).
  void FullX(std::vector<float>& out) const;
  void FullY(std::vector<float>& out) const;
  void FullU(std::vector<float>& out) const;
  void FullV(std::vector<float>& out) const;
};

class SpriteSplit3x3Base : public SpriteSplitFlippableBase {
 public:
  ~SpriteSplit3x3Base() override = 0;
  std::optional<std::array<float, 4>> GetSplitOverride() const { return splitOverride; }

  // X1, Y1, X2, Y2: the inner split lines in drawer units, used unchanged.
  std::optional<std::array<float, 4>> splitOverride;

 protected:
  SpriteSplit3x3Base() = default;
};

class SpriteSplit3x1Base : public SpriteSplitFlippableBase {
 public:
  ~SpriteSplit3x1Base() override = 0;
  std::optional<std::array<float, 2>> GetSplitOverride() const { return splitOverride; }

  float splitPosition = 0.0f;                         // texels from the source's leading edge
  std::optional<std::array<float, 2>> splitOverride;  // P1, P2 in drawer units

 protected:
  SpriteSplit3x1Base() = default;
  // (0, P1, P2, extent), mirrored when flipped.
  void MiddleLine(float extent, float sourceExtent, bool flip, std::vector<float>& out) const;
  // (a, a + s/T, a + s/T, b) with s = splitPosition.
  void MiddleTexture(float a, float b, float textureExtent, std::vector<float>& out) const;
};

class SpriteSplit2x1Base : public SpriteSplitFlippableBase {
 public:
  ~SpriteSplit2x1Base() override = 0;
  std::optional<float> GetSplitOverride() const { return splitOverride; }

  std::optional<float> splitOverride;  // P in drawer units

 protected:
  SpriteSplit2x1Base() = default;
  // The split P: the override or the source extent.
  float SplitOr(float sourceExtent) const { return splitOverride ? *splitOverride : sourceExtent; }
};

}  // namespace detail

// The source drawn 1:1 except the texel column splitX and row splitY,
// which stretch to make up the drawer's size.
class SpriteMiddleSplit3x3 : public detail::SpriteSplit3x3Base {
 public:
  void GetXCoordinates(std::vector<float>& out) const override;
  void GetYCoordinates(std::vector<float>& out) const override;
  void GetUCoordinates(std::vector<float>& out) const override;
  void GetVCoordinates(std::vector<float>& out) const override;

  float splitX = 0.0f;  // texels from the source's left edge
  float splitY = 0.0f;  // texels from the source's top edge
};

// The source is the top-left quarter of a symmetric image: drawn 1:1 in
// the corner, its last texel column and row stretched across the middle
// and drawn mirrored at the far edges. Never flipped.
class SpriteMiddleSplit3x3Mirrored : public detail::SpriteSplit3x3Base {
 public:
  void GetXCoordinates(std::vector<float>& out) const override;
  void GetYCoordinates(std::vector<float>& out) const override;
  void GetUCoordinates(std::vector<float>& out) const override;
  void GetVCoordinates(std::vector<float>& out) const override;
};

// The texel column splitPosition stretches; full height.
class SpriteMiddleSplitHorizontal : public detail::SpriteSplit3x1Base {
 public:
  void GetXCoordinates(std::vector<float>& out) const override;
  void GetYCoordinates(std::vector<float>& out) const override;
  void GetUCoordinates(std::vector<float>& out) const override;
  void GetVCoordinates(std::vector<float>& out) const override;
};

// The texel row splitPosition stretches; full width.
class SpriteMiddleSplitVertical : public detail::SpriteSplit3x1Base {
 public:
  void GetXCoordinates(std::vector<float>& out) const override;
  void GetYCoordinates(std::vector<float>& out) const override;
  void GetUCoordinates(std::vector<float>& out) const override;
  void GetVCoordinates(std::vector<float>& out) const override;
};

// The source 1:1 from the left, its last texel column stretched to the
// right edge.
class SpriteSideSplitHorizontal : public detail::SpriteSplit2x1Base {
 public:
  void GetXCoordinates(std::vector<float>& out) const override;
  void GetYCoordinates(std::vector<float>& out) const override;
  void GetUCoordinates(std::vector<float>& out) const override;
  void GetVCoordinates(std::vector<float>& out) const override;
};

// The source is the left half of a symmetric image: 1:1 on the left, its
// last column stretched across the middle, mirrored on the right.
class SpriteSideSplitHorizontalMirrored : public detail::SpriteSplit2x1Base {
 public:
  void GetXCoordinates(std::vector<float>& out) const override;
  void GetYCoordinates(std::vector<float>& out) const override;
  void GetUCoordinates(std::vector<float>& out) const override;
  void GetVCoordinates(std::vector<float>& out) const override;
};

class SpriteSideSplitVertical : public detail::SpriteSplit2x1Base {
 public:
  void GetXCoordinates(std::vector<float>& out) const override;
  void GetYCoordinates(std::vector<float>& out) const override;
  void GetUCoordinates(std::vector<float>& out) const override;
  void GetVCoordinates(std::vector<float>& out) const override;
};

class SpriteSideSplitVerticalMirrored : public detail::SpriteSplit2x1Base {
 public:
  void GetXCoordinates(std::vector<float>& out) const override;
  void GetYCoordinates(std::vector<float>& out) const override;
  void GetUCoordinates(std::vector<float>& out) const override;
  void GetVCoordinates(std::vector<float>& out) const override;
};

// One split line of a multi-split sprite.
struct SplitEntry {
  float position = 0.0f;  // drawer units
  float texel = 0.0f;
};

// Arbitrary split lists. Entry 0 of `columns` (`rows`) holds the absolute
// texel where the drawn part starts (its position is not used); each later
// entry i the drawer position p_i of a split line and its texel offset from
// entry 0's texel; the last position is the drawn extent.
class SpriteMultiSplit : public SpriteSplitBase {
 public:
  // Without a texture or with fewer than two entries in either list: the
  // fallback quad.
  void Update() override;

  std::vector<SplitEntry> columns;
  std::vector<SplitEntry> rows;
  bool flipX = false;
  bool flipY = false;
  std::vector<float> columnUs;  // computed: texel_k / TW
  std::vector<float> rowVs;     // computed: texel_k / TH
};

// A row of decimal digits cut from a digit sheet: a grid of equally spaced
// cells holding 0..9 in reading order, the first of which is sourceRect.
// Each digit is drawn W x H, `advance` apart.
class SpriteNumberSplit : public SpriteSplitBase {
 public:
  static constexpr int kAlignLeft = 0;
  static constexpr int kAlignCenter = 1;
  static constexpr int kAlignRight = 2;
  // Longer digit rows are cut here (the quads must stay addressable by
  // 16-bit indices).
  static constexpr int kMaxDigits = static_cast<int>(detail::kMaxSplitCells);

  // Digits of `value` (most significant first, at least minDigits of them,
  // a negative value drawn by its magnitude), the pen start for the
  // alignment (any other alignment keeps the previous start), one quad per
  // digit. A non-positive cellsPerRow keeps every digit in the sheet's
  // first row.
  void Update() override;

  int rowCount = 0;  // rows of the digit sheet, for owners
  int cellsPerRow = 10;
  float advance = 0.0f;
  math::Vector2 cellPitch{0.0f, 0.0f};  // texels between neighbouring cells
  std::vector<int> digits;              // computed
  int alignment = kAlignLeft;
  int value = 0;
  int minDigits = 0;
  math::Vector2 cellPitchUv{0.0f, 0.0f};  // computed
  float penStart = 0.0f;                  // computed
};

// ---------------------------------------------------------------------------
// 3-D split sprites: flat in the X-Z plane like Sprite3d, whose size,
// source rectangle, flips and corner colours they use.

namespace detail {

class Sprite3dSplitFixedNumVertexBase : public Sprite3d {
 public:
  ~Sprite3dSplitFixedNumVertexBase() override = 0;

  // Transform and material; without a texture a white W x H quad in the
  // X-Z plane; else the grid of the four lists.
  void Update() override;

  virtual void GetXCoordinates(std::vector<float>& out) const = 0;
  virtual void GetYCoordinates(std::vector<float>& out) const = 0;
  virtual void GetUCoordinates(std::vector<float>& out) const = 0;
  virtual void GetVCoordinates(std::vector<float>& out) const = 0;

 protected:
  // No face culling (the quad is seen from both sides).
  Sprite3dSplitFixedNumVertexBase();
};

class Sprite3dSplit3x3Base : public Sprite3dSplitFixedNumVertexBase {
 public:
  ~Sprite3dSplit3x3Base() override = 0;
  // Kept for owners; the 3x3 classes do not read it.
  std::optional<std::array<float, 4>> splitOverride;

 protected:
  Sprite3dSplit3x3Base() = default;
};

class Sprite3dSplit2x1Base : public Sprite3dSplitFixedNumVertexBase {
 public:
  ~Sprite3dSplit2x1Base() override = 0;
  std::optional<float> GetSplitOverride() const { return splitOverride; }
  std::optional<float> splitOverride;  // P in drawer units

 protected:
  Sprite3dSplit2x1Base() = default;
};

}  // namespace detail

// The texture cut at the fractions splitU, splitV of the source; both
// borders of an axis are sw x splitU (sh x splitV) wide. Ignores the flips.
class Sprite3dMiddleSplit3x3 : public detail::Sprite3dSplit3x3Base {
 public:
  void GetXCoordinates(std::vector<float>& out) const override;
  void GetYCoordinates(std::vector<float>& out) const override;
  void GetUCoordinates(std::vector<float>& out) const override;
  void GetVCoordinates(std::vector<float>& out) const override;

  float splitU = 0.0f;
  float splitV = 0.0f;
};

// The source as one quarter of a symmetric image. Ignores the flips.
class Sprite3dMiddleSplit3x3Mirrored : public detail::Sprite3dSplit3x3Base {
 public:
  void GetXCoordinates(std::vector<float>& out) const override;
  void GetYCoordinates(std::vector<float>& out) const override;
  void GetUCoordinates(std::vector<float>& out) const override;
  void GetVCoordinates(std::vector<float>& out) const override;
};

// The source 1:1, its last column stretched; flipU mirrors the positions.
class Sprite3dSideSplitHorizontal : public detail::Sprite3dSplit2x1Base {
 public:
  void GetXCoordinates(std::vector<float>& out) const override;
  void GetYCoordinates(std::vector<float>& out) const override;
  void GetUCoordinates(std::vector<float>& out) const override;
  void GetVCoordinates(std::vector<float>& out) const override;
};

// The source 1:1, its last row stretched; flipV mirrors the positions.
class Sprite3dSideSplitVertical : public detail::Sprite3dSplit2x1Base {
 public:
  void GetXCoordinates(std::vector<float>& out) const override;
  void GetYCoordinates(std::vector<float>& out) const override;
  void GetUCoordinates(std::vector<float>& out) const override;
  void GetVCoordinates(std::vector<float>& out) const override;
};

}  // namespace dav
