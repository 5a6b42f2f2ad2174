#pragma once
// Untextured 2-D drawers: a filled or outlined rectangle with corner
// colours, a line segment, an indexed triangle mesh with per-point
// colours, and a transform-only parent. Coordinates given by owners are
// screen-like (y down); the geometry is built in node space (y up).
// Owners write the fields and call MarkDirty.

#include <cstdint>
#include <vector>

#include "engine/drawer/drawer2dbase.h"
#include "engine/math/color.h"

namespace dav {

class RectDrawer : public Drawer2dBase {
 public:
  // Four opaque white corners (mode 1), filled, size (-1, -1).
  RectDrawer();
  ~RectDrawer() override = default;

  // Vertices (0, 0), (0, -h), (w, -h), (w, 0) with the corner colours;
  // two triangles when filled, else the four edges as lines; the
  // VertexColorShader program.
  void Update() override;

  math::Vector2 size{-1.0f, -1.0f};  // width, height
  CornerColors cornerColors;
  bool filled = true;
};

class LineDrawer : public Drawer2dBase {
 public:
  LineDrawer() = default;
  ~LineDrawer() override = default;

  // One segment from start to end in the LineShader program; its colour
  // is the drawer colour and its width the template's m_line_width.
  void Update() override;

  math::Vector2 start;
  math::Vector2 end;
};

class PolygonDrawer : public Drawer2dBase {
 public:
  PolygonDrawer() = default;
  ~PolygonDrawer() override = default;

  // With at least one point and three indices: vertex i at point i with
  // colour i premultiplied (points beyond the colours take the drawer
  // colour), the triangles of `indices`, the VertexColorShader program.
  // Shorter lists, or an index naming no point, keep the last mesh.
  void Update() override;

  std::vector<math::Vector2> points;
  std::vector<ColorRGBA> colors;  // not premultiplied; entry i belongs to point i
  std::vector<uint16_t> indices;  // three per triangle
};

// A transform-only parent: its frame objects are linked but never drawn,
// and drawers drawn under them follow its transform and visibility.
class NullDrawer2d : public Drawer2dBase {
 public:
  NullDrawer2d() = default;
  ~NullDrawer2d() override = default;
};

}  // namespace dav
