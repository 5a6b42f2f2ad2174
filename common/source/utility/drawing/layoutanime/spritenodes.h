#pragma once
// The textured nodes of a layout.
//
// - LayoutNodeSprite: a rectangle of a texture drawn as a quad of the
//   node's size, with flips, filtering, wrapping and an optional second
//   texture. It is also the base of the sprite family: the number node and
//   the stretched and split sprites share its texture lookup, its
//   per-animation sprite parameters and ApplyToSpriteDrawer, which hands
//   the node's animated state to a textured drawer.
// - LayoutNodeNumber: a number drawn digit by digit from a digit sheet
//   whose first cell (the digit 0) is the node's source rectangle.
// - LayoutNodeController: the glyph of a game button for the input device
//   in use (CommonDataManager::SetButtonGlyph chooses sheet, cell and size).
//
// A sprite finds its texture by name in the layout's own dictionary (the
// layout's tag) of the texture registry at its first draw that finds it,
// and keeps a counted reference to it, so a dictionary the registry evicts
// does not free a texture that is still shown. Screens swap the texture
// with the setters; a texture they pass by plain pointer is kept by a
// counted reference too when counted references hold it (the registry's
// and the icon cache's textures), else it stays theirs to keep alive while
// it is shown. Setting none makes the next draw look the file's texture
// up again.
//
// Every class has a data-less form (null layout and item) for the
// do-nothing nodes of failed lookups: it draws nothing, answers zero
// values and ignores setters.

#include <cstdint>
#include <functional>
#include <string>

#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "engine/drawer/splitsprite.h"
#include "engine/drawer/sprite.h"
#include "engine/renderer/devicetexture.h"

namespace Drawing::TextureCache {
struct Entry;
}

namespace LayoutAnime {

// What a plain sprite has put on the screen in a draw: for a watcher that
// reads the screen back (tests that check that a picture a screen put in a
// sprite shows whole).
struct DrawnPicture {
  std::string layout;  // the layout object's name
  std::string node;    // the node's name
  // A screen set the texture (the layout file's own is looked up by name).
  bool setByScreen = false;
  // The texture's size and the source rectangle's, in texels.
  float textureWidth = 0.0f, textureHeight = 0.0f;
  float sourceWidth = 0.0f, sourceHeight = 0.0f;
  // Its rectangle on the design screen (the node's rotation left out).
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  // The lowest of its corner opacities times its containers'.
  float alpha = 1.0f;
};
using PictureDrawObserver = std::function<void(const DrawnPicture&)>;
// Told of every plain sprite's draw that has a texture (empty: no one; the
// draw then costs nothing more). Main thread.
void SetPictureDrawObserver(PictureDrawObserver observer);

class LayoutNodeSprite;
template <>
struct LayoutNodeClassTypes<LayoutNodeSprite> {
  static constexpr int32_t kClassNodeType = kNodeSprite;
};

class LayoutNodeSprite : public LayoutNodeBase, public LayoutNodeClassTypes<LayoutNodeSprite> {
 public:
  // Creates the item's texture holder when the file has none. The sprite
  // family's classes pass their own node type.
  LayoutNodeSprite(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item,
                   int32_t nodeType = kNodeSprite);
  ~LayoutNodeSprite() override;
  void Update(float) override {}
  // The sprite set up from its parameters and texture, drawn in the 2-D
  // layer under the context's parent; nothing without holder.
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;

  // ---- Parameters of the current animation at the node's local time ----
  // The drawn size: the constant, plus the timeline while animated (an
  // animated size without keys reads as twice the constant).
  Size2 GetSize() const;
  // The source rectangle's top-left corner and size, in texels.
  Vec2 GetTexturePosition() const;
  Size2 GetTextureSize() const;
  bool IsFlipX() const;
  bool IsFlipY() const;
  // The same for the second texture.
  Vec2 GetSubTexturePosition() const;
  Size2 GetSubTextureSize() const;
  bool IsSubTextureFlipX() const;
  bool IsSubTextureFlipY() const;
  // The texture shown (null until a draw found it or a setter set it).
  dav::Texture* GetTexture() const { return texture_.get(); }
  dav::Texture* GetSubTexture() const { return subTexture_.get(); }

  // ---- Setters: constants of the current animation ----
  void SetSize(float width, float height);
  void SetTexturePosition(float x, float y);
  void SetTextureSize(float width, float height);
  // The current animation's, or every animation's with `all`.
  void SetFlipX(bool flip, bool all);

