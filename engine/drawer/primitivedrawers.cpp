#include "engine/drawer/primitivedrawers.h"

#include "engine/renderer/shaderset.h"
#include "engine/scenegraph/geometry.h"

namespace dav {
namespace {

constexpr uint16_t kFilledIndices[] = {0, 1, 3, 3, 1, 2};
constexpr uint16_t kOutlineIndices[] = {0, 1, 1, 2, 2, 3, 3, 0};
constexpr uint16_t kSegmentIndices[] = {0, 1};
constexpr uint32_t kMinimumTriangleIndices = 3;

}  // namespace

RectDrawer::RectDrawer() { cornerColors.Reset(1); }

void RectDrawer::Update() {
  Drawer2dBase::Update();
  const float w = size.x;
  const float h = size.y;
  const float positions[4][2] = {{0.0f, 0.0f}, {0.0f, -h}, {w, -h}, {w, 0.0f}};
  VertexColorVertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    vertices[i] = {positions[i][0],           positions[i][1],           0.0f,
                   cornerColors.colors[i][0], cornerColors.colors[i][1], cornerColors.colors[i][2],
                   cornerColors.colors[i][3]};
  }
  if (filled) {
    BuildGeometry(kPrimitiveTriangles, GetVertexColorVertexLayout(), vertices, 4, kFilledIndices,
                  6);
  } else {
    BuildGeometry(kPrimitiveLines, GetVertexColorVertexLayout(), vertices, 4, kOutlineIndices, 8);
  }
  renderObject.shader = GetVertexColorShaderProgram(renderObject);
}

void LineDrawer::Update() {
  Drawer2dBase::Update();
  const float positions[2][3] = {{start.x, -start.y, 0.0f}, {end.x, -end.y, 0.0f}};
  BuildGeometry(kPrimitiveLines, GetPositionVertexLayout(), positions, 2, kSegmentIndices, 2);
  renderObject.shader = GetLineShaderProgram(renderObject);
}

void PolygonDrawer::Update() {
  Drawer2dBase::Update();
  if (indices.size() < kMinimumTriangleIndices || points.empty()) return;
  const Material& material = renderObject.GetMaterial();
  const ColorRGBA drawerColor{material.ambient.r, material.ambient.g, material.ambient.b,
                              material.alpha};
  std::vector<VertexColorVertex> vertices(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    VertexColorVertex& v = vertices[i];
    v.x = points[i].x;
    v.y = -points[i].y;
    v.z = 0.0f;
    if (i < colors.size()) {
      const ColorRGBA& c = colors[i];
      v.r = c.r * c.a;
      v.g = c.g * c.a;
      v.b = c.b * c.a;
      v.a = c.a;
    } else {
      v.r = drawerColor.r;
      v.g = drawerColor.g;
      v.b = drawerColor.b;
      v.a = drawerColor.a;
    }
  }
  if (!SetGeometry(Geometry::BuildFromVertexColorVertices(kPrimitiveTriangles, vertices, indices)))
    return;
  renderObject.shader = GetVertexColorShaderProgram(renderObject);
}

}  // namespace dav
