#pragma once
// The container nodes of a layout: they group other nodes and decide which
// children are drawn, how often and where.
//
// - LayoutNodeFolder: the plain folder; every container derives from it.
//   Its transform-only drawer carries the folder's position, scale,
//   rotation, priority, blend and stencil into the 2-D layer, and the
//   drawers of its children hang under it. Its corner colours multiply
//   what its children inherit.
// - LayoutNodeRoot: the root of every layout; its blend mode sets the
//   tree's default.
// - LayoutNodeLoop: draws its children once per repetition, each offset by
//   the step (times the loop's scale) and running behind by the repetition
//   delay; before each repetition it calls the screen's item callback,
//   which fills that row (GetCurrentIndex names it).
// - LayoutNodeSwitch: draws only the child at its (animated) index.
// - LayoutNodeLanguage: draws its children only for its language (255:
//   every language), or with invert for every other one.
// - LayoutNodeExternal: shows a layout of the sub-package attached to it;
//   its draw callback lets a screen set the grafted layout's nodes each
//   frame.
// The draw traversal that walks the tree is the layout object's
// (layaniobject.cpp); these classes give what each container does in it.
// Every class has a data-less form (null layout and item) for the
// do-nothing nodes of failed lookups: it answers 0 or null and ignores
// setters.

#include <cstdint>
#include <functional>

#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "engine/drawer/primitivedrawers.h"

namespace LayoutAnime {

class LayoutNodeFolder;
template <>
struct LayoutNodeClassTypes<LayoutNodeFolder> {
  static constexpr int32_t kClassNodeType = kNodeFolder;
};

class LayoutNodeFolder : public LayoutNodeBase, public LayoutNodeClassTypes<LayoutNodeFolder> {
 public:
  // The children a container draws: every one, or none.
  static constexpr int kAllChildren = -1;
  static constexpr int kNoChild = -2;

  // The per-repetition and per-frame callbacks of loops and External nodes.
  using ItemCallback = std::function<void(LayoutNodeFolder*)>;

  LayoutNodeFolder(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item, int32_t nodeType);
  ~LayoutNodeFolder() override;
  void Update(float) override {}
  // The folder draw: the transform-only drawer set up from the node's
  // parameters, the context's corner multipliers times the node's corner
  // colours, and the drawer drawn under the context's parent; its render
  // node parents the children.
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;

  // Language folders: false when the current language does not match.
  virtual bool MatchesLanguage() const { return true; }
  // The one child drawn (switch), kAllChildren or kNoChild.
  virtual int GetDrawnChild() const { return kAllChildren; }
  // Buttons: drop focus and press when their layout is hidden.
  virtual void ResetFocus() {}

  // The transform-only drawer (its values are those of the last draw).
  const dav::NullDrawer2d& GetDrawer() const { return drawer_; }

 protected:
  dav::NullDrawer2d drawer_;
};

class LayoutNodeRoot;
template <>
struct LayoutNodeClassTypes<LayoutNodeRoot> {
  static constexpr int32_t kClassNodeType = kNodeRoot;
};

class LayoutNodeRoot : public LayoutNodeFolder, public LayoutNodeClassTypes<LayoutNodeRoot> {
 public:
  LayoutNodeRoot(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item)
      : LayoutNodeFolder(layout, item, kNodeRoot) {}
};

class LayoutNodeLoop;
template <>
struct LayoutNodeClassTypes<LayoutNodeLoop> {
  static constexpr int32_t kClassNodeType = kNodeLoop;
};

class LayoutNodeLoop : public LayoutNodeFolder, public LayoutNodeClassTypes<LayoutNodeLoop> {
 public:
  LayoutNodeLoop(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);

  // One repetition: the folder draw, then the drawer placed at the
  // position + current index x (scale x step), without the pivot.
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;

  // Repetitions of the current animation, bounded to 0 .. kMaxLoopCount;
  // 0 without loop item.
  int GetLoopCount() const;
  void SetLoopCount(int count, bool all);
  // Frames each repetition runs behind the one before; 0 without item.
  int GetRepeatDelay() const;
  // The step between repetitions at the loop's local time.
  Vec2 GetItemInterval() const;
  // The step's constant, current animation.
  void SetItemInterval(float x, float y);
  // One component of the step, the other taken from GetItemInterval.
  void SetItemIntervalX(int x);
  void SetItemIntervalY(int y);
  // The repetition being drawn; between draws the count the last draw
  // reached (0 when it drew none). 0 without loop item.
  int GetCurrentIndex() const;
  void SetCurrentIndex(int index);
  // Called before every repetition with this loop.
  void SetItemCallback(ItemCallback callback) { itemCallback_ = std::move(callback); }
  // Runs the item callback (when set and the loop has its item).
  void CallItemCallback();

 private:
  LayoutAnimakerPb::LoopItem* loopItem_ = nullptr;
  int currentIndex_ = 0;
  ItemCallback itemCallback_;
};

class LayoutNodeSwitch;
template <>
struct LayoutNodeClassTypes<LayoutNodeSwitch> {
  static constexpr int32_t kClassNodeType = kNodeSwitch;
};

class LayoutNodeSwitch : public LayoutNodeFolder, public LayoutNodeClassTypes<LayoutNodeSwitch> {
 public:
  LayoutNodeSwitch(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);

  // The child at the switch index, or none when it names no child.
  int GetDrawnChild() const override;
  // The index at the switch's local time; 0 without switch item.
  int GetSwitchIndex() const;
  void SetSwitchIndex(int index, bool all);

 private:
  LayoutAnimakerPb::SwitchItem* switchItem_ = nullptr;
};

class LayoutNodeLanguage;
template <>
struct LayoutNodeClassTypes<LayoutNodeLanguage> {
  static constexpr int32_t kClassNodeType = kNodeLanguage;
};

class LayoutNodeLanguage : public LayoutNodeFolder,
                           public LayoutNodeClassTypes<LayoutNodeLanguage> {
 public:
  LayoutNodeLanguage(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);

  // IsShownForLanguage of the current language.
  bool MatchesLanguage() const override;
  // With invert: when the folder's language byte differs from `language`;
  // otherwise when it is 255 or equals it. False without language item.
  bool IsShownForLanguage(int language) const;

 private:
  LayoutAnimakerPb::LanguageItem* languageItem_ = nullptr;
};

class LayoutNodeExternal;
template <>
struct LayoutNodeClassTypes<LayoutNodeExternal> {
  static constexpr int32_t kClassNodeType = kNodeExternal;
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
  // Called each frame the grafted layout's root is drawn, before it.
  void SetItemCallback(ItemCallback callback) { drawCallback_ = std::move(callback); }
  // Runs the draw callback (when set and the node has its file item).
  void CallDrawCallback();

 private:
  LayoutAnimakerPb::FileItem* fileItem_ = nullptr;
  LayoutAnimakerPb::ExternalItem* externalItem_ = nullptr;
  LayAniPackage* package_ = nullptr;
  ItemCallback drawCallback_;
};

}  // namespace LayoutAnime
