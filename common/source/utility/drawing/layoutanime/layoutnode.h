#pragma once
// The nodes of a layout's tree.
//
// Every element of a layout is a node derived from LayoutNodeBase: it keeps
// its owning layout object, its item in the parsed layout message, its name,
// type, parent and children, and reads its base parameters (one record per
// animation of the layout) at the layout's current frame.
//
// The builder (nodefactory.h) makes one node per item that builds one. The
// container classes here are those the draw traversal and the package
// loader rely on: the folder (the neutral container every container kind
// derives from), the root and the External node that shows a layout of a
// sub-package. Item kinds whose own class is not part of the engine yet
// build a LayoutNodePlain, which keeps the kind's node type, name and base
// parameters and draws nothing of its own.

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutdata/keyframe.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"

namespace dav {
class RenderNode;
}

namespace LayoutAnime {

class LayAniObject;
class LayAniPackage;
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

// What a parent hands to each child while the tree is drawn; each child
// level works on a copy.
struct NodeRenderContext {
  dav::RenderNode* parent = nullptr;
  int32_t priority = 0;
  int32_t blendMode = 0;
  uint8_t singleColor = 1;
  Color4 corners[4] = {{1.0f, 1.0f, 1.0f, 1.0f},
                       {1.0f, 1.0f, 1.0f, 1.0f},
                       {1.0f, 1.0f, 1.0f, 1.0f},
                       {1.0f, 1.0f, 1.0f, 1.0f}};
  int32_t stencilOn = 0;
  uint8_t stencilFunc = 0;
  uint8_t stencilOp = 0;
  uint32_t stencilRef = 0;
};

// A field-less base that gives each class level its own type identity.
template <typename T>
struct LayoutNodeClassTypes {};

class LayoutNodeBase : public LayoutNodeClassTypes<LayoutNodeBase> {
 public:
  // Built from an item of a layout; the data-less form (null, null, type)
  // answers neutral values and ignores setters.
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
  // The loop flag of the current animation's base record.
  virtual bool IsParameterFlagOn() const;
  virtual void SetParameterFlag(bool on);

  const char* GetName() const { return name_.c_str(); }
  int32_t GetNodeType() const { return nodeType_; }
  int32_t GetItemId() const { return itemId_; }
  LayoutAnimakerPb::BaseItem* GetItem() const { return item_; }
  LayAniObject* GetLayout() const { return layout_; }
  LayoutNodeBase* GetParent() const { return parent_; }
  const std::vector<LayoutNodeBase*>& GetChildren() const { return children_; }
  // Links a built child under this node (the builder, in file order).
  void AddChild(LayoutNodeBase* child);

  int32_t GetStartOffset() const { return startOffset_; }
  void SetStartOffset(int32_t frames) { startOffset_ = frames; }
  int32_t GetDelay() const { return delay_; }
  void SetDelay(int32_t frames) { delay_ = frames; }

  // The layout's current animation index (1 without layout).
  int GetAnimeIndex() const;
  // Number of per-animation base records.
  int GetAnimeCount() const;
  // Start frame field + start offset; start + length.
  int32_t GetStartFrame() const;
  int32_t GetEndFrame() const;
  // Local time in frames at the layout's current frame; also sets in-span.
  float GetLocalFrame() const;
  // The visible parameter at the local time, inside the node's span.
  bool IsVisible() const;
  bool IsSingleColor() const;
  // Writes the visible constant of the current (or every) animation and
  // answers the visibility evaluated before the write.
  bool SetVisible(bool visible, bool all);

 protected:
  // The base record of the current animation (the default record without
  // item or when the list is short).
  const LayoutAnimakerPb::BaseParameter& CurrentParameter() const;

 private:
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

// The plain container. Its hooks answer what a plain folder does in the
// draw traversal; the specialised containers (loop, switch, language,
// buttons) override them.
class LayoutNodeFolder : public LayoutNodeBase, public LayoutNodeClassTypes<LayoutNodeFolder> {
 public:
  // Every child is drawn.
  static constexpr int kAllChildren = -1;

  LayoutNodeFolder(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item, int32_t nodeType)
      : LayoutNodeBase(layout, item, nodeType) {}
  void Update(float) override {}
  // Folders have no drawer yet: the children hang under the incoming
  // parent.
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;

  // Language folders: false when the current language does not match.
  virtual bool MatchesLanguage() const { return true; }
  // The one child drawn (switch index, button state) or kAllChildren.
  virtual int GetDrawnChild() const { return kAllChildren; }
  // Loops: repetitions, delay per repetition, and the step before each
  // repetition (the current index and the per-repetition callback).
  virtual int GetRepeatCount() const { return 1; }
  virtual int32_t GetRepeatDelay() const { return 0; }
  virtual void BeginRepeat(int) {}
  // Buttons: drops focus and press when their layout is hidden.
  virtual void ResetFocus() {}
};

class LayoutNodeRoot : public LayoutNodeFolder, public LayoutNodeClassTypes<LayoutNodeRoot> {
 public:
  LayoutNodeRoot(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item)
      : LayoutNodeFolder(layout, item, kNodeRoot) {}
};

// Shows a layout of a sub-package in place of its own children.
class LayoutNodeExternal : public LayoutNodeFolder,
                           public LayoutNodeClassTypes<LayoutNodeExternal> {
 public:
  LayoutNodeExternal(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);

  // Steps the attached package.
  void Update(float dt) override;

  // The external package's name (the file item's name); null without item.
  const char* GetExternalName() const;
  LayAniPackage* GetPackage() const { return package_; }
  void SetPackage(LayAniPackage* package) { package_ = package; }
  // The package's layout of that name; with null the layout named like
  // the external package. Null until a package is attached.
  LayAniObject* GetLayout(const char* name) const;
  using LayoutNodeBase::GetLayout;
  int GetExternalAnimeIndex() const;
  int GetExternalValue() const;

 private:
  LayoutAnimakerPb::FileItem* fileItem_ = nullptr;
  LayoutAnimakerPb::ExternalItem* externalItem_ = nullptr;
  LayAniPackage* package_ = nullptr;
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

}  // namespace LayoutAnime
