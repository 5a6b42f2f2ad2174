#pragma once
// The text node of a layout: one text, literal or a message of the
// "messagestring" table, with its font (the text style), its area with
// fitting and alignment, letter and line spacing, face colours and an
// optional shadow and outline, all kept per animation. The node owns a
// text drawer, copies its parameters into it at every draw (the drawer
// rebuilds only when a value really changed) and has it drawn in the 2-D
// layer.
//
// A message id above 0 wins over the literal text of the same animation:
// a screen that replaces a layout's message by a text of its own sets the
// id to 0 first (SetStringId), or sets the text for every animation, which
// clears every id.
//
// The data-less form (the do-nothing node of failed lookups) has no items
// and no drawer: setters do nothing, GetText answers null, the alignment
// getters 1, the colour getters opaque white, the others zero.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "engine/math/rect.h"
#include "engine/math/size2.h"

namespace dav {
class RenderNode;
class TextDrawer;
}  // namespace dav

namespace LayoutAnime {

// What a text node has put on the screen in a draw: for a watcher that
// reads the screen back (tests that check that every label can be read).
struct DrawnText {
  std::string layout;  // the layout object's name
  std::string node;    // the node's name
  std::string text;    // the text shown (empty: nothing to see)
  int textId = 0;      // its message id (0: a literal text)
  // The glyphs' rectangle on the design screen (the node's rotation left
  // out).
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  // The node's opacity times its containers'.
  float alpha = 1.0f;
  // Drawn through a stencil: parts of it may be masked out.
  bool stencil = false;
};
using TextDrawObserver = std::function<void(const DrawnText&)>;
// Told of every text node's draw (empty: no one; the draw then costs
// nothing more). Main thread.
void SetTextDrawObserver(TextDrawObserver observer);

class LayoutNodeText;
template <>
struct LayoutNodeClassTypes<LayoutNodeText> {
  static constexpr int32_t kClassNodeType = kNodeText;
};

class LayoutNodeText : public LayoutNodeBase, public LayoutNodeClassTypes<LayoutNodeText> {
 public:
  // Creates the item's texture holder and text item when missing, and the
  // drawer; the effect text passes its own node type.
  LayoutNodeText(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item,
                 int32_t nodeType = kNodeText);
  ~LayoutNodeText() override;
  void Update(float) override {}
  // UpdateDrawer, then the drawer drawn in the 2-D layer under the
  // context's parent; nothing without drawer.
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;
  // Copies every parameter into the drawer. With `offscreen` the node's
  // transform and the context's colour multipliers are left out, so that
  // the text can be rendered into a texture at the origin.
  virtual void UpdateDrawer(NodeRenderContext* context, LayoutTexture* textures, bool offscreen);

  // ---- Texts ----
  // SetTextString of the C string (null: the empty text).
  void SetText(const char* text, bool all);
  // The literal text of the current animation (its message id stays), or
  // with `all` of every animation, whose message ids are cleared first.
  void SetTextString(std::string text, bool all);
  void SetStringId(int id, bool all);
  int GetStringId() const;
  // Writes `text` as the literal text; with null the text shown (the
  // literal, or the message of the id; nothing without the message table).
  // The message id stays.
  void ApplyText(const char* text, bool all);
  // The literal text of the current animation (not the message); null
  // without item.
  const char* GetText() const;
  // The text last handed to the drawer.
  const std::string& GetShownText() const { return shownText_; }

  // ---- Parameters of the current animation at the node's local time ----
  dav::math::Size2 GetTextAreaSize() const;
  void SetTextAreaSize(float width, float height, bool all);
  // Left, top, right, bottom of the laid-out text, with the drawer's
  // position and scale (not its rotation); lays the text out first when
  // it is stale.
  dav::math::Rect GetTextBounds();
  int GetTextStyle() const;
  int GetHorizontalAlignment() const;
  int GetVerticalAlignment() const;
  dav::math::Size2 GetSpacing() const;
  // The space added between lines, for the current animation or every
  // animation; each keeps its letter spacing (taken at the node's local
  // time) and the spacing stops being animated.
  void SetLineSpacing(float spacing, bool all);
  dav::math::Size2 GetShadowOffset() const;
  int GetOutlineWidth() const;
  bool IsShadowSingleColor() const;
  bool IsOutlineSingleColor() const;
  // Corner 0..3; corner 0's colour with the single-colour flag.
  Color4 GetShadowColor(int corner) const;
  Color4 GetOutlineColor(int corner) const;
  // The stencil of the current animation in one call: on, reference,
  // function, operation.
  void SetRenderParameters(bool stencil, uint32_t reference, uint8_t function, uint8_t operation);

  // The drawer (null without item).
  const dav::TextDrawer* GetDrawer() const { return drawer_.get(); }
  dav::TextDrawer* GetDrawer() { return drawer_.get(); }
  LayoutAnimakerPb::TextItem* GetTextItem() const { return textItem_; }

 protected:
  // The current animation's text record (the default record without item).
  const LayoutAnimakerPb::TextParameter& CurrentTextParameter() const;
  // A message id the message table does not hold: reported (and logged
  // the first time), and shown as the empty text.
  void ReportMissingText(int id) const;
  // Tells the text draw observer, if any, of this draw: the glyph
  // rectangle `local` (in the space of `parent`, the render node the
  // glyphs hang under) and the context the node was drawn in.
  void NotifyDrawn(const dav::math::Rect& local, dav::RenderNode* parent,
                   const NodeRenderContext& context) const;
  static bool IsObserved();

 private:
  LayoutAnimakerPb::TextureHolderItem* holder_ = nullptr;
  LayoutAnimakerPb::TextItem* textItem_ = nullptr;
  std::unique_ptr<dav::TextDrawer> drawer_;
  std::string shownText_;
};

}  // namespace LayoutAnime
