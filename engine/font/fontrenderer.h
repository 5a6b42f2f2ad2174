#pragma once
// The engine's source of glyph images: turns a font description into a
// system font (native::Font, FreeType and fontconfig underneath) and
// rasterises single code points into 8-bit coverage bitmaps with their
// metrics.
//
// A description's face is either the name of an installed face or the
// path of a font file shipped with the game. Such a file is added to the
// process's private font table while any font uses it; its own 'name'
// table supplies the face name to ask for, and its character map decides
// which characters the font draws (others are refused before the system
// font is asked, so the caller can fall back).
//
// Fonts are shared: every description (by its key, FontDescription::SameFont)
// maps to one font handle while somebody uses it, and every font file to
// one resource while a handle uses it. The registries hold weak references
// only. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/font/fontdescription.h"

namespace native {
class Font;
}

namespace dav {

// Coverage values 0..255, width x height bytes, rows top to bottom, no
// padding.
struct GlyphBitmap {
  std::vector<uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Pixel metrics of a glyph.
struct GlyphMetrics {
  float advance = 0;  // horizontal pen advance
  float left = 0;     // pen position to the bitmap's left edge
  float top = 0;      // top of the line down to the bitmap's top edge
};

// A 65-level grey value (0..64) as 8-bit coverage: (v * 255) >> 6.
constexpr uint8_t ExpandGreyLevel(uint8_t level) {
  return static_cast<uint8_t>((uint32_t{level} * 255u) >> 6);
}

class FontRenderer {
 public:
  class Impl;

  FontRenderer();
  ~FontRenderer();
  FontRenderer(const FontRenderer&) = delete;
  FontRenderer& operator=(const FontRenderer&) = delete;

  // Takes the shared font of the description (releasing the previous one)
  // and measures its line height. Always true.
  bool SetFont(const FontDescription& description);
  // The font's cell height plus its external leading; 0 before SetFont.
  // Without a system font, the description's cell height.
  float GetLineHeight() const;
  // Rasterises a code point. False when the font cannot draw it (a font
  // file whose character map lacks it, no glyph in the face, or a glyph
  // without ink other than U+0020 and U+3000). `metrics` may be null.
  // A stroke radius gives the glyph's outline widened by that many
  // pixels on every side instead (text outlines); the metrics then place
  // the wider image.
  bool RenderGlyph(uint32_t codePoint, GlyphBitmap* bitmap, GlyphMetrics* metrics,
                   int strokeRadius = 0);

  // Inspection: the description of the current font (null before SetFont),
  // the system font (null when none could be made), the face name asked
  // for, whether the face is a font file, and a serial number that differs
  // for every font handle ever made (0 before SetFont).
  const FontDescription* GetDescription() const;
  const native::Font* GetSystemFont() const;
  std::string GetFaceName() const;
  bool UsesFontFile() const;
  uint64_t GetHandleSerial() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// Font file resources alive now (one per path in use).
size_t GetLiveFontResourceCount();

}  // namespace dav
