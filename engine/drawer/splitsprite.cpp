#include "engine/drawer/splitsprite.h"

#include <algorithm>
#include <cstdlib>

#include "engine/renderer/devicetexture.h"
#include "native/log.h"

namespace dav {
namespace {

// Wrap mode 2 of a sampler: clamp to the edge texels.
constexpr uint8_t kWrapClampToEdge = 2;

constexpr uint16_t kCellIndexOffsets[6] = {0, 1, 3, 3, 1, 2};

// t of `value` between `low` and `high`; an empty range weighs 0.
float Weight(float value, float low, float high) {
  const float extent = high - low;
  return extent != 0.0f ? (value - low) / extent : 0.0f;
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

void ColorAt(const CornerColors& colors, float x, float y, const detail::SplitGridBounds& bounds,
             float (&out)[4]) {
  const float tx = Weight(x, bounds.xmin, bounds.xmax);
  const float ty = Weight(y, bounds.ymin, bounds.ymax);
  const auto& c = colors.colors;
  for (int k = 0; k < 4; ++k) {
    const float top = Lerp(c[0][k], c[3][k], tx);
    const float bottom = Lerp(c[1][k], c[2][k], tx);
    out[k] = Lerp(top, bottom, ty);
  }
}

void SetColor(SpriteVertex& v, const float (&c)[4]) {
  v.r = c[0];
  v.g = c[1];
  v.b = c[2];
  v.a = c[3];
}

void Append(std::vector<float>& out, std::initializer_list<float> values) {
  out.insert(out.end(), values);
}

// Texture size in texels, or false without a sized texture.
bool TextureSize(const Texture* texture, math::Vector2* size) {
  const DeviceTexture* device = texture ? texture->Get() : nullptr;
  if (!device || device->GetWidth() <= 0 || device->GetHeight() <= 0) return false;
  size->x = static_cast<float>(device->GetWidth());
  size->y = static_cast<float>(device->GetHeight());
  return true;
}

void SetTemplateGeometry(RenderObject* object, GeometryPtr geometry) {
  if (!geometry) return;
  object->geometry = geometry.get();
  object->ownedGeometry = std::move(geometry);
}

}  // namespace

namespace detail {

void InterpolateCellColors(const CornerColors& colors, const SplitCell& cell,
                           const SplitGridBounds& bounds, float (&out)[4][4]) {
  ColorAt(colors, cell.xL, cell.yT, bounds, out[0]);
  ColorAt(colors, cell.xL, cell.yB, bounds, out[1]);
  ColorAt(colors, cell.xR, cell.yB, bounds, out[2]);
  ColorAt(colors, cell.xR, cell.yT, bounds, out[3]);
}

void MakeSplitCell2d(SpriteVertex (&out)[4], const SplitCell& cell, const SplitGridBounds& bounds,
                     const CornerColors& colors) {
  float c[4][4];
  InterpolateCellColors(colors, cell, bounds, c);
  out[0] = {cell.xL, -cell.yT, 0.0f, 0, 0, 0, 0, cell.uL, cell.vT};
  out[1] = {cell.xL, -cell.yB, 0.0f, 0, 0, 0, 0, cell.uL, cell.vB};
  out[2] = {cell.xR, -cell.yB, 0.0f, 0, 0, 0, 0, cell.uR, cell.vB};
  out[3] = {cell.xR, -cell.yT, 0.0f, 0, 0, 0, 0, cell.uR, cell.vT};
  for (int i = 0; i < 4; ++i) SetColor(out[i], c[i]);
}

void MakeSplitCell3d(SpriteVertex (&out)[4], const SplitCell& cell, const SplitGridBounds& bounds,
                     const CornerColors& colors) {
  float c[4][4];
  InterpolateCellColors(colors, cell, bounds, c);
  out[0] = {cell.xL, 0.0f, cell.yT, 0, 0, 0, 0, cell.uL, cell.vT};
  out[1] = {cell.xL, 0.0f, cell.yB, 0, 0, 0, 0, cell.uL, cell.vB};
  out[2] = {cell.xR, 0.0f, cell.yB, 0, 0, 0, 0, cell.uR, cell.vB};
  out[3] = {cell.xR, 0.0f, cell.yT, 0, 0, 0, 0, cell.uR, cell.vT};
  for (int i = 0; i < 4; ++i) SetColor(out[i], c[i]);
}

GeometryPtr BuildSplitGrid(uint32_t nx, uint32_t ny, const std::vector<float>& x,
                           const std::vector<float>& y, const std::vector<float>& u,
                           const std::vector<float>& v, const CornerColors& colors,
                           SplitCellBuilder cellBuilder) {
  if (nx == 0 || ny == 0 || x.size() <= nx || u.size() <= nx || y.size() <= ny || v.size() <= ny) {
    native::Log("## dav::detail::BuildSplitGrid - the lists do not make a %u x %u grid\n", nx, ny);
    return nullptr;
  }
  if (static_cast<uint64_t>(nx) * ny > kMaxSplitCells) {
    native::Log("## dav::detail::BuildSplitGrid - %u x %u cells are more than %u\n", nx, ny,
                kMaxSplitCells);
    return nullptr;
  }
  std::vector<SpriteVertex> vertices;
  std::vector<uint16_t> indices;
  vertices.reserve(4u * nx * ny);
  indices.reserve(6u * nx * ny);
  const SplitGridBounds bounds{std::min(x[0], x[nx]), std::min(y[0], y[ny]), std::max(x[0], x[nx]),
                               std::max(y[0], y[ny])};
  for (uint32_t j = 0; j < ny; ++j) {
    for (uint32_t i = 0; i < nx; ++i) {
      const SplitCell cell{x[i], x[i + 1], y[j], y[j + 1], u[i], u[i + 1], v[j], v[j + 1]};
      SpriteVertex quad[4];
      cellBuilder(quad, cell, bounds, colors);
      const auto base = static_cast<uint16_t>(vertices.size());
      vertices.insert(vertices.end(), quad, quad + 4);
      for (uint16_t offset : kCellIndexOffsets) indices.push_back(base + offset);
    }
  }
  return Geometry::BuildFromSpriteVertices(kPrimitiveTriangles, vertices, indices);
}

}  // namespace detail

namespace {

// The white quad shared by the 2-D and 3-D fallbacks; `flat` lays it in
// the X-Z plane.
void BuildWhiteQuad(RenderObject* object, float width, float height, bool flat) {
  CornerColors white;
  white.Reset(4);
  const detail::SplitCell cell{0.0f, width, 0.0f, height, 0.0f, 1.0f, 0.0f, 1.0f};
  const detail::SplitGridBounds bounds{0.0f, 0.0f, width, height};
  SpriteVertex quad[4];
  if (flat) {
    detail::MakeSplitCell3d(quad, cell, bounds, white);
  } else {
    detail::MakeSplitCell2d(quad, cell, bounds, white);
  }
  const std::vector<SpriteVertex> vertices(quad, quad + 4);
  const std::vector<uint16_t> indices(std::begin(kCellIndexOffsets), std::end(kCellIndexOffsets));
  SetTemplateGeometry(object,
                      Geometry::BuildFromSpriteVertices(kPrimitiveTriangles, vertices, indices));
}

// The grid of (x.size() - 1) x (y.size() - 1) cells the four lists
// describe, made the template's geometry.
void SetSplitGrid(RenderObject* object, const std::vector<float>& x, const std::vector<float>& y,
                  const std::vector<float>& u, const std::vector<float>& v,
                  const CornerColors& colors, detail::SplitCellBuilder cellBuilder) {
  SetTemplateGeometry(object, detail::BuildSplitGrid(static_cast<uint32_t>(x.size() - 1),
                                                     static_cast<uint32_t>(y.size() - 1), x, y, u,
                                                     v, colors, cellBuilder));
}

// The grid of a fixed-grid sprite's four lists. The lists are kept between
// calls (one set per sprite family) so steady-state updates do not
// allocate them.
template <typename Grid>
void SetGridOfLists(const Grid& grid, RenderObject* object, const CornerColors& colors,
                    detail::SplitCellBuilder cellBuilder) {
  static std::vector<float> x, y, u, v;
  x.clear();
  y.clear();
  u.clear();
  v.clear();
  grid.GetXCoordinates(x);
  grid.GetYCoordinates(y);
  grid.GetUCoordinates(u);
  grid.GetVCoordinates(v);
  SetSplitGrid(object, x, y, u, v, colors, cellBuilder);
}

}  // namespace

// ---------------------------------------------------------------------------
// SpriteSplitBase.

SpriteSplitBase::SpriteSplitBase() {
  textureBinding.wrapS = kWrapClampToEdge;
  textureBinding.wrapT = kWrapClampToEdge;
}

void SpriteSplitBase::BuildFallbackQuad(RenderObject* object, float width, float height) {
  BuildWhiteQuad(object, width, height, false);
}

bool SpriteSplitBase::UpdateUvRect() {
  math::Vector2 texels;
  if (!TextureSize(textureBinding.texture, &texels)) return false;
  textureSize = texels;
  uvRect = {sourceRect.left / texels.x, sourceRect.top / texels.y, sourceRect.right / texels.x,
            sourceRect.bottom / texels.y};
  return true;
}

// ---------------------------------------------------------------------------
// The grid classes.

namespace detail {

SpriteSplitFlippableBase::~SpriteSplitFlippableBase() = default;
SpriteSplit3x3Base::~SpriteSplit3x3Base() = default;
SpriteSplit3x1Base::~SpriteSplit3x1Base() = default;
SpriteSplit2x1Base::~SpriteSplit2x1Base() = default;

void SpriteSplitFlippableBase::Update() {
  TextureDrawerBase::Update();
  if (!UpdateUvRect()) {
    BuildFallbackQuad(&renderObject, size.x, size.y);
    return;
  }
  SetGridOfLists(*this, &renderObject, cornerColors, MakeSplitCell2d);
}

void SpriteSplitFlippableBase::FullX(std::vector<float>& out) const {
  flipX ? Append(out, {size.x, 0.0f}) : Append(out, {0.0f, size.x});
}
void SpriteSplitFlippableBase::FullY(std::vector<float>& out) const {
  flipY ? Append(out, {size.y, 0.0f}) : Append(out, {0.0f, size.y});
}
void SpriteSplitFlippableBase::FullU(std::vector<float>& out) const {
  Append(out, {uvRect.left, uvRect.right});
}
void SpriteSplitFlippableBase::FullV(std::vector<float>& out) const {
  Append(out, {uvRect.top, uvRect.bottom});
}

void SpriteSplit3x1Base::MiddleLine(float extent, float sourceExtent, bool flip,
                                    std::vector<float>& out) const {
  const float p1 = splitOverride ? (*splitOverride)[0] : splitPosition;
  const float p2 = splitOverride ? (*splitOverride)[1] : splitPosition + extent - sourceExtent;
  flip ? Append(out, {extent, extent - p1, extent - p2, 0.0f})
       : Append(out, {0.0f, p1, p2, extent});
}

void SpriteSplit3x1Base::MiddleTexture(float a, float b, float textureExtent,
                                       std::vector<float>& out) const {
  const float split = a + splitPosition / textureExtent;
  Append(out, {a, split, split, b});
}

}  // namespace detail

// Middle 3x3.
void SpriteMiddleSplit3x3::GetXCoordinates(std::vector<float>& out) const {
  const float w = size.x;
  const float a = splitOverride ? (*splitOverride)[0] : splitX;
  const float c = splitOverride ? (*splitOverride)[2] : splitX + w - SourceWidth();
  flipX ? Append(out, {w, w - a, w - c, 0.0f}) : Append(out, {0.0f, a, c, w});
}
void SpriteMiddleSplit3x3::GetYCoordinates(std::vector<float>& out) const {
  const float h = size.y;
  const float b = splitOverride ? (*splitOverride)[1] : splitY;
  const float d = splitOverride ? (*splitOverride)[3] : splitY + h - SourceHeight();
  flipY ? Append(out, {h, h - b, h - d, 0.0f}) : Append(out, {0.0f, b, d, h});
}
void SpriteMiddleSplit3x3::GetUCoordinates(std::vector<float>& out) const {
  const float split = uvRect.left + splitX / textureSize.x;
  Append(out, {uvRect.left, split, split, uvRect.right});
}
void SpriteMiddleSplit3x3::GetVCoordinates(std::vector<float>& out) const {
  const float split = uvRect.top + splitY / textureSize.y;
  Append(out, {uvRect.top, split, split, uvRect.bottom});
}

// Mirrored 3x3.
void SpriteMiddleSplit3x3Mirrored::GetXCoordinates(std::vector<float>& out) const {
  const float w = size.x;
  const float sw = SourceWidth();
  if (splitOverride) {
    Append(out, {0.0f, (*splitOverride)[0], (*splitOverride)[2], w});
  } else {
    Append(out, {0.0f, std::min(sw, w - sw), std::max(sw, w - sw), w});
  }
}
void SpriteMiddleSplit3x3Mirrored::GetYCoordinates(std::vector<float>& out) const {
  const float h = size.y;
  const float sh = SourceHeight();
  if (splitOverride) {
    Append(out, {0.0f, (*splitOverride)[1], (*splitOverride)[3], h});
  } else {
    Append(out, {0.0f, std::min(sh, h - sh), std::max(sh, h - sh), h});
  }
}
void SpriteMiddleSplit3x3Mirrored::GetUCoordinates(std::vector<float>& out) const {
  Append(out, {uvRect.left, uvRect.right, uvRect.right, uvRect.left});
}
void SpriteMiddleSplit3x3Mirrored::GetVCoordinates(std::vector<float>& out) const {
  Append(out, {uvRect.top, uvRect.bottom, uvRect.bottom, uvRect.top});
}

// Middle 3x1.
void SpriteMiddleSplitHorizontal::GetXCoordinates(std::vector<float>& out) const {
  MiddleLine(size.x, SourceWidth(), flipX, out);
}
void SpriteMiddleSplitHorizontal::GetYCoordinates(std::vector<float>& out) const { FullY(out); }
void SpriteMiddleSplitHorizontal::GetUCoordinates(std::vector<float>& out) const {
  MiddleTexture(uvRect.left, uvRect.right, textureSize.x, out);
}
void SpriteMiddleSplitHorizontal::GetVCoordinates(std::vector<float>& out) const { FullV(out); }

void SpriteMiddleSplitVertical::GetXCoordinates(std::vector<float>& out) const { FullX(out); }
void SpriteMiddleSplitVertical::GetYCoordinates(std::vector<float>& out) const {
  MiddleLine(size.y, SourceHeight(), flipY, out);
}
void SpriteMiddleSplitVertical::GetUCoordinates(std::vector<float>& out) const { FullU(out); }
void SpriteMiddleSplitVertical::GetVCoordinates(std::vector<float>& out) const {
  MiddleTexture(uvRect.top, uvRect.bottom, textureSize.y, out);
}

// Side splits.
void SpriteSideSplitHorizontal::GetXCoordinates(std::vector<float>& out) const {
  const float w = size.x;
  const float p = SplitOr(SourceWidth());
  flipX ? Append(out, {w, w - p, 0.0f}) : Append(out, {0.0f, p, w});
}
void SpriteSideSplitHorizontal::GetYCoordinates(std::vector<float>& out) const { FullY(out); }
void SpriteSideSplitHorizontal::GetUCoordinates(std::vector<float>& out) const {
  Append(out, {uvRect.left, uvRect.right, uvRect.right});
}
void SpriteSideSplitHorizontal::GetVCoordinates(std::vector<float>& out) const { FullV(out); }

void SpriteSideSplitHorizontalMirrored::GetXCoordinates(std::vector<float>& out) const {
  const float w = size.x;
  const float p = SplitOr(SourceWidth());
  Append(out, {0.0f, p, w - p, w});
}
void SpriteSideSplitHorizontalMirrored::GetYCoordinates(std::vector<float>& out) const {
  FullY(out);
}
void SpriteSideSplitHorizontalMirrored::GetUCoordinates(std::vector<float>& out) const {
  Append(out, {uvRect.left, uvRect.right, uvRect.right, uvRect.left});
}
void SpriteSideSplitHorizontalMirrored::GetVCoordinates(std::vector<float>& out) const {
  FullV(out);
}

void SpriteSideSplitVertical::GetXCoordinates(std::vector<float>& out) const { FullX(out); }
void SpriteSideSplitVertical::GetYCoordinates(std::vector<float>& out) const {
  const float h = size.y;
  const float p = SplitOr(SourceHeight());
  flipY ? Append(out, {h, h - p, 0.0f}) : Append(out, {0.0f, p, h});
}
void SpriteSideSplitVertical::GetUCoordinates(std::vector<float>& out) const { FullU(out); }
void SpriteSideSplitVertical::GetVCoordinates(std::vector<float>& out) const {
  Append(out, {uvRect.top, uvRect.bottom, uvRect.bottom});
}

void SpriteSideSplitVerticalMirrored::GetXCoordinates(std::vector<float>& out) const { FullX(out); }
void SpriteSideSplitVerticalMirrored::GetYCoordinates(std::vector<float>& out) const {
  const float h = size.y;
  const float p = SplitOr(SourceHeight());
  Append(out, {0.0f, p, h - p, h});
}
void SpriteSideSplitVerticalMirrored::GetUCoordinates(std::vector<float>& out) const { FullU(out); }
void SpriteSideSplitVerticalMirrored::GetVCoordinates(std::vector<float>& out) const {
  Append(out, {uvRect.top, uvRect.bottom, uvRect.bottom, uvRect.top});
}

// ---------------------------------------------------------------------------
// SpriteMultiSplit.

namespace {

// Positions and texture coordinates of one axis of a multi-split sprite.
void MultiSplitAxis(const std::vector<SplitEntry>& entries, float textureExtent, bool flip,
                    std::vector<float>* texture, std::vector<float>* positions,
                    std::vector<float>* coordinates) {
  texture->clear();
  for (const SplitEntry& entry : entries) texture->push_back(entry.texel / textureExtent);
  const float extent = entries.back().position;
  positions->push_back(flip ? extent : 0.0f);
  coordinates->push_back((*texture)[0]);
  for (size_t k = 1; k < entries.size(); ++k) {
    positions->push_back(flip ? extent - entries[k].position : entries[k].position);
    coordinates->push_back((*texture)[0] + (*texture)[k]);
  }
}

}  // namespace

void SpriteMultiSplit::Update() {
  TextureDrawerBase::Update();
  if (columns.size() < 2 || rows.size() < 2 || !UpdateUvRect()) {
    BuildFallbackQuad(&renderObject, size.x, size.y);
    return;
  }
  std::vector<float> x, y, u, v;
  MultiSplitAxis(columns, textureSize.x, flipX, &columnUs, &x, &u);
  MultiSplitAxis(rows, textureSize.y, flipY, &rowVs, &y, &v);
  SetSplitGrid(&renderObject, x, y, u, v, cornerColors, detail::MakeSplitCell2d);
}

// ---------------------------------------------------------------------------
// SpriteNumberSplit.

void SpriteNumberSplit::Update() {
  TextureDrawerBase::Update();
  if (!UpdateUvRect()) {
    BuildFallbackQuad(&renderObject, size.x, size.y);
    return;
  }
  // Digits of the magnitude (64 bits, so the most negative int has one).
  long long magnitude = std::llabs(static_cast<long long>(value));
  digits.clear();
  do {
    digits.push_back(static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  const int wanted = std::min(minDigits, kMaxDigits);
  while (static_cast<int>(digits.size()) < wanted) digits.push_back(0);
  std::reverse(digits.begin(), digits.end());

  cellPitchUv = {cellPitch.x / textureSize.x, cellPitch.y / textureSize.y};
  const auto n = static_cast<float>(digits.size());
  const float w = size.x;
  const float h = size.y;
  if (alignment == kAlignLeft) {
    penStart = 0.0f;
  } else if (alignment == kAlignCenter) {
    penStart = -((n - 1.0f) * advance + w) / 2.0f;
  } else if (alignment == kAlignRight) {
    penStart = -((n - 1.0f) * advance + w);
  }

  const float du = uvRect.right - uvRect.left;
  const float dv = uvRect.bottom - uvRect.top;
  std::vector<SpriteVertex> vertices;
  std::vector<uint16_t> indices;
  vertices.reserve(4 * digits.size());
  indices.reserve(6 * digits.size());
  const auto& c = cornerColors.colors;
  float pen = penStart;
  for (int digit : digits) {
    const int column = cellsPerRow > 0 ? digit % cellsPerRow : digit;
    const int row = cellsPerRow > 0 ? digit / cellsPerRow : 0;
    const float u0 = uvRect.left + static_cast<float>(column) * cellPitchUv.x;
    const float v0 = uvRect.top + static_cast<float>(row) * cellPitchUv.y;
    const auto base = static_cast<uint16_t>(vertices.size());
    vertices.push_back({pen, 0.0f, 0.0f, c[0][0], c[0][1], c[0][2], c[0][3], u0, v0});
    vertices.push_back({pen, -h, 0.0f, c[1][0], c[1][1], c[1][2], c[1][3], u0, v0 + dv});
    vertices.push_back({pen + w, -h, 0.0f, c[2][0], c[2][1], c[2][2], c[2][3], u0 + du, v0 + dv});
    vertices.push_back({pen + w, 0.0f, 0.0f, c[3][0], c[3][1], c[3][2], c[3][3], u0 + du, v0});
    for (uint16_t offset : kCellIndexOffsets) indices.push_back(base + offset);
    pen += advance;
  }
  SetTemplateGeometry(&renderObject,
                      Geometry::BuildFromSpriteVertices(kPrimitiveTriangles, vertices, indices));
}

// ---------------------------------------------------------------------------
// 3-D split sprites.

namespace detail {

Sprite3dSplitFixedNumVertexBase::Sprite3dSplitFixedNumVertexBase() {
  renderObject.renderState.m_cull_face_enable = false;
}
Sprite3dSplitFixedNumVertexBase::~Sprite3dSplitFixedNumVertexBase() = default;
Sprite3dSplit3x3Base::~Sprite3dSplit3x3Base() = default;
Sprite3dSplit2x1Base::~Sprite3dSplit2x1Base() = default;

void Sprite3dSplitFixedNumVertexBase::Update() {
  UpdateMaterial();  // the 3-D transform, then samplers and program
  math::Vector2 texels;
  if (!TextureSize(textureBinding.texture, &texels)) {
    BuildWhiteQuad(&renderObject, size.x, size.y, true);
    return;
  }
  SetGridOfLists(*this, &renderObject, cornerColors, MakeSplitCell3d);
}

}  // namespace detail

void Sprite3dMiddleSplit3x3::GetXCoordinates(std::vector<float>& out) const {
  const float b = (sourceRect.right - sourceRect.left) * splitU;
  Append(out, {0.0f, b, size.x - b, size.x});
}
void Sprite3dMiddleSplit3x3::GetYCoordinates(std::vector<float>& out) const {
  const float c = (sourceRect.bottom - sourceRect.top) * splitV;
  Append(out, {0.0f, c, size.y - c, size.y});
}
void Sprite3dMiddleSplit3x3::GetUCoordinates(std::vector<float>& out) const {
  const math::Rect uv = GetUvRect();
  const float split = uv.left + splitU * (uv.right - uv.left);
  Append(out, {uv.left, split, split, uv.right});
}
void Sprite3dMiddleSplit3x3::GetVCoordinates(std::vector<float>& out) const {
  const math::Rect uv = GetUvRect();
  const float split = uv.top + splitV * (uv.bottom - uv.top);
  Append(out, {uv.top, split, split, uv.bottom});
}

void Sprite3dMiddleSplit3x3Mirrored::GetXCoordinates(std::vector<float>& out) const {
  const float sw = sourceRect.right - sourceRect.left;
  Append(out, {0.0f, sw, size.x - sw, size.x});
}
void Sprite3dMiddleSplit3x3Mirrored::GetYCoordinates(std::vector<float>& out) const {
  const float sh = sourceRect.bottom - sourceRect.top;
  Append(out, {0.0f, sh, size.y - sh, size.y});
}
void Sprite3dMiddleSplit3x3Mirrored::GetUCoordinates(std::vector<float>& out) const {
  const math::Rect uv = GetUvRect();
  Append(out, {uv.left, uv.right, uv.right, uv.left});
}
void Sprite3dMiddleSplit3x3Mirrored::GetVCoordinates(std::vector<float>& out) const {
  const math::Rect uv = GetUvRect();
  Append(out, {uv.top, uv.bottom, uv.bottom, uv.top});
}

void Sprite3dSideSplitHorizontal::GetXCoordinates(std::vector<float>& out) const {
  const float w = size.x;
  const float p = splitOverride ? *splitOverride : sourceRect.right - sourceRect.left;
  flipU ? Append(out, {w, w - p, 0.0f}) : Append(out, {0.0f, p, w});
}
void Sprite3dSideSplitHorizontal::GetYCoordinates(std::vector<float>& out) const {
  flipV ? Append(out, {size.y, 0.0f}) : Append(out, {0.0f, size.y});
}
void Sprite3dSideSplitHorizontal::GetUCoordinates(std::vector<float>& out) const {
  const math::Rect uv = GetUvRect();
  Append(out, {uv.left, uv.right, uv.right});
}
void Sprite3dSideSplitHorizontal::GetVCoordinates(std::vector<float>& out) const {
  const math::Rect uv = GetUvRect();
  Append(out, {uv.top, uv.bottom});
}

void Sprite3dSideSplitVertical::GetXCoordinates(std::vector<float>& out) const {
  flipU ? Append(out, {size.x, 0.0f}) : Append(out, {0.0f, size.x});
}
void Sprite3dSideSplitVertical::GetYCoordinates(std::vector<float>& out) const {
  const float h = size.y;
  const float p = splitOverride ? *splitOverride : sourceRect.bottom - sourceRect.top;
  flipV ? Append(out, {h, h - p, 0.0f}) : Append(out, {0.0f, p, h});
}
void Sprite3dSideSplitVertical::GetUCoordinates(std::vector<float>& out) const {
  const math::Rect uv = GetUvRect();
  Append(out, {uv.left, uv.right});
}
void Sprite3dSideSplitVertical::GetVCoordinates(std::vector<float>& out) const {
  const math::Rect uv = GetUvRect();
  Append(out, {uv.top, uv.bottom, uv.bottom});
}

}  // namespace dav
