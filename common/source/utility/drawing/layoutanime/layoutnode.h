#pragma once
// The base of the nodes of a layout's tree.
//
// Every element of a layout is a node derived from LayoutNodeBase: it keeps
// its owning layout object, its item in the parsed layout message, its name,
// type, parent and children, and reads its base parameters (one record per
// animation of the layout) at the layout's current frame: visibility, draw
// priority, position, scale, pivot, rotation, colours, blend mode and
// stencil state. Screens change them at run time through the setters, which
// write the constant of a parameter for the current animation or for all of
// them and leave its keys alone (an animated position, scale or rotation is
// shifted by the change, since its keys are offsets from the constant).
//
// Drawing nodes hand these parameters to their engine drawer with
// ApplyToDrawer at the start of their Draw and have the 2-D layer draw it;
// the render node it returns parents the drawers of their children. What a
// parent passes down (render node, accumulated priority, blend mode, colour
// multipliers, stencil) travels in a NodeRenderContext, of which every child
// level works on a copy.
//
// A node built without item (the do-nothing nodes that failed lookups
// answer) has no layout either: its getters answer neutral values and its
// setters do nothing.
//
// The builder (nodefactory.h) makes one node per item that builds one; the
// container classes are in containernodes.h, the shapes in shapenodes.h.
// Item kinds whose own class is not part of the engine yet build a
// LayoutNodePlain, which keeps the kind's node type, name and base
// parameters and draws nothing of its own.

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutdata/keyframe.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutmessages.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/records.h"

namespace dav {
class DrawerBase;
class Drawer2dBase;
class RenderNode;
}  // namespace dav