  // Shows `texture`, keeping a counted reference when counted references
  // hold it (else it stays the caller's); with setAlpha the node's alpha
  // of the current animation becomes `alpha`. Null makes the next draw look
  // the file's texture up again.
  void SetTexture(dav::Texture* texture, float alpha, bool setAlpha);
  // The same with a counted reference the node keeps.
  void SetTexture(dav::TexturePtr texture, float alpha, bool setAlpha);
  // An icon of the resident icon cache, with its fade as alpha.
  void SetTextureRef(const Drawing::TextureCache::Entry& icon, bool setAlpha);
  // The texture, and the alpha when it is not negative.
  void SetTextureAlpha(dav::Texture* texture, float alpha);

  // The sprite family's drawer set-up: priority, transform, colour (one
  // colour, or four corner colours times the context's multipliers),
  // blend mode, stencil with the alpha test that keeps transparent texels
  // out of the stencil, and sampling. Reads the context, changes nothing
  // in it; every drawer value is written only when it differs.
  void ApplyToSpriteDrawer(dav::TextureDrawerBase* drawer, const NodeRenderContext& context) const;
  // The main texture of the node: the one set, else the file's texture
  // looked up in `textures` (kept once found); null when neither.
  dav::Texture* ResolveTexture(LayoutTexture* textures);

  const dav::Sprite& GetDrawer() const { return drawer_; }
  LayoutAnimakerPb::TextureHolderItem* GetHolder() const { return holder_; }

 protected:
  // Binds the node's main texture (ResolveTexture) to a drawer of the
  // family other than the plain sprite's.
  void BindTexture(dav::TextureDrawerBase* drawer, LayoutTexture* textures);
  // The current animation's sprite parameters (the default record without
  // holder).
  const LayoutAnimakerPb::SpriteParameter& CurrentSpriteParameter() const;
  const LayoutAnimakerPb::SubTextureParameter& CurrentSubTextureParameter() const;
  // The sprite item under the holder, created when missing; null without
  // holder.
  LayoutAnimakerPb::SpriteItem* GetSpriteItem() const;

 private:
  // The second texture, looked up by its name when none is kept yet.
  dav::Texture* ResolveSubTexture(LayoutTexture* textures);

  LayoutAnimakerPb::TextureHolderItem* holder_ = nullptr;
  dav::Sprite drawer_;
  dav::TexturePtr texture_;
  // texture_ is the layout file's own, looked up by its name.
  bool textureFromFile_ = false;
  dav::TexturePtr subTexture_;
};

class LayoutNodeNumber;
template <>
struct LayoutNodeClassTypes<LayoutNodeNumber> {
  static constexpr int32_t kClassNodeType = kNodeNumber;
};

class LayoutNodeNumber : public LayoutNodeSprite, public LayoutNodeClassTypes<LayoutNodeNumber> {
 public:
  // Creates the number settings when the file has none.
  LayoutNodeNumber(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);
  ~LayoutNodeNumber() override;
  // The digits of the current value, each of the node's size, `advance`
  // apart and aligned about the node's origin; nothing without settings.
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;

  // The current animation's value (0 without settings).
  int GetValue() const;
  // 0 left, 1 centred, 2 right (1 without settings).
  int GetAlignment() const;
  // Texels from one cell of the digit sheet to the next: x across a row,
  // y down a column ((0, 0) without settings).
  Vec2 GetDigitPitch() const;
  // The value of the current animation, or of every one with `all`.
  void SetValue(int value, bool all);

  const dav::SpriteNumberSplit& GetDrawer() const { return drawer_; }

 private:
  LayoutAnimakerPb::NumberItem* numberItem_ = nullptr;
  dav::SpriteNumberSplit drawer_;
};

class LayoutNodeController;
template <>
struct LayoutNodeClassTypes<LayoutNodeController> {
  static constexpr int32_t kClassNodeType = kNodeController;
};

class LayoutNodeController : public LayoutNodeBase,
                             public LayoutNodeClassTypes<LayoutNodeController> {
 public:
  LayoutNodeController(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);
  ~LayoutNodeController() override;
  void Update(float) override {}
  // The glyph of the button id for the device in use; nothing without
  // item or for an id outside the glyph kinds (a negative id hides it).
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;

  // The glyph kind shown; -1 without item.
  int GetButtonId() const;
  // Shows glyph kind `id` from the next draw on; an id outside the kinds
  // hides the node.
  void SetButtonId(int id);
  // The glyph of one key-configuration button bit (0x1 .. 0x8000); any
  // other value changes nothing.
  void SetButtonMask(uint32_t mask);

  const dav::Sprite& GetDrawer() const { return drawer_; }

  // Keeps the pad glyph while the keyboard or mouse is in use (the key
  // assignment page shows pad buttons beside their keys).
  uint8_t forcePadGlyph = 0;

 private:
  LayoutAnimakerPb::ControllerItem* controllerItem_ = nullptr;
  // The kind shown: the item's field, or what SetButtonId set (the item's
  // enum field cannot hold a negative id).
  int buttonId_ = -1;
  dav::Sprite drawer_;
};

}  // namespace LayoutAnime
