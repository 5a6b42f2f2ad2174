#pragma once
// The untextured primitives of a layout, each drawn by its own engine
// drawer into the 2-D layer:
// - LayoutNodeFillRect: a filled rectangle from the node's origin, its size
//   to the right and downward, in the node colour or with four corner
//   colours (panels, fades and gauges whose size screens change);
// - LayoutNodeLine: a line from the node's origin to its end point, in the
//   node colour;
// - LayoutNodePolygon: triangles over points with a colour each, built once
//   from the animation current when the layout is built.
// Their data sits in the item's primitive part, which the constructors
// create when the file has none. The data-less forms (do-nothing nodes)
// draw nothing, answer zero values and ignore setters.

#include <cstdint>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "engine/drawer/primitivedrawers.h"

namespace LayoutAnime {

class LayoutNodeFillRect;
template <>
struct LayoutNodeClassTypes<LayoutNodeFillRect> {
  static constexpr int32_t kClassNodeType = kNodeFillRect;
};

class LayoutNodeFillRect : public LayoutNodeBase, public LayoutNodeClassTypes<LayoutNodeFillRect> {
 public:
  LayoutNodeFillRect(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);
  void Update(float) override {}
  // The common drawer set-up; the corner colours (times the context's
  // multipliers) unless the node and all its ancestors use one colour; the
  // size; the drawer drawn under the context's parent.
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;

  // Constant plus the evaluated timeline while animated; zero without item.
  Size2 GetSize() const;
  void SetSize(float width, float height, bool all);

  const dav::RectDrawer& GetDrawer() const { return drawer_; }

 private:
  LayoutAnimakerPb::FillRectItem* fillItem_ = nullptr;
  dav::RectDrawer drawer_;
};

class LayoutNodeLine;
template <>
struct LayoutNodeClassTypes<LayoutNodeLine> {
  static constexpr int32_t kClassNodeType = kNodeLine;
};

class LayoutNodeLine : public LayoutNodeBase, public LayoutNodeClassTypes<LayoutNodeLine> {
 public:
  LayoutNodeLine(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);
  void Update(float) override {}
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;

  // The end point (the timeline while animated, else the constant); (0, 0)
  // without item.
  Vec2 GetEndPoint() const;
  // The width; 0 without item.
  float GetLineWidth() const;

  const dav::LineDrawer& GetDrawer() const { return drawer_; }

 private:
  LayoutAnimakerPb::LineItem* lineItem_ = nullptr;
  dav::LineDrawer drawer_;
};

class LayoutNodePolygon;
template <>
struct LayoutNodeClassTypes<LayoutNodePolygon> {
  static constexpr int32_t kClassNodeType = kNodePolygon;
};

class LayoutNodePolygon : public LayoutNodeBase, public LayoutNodeClassTypes<LayoutNodePolygon> {
 public:
  LayoutNodePolygon(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);
  void Update(float) override {}
  // The common drawer set-up, then the lists copied into the drawer where
  // they differ from its copies.
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;

  // Fills the point, index and colour lists from the current animation's
  // record: one point and colour per set, and the index entries of the
  // whole triangles whose three entries (16 bits each) name a point.
  void BuildGeometry();

  const std::vector<Vec2>& GetPoints() const { return points_; }
  const std::vector<uint16_t>& GetIndices() const { return indices_; }
  const std::vector<Color4>& GetColors() const { return colors_; }
  const dav::PolygonDrawer& GetDrawer() const { return drawer_; }

 private:
  LayoutAnimakerPb::PolygonItem* polygonItem_ = nullptr;
  std::vector<Vec2> points_;
  std::vector<uint16_t> indices_;
  std::vector<Color4> colors_;
  dav::PolygonDrawer drawer_;
};

}  // namespace LayoutAnime