namespace LayoutAnime {

class LayAniObject;
class LayAniPackage;
class LayoutNodeLoop;
class LayoutTexture;

// Node type numbers (8 and 28 are not used).
enum LayoutNodeType : int32_t {
  kNodeRoot = 0,
  kNodeFolder = 1,
  kNodeLoop = 2,
  kNodeSwitch = 3,
  kNodeLanguage = 4,
  kNodeButton = 5,
  kNodeToggleButton = 6,
  kNodeButtonState = 7,
  kNodeLine = 9,
  kNodeFillRect = 10,
  kNodePolygon = 11,
  kNodeSprite = 12,
  kNodeNumber = 13,
  kNodeBox = 14,
  kNodeHExtend = 15,
  kNodeVExtend = 16,
  kNodeHExtendMirror = 17,
  kNodeVExtendMirror = 18,
  kNodeHMiddleExtend = 19,
  kNodeVMiddleExtend = 20,
  kNodeMiddleExtend = 21,
  kNodeOptionalSplit = 22,
  kNodeText = 23,
  kNodeEffectText = 24,
  kNodeScript = 25,
  kNodeSsa = 26,
  kNodeExternal = 27,
  kNodeController = 29,
};

// Containers: their children are drawn by the traversal and searched by
// name (an External node's own children, never its sub-package's nodes).
inline bool IsContainerNodeType(int type) {
  return (type >= kNodeRoot && type <= kNodeButtonState) || type == kNodeExternal;
}

// A 64-bit frame count clamped to the int32 range (frame numbers in layout
// files are not trusted to stay inside it when summed).
inline int32_t SaturateToInt32(int64_t value) {
  return value > INT32_MAX   ? INT32_MAX
         : value < INT32_MIN ? INT32_MIN
                             : static_cast<int32_t>(value);
}

// Opaque white, the neutral colour and multiplier.
inline constexpr Color4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Component-wise product of two colours.
inline Color4 Multiply(const Color4& a, const Color4& b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// What a parent hands to each child while the tree is drawn; each child
// level works on a copy. A layout's traversal starts from the defaults.
struct NodeRenderContext {
  // The render node the parent's drawer produced this frame (null for the
  // root, whose drawer hangs under the layer's scene root).
  dav::RenderNode* parent = nullptr;
  // Accumulated draw priority.
  int32_t priority = 0;
  // The inherited drawer blend mode (0 blending off); only a root sets it.
  int32_t blendMode = 0;
  // 1 while the node and all its ancestors use one colour.
  uint8_t singleColor = 1;
  // Colour multipliers of the corners top-left, top-right, bottom-left and
  // bottom-right: the products of the ancestors' corner colours.
  Color4 corners[4] = {kWhite, kWhite, kWhite, kWhite};
  int32_t stencilOn = 0;
  uint8_t stencilFunc = 0;
  uint8_t stencilOp = 0;
  uint32_t stencilRef = 0;
};

// A field-less base that gives each class level its own type identity.
// Every node class derives from the specialisation for itself, which holds
// the node type number of the class (kClassNodeType); a typed lookup
// compares a found node's type with it.
template <typename T>
struct LayoutNodeClassTypes;

class LayoutNodeBase;
template <>
struct LayoutNodeClassTypes<LayoutNodeBase> {
  // Any node type.
  static constexpr int32_t kClassNodeType = -1;
};

class LayoutNodeBase : public LayoutNodeClassTypes<LayoutNodeBase> {
 public:
  // Built from an item of a layout (the item id and name are copied); the
  // data-less form (null, null, type) answers neutral values and ignores
  // setters.
  LayoutNodeBase(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item, int32_t nodeType);
  LayoutNodeBase(const LayoutNodeBase&) = delete;
  LayoutNodeBase& operator=(const LayoutNodeBase&) = delete;

  // True when the node is ready to play (only effect nodes wait for their
  // effect).
  virtual bool IsEnabled() const { return ready_ != 0; }
  // Frees the child list, not the children: the layout object deletes the
  // tree, children before their parents.
  virtual ~LayoutNodeBase();
  // The per-frame step of the nodes the layout keeps in its update list.
  virtual void Update(float dt) = 0;
  // Draws the node's own drawer and answers the render node that becomes
  // its children's parent.
  virtual dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) = 0;
  // The loop flag of the current animation's base record (false without
  // item); a node with it set wraps its clock at its end frame.
  virtual bool IsParameterFlagOn() const;
  virtual void SetParameterFlag(bool on);

  // ---- Identity and tree ----
  const char* GetName() const { return name_.c_str(); }
  bool HasName() const { return hasName_ != 0; }
  int32_t GetNodeType() const { return nodeType_; }
  int32_t GetItemId() const { return itemId_; }
  LayoutAnimakerPb::BaseItem* GetItem() const { return item_; }
  LayAniObject* GetLayout() const { return layout_; }
  LayoutNodeBase* GetParent() const { return parent_; }
  const std::vector<LayoutNodeBase*>& GetChildren() const { return children_; }
  // Links a built child under this node (the builder, in file order).
  void AddChild(LayoutNodeBase* child);
  // The node itself when it is a loop, else null.
  LayoutNodeLoop* AsLoop();

  // Absolute start frame of the enclosing container, written by the layout
  // and by the traversal.
  int32_t GetStartOffset() const { return startOffset_; }
  void SetStartOffset(int32_t frames) { startOffset_ = frames; }
  // Frames by which this node runs behind (a loop's later repetitions).
  int32_t GetDelay() const { return delay_; }
  void SetDelay(int32_t frames) { delay_ = frames; }

  // ---- Clock ----
  // The layout's current animation index (1 without layout).
  int GetAnimeIndex() const;
  // Number of per-animation base records (0 without item).
  int GetAnimeCount() const;
  // The layout's playback time in seconds (0 without layout).
  float GetAnimeTime() const;
  // Start frame field + start offset; start + length.
  int32_t GetStartFrame() const;
  int32_t GetEndFrame() const;
  // Local time in frames at the layout's current frame: 0 before the span
  // (and before start + delay), the time since start + delay inside it,
  // and the last time of the span after it. Also sets the in-span flag.
  float GetLocalFrame() const;
  // The local time in seconds (one frame step per layout frame).
  float GetLocalSeconds() const;
  // Whether the last local-time computation found the frame in the span.
  bool IsInSpan() const { return inSpan_ != 0; }

  // ---- Parameters at the current frame ----
  // The visible parameter, inside the node's span.
  bool IsVisible() const;
  int32_t GetPriority() const;
  // Constant plus the evaluated timeline while animated.
  Vec2 GetPosition() const;
  // The position's constant alone: where the node rests once an animated
  // move (an opening slide) has run out.
  Vec2 GetRestingPosition() const;
  // As the position; (1, 1) without item.
  Vec2 GetScale() const;
  // The timeline while animated, else the constant.
  Vec2 GetPivot() const;
  // Degrees; constant plus the timeline while animated.
  float GetRotation() const;
  float GetRotationRadians() const;
  // Corner 0, the node colour.
  Color4 GetColor() const;
  // The colour of corner 0 (top-left), 1 (top-right), 2 (bottom-left) or
  // 3 (bottom-right); the node colour with single colour on or for any
  // other corner number.
  Color4 GetVertexColor(int corner) const;
  // GetVertexColor of the four corners, the record and the local frame
  // looked up once.
  void GetVertexColors(Color4 (&colors)[4]) const;
  bool IsSingleColor() const;
  // The stored blend mode (0 inherit, k >= 1 drawer mode k - 1).
  int GetBlendMode() const;
  bool GetStencilEnable() const;
  uint8_t GetStencilFunc() const;
  uint8_t GetStencilOp() const;
  uint32_t GetStencilRef() const;
  // The owning layout's tag; empty without layout.
  std::string GetLayoutTag() const;

  // ---- Setters: the constant of the current animation, or of every
  // animation with `all` ----
  // Answers the visibility evaluated before the write.
  bool SetVisible(bool visible, bool all);
  // The visible constant of one animation; answers that animation's
  // visibility before the write, false (nothing written) for an index
  // outside the animations.
  bool SetVisibleForAnimation(bool visible, int animation);
  void SetPriority(int32_t priority, bool all);
  void SetPosition(float x, float y, bool all);
  // Keep the other component of the current animation's constant.
  void SetPositionX(float x, bool all);
  void SetPositionY(float y, bool all);
  // SetPosition for a node built from an item.
  void SetPositionChecked(float x, float y, bool all);
  // Current animation only.
  void SetScale(float x, float y);
  void SetScaleX(float x);
  void SetScaleY(float y);
  // Corner 0 (RGB and alpha).
  void SetColor(const Color4& color, bool all);
  // With single colour on, first the node colour; then corner 1, 2 or 3,
  // or corner 0 for any other number.
  void SetVertexColor(int corner, const Color4& color, bool all);
  // The node colour (single colour) or every corner with a new alpha; the
  // RGB written is the current animation's evaluated colour.
  void SetAlpha(float alpha, bool all);
  // Current animation only.
  void SetStencilEnable(bool on);
  void SetStencilFunc(uint8_t function);
  void SetStencilOp(uint8_t operation);
  void SetRenderParameter250(uint32_t reference);

  // The common drawer set-up of every drawing node: priority (the node's
  // plus the context's, which then accumulates the node's), unless
  // `untransformed` the transform (position + pivot, scale, rotation,
  // origin = pivot), the single colour times the context's corner-0
  // multiplier (not multiplied when untransformed), the blend mode (a
  // root's default sets the context's to alpha) and the stencil state (the
  // node's, which the context then passes on, else the context's, else
  // off). Every drawer value is written only when it differs.
  void ApplyToDrawer(dav::Drawer2dBase* drawer, NodeRenderContext* context, bool untransformed);

 protected:
  // The base record of the current animation (the default record without
  // item or when the list is short).
  const LayoutAnimakerPb::BaseParameter& CurrentParameter() const;
  // Record of the current animation of a per-animation list (the default
  // record when the list is short).
  template <typename List>
  const RecordOf<List>& CurrentRecord(const List& list) const {
    return GetRecord(list, GetAnimeIndex());
  }
  // Applies `write` to the current animation's record, or with `all` to
  // the record of every animation of the layout (a short list first grows
  // to the layout's animation count, so no animation is left out).
  template <typename List, typename Write>
  void WriteRecord(List* list, bool all, Write write) {
    if (all) MutableRecord(list, GetLayoutAnimeCount() - 1);
    WriteRecords(list, GetAnimeIndex(), all, write);
  }
  // Multiplies the context's four corner multipliers by the node's corner
  // colours (what a container passes to its children).
  void MultiplyCorners(NodeRenderContext* context) const;
  // Has the 2-D layer draw `drawer` under `parent` (the scene root when
  // null); answers the render node made, or `parent` when there is no 2-D
  // layer (graphics not started).
  static dav::RenderNode* DrawInLayer(dav::DrawerBase* drawer, dav::RenderNode* parent);

 private:
  // The layout's animation count, at least this node's record count.
  int GetLayoutAnimeCount() const;
  Color4 EvaluateCorner(int corner) const;

  uint8_t ready_ = 1;
  LayAniObject* layout_;
  int32_t itemId_ = 0;
  std::string name_;
  uint8_t hasName_ = 0;
  int32_t nodeType_;
  mutable uint8_t inSpan_ = 0;
  LayoutNodeBase* parent_ = nullptr;
  std::vector<LayoutNodeBase*> children_;
  LayoutAnimakerPb::BaseItem* item_;
  int32_t startOffset_ = 0;
  int32_t delay_ = 0;
};

// A node of a kind whose class the engine does not have yet: it keeps the
// kind's node type, its name, place and base parameters, needs no update
// and draws nothing of its own.
class LayoutNodePlain : public LayoutNodeBase {
 public:
  LayoutNodePlain(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item, int32_t nodeType)
      : LayoutNodeBase(layout, item, nodeType) {}
  void Update(float) override {}
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture*) override {
    return context->parent;
  }
};

// True when `node` is of class T: for a class with a node type number, a
// node of exactly that type; for the base, any node.
template <typename T>
T* AsNodeOfClass(LayoutNodeBase* node) {
  if (node == nullptr) return nullptr;
  constexpr int32_t type = LayoutNodeClassTypes<T>::kClassNodeType;
  if (type >= 0 && node->GetNodeType() != type) return nullptr;
  return dynamic_cast<T*>(node);
}

}  // namespace LayoutAnime
