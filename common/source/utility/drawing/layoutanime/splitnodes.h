#pragma once
// The stretched and split sprites of a layout: window frames, gauges,
// bars and balloons drawn from a small texture rectangle at any size
// without distorting its edges. Each class cuts its source rectangle in
// its own way and hands the cut to one of the engine's split drawers,
// which builds the grid:
//
// - LayoutNodeHExtend / LayoutNodeVExtend: the source at its natural size
//   from the leading edge, its last texel column (row) stretched over the
//   rest of the node.
// - LayoutNodeHExtendMirror / LayoutNodeVExtendMirror: the source, its
//   last column (row) stretched across the middle, the source mirrored at
//   the far edge; the flip of the stretched axis has no effect.
// - LayoutNodeBox: the source as the top-left quarter of a symmetric
//   frame, mirrored into the other corners; never flipped.
// - LayoutNodeHMiddleExtend / LayoutNodeVMiddleExtend /
//   LayoutNodeMiddleExtend: the source at its natural size cut at a texel
//   offset (per animation, animated), the texel column or row there (or
//   both) stretched.
// - LayoutNodeOptionalSplit: cuts listed in the layout file, read once
//   when the node is built; its size parameter plays no part.
//
// They share the sprite family's texture lookup, sprite parameters and
// drawer set-up (LayoutNodeSprite). Without a texture the stretched kinds
// draw an untextured rectangle of the node's size in its colours; the
// optional split draws nothing then, nor with fewer than two cuts on an
// axis. Every drawer value is written only when it changes, so a still
// node keeps its geometry.

#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "engine/drawer/splitsprite.h"

namespace LayoutAnime {

// The draw shared by the extends, mirrors, box and middle extends.
template <typename Drawer>
class LayoutNodeStretchedSprite : public LayoutNodeSprite {
 public:
  ~LayoutNodeStretchedSprite() override = default;
  // Set-up, texture, source rectangle, size, the class's cut and the flips;
  // drawn in the 2-D layer under the context's parent. Nothing without
  // holder.
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;

  const Drawer& GetDrawer() const { return drawer_; }

 protected:
  LayoutNodeStretchedSprite(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item,
                            int32_t nodeType)
      : LayoutNodeSprite(layout, item, nodeType) {}
  // The stretch offsets of the middle extends; false when the node draws
  // nothing (a 3x3 middle extend without settings).
  virtual bool ApplyCut(Drawer*) { return true; }

  Drawer drawer_;
};

#define TAVIS_LAYOUT_STRETCHED_NODE(Class, Drawer, NodeType)                                   \
  class Class;                                                                                 \
  template <>                                                                                  \
  struct LayoutNodeClassTypes<Class> {                                                         \
    static constexpr int32_t kClassNodeType = NodeType;                                        \
  };                                                                                           \
  class Class : public LayoutNodeStretchedSprite<Drawer>, public LayoutNodeClassTypes<Class> { \
   public:                                                                                     \
    Class(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item)                              \
        : LayoutNodeStretchedSprite<Drawer>(layout, item, NodeType) {}                         \
    ~Class() override;                                                                         \
  };

TAVIS_LAYOUT_STRETCHED_NODE(LayoutNodeHExtend, dav::SpriteSideSplitHorizontal, kNodeHExtend)
TAVIS_LAYOUT_STRETCHED_NODE(LayoutNodeVExtend, dav::SpriteSideSplitVertical, kNodeVExtend)
TAVIS_LAYOUT_STRETCHED_NODE(LayoutNodeHExtendMirror, dav::SpriteSideSplitHorizontalMirrored,
                            kNodeHExtendMirror)
TAVIS_LAYOUT_STRETCHED_NODE(LayoutNodeVExtendMirror, dav::SpriteSideSplitVerticalMirrored,
                            kNodeVExtendMirror)
TAVIS_LAYOUT_STRETCHED_NODE(LayoutNodeBox, dav::SpriteMiddleSplit3x3Mirrored, kNodeBox)

#undef TAVIS_LAYOUT_STRETCHED_NODE

class LayoutNodeHMiddleExtend;
template <>
struct LayoutNodeClassTypes<LayoutNodeHMiddleExtend> {
  static constexpr int32_t kClassNodeType = kNodeHMiddleExtend;
};

class LayoutNodeHMiddleExtend : public LayoutNodeStretchedSprite<dav::SpriteMiddleSplitHorizontal>,
                                public LayoutNodeClassTypes<LayoutNodeHMiddleExtend> {
 public:
  // Creates the settings when the file has none.
  LayoutNodeHMiddleExtend(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);
  ~LayoutNodeHMiddleExtend() override;
  // Texels from the source's left edge to the stretched column (0 without
  // settings).
  float GetStretchOffset() const;

 private:
  bool ApplyCut(dav::SpriteMiddleSplitHorizontal* drawer) override;
  LayoutAnimakerPb::HMiddleExtendItem* settings_ = nullptr;
};

class LayoutNodeVMiddleExtend;
template <>
struct LayoutNodeClassTypes<LayoutNodeVMiddleExtend> {
  static constexpr int32_t kClassNodeType = kNodeVMiddleExtend;
};

class LayoutNodeVMiddleExtend : public LayoutNodeStretchedSprite<dav::SpriteMiddleSplitVertical>,
                                public LayoutNodeClassTypes<LayoutNodeVMiddleExtend> {
 public:
  LayoutNodeVMiddleExtend(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);
  ~LayoutNodeVMiddleExtend() override;
  // Texels from the source's top edge to the stretched row.
  float GetStretchOffset() const;

 private:
  bool ApplyCut(dav::SpriteMiddleSplitVertical* drawer) override;
  LayoutAnimakerPb::VMiddleExtendItem* settings_ = nullptr;
};

class LayoutNodeMiddleExtend;
template <>
struct LayoutNodeClassTypes<LayoutNodeMiddleExtend> {
  static constexpr int32_t kClassNodeType = kNodeMiddleExtend;
};

class LayoutNodeMiddleExtend : public LayoutNodeStretchedSprite<dav::SpriteMiddleSplit3x3>,
                               public LayoutNodeClassTypes<LayoutNodeMiddleExtend> {
 public:
  LayoutNodeMiddleExtend(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);
  ~LayoutNodeMiddleExtend() override;
  // The stretched column and row, in texels from the source's top-left.
  Vec2 GetStretchOffset() const;

 private:
  bool ApplyCut(dav::SpriteMiddleSplit3x3* drawer) override;
  LayoutAnimakerPb::MiddleExtendItem* settings_ = nullptr;
};

class LayoutNodeOptionalSplit;
template <>
struct LayoutNodeClassTypes<LayoutNodeOptionalSplit> {
  static constexpr int32_t kClassNodeType = kNodeOptionalSplit;
};

class LayoutNodeOptionalSplit : public LayoutNodeSprite,
                                public LayoutNodeClassTypes<LayoutNodeOptionalSplit> {
 public:
  // Reads the cuts of the layout's current animation into the drawer: per
  // axis, each cut's layout position and texel offset, the first offset
  // counted from the texture position.
  LayoutNodeOptionalSplit(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);
  ~LayoutNodeOptionalSplit() override;
  // Set-up, texture and flips; the grid is drawn only with a texture and
  // at least two cuts on each axis.
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;

  const dav::SpriteMultiSplit& GetDrawer() const { return drawer_; }

 private:
  LayoutAnimakerPb::OptionalSplitItem* settings_ = nullptr;
  dav::SpriteMultiSplit drawer_;
};

}  // namespace LayoutAnime
