#pragma once
// The effect text of a layout: a text node that renders its text once
// into a texture (optionally with the node's texture blended into the
// glyphs) and, with its effect on, a second texture holding a glow: the
// glyphs fattened by a width and blurred. Both are kept in the layout
// texture registry under keys made of the node's drawer, its style and
// the text, and drawn as two sprites, the glow under the text, below a
// transform drawer that carries the node's transform. Nothing is rendered
// while the registry holds both textures; a texture the registry dropped
// is rendered again at the next draw.

#include <cstdint>
#include <string>

#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/drawer/sprite.h"
#include "engine/posteffect/textglowrenderer.h"

namespace LayoutAnime {

class LayoutNodeEffectText;
template <>
struct LayoutNodeClassTypes<LayoutNodeEffectText> {
  static constexpr int32_t kClassNodeType = kNodeEffectText;
};

class LayoutNodeEffectText : public LayoutNodeText,
                             public LayoutNodeClassTypes<LayoutNodeEffectText> {
 public:
  using LayoutNodeClassTypes<LayoutNodeEffectText>::kClassNodeType;

  // Creates the text item's effect item when missing.
  LayoutNodeEffectText(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);
  ~LayoutNodeEffectText() override;

  // Renders when needed, then draws the transform drawer and, with a text
  // texture, the effect sprite (effect on) and the text sprite; answers
  // the text sprite's render node (the transform's without a texture).
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;

  // Corner 0 of the current animation's effect colour, as its constant.
  void SetEffectColor(float r, float g, float b, float a);
  // The effect's blend field: the sprite's blend mode plus one, 0 for 1.
  int GetEffectBlend() const;
  // The effect strength at the node's local time; 0 without item.
  float GetEffectStrength() const;
  // Corner 0..3 of the effect colour (corner 0's with its single-colour
  // flag); opaque white without item.
  Color4 GetEffectColor(int corner) const;
  bool IsEffectOn() const;
  // The effect width in pixels, 0 for a negative one.
  int GetEffectWidth() const;

  // The style packed into 32 bits (see the .cpp); part of the keys.
  uint32_t GetStyleDigest(const NodeRenderContext& context) const;
  // The registry key of the text texture, or with `effect` of the glow.
  std::string MakeCacheKey(const NodeRenderContext& context, bool effect) const;
  // Colours, priority, blend mode and stencil of one of the two sprites.
  void SetupSprite(dav::Sprite* sprite, const NodeRenderContext& context, bool effect) const;

  const std::string& GetTextKey() const { return textKey_; }
  const std::string& GetEffectKey() const { return effectKey_; }
  // Offset of the textures' top-left corner from the drawer's origin.
  float GetTextureOriginX() const { return origin_[0]; }
  float GetTextureOriginY() const { return origin_[1]; }
  const dav::Sprite& GetTextSprite() const { return textSprite_; }
  const dav::Sprite& GetEffectSprite() const { return effectSprite_; }
  // Times the node rendered off-screen.
  int GetRenderCount() const { return renderCount_; }

 private:
  const LayoutAnimakerPb::EffectTextParameter& CurrentEffectParameter() const;

  LayoutAnimakerPb::EffectTextItem* effectItem_ = nullptr;
  dav::Sprite textSprite_;
  dav::Sprite effectSprite_;
  dav::NullDrawer2d transform_;
  dav::TextGlowRenderer renderer_;
  std::string textKey_;
  std::string effectKey_;
  float origin_[2] = {0.0f, 0.0f};
  int renderCount_ = 0;
};

}  // namespace LayoutAnime
