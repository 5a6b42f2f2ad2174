#pragma once
// The script-text node of a layout: a rich message shown through the
// message formatter (scriptstring.h) with its "$" escapes and inline
// controller glyphs, its text style as the formatter's font, its area as
// the rectangle (centred on an axis only for the centre alignment), its
// spacing, an optional wrap after a number of columns and a content offset
// for scrolling. The node adds no render node of its own. Draw keeps its
// laid-out formatter while what the layout reads is unchanged (the text,
// font, area, spacing, alignment, variables, wrap and the language's
// fonts) and lays the text out again the frame any of them changes; a
// text whose escapes ask the running game (army colours, key options,
// the exclamation mark, condition limits, script variables beyond the
// node's) is laid out every frame. GetLineWidth and GetTextWidth lay out
// a formatter of their own for the call.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/math/size2.h"
#include "engine/math/vector.h"

namespace TMap {
class ScriptString;
}

namespace LayoutAnime {

// Told of every script text's draw (empty: no one; the draw then costs
// nothing more): its laid-out text and the box its runs cover on the
// design screen. Apart from the text nodes' observer, whose watchers
// count what text nodes draw. Main thread.
void SetScriptTextDrawObserver(TextDrawObserver observer);

class LayoutNodeScript;
template <>
struct LayoutNodeClassTypes<LayoutNodeScript> {
  static constexpr int32_t kClassNodeType = kNodeScript;
};

class LayoutNodeScript : public LayoutNodeBase, public LayoutNodeClassTypes<LayoutNodeScript> {
 public:
  // Creates the texture holder and text item when missing and writes the
  // message of the current animation's id into its text once (when the
  // message table is loaded).
  LayoutNodeScript(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);
  ~LayoutNodeScript() override;

  void Update(float) override {}
  // Draws the text through the kept formatter (laid out again when its
  // inputs changed); answers the context's parent.
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;
  // The width of a line (0-based) of the text laid out with the node's
  // parameters and no variables.
  float GetLineWidth(int line) const;
  // The width of the widest line of the text laid out as GetLineWidth
  // does; 0 without item.
  float GetTextWidth() const;
  // The current animation's text area at the node's local time; zero
  // without item.
  dav::math::Size2 GetTextAreaSize() const;
  // Replaces the current animation's text (null: empty).
  void ApplyText(const char* text);
  void SetOffset(const dav::math::Vector2& offset) { offset_ = offset; }
  const dav::math::Vector2& GetOffset() const { return offset_; }
  // The current animation's text; null without item.
  const char* GetText() const;

  // Columns after which lines break; 0 or less: no wrapping.
  int32_t visibleLength = 0;
  // Values of the message's "$i" escapes, in order.
  std::vector<int32_t> variables;
  // Icons of the pad only (the glyph set inline button escapes show).
  uint8_t buttonGlyphSet = 0;

 private:
  const LayoutAnimakerPb::TextParameter& CurrentTextParameter() const;
  void NotifyDrawn(const TMap::ScriptString& text, const NodeRenderContext& context) const;

  // What the kept formatter was laid out from.
  struct LayoutInputs {
    std::string text;
    int32_t font = 0;
    float position[2] = {0.0f, 0.0f};
    float area[2] = {0.0f, 0.0f};
    float spacing[2] = {0.0f, 0.0f};
    bool centreX = false, centreY = false;
    std::vector<int32_t> variables;
    int32_t wrap = 0;
    uint32_t fontIds[2] = {0, 0};
    bool operator==(const LayoutInputs&) const = default;
  };

  LayoutAnimakerPb::TextureHolderItem* holder_ = nullptr;
  LayoutAnimakerPb::TextItem* textItem_ = nullptr;
  dav::math::Vector2 offset_{0.0f, 0.0f};
  std::unique_ptr<TMap::ScriptString> laidOut_;
  LayoutInputs laidOutFrom_;
};

}  // namespace LayoutAnime
