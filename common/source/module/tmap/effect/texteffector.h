#pragma once
// A decorated text of the map's effects: one message of the string tables
// ("messagestring", id + 100000) rendered once, off screen, into a text
// image in a configured font with colours (one, or one per corner),
// outline, drop shadow, margin and alignment, and with the glow on into a
// second image holding a soft halo round the glyphs. Its owner (an effect
// player, a gauge label, the cursor) reads the settings from the Lua state
// its configuration ran in, calls Render once, and draws both images each
// frame (DrawOnScreen draws them as 2-D sprites). The images hold their
// pixels from the draw of the frame after Render. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/color.h"
#include "engine/renderer/devicetexture.h"

struct lua_State;

namespace dav {
class Sprite;
class Sprite3d;
class TextDrawer;
class TextGlowRenderer;
}  // namespace dav

namespace TMap {

class TextEffector {
 public:
  static constexpr int kFontTypeCount = 7;
  // Offset of the effect texts in "messagestring".
  static constexpr int32_t kMessageBase = 100000;
  // Reach of the glow halo in texels (the glow settings give none).
  static constexpr int32_t kGlowRadius = 4;
  // A shadow whose offsets add up to no more than this is not drawn.
  static constexpr float kMinShadowOffset = 0.1f;
  // The text and its glow draw this far above their owner's priority.
  static constexpr int32_t kTextPriorityOffset = 1000;
  static constexpr int32_t kGlowPriorityOffset = 999;

  // The defaults: no text, font 0, white colours, no outline, shadow or
  // glow, centred.
  TextEffector();
  ~TextEffector();
  TextEffector(const TextEffector&) = delete;
  TextEffector& operator=(const TextEffector&) = delete;

  // Reads the settings from the globals of a state in which the
  // configuration has run: "StringTableId" first (0 or none: nothing more
  // is read), then the decoration keys. A global of another type than its
  // key wants is skipped; a "FontType" outside 0..6 is reported and
  // becomes 1. Null does nothing.
  void ReadSettings(lua_State* state);

  // The text shown: message textId + 100000, or textId in full-width
  // digits when the table or the message is missing; empty without text.
  std::string ResolveText() const;
  // Builds the images (nothing without text): the text drawer gets the
  // settings, and the off-screen renders are queued for the next frame's
  // draw. With useFontTexture and a font texture, that texture is mixed
  // into the glyphs by fontTextureAlpha / 255 and the colours are white.
  void Render(dav::Texture* fontTexture);

  // Draws the images as 2-D sprites into the 2-D layer, centred on (x, y)
  // by the alignment (the anchor at alignment x half the image width, half
  // its height), scaled, with the opacity, the text at priority + 1000 and
  // the glow at priority + 999 in the glow colour (additive with
  // glowAdditive). Nothing before Render.
  void DrawOnScreen(float x, float y, float scaleX, float scaleY, float opacity, int32_t priority);
  // The same lying flat on the ground of the map's 3-D scene (the first
  // 3-D layer): anchored at (x, 0, z), the image's top towards -z, scaled
  // by scaleX across and scaleZ down the map.
  void DrawOnGround(float x, float z, float scaleX, float scaleZ, float opacity, int32_t priority);

  bool HasText() const { return textId != 0; }
  const dav::TexturePtr& GetTextTexture() const { return textTexture_; }
  const dav::TexturePtr& GetGlowTexture() const { return glowTexture_; }
  // The drawer the last Render configured (null before).
  const dav::TextDrawer* GetDrawer() const { return drawer_.get(); }

  int32_t textId = 0;
  uint8_t fontType = 0;
  bool vertexColours = false;
  dav::ColorRGBA fontColours[4];
  int32_t fontBlendMode = 0;
  dav::ColorRGBA outlineColours[2];
  int32_t outlineBlendMode = 0;
  int32_t outlineWidth = 0;
  dav::ColorRGBA shadowColours[2];
  int32_t shadowBlendMode = 0;
  float shadowOffset[2] = {0.0f, 0.0f};
  bool shadowBlur = false;
  float margin = 0.0f;
  bool useFontTexture = false;
  uint8_t fontTextureAlpha = 0;
  uint8_t alignment = 1;
  bool glow = false;
  bool glowAdditive = false;
  dav::ColorRGBA glowColour;

 private:
  std::unique_ptr<dav::TextDrawer> drawer_;
  std::unique_ptr<dav::TextGlowRenderer> renderer_;
  std::unique_ptr<dav::Sprite> textSprite_;
  std::unique_ptr<dav::Sprite> glowSprite_;
  std::unique_ptr<dav::Sprite3d> textGround_;
  std::unique_ptr<dav::Sprite3d> glowGround_;
  dav::TexturePtr textTexture_;
  dav::TexturePtr glowTexture_;
};

// Element of "StringMargin" (1-based) for a language index: 3 for 1, 2
// for 2, 5 for 3, 6 for 4, 4 for 5, 1 for any other.
int StringMarginElement(int language);

}  // namespace TMap
