#include "common/source/utility/drawing/layoutanime/shapenodes.h"

#include <algorithm>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

namespace {

// Corner-colour mode of a rectangle whose corners start opaque white.
constexpr int32_t kCornerMultiply = 1;

// Drawer corners 0 to 3 lie at the rectangle's top-left, bottom-left,
// bottom-right and top-right; the node numbers its corners top-left,
// top-right, bottom-left, bottom-right.
constexpr int kNodeCornerOfDrawerCorner[4] = {0, 2, 3, 1};

bool SameColors(const std::vector<dav::ColorRGBA>& drawn, const std::vector<Color4>& colors) {
  return std::equal(drawn.begin(), drawn.end(), colors.begin(), colors.end(),
                    [](const dav::ColorRGBA& a, const Color4& b) {
                      return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
                    });
}

bool SamePoints(const std::vector<dav::math::Vector2>& drawn, const std::vector<Vec2>& points) {
  return std::equal(
      drawn.begin(), drawn.end(), points.begin(), points.end(),
      [](const dav::math::Vector2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; });
}

}  // namespace

// ---- Filled rectangle ----------------------------------------------------------

LayoutNodeFillRect::LayoutNodeFillRect(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeBase(layout, item, kNodeFillRect) {
  if (item != nullptr) {
    fillItem_ = item->mutable_primitive_item()->mutable_fill_rect_item();
  }
  drawer_.cornerColors.Reset(kCornerMultiply);
  drawer_.filled = true;
}

Size2 LayoutNodeFillRect::GetSize() const {
  if (fillItem_ == nullptr) return {};
  return EvaluateAdditiveSizeF(CurrentRecord(fillItem_->fill_rect_parameter()).size(),
                               GetLocalFrame());
}

void LayoutNodeFillRect::SetSize(float width, float height, bool all) {
  if (fillItem_ == nullptr) return;
  WriteRecord(fillItem_->mutable_fill_rect_parameter(), all,
              [width, height](Pb::FillRectParameter* record) {
                SetConstantSizeF(record->mutable_size(), {width, height});
              });
}

dav::RenderNode* LayoutNodeFillRect::Draw(NodeRenderContext* context, LayoutTexture*) {
  if (fillItem_ == nullptr) return context->parent;
  ApplyToDrawer(&drawer_, context, false);

  dav::CornerColors corners;
  corners.Reset(kCornerMultiply);
  if (!IsSingleColor() || context->singleColor == 0) {
    drawer_.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < 4; ++i) {
      const int nodeCorner = kNodeCornerOfDrawerCorner[i];
      const Color4 c = Multiply(GetVertexColor(nodeCorner), context->corners[nodeCorner]);
      corners.colors[i][0] = c.r * c.a;
      corners.colors[i][1] = c.g * c.a;
      corners.colors[i][2] = c.b * c.a;
      corners.colors[i][3] = c.a;
    }
  }
  // With one colour the corners stay (or turn back to) white and the
  // drawer colour that ApplyToDrawer set stands.
  if (!(drawer_.cornerColors == corners)) {
    drawer_.cornerColors = corners;
    drawer_.MarkDirty();
  }

  const Size2 size = GetSize();
  const dav::math::Vector2 drawnSize{size.width, size.height};
  if (!(drawer_.size == drawnSize)) {
    drawer_.size = drawnSize;
    drawer_.MarkDirty();
  }
  return DrawInLayer(&drawer_, context->parent);
}

// ---- Line ----------------------------------------------------------------------

LayoutNodeLine::LayoutNodeLine(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeBase(layout, item, kNodeLine) {
  if (item != nullptr) lineItem_ = item->mutable_primitive_item()->mutable_line_item();
}

Vec2 LayoutNodeLine::GetEndPoint() const {
  if (lineItem_ == nullptr) return {};
  return EvaluateVec2F(CurrentRecord(lineItem_->line_parameter()).end_point(), GetLocalFrame());
}

float LayoutNodeLine::GetLineWidth() const {
  if (lineItem_ == nullptr) return 0.0f;
  return EvaluateFloat(CurrentRecord(lineItem_->line_parameter()).width(), GetLocalFrame());
}

dav::RenderNode* LayoutNodeLine::Draw(NodeRenderContext* context, LayoutTexture*) {
  ApplyToDrawer(&drawer_, context, false);
  const Vec2 end = GetEndPoint();
  const dav::math::Vector2 start{0.0f, 0.0f};
  const dav::math::Vector2 drawnEnd{end.x, end.y};
  const float width = GetLineWidth();
  float& drawnWidth = drawer_.renderObject.renderState.m_line_width;
  if (!(drawer_.start == start) || !(drawer_.end == drawnEnd) || drawnWidth != width) {
    drawer_.start = start;
    drawer_.end = drawnEnd;
    drawnWidth = width;
    drawer_.MarkDirty();
  }
  return DrawInLayer(&drawer_, context->parent);
}

// ---- Polygon -------------------------------------------------------------------

LayoutNodePolygon::LayoutNodePolygon(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeBase(layout, item, kNodePolygon) {
  if (item != nullptr) {
    polygonItem_ = item->mutable_primitive_item()->mutable_polygon_item();
    BuildGeometry();
  }
}

void LayoutNodePolygon::BuildGeometry() {
  points_.clear();
  indices_.clear();
  colors_.clear();
  if (polygonItem_ == nullptr) return;
  const PolygonMesh mesh = BuildPolygonMesh(CurrentRecord(polygonItem_->polygon_parameter()));
  points_ = mesh.positions;
  indices_ = mesh.indices;
  colors_ = mesh.colors;
}

dav::RenderNode* LayoutNodePolygon::Draw(NodeRenderContext* context, LayoutTexture*) {
  ApplyToDrawer(&drawer_, context, false);
  if (!SamePoints(drawer_.points, points_)) {
    drawer_.points.clear();
    for (const Vec2& p : points_) drawer_.points.push_back({p.x, p.y});
    drawer_.MarkDirty();
  }
  if (drawer_.indices != indices_) {
    drawer_.indices = indices_;
    drawer_.MarkDirty();
  }
  if (!SameColors(drawer_.colors, colors_)) {
    drawer_.colors.clear();
    for (const Color4& c : colors_) drawer_.colors.push_back({c.r, c.g, c.b, c.a});
    drawer_.MarkDirty();
  }
  return DrawInLayer(&drawer_, context->parent);
}

}  // namespace LayoutAnime
